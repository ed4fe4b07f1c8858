// A picture of the screen as SVG: the cell array (code page 437 bytes and attributes)
// drawn with the PC's 16 colours, lines and blocks as shapes that join from cell to cell,
// every other byte as its Unicode glyph in a monospaced font.
#pragma once

#include <string>
#include <vector>

#include "platform/display.h"

namespace zirm {

// One cell is kSvgCellWidth x kSvgCellHeight pixels, as in the VGA text mode.
inline constexpr int kSvgCellWidth = 9;
inline constexpr int kSvgCellHeight = 16;

// The SVG document of `rows` x `cols` cells, row by row. `title` becomes its title (the
// text a reader that shows no pictures gives instead). The same cells give the same
// bytes.
std::string screen_to_svg(const std::vector<Cell>& cells, int rows, int cols, const std::string& title);

}  // namespace zirm
