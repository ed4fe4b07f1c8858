// Display forms of values and pictures (TRANSFORM), shared by STR(), positioned writes
// and form fields.
#include "services/core/format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "services/core/dates.h"

namespace zirm {

namespace {

// Width given to a number whose display width is not known: ten places when its whole
// part fits them, twenty otherwise, plus the point and the decimals.
int default_width(double v, int decimals) {
  const double whole = std::fabs(v) < 1e300 ? std::trunc(std::fabs(v)) : 1e300;
  const int sign = v < 0 ? 1 : 0;
  const int digits = whole < 1 ? 1 : static_cast<int>(std::floor(std::log10(whole))) + 1;
  const int base = digits + sign <= 10 ? 10 : 20;
  return base + (decimals > 0 ? decimals + 1 : 0);
}

// A non-negative number with exactly `decimals` decimals and no padding.
std::string plain_fixed(double v, int decimals) {
  if (!std::isfinite(v) || v >= 1e300) return "";
  char buf[400];
  const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  if (n < 0 || static_cast<size_t>(n) >= sizeof buf) return "";
  return std::string(buf, static_cast<size_t>(n));
}

std::string stars(int width) { return std::string(static_cast<size_t>(std::max(width, 0)), '*'); }

std::string fixed_or_stars(double v, int width, int decimals) {
  std::string s = format_fixed(v, width, decimals);
  return s.empty() ? stars(width) : s;
}

// A picture split into its function letters ("@!S30 " gives "!S30") and its template.
struct Picture {
  std::string functions;
  std::string tmpl;

