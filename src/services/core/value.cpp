#include "services/core/value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zirm {

Value Value::character(std::string text) {
  Value v;
  v.type_ = ValueType::Character;
  v.text_ = std::move(text);
  return v;
}

Value Value::memo(std::string text) {
  Value v;
  v.type_ = ValueType::Memo;
  v.text_ = std::move(text);
  return v;
}

Value Value::number(double n, int width, int decimals) {
  Value v;
  v.type_ = ValueType::Numeric;
  v.num_ = n;
  v.width_ = static_cast<int16_t>(width);
  v.decimals_ = static_cast<int16_t>(decimals);
  return v;
}

Value Value::date(int32_t julian) {
  Value v;
  v.type_ = ValueType::Date;
  v.julian_ = julian;
  return v;
}

Value Value::logical(bool b) {
  Value v;
  v.type_ = ValueType::Logical;
  v.logical_ = b;
  return v;
}

Value Value::array(size_t size) { return array(std::make_shared<ArrayData>(size)); }

Value Value::array(ArrayRef data) {
  Value v;
  v.type_ = ValueType::Array;
  v.arr_ = std::move(data);
  return v;
}

char Value::type_letter() const {
  switch (type_) {
    case ValueType::Character: return 'C';
    case ValueType::Numeric: return 'N';
    case ValueType::Date: return 'D';
    case ValueType::Logical: return 'L';
    case ValueType::Memo: return 'M';
    case ValueType::Array: return 'A';
    case ValueType::Undefined: break;
  }
  return 'U';
}

bool Value::same_as(const Value& other) const {
  if (type_ != other.type_) return false;
  switch (type_) {
    case ValueType::Character:
    case ValueType::Memo: return text_ == other.text_;
    case ValueType::Numeric: return num_ == other.num_;
    case ValueType::Date: return julian_ == other.julian_;
    case ValueType::Logical: return logical_ == other.logical_;
    case ValueType::Array: return arr_ == other.arr_;
    case ValueType::Undefined: return true;
  }
  return false;
}

Value Value::blank_of(ValueType t) {
  switch (t) {
    case ValueType::Character: return character("");
    case ValueType::Memo: return memo("");
    case ValueType::Numeric: return number(0);
    case ValueType::Date: return date(0);
    case ValueType::Logical: return logical(false);
    case ValueType::Array: return array(size_t{0});
    case ValueType::Undefined: break;
  }
  return Value();
}

std::string normalize_name(std::string_view name) {
  std::string out = upper(name.substr(0, 10));
  return out;
}

double round_decimal(double v, int decimals) {
  if (!std::isfinite(v)) return v;
  const double scale = std::pow(10.0, decimals);
  double x = std::fabs(v) * scale;
  // From 2^52 on every double is a whole number: there is nothing left to round.
  if (x >= 4503599627370496.0) return v;
  // A value that is meant to end in exactly .5 (2.675 x 100 = 267.49999999999997) is
  // taken at its 15 significant digits, as long as that moves it by a few units of the
  // last place only; a value with a genuine 16th digit keeps it.
  const double frac = x - std::floor(x);
  if (std::fabs(frac - 0.5) < 1e-6) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.14e", x);
    const double decimal = std::strtod(buf, nullptr);
    const double ulp = std::nextafter(x, INFINITY) - x;
    if (std::fabs(decimal - x) <= 4 * ulp) x = decimal;
  }
  const double out = std::floor(x + 0.5) / scale;
  return v < 0 ? -out : out;
}

std::string format_fixed(double v, int width, int decimals) {
  if (width <= 0 || decimals < 0 || !std::isfinite(v)) return "";
  // "0." and the decimals already overflow the width: settle it before the C library
  // is asked to build a string of a billion zeros.
  if (decimals > 0 && decimals + 2 > width) return "";
  double r = round_decimal(v, decimals);
  if (r == 0) r = 0;  // no "-0.00"
  // Measure first: a width or a number may need more than any fixed buffer.
  const int n = std::snprintf(nullptr, 0, "%*.*f", width, decimals, r);
  if (n < 0 || n > width) return "";
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), "%*.*f", width, decimals, r);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace zirm
