// Calling procedures by name and reading their arguments. An argument that was not passed,
// or passed empty (an undefined value), takes the default.
#pragma once

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "services/core/errors.h"
#include "services/core/procedures.h"
#include "services/core/value.h"

namespace zirm {

inline bool has_arg(const std::vector<Value>& args, size_t i) {
  return i < args.size() && !args[i].is_undefined();
}

inline bool arg_is_number(const std::vector<Value>& args, size_t i) {
  return i < args.size() && args[i].is_number();
}

inline bool arg_is_text(const std::vector<Value>& args, size_t i) {
  return i < args.size() && args[i].is_text();
}

// A numeric argument truncated to an integer (the routines take whole numbers); a
// missing or non-numeric one gives the default.
inline int int_arg(const std::vector<Value>& args, size_t i, int fallback) {
  if (!arg_is_number(args, i)) return fallback;
  const double v = args[i].num();
  if (!std::isfinite(v)) return fallback;
  if (v > 2e9) return 2'000'000'000;
  if (v < -2e9) return -2'000'000'000;
  return static_cast<int>(v);
}

inline double num_arg(const std::vector<Value>& args, size_t i, double fallback) {
  return arg_is_number(args, i) ? args[i].num() : fallback;
}

inline std::string text_arg(const std::vector<Value>& args, size_t i, std::string fallback = {}) {
  return arg_is_text(args, i) ? args[i].text() : fallback;
}

inline bool logical_arg(const std::vector<Value>& args, size_t i, bool fallback) {
  return i < args.size() && args[i].is_logical() ? args[i].boolean() : fallback;
}

// Calls a procedure by name (hot keys, user functions, validating procedures); a name no
// procedure is registered under is a missing EXTERNAL error.
inline Value call_procedure(std::string_view name, std::vector<Value>& args) {
  const Procedure* proc = find_procedure(name);
  if (!proc) {
    ErrorInfo info;
    info.kind = ErrorKind::MissingExternal;
    info.name = normalize_name(name);
    raise_error(std::move(info));
  }
  return (*proc)(args);
}

// Calls a procedure by name when the program has one registered under that name, and
// answers whether it did (modules that a build may not hold yet: the caller goes on as
// after their work).
inline bool call_procedure_if_registered(std::string_view name, std::vector<Value> args = {}) {
  const Procedure* proc = find_procedure(name);
  if (!proc) return false;
  (*proc)(args);
  return true;
}

}  // namespace zirm
