// The built-in functions of expression strings that need no work area. Those that read
// the work areas live with the field access; those of the screen, keyboard, forms and
// indexes are procedures those services register by name.
#include <cmath>

#include "platform/host_info.h"
#include "services/core/dates.h"
#include "services/core/format.h"
#include "services/core/memvars.h"
#include "services/expr/expr.h"
#include "services/expr/expr_program.h"

namespace zirm::expr {

namespace {

// Decimals of numbers computed by the mathematical functions.
constexpr int kMathDecimals = 2;

// The result keeps the argument's own width and decimals, so ABS(-3.25) is 3.25 with the same
// width and decimals as the input.
Value fn_abs(Value* a, int) {
  const double v = need_number(a[0], "ABS");
  return Value::number(std::fabs(v), a[0].width(), a[0].decimals());
}

Value fn_asc(Value* a, int) {
  const std::string& s = need_text(a[0], "ASC").text();
  // Empty text gives 0. The byte is read as unsigned, so characters above 127 give 128 to 255
  // rather than negative numbers.
  return num(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
}

Value fn_at(Value* a, int) {
  const std::string& needle = need_text(a[0], "AT").text();
  const std::string& hay = need_text(a[1], "AT").text();
  // An empty needle answers 0, where std::string::find would have reported position 0 and so
  // answered 1.
  if (needle.empty()) return num(0);
  const size_t pos = hay.find(needle);
  // The 0-based position becomes 1-based, with 0 for no match. AT("lo", "hello") finds 3 and
  // answers 4.
  return num(pos == std::string::npos ? 0 : static_cast<double>(pos + 1));
}

Value fn_chr(Value* a, int) {
  const int n = need_int(a[0], "CHR");
  // Any int, negative or large, wraps into 0..255 before it becomes a byte: -1 gives ((-1 % 256) +
  // 256) % 256 = 255, and 300 gives 44.
  return Value::character(std::string(1, static_cast<char>(((n % 256) + 256) % 256)));
}

constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",
                                       "May",     "June",     "July",      "August",
                                       "September", "October", "November", "December"};

Value fn_cdow(Value* a, int) {
  const int d = day_of_week(need_date(a[0], "CDOW"));
  // A day of 0 gives empty text. Otherwise day 1 maps to kDayNames[0], "Sunday".
  return Value::character(d == 0 ? "" : kDayNames[d - 1]);
}

Value fn_cmonth(Value* a, int) {
  const CivilDate c = civil_from_julian(need_date(a[0], "CMONTH"));
  // Month 0 gives empty text. Otherwise month 1 maps to kMonthNames[0].
  return Value::character(c.month == 0 ? "" : kMonthNames[c.month - 1]);
}

Value fn_ctod(Value* a, int) { return Value::date(date_from_display(need_text(a[0], "CTOD").text())); }

Value fn_date(Value*, int) { return Value::date(today_julian()); }

Value fn_time(Value*, int) { return Value::character(time_of_day_text()); }

// Seconds carry two decimals.
Value fn_seconds(Value*, int) { return num(seconds_since_midnight(), 2); }

Value fn_day(Value* a, int) { return num(civil_from_julian(need_date(a[0], "DAY")).day); }
Value fn_month(Value* a, int) { return num(civil_from_julian(need_date(a[0], "MONTH")).month); }
Value fn_year(Value* a, int) { return num(civil_from_julian(need_date(a[0], "YEAR")).year); }
Value fn_dow(Value* a, int) { return num(day_of_week(need_date(a[0], "DOW"))); }
Value fn_dtoc(Value* a, int) { return Value::character(date_to_display(need_date(a[0], "DTOC"))); }
Value fn_dtos(Value* a, int) { return Value::character(date_to_dtos(need_date(a[0], "DTOS"))); }

Value fn_empty(Value* a, int) {
  const Value& v = a[0];
  switch (v.type()) {
    case ValueType::Character:
    // Text that is empty, or holds only blanks, tabs, carriage returns and line feeds, counts as
    // empty.
    case ValueType::Memo: return Value::logical(v.text().find_first_not_of(" \t\r\n") == std::string::npos);
    case ValueType::Numeric: return Value::logical(v.num() == 0);
    // Any julian number of zero or below counts as an empty date.
    case ValueType::Date: return Value::logical(v.julian() <= 0);
    case ValueType::Logical: return Value::logical(!v.boolean());
    case ValueType::Array: return Value::logical(v.arr()->empty());
    case ValueType::Undefined: break;
  }
  // Undefined breaks out of the switch and counts as empty.
  return Value::logical(true);
}

Value fn_exp(Value* a, int) { return num(std::exp(need_number(a[0], "EXP")), kMathDecimals); }
Value fn_log(Value* a, int) { return num(std::log(need_number(a[0], "LOG")), kMathDecimals); }

Value fn_sqrt(Value* a, int) {
  const double v = need_number(a[0], "SQRT");
  // Zero and negative arguments answer 0 without calling std::sqrt.
  return num(v > 0 ? std::sqrt(v) : 0, kMathDecimals);
}

// std::trunc cuts toward zero, so INT(-2.7) is -2, not -3.
Value fn_int(Value* a, int) { return num(std::trunc(need_number(a[0], "INT"))); }

Value fn_len(Value* a, int) {
  // An array answers its element count; anything else must be text and answers its byte count.
  if (a[0].is_array()) return num(static_cast<double>(a[0].arr()->size()));
  return num(static_cast<double>(need_text(a[0], "LEN").text().size()));
}

Value fn_lower(Value* a, int) { return Value::character(lower(need_text(a[0], "LOWER").text())); }
Value fn_upper(Value* a, int) { return Value::character(upper(need_text(a[0], "UPPER").text())); }
Value fn_ltrim(Value* a, int) { return Value::character(ltrim(need_text(a[0], "LTRIM").text())); }
// TRIM strips only the right side. The table registers this same function as both RTRIM and TRIM.
Value fn_trim(Value* a, int) { return Value::character(rtrim(need_text(a[0], "TRIM").text())); }

// MAX and MIN take two numbers or two dates.
Value extreme(Value* a, const char* fn, bool want_max) {
  if (a[0].is_date() && a[1].is_date()) {
    // The chosen argument is returned whole, with its width and decimals. On a tie, MAX returns
    // the first argument and MIN returns the second.
    return (a[0].julian() >= a[1].julian()) == want_max ? a[0] : a[1];
  }
  // A date paired with a number, or two non-numbers, reaches need_number and raises a type
  // mismatch naming MAX or MIN.
  const double x = need_number(a[0], fn);
  const double y = need_number(a[1], fn);
  return (x >= y) == want_max ? a[0] : a[1];
}
Value fn_max(Value* a, int) { return extreme(a, "MAX", true); }
Value fn_min(Value* a, int) { return extreme(a, "MIN", false); }

Value fn_memory(Value* a, int) {
  // The argument is only type-checked; its value does not affect the result.
  need_number(a[0], "MEMORY");
  return num(static_cast<double>(platform::available_memory_kb()));
}

Value fn_netname(Value*, int) { return Value::character(platform::host_name()); }
Value fn_pcount(Value*, int) { return num(pcount()); }

// Without an argument the level passed is 0; the same holds for PROCLINE below.
Value fn_procname(Value* a, int argc) { return Value::character(procname(argc > 0 ? need_int(a[0], "PROCNAME") : 0)); }
Value fn_procline(Value* a, int argc) { return num(procline(argc > 0 ? need_int(a[0], "PROCLINE") : 0)); }

Value fn_replicate(Value* a, int) {
  const std::string& s = need_text(a[0], "REPLICATE").text();
  const int n = need_int(a[1], "REPLICATE");
  // A count of zero or below, or empty text, gives empty text before any size check.
  if (n <= 0 || s.empty()) return Value::character("");
  // The total length is checked before anything is reserved. "ab" repeated 40000 times needs 80000
  // bytes, which exceeds kMaxString and fails.
  if (s.size() * static_cast<size_t>(n) > kMaxString) fail(ErrorKind::ExpressionError, "REPLICATE()");
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return Value::character(std::move(out));
}

Value fn_space(Value* a, int) {
  const int n = need_int(a[0], "SPACE");
  if (n <= 0) return Value::character("");
  // A width above kMaxString fails here, before any string is allocated.
  if (static_cast<size_t>(n) > kMaxString) fail(ErrorKind::ExpressionError, "SPACE()");
  return Value::character(std::string(static_cast<size_t>(n), ' '));
}

Value fn_round(Value* a, int) {
  const double v = need_number(a[0], "ROUND");
  int d = need_int(a[1], "ROUND");
  // The decimals are clamped to -15..15. A negative count still gives a result with 0 decimals,
  // through std::max(d, 0).
  d = std::max(-15, std::min(d, 15));
  return num(round_decimal(v, d), std::max(d, 0));
}

Value fn_str(Value* a, int argc) {
  need_number(a[0], "STR");
  // With one argument the number is shown as display_text shows it. Width and decimals apply only
  // when given.
  if (argc == 1) return Value::character(display_text(a[0]));
  const int width = need_int(a[1], "STR");
  // Decimals default to 0, and a negative count is passed to str_of as 0.
  const int decimals = argc > 2 ? need_int(a[2], "STR") : 0;
  // A negative width takes the default one, which grows with the decimals: bound both
  // before a string is built.
  if (width > static_cast<int>(kMaxString) || decimals > static_cast<int>(kMaxString))
    fail(ErrorKind::ExpressionError, "STR()");
  // text_result refuses a built string longer than kMaxString.
  return text_result(str_of(a[0].num(), width, std::max(decimals, 0)));
}

// SUBSTR(text, start[, count]): a start below zero counts from the end, zero is the
// first character; a missing count takes the rest.
Value fn_substr(Value* a, int argc) {
  const std::string& s = need_text(a[0], "SUBSTR").text();
  const auto size = static_cast<int64_t>(s.size());
  int64_t start = need_int(a[1], "SUBSTR");
  // A negative start counts back from the end and clamps at the first character. In "hello", start
  // -2 gives index 3 and the result "lo"; start -9 gives index 0. Starts 0 and 1 both mean index
  // 0.
  if (start < 0) start = std::max<int64_t>(size + start, 0);
  else if (start > 0) --start;
  // A start past the last character gives empty text.
  if (start >= size) return Value::character("");
  int64_t count = size - start;
  // A given count is capped at the characters remaining. A zero or negative count falls to the
  // empty result below.
  if (argc > 2) count = std::min<int64_t>(need_int(a[2], "SUBSTR"), count);
  if (count <= 0) return Value::character("");
  return Value::character(s.substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

Value fn_transform(Value* a, int) { return text_result(transform(a[0], need_text(a[1], "TRANSFORM").text())); }
Value fn_type(Value* a, int) { return Value::character(type_of(need_text(a[0], "TYPE").text())); }

// VAL: leading blanks, a sign, digits and a fraction; reading stops at anything else.
// The decimals of the result are the digits after the point.
Value fn_val(Value* a, int) {
  const std::string& s = need_text(a[0], "VAL").text();
  size_t i = s.find_first_not_of(' ');
  if (i == std::string::npos) return num(0);
  const size_t start = i;
  // At most one sign is accepted, and only directly after the leading blanks.
  if (s[i] == '-' || s[i] == '+') ++i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  int decimals = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      ++i;
      ++decimals;
    }
  }
  // The span handed to strtod holds the sign, the digits and the point. From "  -12.50x" it takes
  // "-12.50", which gives -12.5 with 2 decimals. Text with no leading number, such as "abc", gives
  // an empty span, which strtod reads as 0.
  const std::string digits = s.substr(start, i - start);
  const double v = std::strtod(digits.c_str(), nullptr);
  return num(v, decimals);
}

Value fn_word(Value* a, int) { return num(std::trunc(need_number(a[0], "WORD"))); }

// find_builtin searches this table in order, and the position of an entry is its built-in index.
// RTRIM and TRIM share fn_trim.
const Builtin kCore[] = {
    {"ABS", 1, 1, fn_abs},          {"ASC", 1, 1, fn_asc},
    {"AT", 2, 2, fn_at},            {"CDOW", 1, 1, fn_cdow},
    {"CHR", 1, 1, fn_chr},          {"CMONTH", 1, 1, fn_cmonth},
    {"CTOD", 1, 1, fn_ctod},        {"DATE", 0, 0, fn_date},
    {"DAY", 1, 1, fn_day},          {"DOW", 1, 1, fn_dow},
    {"DTOC", 1, 1, fn_dtoc},        {"DTOS", 1, 1, fn_dtos},
    {"EMPTY", 1, 1, fn_empty},      {"EXP", 1, 1, fn_exp},
    {"INT", 1, 1, fn_int},          {"LEN", 1, 1, fn_len},
    {"LOG", 1, 1, fn_log},          {"LOWER", 1, 1, fn_lower},
    {"LTRIM", 1, 1, fn_ltrim},      {"MAX", 2, 2, fn_max},
    {"MEMORY", 1, 1, fn_memory},    {"MIN", 2, 2, fn_min},
    {"MONTH", 1, 1, fn_month},      {"NETNAME", 0, 0, fn_netname},
    {"PCOUNT", 0, 0, fn_pcount},    {"PROCLINE", 0, 1, fn_procline},
    {"PROCNAME", 0, 1, fn_procname}, {"REPLICATE", 2, 2, fn_replicate},
    {"ROUND", 2, 2, fn_round},      {"RTRIM", 1, 1, fn_trim},
    {"SECONDS", 0, 0, fn_seconds},  {"SPACE", 1, 1, fn_space},
    {"SQRT", 1, 1, fn_sqrt},        {"STR", 1, 3, fn_str},
    {"SUBSTR", 2, 3, fn_substr},    {"TIME", 0, 0, fn_time},
    {"TRANSFORM", 2, 2, fn_transform}, {"TRIM", 1, 1, fn_trim},
    {"TYPE", 1, 1, fn_type},        {"UPPER", 1, 1, fn_upper},
    {"VAL", 1, 1, fn_val},          {"WORD", 1, 1, fn_word},
    {"YEAR", 1, 1, fn_year},
};

constexpr int kCoreCount = static_cast<int>(std::size(kCore));

}  // namespace

// Core names are searched first, so a core name hides an area built-in of the same name. Area
// built-ins are numbered from kCoreCount upward in their vector's order. The comparison is exact,
// so the name must arrive in upper case.
int find_builtin(std::string_view name) {
  for (int i = 0; i < kCoreCount; ++i) {
    if (name == kCore[i].name) return i;
  }
  const std::vector<Builtin>& areas = field_access().builtins();
  for (size_t i = 0; i < areas.size(); ++i) {
    if (name == areas[i].name) return kCoreCount + static_cast<int>(i);
  }
  return -1;
}

const Builtin& builtin_at(int index) {
  // Indexes below kCoreCount address this file's table; higher ones are shifted back by kCoreCount
  // into the area built-ins.
  if (index < kCoreCount) return kCore[index];
  return field_access().builtins()[static_cast<size_t>(index - kCoreCount)];
}

}  // namespace zirm::expr
