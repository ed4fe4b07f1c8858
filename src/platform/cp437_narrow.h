// Code page 437 on a terminal of single bytes (a locale that is not UTF-8): lines and
// blocks through the terminal's line-drawing set, everything else as the closest ASCII.
#pragma once

#include <cstdint>

namespace zirm {

struct NarrowGlyph {
  // The VT100 line-drawing character ("q" horizontal line, "l" upper-left corner ...) that
  // shows the byte, or 0 when that set has nothing like it.
  char line_drawing = 0;
  // The printable ASCII character (32 to 126) shown when the terminal has no line
  // drawing, or the byte has none.
  char ascii = ' ';
};

NarrowGlyph cp437_narrow(uint8_t byte);

}  // namespace zirm
