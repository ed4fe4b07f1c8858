// Fast screen routines: region snapshots, clearing and scrolling with a chosen attribute,
// direct writes that leave the cursor alone, and cursor switching.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zirm {

// SAVESCREEN: the image of the rectangle (2 bytes per cell, row by row); the whole screen
// by default. Bounds past the screen are lowered to the last row or column; an empty
// rectangle gives "".
std::string SAVESCREEN(int top = 0, int left = 0, std::optional<int> bottom = std::nullopt,
                       std::optional<int> right = std::nullopt);
// RESTSCREEN: writes an image into the rectangle, cell by cell; bounds as for SAVESCREEN.
// Cells the image does not hold are left as they are.
void RESTSCREEN(int top, int left, int bottom, int right, std::string_view image);
// RESTSCREEN with the image alone: the whole screen.
void RESTSCREEN(std::string_view image);
// CLS: fills the screen with the fill character (blank by default) in the attribute (the
// standard one when missing or negative); the cursor stays.
void CLS(int attribute = -1, std::string_view fill = {});
// SCROLL: moves the rectangle's contents up (lines > 0) or down (lines < 0), or clears it
// (0), filling with the fill character in the attribute (the standard one when negative).
void SCROLL(int top, int left, int bottom, int right, int lines = 0, int attribute = -1,
            std::string_view fill = {});
// PRINT: writes text from (row, col) onwards without moving the cursor, in the attribute
// (the standard one when negative); with a length exactly that many cells, the text cut
// or continued with blanks. Writing stops at the end of the screen.
void PRINT(int row, int col, std::string_view text, int attribute = -1,
           std::optional<int> length = std::nullopt);
void CSRON();
void CSROFF();

}  // namespace zirm
