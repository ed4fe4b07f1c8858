// Display forms of values: what positioned writes, ? output, STR() and TRANSFORM() show.
#pragma once

#include <string>
#include <string_view>

#include "services/core/value.h"

namespace zirm {

// The display form of a value as a positioned write or ? shows it: text as it is,
// numbers right-aligned in their display width, dates as mm/dd/yy, logicals as T or F.
std::string display_text(const Value& v);

// TRANSFORM(value, picture): formats a value with a picture ("@!", "999,999,999", "XXXX",
// "@R ...", ...).
std::string transform(const Value& v, std::string_view picture);

// STR(number, width, decimals); width < 0 or decimals < 0 means "not given".
std::string str_of(double n, int width = -1, int decimals = -1);

}  // namespace zirm
