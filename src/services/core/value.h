// Floor services/core/: values, memory variables, the procedure registry and argument
// helpers, settings, dates, number formatting, the runtime's errors and the file-writing
// rules that report them. It includes platform/ only; every other floor stands on it.
//
// The one value type of the runtime: what memory variables, fields, array elements,
// expression results and procedure arguments hold.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace zirm {

enum class ValueType : uint8_t { Undefined, Character, Numeric, Date, Logical, Memo, Array };

class Value;
// Arrays are shared and mutable: copying a Value that holds an array copies the reference,
// as assigning an array to another variable does in the procedures.
using ArrayData = std::vector<Value>;
using ArrayRef = std::shared_ptr<ArrayData>;

class Value {
 public:
  // Display width of a number whose width is not known (computed numbers).
  static constexpr int kUnknownWidth = -1;

  Value() = default;  // undefined

  static Value character(std::string text);
  static Value memo(std::string text);
  static Value number(double v, int width = kUnknownWidth, int decimals = 0);
  // Julian day number; 0 is the empty date.
  static Value date(int32_t julian);
  static Value logical(bool b);
  static Value array(size_t size);  // elements start undefined
  static Value array(ArrayRef data);

  // Make this value a text, number, date or logical in place, as the functions above
  // make a new one, keeping the memory its text already has: a loop that reads many
  // values into one allocates only while the texts grow.
  void set_character(std::string_view text) {
    reset_keeping_text(ValueType::Character);
    text_.assign(text);
  }
  void set_number(double v, int width = kUnknownWidth, int decimals = 0) {
    reset_keeping_text(ValueType::Numeric);
    num_ = v;
    width_ = static_cast<int16_t>(width);
    decimals_ = static_cast<int16_t>(decimals);
  }
  void set_date(int32_t julian) {
    reset_keeping_text(ValueType::Date);
    julian_ = julian;
  }
  void set_logical(bool b) {
    reset_keeping_text(ValueType::Logical);
    logical_ = b;
  }

  ValueType type() const { return type_; }
  bool is_undefined() const { return type_ == ValueType::Undefined; }
  bool is_character() const { return type_ == ValueType::Character; }
  // Character or memo: anything that carries text.
  bool is_text() const { return type_ == ValueType::Character || type_ == ValueType::Memo; }
  bool is_number() const { return type_ == ValueType::Numeric; }
  bool is_date() const { return type_ == ValueType::Date; }
  bool is_logical() const { return type_ == ValueType::Logical; }
  bool is_memo() const { return type_ == ValueType::Memo; }
  bool is_array() const { return type_ == ValueType::Array; }

  // Accessors; each asserts nothing and returns a neutral value for another type, so
  // callers check the type first where it matters.
  const std::string& text() const { return text_; }
  std::string& text_mut() { return text_; }
  double num() const { return num_; }
  int width() const { return width_; }
  int decimals() const { return decimals_; }
  int32_t julian() const { return julian_; }
  bool boolean() const { return logical_; }
  const ArrayRef& arr() const { return arr_; }

  // The type letter TYPE() reports for a value: C N D L M A U.
  char type_letter() const;

  // The empty value of a type (blank text, 0, empty date, false).
  static Value blank_of(ValueType t);

  // Whether two values are of one type and hold the same thing (arrays: the same array).
  bool same_as(const Value& other) const;

 private:
  // Every member as a new value of type t has it, the text's memory kept.
  void reset_keeping_text(ValueType t) {
    type_ = t;
    logical_ = false;
    width_ = kUnknownWidth;
    decimals_ = 0;
    julian_ = 0;
    num_ = 0.0;
    text_.clear();
    if (arr_) arr_.reset();
  }
  ValueType type_ = ValueType::Undefined;
  bool logical_ = false;
  int16_t width_ = kUnknownWidth;
  int16_t decimals_ = 0;
  int32_t julian_ = 0;
  double num_ = 0.0;
  std::string text_;
  ArrayRef arr_;
};

// Upper-cases a name and keeps its first 10 characters: the significant part of every
// variable, field, alias and procedure name.
std::string normalize_name(std::string_view name);

// Formats a number right-aligned in `width` characters with exactly `decimals` decimals,
// rounding half away from zero. Returns an empty string when the text does not fit.
std::string format_fixed(double v, int width, int decimals);

// Rounds half away from zero to `decimals` places, correcting for binary representation
// (2.675 rounds to 2.68).
double round_decimal(double v, int decimals);

}  // namespace zirm
