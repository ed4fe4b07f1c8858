/*
 * Turns a field's value and picture string into an EditPicture: function flags plus a mask with a
 * matching slot map. It then renders the value into a buffer as wide as the mask, filters each
 * typed character by the template at its position, and parses an edited buffer back into a value.
 * make_edit_picture must run first, since the other three public functions read its mask, slots
 * and flags and branch on p.type the same way. Numbers go through transform and a rebuilt digit
 * string, dates through a fixed eight-column mask with two-digit years, logicals through one T/F
 * or Y/N slot, and anything else as text.
 */
#include "services/ui/edit_picture.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "services/core/dates.h"
#include "services/core/format.h"

namespace zirm {

namespace {

// Digit slots at 0-1, 3-4 and 6-7 with literals at 2 and 5; date_buffer and date_value use these
// same offsets.
constexpr std::string_view kDateMask = "99/99/99";

bool is_letter(unsigned char c) { return std::isalpha(c) != 0; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_sign(unsigned char c) { return c == '-' || c == '+'; }
// Only bytes below 128 are upper-cased; code page bytes above pass unchanged.
char to_upper(unsigned char c) { return static_cast<char>(c < 128 ? std::toupper(c) : c); }

// Template characters that stand for a typed character in a character field.
bool is_text_slot(char m) {
  switch (m) {
    case 'X': case '9': case '#': case 'A': case 'N': case '!': case 'Y': case 'L':
      return true;
    default:
      return false;
  }
}

bool is_number_slot(char m) { return m == '9' || m == '#'; }

// Reads the function part ("@" up to a blank or the end) into the picture's flags and
// returns the template that follows it.
std::string read_functions(std::string_view picture, EditPicture& p) {
  if (picture.empty() || picture[0] != '@') return std::string(picture);
  const size_t blank = picture.find(' ');
  // The '@' is skipped, and with no blank the rest is all functions and the template is empty;
  // "@!S30 XX" gives functions "!S30" and template "XX".
  const std::string_view functions = picture.substr(1, blank == std::string_view::npos ? std::string_view::npos : blank - 1);
  for (size_t i = 0; i < functions.size(); ++i) {
    switch (to_upper(static_cast<unsigned char>(functions[i]))) {
      case '!': p.upper = true; break;
      case 'K': p.clear_first = true; break;
      case 'R': p.literals_inserted = true; break;
      case 'E': p.british_date = true; break;
      case 'Z': p.zero_blank = true; break;
      case 'A': p.letters_only = true; break;
      case 'S': {
        size_t j = i + 1;
        int n = 0;
        // Once n reaches 100000 the loop stops, and any digits left reach the default case and are
        // ignored; "S" with no digits gives scroll 0, the whole buffer.
        while (j < functions.size() && is_digit(static_cast<unsigned char>(functions[j])) && n < 100000) {
          n = n * 10 + (functions[j] - '0');
          ++j;
        }
        p.scroll = n;
        // Leaves i on the last digit read so the loop's ++i resumes after it.
        i = j - 1;
        break;
      }
      default: break;  // B, C, D, X and "(" only change how a number is shown outside the form
    }
  }
  return blank == std::string_view::npos ? std::string() : std::string(picture.substr(blank + 1));
}

// The template of a number shown without one: its display width, with the decimals after
// a point.
std::string number_template(const Value& v) {
  // A display text "123.45" with 2 decimals gives width 6 and template "999.99"; when the width
  // leaves no room for the point and decimals, the template is all nines.
  const int width = static_cast<int>(display_text(v).size());
  const int decimals = std::max(v.decimals(), 0);
  if (decimals > 0 && width > decimals + 1) {
    return std::string(static_cast<size_t>(width - decimals - 1), '9') + "." +
           std::string(static_cast<size_t>(decimals), '9');
  }
  return std::string(static_cast<size_t>(std::max(width, 1)), '9');
}

void set_mask(EditPicture& p, std::string mask, bool (*is_slot)(char)) {
  p.mask = std::move(mask);
  // slot is kept parallel to mask, which is what EditPicture::is_slot indexes by.
  p.slot.assign(p.mask.size(), false);
  for (size_t i = 0; i < p.mask.size(); ++i) {
    p.mask[i] = to_upper(static_cast<unsigned char>(p.mask[i]));
    p.slot[i] = is_slot(p.mask[i]);
  }
}

bool always_slot(char) { return true; }
bool date_slot(char m) { return m == '9'; }

std::string text_buffer(const std::string& text, const EditPicture& p) {
  std::string out(p.mask);
  size_t k = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (!p.slot[i]) {
      // Without @R a literal also uses up a character of the text. For template "XX-XX" and text
      // "ABCD", that gives "AB-D ", while @R gives "AB-CD".
      if (!p.literals_inserted) ++k;
      continue;
    }
    unsigned char c = k < text.size() ? static_cast<unsigned char>(text[k]) : ' ';
    ++k;
    if (p.upper || p.mask[i] == '!') c = static_cast<unsigned char>(to_upper(c));
    out[i] = static_cast<char>(c);
  }
  return out;
}

std::string date_buffer(int32_t julian, const EditPicture& p) {
  std::string s = date_to_display(julian);
  // Swaps the month and day fields of the display text: "12/31/99" becomes "31/12/99".
  if (p.british_date) s = s.substr(3, 2) + "/" + s.substr(0, 2) + "/" + s.substr(6, 2);
  return s;
}

std::string number_buffer(const Value& v, const EditPicture& p) {
  if (p.zero_blank && v.num() == 0) {
    std::string out(p.mask);
    for (size_t i = 0; i < out.size(); ++i) {
      if (p.slot[i]) out[i] = ' ';
    }
    return out;
  }
  // Padding or cutting keeps the buffer exactly as wide as the mask, as FieldEditor expects.
  std::string out = transform(v, p.mask);
  out.resize(p.mask.size(), ' ');
  return out;
}

Value text_value(std::string_view buffer, const EditPicture& p, const Value& original) {
  std::string text;
  for (size_t i = 0; i < buffer.size(); ++i) {
    // Mirrors text_buffer: with @R literals are dropped, otherwise every position, literal or not,
    // goes into the text.
    if (p.slot[i] || !p.literals_inserted) text += buffer[i];
  }
  const std::string& old = original.text();
  // Text beyond the template survives: original "ABCDEFG" with template "XXX" edited to "xyz"
  // becomes "xyzDEFG".
  if (old.size() > text.size()) text += old.substr(text.size());
  return original.is_memo() ? Value::memo(std::move(text)) : Value::character(std::move(text));
}

// Blanks and separators are dropped; what is left must be an optional sign, digits and at
// most one point.
std::optional<Value> number_value(std::string_view buffer, const EditPicture& p, const Value& original) {
  std::string digits;
  for (size_t i = 0; i < buffer.size(); ++i) {
    const char c = buffer[i];
    // The template's point always yields '.', whatever the buffer holds there; non-slot separators
    // such as ',' are dropped.
    if (static_cast<int>(i) == p.decimal_point) {
      digits += '.';
    } else if (p.slot[i] && c != ' ') {
      digits += c;
    }
  }
  size_t at = 0;
  // One leading sign is allowed; a sign elsewhere or a second point fails the digit check, so
  // "-12.5" parses and "1-2" gives nothing.
  if (at < digits.size() && is_sign(static_cast<unsigned char>(digits[at]))) ++at;
  bool point = false;
  for (size_t i = at; i < digits.size(); ++i) {
    if (digits[i] == '.' && !point) {
      point = true;
      continue;
    }
    if (!is_digit(static_cast<unsigned char>(digits[i]))) return std::nullopt;
  }
  int decimals = std::max(original.decimals(), 0);
  if (p.decimal_point >= 0) {
    decimals = 0;
    // Decimals come from the slots after the template's point ("999.99" gives 2); without a point
    // the original's decimals are kept.
    for (int i = p.decimal_point + 1; i < p.width(); ++i) decimals += p.is_slot(i) ? 1 : 0;
  }
  const bool has_digit = digits.find_first_of("0123456789") != std::string::npos;
  // A buffer holding only blanks, a sign or a point yields 0.
  const double v = has_digit ? std::strtod(digits.c_str(), nullptr) : 0.0;
  return Value::number(round_decimal(v, decimals), original.width(), decimals);
}

int current_year() { return civil_from_julian(today_julian()).year; }

// The year ending in the two digits `yy` that lies nearest to `pivot` (from 50 years
// before it to 49 after).
int year_near(int yy, int pivot) {
  // For yy 99 and pivot 2024, 2099 exceeds 2073 and becomes 1999; for yy 5 and pivot 2060, 2005 is
  // below 2010 and becomes 2105.
  int year = pivot - pivot % 100 + yy;
  if (year > pivot + 49) year -= 100;
  if (year < pivot - 50) year += 100;
  return year;
}

int two_digits(std::string_view s) {
  // Any non-digit, such as a blank in a partly typed date, gives -1.
  if (s.size() != 2 || !is_digit(static_cast<unsigned char>(s[0])) || !is_digit(static_cast<unsigned char>(s[1]))) {
    return -1;
  }
  return (s[0] - '0') * 10 + (s[1] - '0');
}

std::optional<Value> date_value(std::string_view buffer, const EditPicture& p, const Value& original) {
  // A buffer without any digit stands for an empty date, julian 0.
  if (buffer.find_first_of("0123456789") == std::string_view::npos) return Value::date(0);
  if (buffer.size() != kDateMask.size()) return std::nullopt;
  int month = two_digits(buffer.substr(0, 2));
  int day = two_digits(buffer.substr(3, 2));
  const int yy = two_digits(buffer.substr(6, 2));
  // The swap comes after reading the fixed positions, so an @E buffer is read as dd/mm/yy.
  if (p.british_date) std::swap(month, day);
  if (month < 0 || day < 0 || yy < 0) return std::nullopt;
  // The pivot is the edited date's own year, or today's year when the field held no date.
  const int pivot = original.julian() > 0 ? civil_from_julian(original.julian()).year : current_year();
  const int32_t julian = julian_from_civil(year_near(yy, pivot), month, day);
  // A zero julian is taken as an impossible date and the buffer is refused.
  if (julian == 0) return std::nullopt;
  return Value::date(julian);
}

}  // namespace

EditPicture make_edit_picture(const Value& value, std::string_view picture) {
  EditPicture p;
  const std::string tmpl = read_functions(picture, p);
  switch (value.type()) {
    case ValueType::Numeric: {
      p.type = ValueType::Numeric;
      // Every numeric field clears on the first typed character, with or without @K.
      p.clear_first = true;
      // A template without 9 or # has no number slots, so the value's own display width is used
      // instead.
      const bool usable = tmpl.find_first_of("9#") != std::string::npos;
      set_mask(p, usable ? tmpl : number_template(value), is_number_slot);
      const size_t dot = p.mask.find('.');
      p.decimal_point = dot == std::string::npos ? -1 : static_cast<int>(dot);
      break;
    }
    case ValueType::Date:
      p.type = ValueType::Date;
      set_mask(p, std::string(kDateMask), date_slot);
      break;
    case ValueType::Logical: {
      p.type = ValueType::Logical;
      // A template starting with Y gives a Y/N field; any other gives T/F.
      const bool yes_no = !tmpl.empty() && to_upper(static_cast<unsigned char>(tmpl[0])) == 'Y';
      set_mask(p, yes_no ? "Y" : "L", always_slot);
      break;
    }
    default:
      p.type = ValueType::Character;
      if (tmpl.empty()) {
        // With no template there is one editable X per character of the current text, so the width
        // follows the text's length.
        set_mask(p, std::string(value.text().size(), 'X'), always_slot);
      } else {
        set_mask(p, tmpl, is_text_slot);
      }
      break;
  }
  return p;
}

std::string edit_buffer_of(const Value& value, const EditPicture& p) {
  switch (p.type) {
    case ValueType::Numeric: return number_buffer(value, p);
    case ValueType::Date: return date_buffer(value.julian(), p);
    case ValueType::Logical:
      if (p.mask == "Y") return value.boolean() ? "Y" : "N";
      return value.boolean() ? "T" : "F";
    default: return text_buffer(value.text(), p);
  }
}

std::optional<char> accept_typed(const EditPicture& p, int pos, unsigned char c) {
  // Control characters below 32 are refused, and so is every character at a literal or
  // out-of-range position.
  if (!p.is_slot(pos) || c < 32) return std::nullopt;
  const char m = p.mask[static_cast<size_t>(pos)];
  const char up = to_upper(c);
  switch (p.type) {
    case ValueType::Numeric:
      // A '#' slot in a number also takes a blank.
      if (is_digit(c) || is_sign(c) || (m == '#' && c == ' ')) return static_cast<char>(c);
      return std::nullopt;
    case ValueType::Date:
      if (is_digit(c)) return static_cast<char>(c);
      return std::nullopt;
    case ValueType::Logical: {
      if (up != 'T' && up != 'F' && up != 'Y' && up != 'N') return std::nullopt;
      const bool yes = up == 'T' || up == 'Y';
      if (m == 'Y') return yes ? 'Y' : 'N';
      return yes ? 'T' : 'F';
    }
    default: break;
  }
  // For character fields the template character decides; X and any unlisted template character
  // take anything.
  bool ok = true;
  char out = static_cast<char>(c);
  switch (m) {
    case '9': ok = is_digit(c); break;
    case '#': ok = is_digit(c) || is_sign(c) || c == ' '; break;
    case 'A': ok = is_letter(c); break;
    case 'N': ok = is_letter(c) || is_digit(c); break;
    case '!': out = up; break;
    case 'Y': ok = up == 'Y' || up == 'N'; out = up; break;
    case 'L': ok = up == 'T' || up == 'F' || up == 'Y' || up == 'N'; out = up; break;
    default: break;
  }
  // @A applies on top of the template, so a '9' slot then refuses even digits.
  if (p.letters_only && !is_letter(c)) ok = false;
  if (!ok) return std::nullopt;
  if (p.upper) out = to_upper(static_cast<unsigned char>(out));
  return out;
}

std::optional<Value> value_of_edit_buffer(std::string_view buffer, const EditPicture& p, const Value& original) {
  switch (p.type) {
    case ValueType::Numeric: return number_value(buffer, p, original);
    case ValueType::Date: return date_value(buffer, p, original);
    case ValueType::Logical: {
      const char c = buffer.empty() ? ' ' : buffer[0];
      // Anything but T or Y, blank included, reads as false.
      return Value::logical(c == 'T' || c == 'Y');
    }
    default: return text_value(buffer, p, original);
  }
}

}  // namespace zirm
