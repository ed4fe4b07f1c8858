// COLORSET: fills the colour scheme variables (common/scheme_colors.h) at start-up.
#pragma once

#include "common/scheme_colors.h"

namespace zirm {

// COLORSET: fills the scheme variables. With an argument (of any value), or on a display
// without colours, the monochrome scheme; otherwise the bright scheme when D_INTEN is
// true, else the normal one. A table COLORSET.DAT in the current directory overrides
// them: field X<name> of its first record gives variable <name>. A field it lacks (or
// that is not text, or blank), a table without records and a file that cannot be read
// leave the built-in value.
void COLORSET(bool argument_given = false);

}  // namespace zirm
