// The colour schemes: eighteen public colour strings named after the look they give
// (WHITE, YELLOW, INVERSE ...), through which every screen sets its colours. COLORSET
// (config/) fills the variables; the table of the built-in schemes and the lookup every
// screen uses live here, on the shared floor.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zirm {

enum class ColorScheme { Bright, Normal, Monochrome };

// The names of the scheme variables, in the order of the colour table file's fields.
const std::vector<std::string>& scheme_variables();

// A variable's string in one of the built-in schemes ("" for a name that is none).
std::string builtin_scheme_color(std::string_view variable, ColorScheme scheme);

// The colour string a scheme variable holds, or its monochrome value while it holds
// none (before COLORSET ran), so that screens drawn at any moment get a valid colour.
std::string scheme_color(std::string_view variable);

}  // namespace zirm