  bool has(char f) const { return functions.find(f) != std::string::npos; }
  // The number after "S" (0 when absent).
  int scroll_width() const {
    const size_t s = functions.find('S');
    return s == std::string::npos ? 0 : std::atoi(functions.c_str() + s + 1);
  }
};

Picture parse_picture(std::string_view picture) {
  Picture p;
  if (picture.empty() || picture[0] != '@') {
    p.tmpl = std::string(picture);
    return p;
  }
  const size_t blank = picture.find(' ');
  if (blank == std::string_view::npos) {
    p.functions = upper(picture.substr(1));
    return p;
  }
  p.functions = upper(picture.substr(1, blank - 1));
  p.tmpl = std::string(picture.substr(blank + 1));
  return p;
}

bool is_text_slot(char c) {
  switch (c) {
    case 'X': case 'x': case '9': case '#': case 'A': case 'a': case 'N': case 'n':
    case '!': case 'L': case 'l': case 'Y': case 'y':
      return true;
    default:
      return false;
  }
}

// Characters are placed in the template's slots; a literal of the template replaces the
// character at its position, or is inserted with the R function.
std::string transform_text(const std::string& value, const Picture& p) {
  std::string out;
  if (p.tmpl.empty()) {
    out = value;
  } else {
    size_t k = 0;
    const bool insert = p.has('R');
    for (char c : p.tmpl) {
      if (is_text_slot(c)) {
        char ch = k < value.size() ? value[k] : ' ';
        ++k;
        if (c == '!') ch = upper(std::string_view(&ch, 1))[0];
        out += ch;
        continue;
      }
      out += c;
      if (!insert) ++k;
    }
  }
  if (p.has('!')) out = upper(out);
  const int width = p.scroll_width();
  if (width > 0 && out.size() > static_cast<size_t>(width)) out.resize(static_cast<size_t>(width));
  return out;
}

bool is_digit_slot(char c) { return c == '9' || c == '#'; }

// A number in a template of digit slots ("9", "#"), thousands separators (","), one
// decimal point and other literal characters. Leading slots without a digit show blanks
// ("*" and "$" slots show themselves); a minus sign takes the slot left of the first
// digit. A number that does not fit shows every slot as "*".
std::string template_number(double v, const std::string& tmpl) {
  const size_t dot = tmpl.find('.');
  const std::string whole_part = tmpl.substr(0, dot);
  const std::string frac_part = dot == std::string::npos ? "" : tmpl.substr(dot + 1);
  int decimals = 0;
  for (char c : frac_part) decimals += is_digit_slot(c) ? 1 : 0;
  decimals = std::min(decimals, 15);

  const double rounded = round_decimal(std::fabs(v), decimals);
  const std::string digits = plain_fixed(rounded, decimals);  // "1234.50"
  const bool negative = v < 0 && rounded != 0;
  std::string int_digits = digits.substr(0, digits.find('.'));
  const std::string frac_digits = decimals > 0 && !digits.empty() ? digits.substr(digits.find('.') + 1) : "";
  if (int_digits == "0" && decimals > 0) {
    // "0.50" keeps its zero only when the template has a digit slot for it.
    int slots = 0;
    for (char c : whole_part) slots += is_digit_slot(c) ? 1 : 0;
    if (slots == 0) int_digits.clear();
  }

  std::string out(tmpl);
  bool overflow = digits.empty();
  // Whole part, right to left.
  int next = static_cast<int>(int_digits.size()) - 1;
  bool sign_placed = !negative;
  for (int i = static_cast<int>(whole_part.size()) - 1; i >= 0; --i) {
    const char c = whole_part[static_cast<size_t>(i)];
    if (is_digit_slot(c) || c == ',' || c == '*' || c == '$') {
      if (is_digit_slot(c) && next >= 0) {
        out[static_cast<size_t>(i)] = int_digits[static_cast<size_t>(next--)];
      } else if (c == ',' && next >= 0) {
        out[static_cast<size_t>(i)] = ',';
      } else if (!sign_placed && next < 0) {
        out[static_cast<size_t>(i)] = '-';
        sign_placed = true;
      } else {
        out[static_cast<size_t>(i)] = (c == '*' || c == '$') ? c : ' ';
      }
    }
  }
  if (next >= 0 || !sign_placed) overflow = true;
  // Fraction, left to right.
  size_t f = 0;
  for (size_t i = 0; i < frac_part.size(); ++i) {
    if (is_digit_slot(frac_part[i])) out[dot + 1 + i] = f < frac_digits.size() ? frac_digits[f++] : '0';
  }
  if (overflow) {
    for (size_t i = 0; i < out.size(); ++i) {
      if (i != dot) out[i] = '*';
    }
  }
  return out;
}

std::string transform_number(const Value& v, const Picture& p) {
  std::string out;
  if (p.tmpl.empty() || p.tmpl.find_first_of("9#") == std::string::npos) {
    out = display_text(v);
  } else {
    out = template_number(v.num(), p.tmpl);
  }
  if (p.has('Z') && v.num() == 0) return std::string(out.size(), ' ');
  if (p.has('(') && v.num() < 0) {
    // Negative numbers in parentheses instead of the sign.
    std::string body = out;
    const size_t minus = body.find('-');
    if (minus != std::string::npos) body[minus] = ' ';
    const size_t first = body.find_first_not_of(' ');
    if (first != std::string::npos && first > 0) body[first - 1] = '(';
    else body = "(" + body;
    out = body + ")";
  }
  if (p.has('B')) {
    const size_t first = out.find_first_not_of(' ');
    if (first != std::string::npos) out = out.substr(first) + std::string(first, ' ');
  }
  if (p.has('C') && v.num() > 0) out += " CR";
  if (p.has('X') && v.num() < 0) out += " DB";
  return out;
}

std::string transform_date(const Value& v, const Picture& p) {
  std::string s = date_to_display(v.julian());
  if (p.has('E') && s.size() == 8) s = s.substr(3, 2) + "/" + s.substr(0, 2) + "/" + s.substr(6, 2);
  return s;
}

std::string transform_logical(const Value& v, const Picture& p) {
  const bool yes_no = p.has('Y') || (!p.tmpl.empty() && (p.tmpl[0] == 'Y' || p.tmpl[0] == 'y'));
  if (yes_no) return v.boolean() ? "Y" : "N";
  return v.boolean() ? "T" : "F";
}

}  // namespace

std::string display_text(const Value& v) {
  switch (v.type()) {
    case ValueType::Character:
    case ValueType::Memo: return v.text();
    case ValueType::Numeric: {
      const int decimals = std::max(v.decimals(), 0);
      const int width = v.width() >= 0 ? v.width() : default_width(v.num(), decimals);
      return fixed_or_stars(v.num(), width, decimals);
    }
    case ValueType::Date: return date_to_display(v.julian());
    case ValueType::Logical: return v.boolean() ? "T" : "F";
    case ValueType::Array:
    case ValueType::Undefined: break;
  }
  return "";
}

std::string transform(const Value& v, std::string_view picture) {
  const Picture p = parse_picture(picture);
  switch (v.type()) {
    case ValueType::Character:
    case ValueType::Memo: return transform_text(v.text(), p);
    case ValueType::Numeric: return transform_number(v, p);
    case ValueType::Date: return transform_date(v, p);
    case ValueType::Logical: return transform_logical(v, p);
    case ValueType::Array:
    case ValueType::Undefined: break;
  }
  return "";
}

std::string str_of(double n, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  if (width < 0) width = default_width(n, decimals);
  if (width == 0) return "";
  return fixed_or_stars(n, width, decimals);
}

}  // namespace zirm
