/*
 * Implements the string helpers and registers each as a procedure; UNTRIM is a second name bound
 * to the same wrapper as PAD. The wrappers default a missing count to 0, so LEFT or RIGHT without
 * one gives "".
 */
#include "support/string_helpers.h"

#include <algorithm>

#include "services/core/proc_args.h"
#include "services/core/procedures.h"

namespace zirm {

namespace {

// The longest text the runtime makes.
constexpr int kMaxTextLength = 65'535;

Value LEFT_proc(std::vector<Value>& args) {
  return Value::character(LEFT(text_arg(args, 0), int_arg(args, 1, 0)));
}

Value RIGHT_proc(std::vector<Value>& args) {
  return Value::character(RIGHT(text_arg(args, 0), int_arg(args, 1, 0)));
}

Value PAD_proc(std::vector<Value>& args) {
  return Value::character(PAD(text_arg(args, 0), int_arg(args, 1, 0), text_arg(args, 2, " ")));
}

Value ATLAST_proc(std::vector<Value>& args) { return Value::number(ATLAST(text_arg(args, 0), text_arg(args, 1))); }

Value AMAXSTRLEN_proc(std::vector<Value>& args) {
  // With no argument an undefined value is passed, which AMAXSTRLEN answers with 0.
  return Value::number(AMAXSTRLEN(args.empty() ? Value() : args[0]));
}

Value ROLOC_proc(std::vector<Value>& args) { return Value::number(ROLOC(int_arg(args, 0, 0))); }

}  // namespace

std::string LEFT(std::string_view text, int n) {
  if (n <= 0) return "";
  return std::string(text.substr(0, static_cast<size_t>(n)));
}

std::string RIGHT(std::string_view text, int n) {
  if (n <= 0) return "";
  const size_t keep = std::min(text.size(), static_cast<size_t>(n));
  return std::string(text.substr(text.size() - keep));
}

// PAD("abcdef", 3) gives "abc"; PAD("abc", 5, "*") gives "abc**".
std::string PAD(std::string_view text, int length, std::string_view fill) {
  if (length < 0) return "";
  if (length > kMaxTextLength) {
    ErrorInfo info;
    info.kind = ErrorKind::ExpressionError;
    // The model and operands describe the failing call in the error report, with the text and the
    // length asked for.
    info.model = "PAD(_1, _2)";
    info.operands = {Value::character(std::string(text)), Value::number(length)};
    raise_error(std::move(info));
  }
  std::string out(text.substr(0, static_cast<size_t>(length)));
  out.resize(static_cast<size_t>(length), fill.empty() ? ' ' : fill[0]);
  return out;
}

// Only the first character of chars is sought: ATLAST("ab", "banana") finds the last "a" at index
// 5 and gives 6.
int ATLAST(std::string_view chars, std::string_view text) {
  if (chars.empty()) return 0;
  const size_t at = text.rfind(chars[0]);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

int AMAXSTRLEN(const Value& array) {
  // A value that is no array, or an array without storage, gives 0; elements that are not text are
  // skipped.
  if (!array.is_array() || !array.arr()) return 0;
  size_t longest = 0;
  for (const Value& v : *array.arr()) {
    if (v.is_text()) longest = std::max(longest, v.text().size());
  }
  return static_cast<int>(longest);
}

// The low three foreground bits move to the background bits and the background's three bits move
// down, while bits 3 and 7 fall away. For example 0x1E gives 0x60 | 0x01 = 0x61.
int ROLOC(int attribute) {
  const int a = attribute & 0xFF;
  return ((a * 16) & 0x70) | ((a / 16) & 0x07);
}

ZIRM_PROCEDURE(LEFT, LEFT_proc);
ZIRM_PROCEDURE(RIGHT, RIGHT_proc);
ZIRM_PROCEDURE(PAD, PAD_proc);
ZIRM_PROCEDURE(UNTRIM, PAD_proc);
ZIRM_PROCEDURE(ATLAST, ATLAST_proc);
ZIRM_PROCEDURE(AMAXSTRLEN, AMAXSTRLEN_proc);
ZIRM_PROCEDURE(ROLOC, ROLOC_proc);

}  // namespace zirm
