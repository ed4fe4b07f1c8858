// What the menu editor and the printer-driver screen draw alike: the rows that depend on
// the screen's height, the separator lines across their frames, and their banners in large
// block letters.
#pragma once

#include <string_view>

namespace zirm {

// Rows of the editor screens in the configured screen mode: the status row (the last
// screen row), the key-help line (the row above it, in every mode, so that the record
// status has the status row to itself), and the frame and browse rows that follow from it.
struct EditorRows {
  int status;
  int key_help;
  int frame_bottom;   // two rows above the key-help line
  int browse_bottom;  // the last row inside that frame
};
EditorRows editor_rows();

// A separator across a frame: character 199, 76 characters 196, character 182, from
// column 1 of the row, in the current colour.
void draw_separator(int row);

// The text in block letters from (row, col) in the current colour: letters of full blocks
// with a light shade to their lower right. `rule_above` adds a row of lower half blocks
// above the letters. Only the letters the banners use are known; others leave a gap.
void draw_block_banner(int row, int col, std::string_view text, bool rule_above);

// The number of rows draw_block_banner() covers.
int block_banner_height(bool rule_above);

// The key help of the full-screen forms on the row: " Press   Esc  to Abort,  PgUp/PgDn
// to Save and Exit" in GREEN with the keys in YELLOW.
void show_form_help(int row);

}  // namespace zirm
