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

// The colour string a scheme variable holds; while it holds none (before COLORSET ran,
// after a release, or another type) its value in the monochrome scheme, the scheme
// COLORSET chooses when it cannot count on colours, so that a screen drawn at any moment
// is readable on any display. "" for a name that is no scheme variable and holds no text.
std::string scheme_color(std::string_view variable);

// Sets the colour (SETCOLOR) a scheme variable names, as scheme_color() gives it: how
// every screen sets its colours.
void set_scheme_color(std::string_view variable);

}  // namespace zirm
