// The colour schemes: eighteen public colour strings named after the look they give
// (WHITE, YELLOW, INVERSE ...), through which every screen sets its colours.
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

// COLORSET: fills the scheme variables. With an argument (of any value), or on a display
// without colours, the monochrome scheme; otherwise the bright scheme when D_INTEN is
// true, else the normal one. A table COLORSET.DAT in the current directory overrides
// them: field X<name> of its first record gives variable <name>. A field it lacks (or
// that is not text, or blank), a table without records and a file that cannot be read
// leave the built-in value.
void COLORSET(bool argument_given = false);

}  // namespace zirm
