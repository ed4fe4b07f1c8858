/*
 * Draws what the editor screens share. editor_rows derives the status, key-help, frame and browse
 * rows from the configured screen mode. draw_block_banner builds its text through banner_rows from
 * the glyph table, shading each block's lower right, then writes the result row by row;
 * block_banner_height has to match the row count banner_rows returns, plus the rule.
 */
#include "editors/editor_screen.h"

#include <string>
#include <vector>

#include "common/panel.h"
#include "common/screen_rows.h"
#include "services/console/screen_output.h"
#include "support/screen_helpers.h"

namespace zirm {

namespace {

// With the two end characters, the separator runs from column 1 to column 78.
constexpr int kSeparatorInside = 76;
constexpr char kFullBlock = '\xDB';
constexpr char kShade = '\xB0';
constexpr char kLowerHalf = '\xDC';
constexpr int kGlyphRows = 5;
constexpr int kLetterGap = 1;
// A character with no glyph takes kWordGap - kLetterGap columns plus its letter gap, so a space
// puts 3 blank columns between words.
constexpr int kWordGap = 3;

// The letters of the banners, five rows each; "#" is a full block.
struct Glyph {
  char letter;
  const char* rows[kGlyphRows];
};

constexpr Glyph kGlyphs[] = {
    {'B', {"### ", "#  #", "### ", "#  #", "### "}},
    {'D', {"### ", "#  #", "#  #", "#  #", "### "}},
    {'E', {"####", "#   ", "### ", "#   ", "####"}},
    {'I', {"###", " # ", " # ", " # ", "###"}},
    {'M', {"#   #", "## ##", "# # #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #"}},
    {'O', {" ## ", "#  #", "#  #", "#  #", " ## "}},
    {'P', {"### ", "#  #", "### ", "#   ", "#   "}},
    {'R', {"### ", "#  #", "### ", "# # ", "#  #"}},
    {'S', {" ###", "#   ", " ## ", "   #", "### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#  #", "#  #", "#  #", "#  #", "####"}},
    {'V', {"#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "# # #", "## ##", "#   #"}},
};

const Glyph* glyph_of(char letter) {
  for (const Glyph& g : kGlyphs) {
    if (g.letter == letter) return &g;
  }
  return nullptr;
}

// The banner as rows of text: the letters in full blocks and, one row lower and one
// column further right, their shade wherever no block stands.
std::vector<std::string> banner_rows(std::string_view text) {
  // One row more than a glyph has: the last row holds only the shade under the bottom row.
  std::vector<std::string> rows(kGlyphRows + 1);
  for (char letter : text) {
    const Glyph* g = glyph_of(letter);
    // For example 'M' is 5 wide and takes 6 columns with its gap; a space takes 2 + 1 = 3.
    const size_t width = g ? std::string_view(g->rows[0]).size() : kWordGap - kLetterGap;
    const size_t at = rows[0].size();
    // Every row grows by the same amount, so `at`, read from row 0, is the same column in each
    // row.
    for (std::string& r : rows) r.resize(at + width + kLetterGap, ' ');
    if (!g) continue;
    for (int r = 0; r < kGlyphRows; ++r) {
      const std::string_view line = g->rows[r];
      for (size_t c = 0; c < line.size(); ++c) {
        if (line[c] == '#') rows[static_cast<size_t>(r)][at + c] = kFullBlock;
      }
    }
  }
  // One more column, so that the shade of the last letter's rightmost column has room.
  for (std::string& r : rows) r.push_back(' ');
  // A blank cell gets the shade when the cell one row up and one column left holds a block, so row
  // 0 and column 0 are never shaded.
  for (size_t r = kGlyphRows; r > 0; --r) {
    for (size_t c = rows[r].size() - 1; c > 0; --c) {
      if (rows[r - 1][c - 1] == kFullBlock && rows[r][c] == ' ') rows[r][c] = kShade;
    }
  }
  return rows;
}

}  // namespace

EditorRows editor_rows() {
  const ScreenModeRows& mode = configured_screen_rows();
  // Example: a key-help line on row 23 gives a frame bottom of 21 and a browse bottom of 20.
  return {mode.status_row, mode.key_help_row, mode.key_help_row - 2, mode.key_help_row - 3};
}

void draw_separator(int row) {
  say(row, 1, std::string(1, '\xC7') + std::string(kSeparatorInside, '\xC4') + '\xB6');
}

void draw_block_banner(int row, int col, std::string_view text, bool rule_above) {
  const std::vector<std::string> rows = banner_rows(text);
  if (rule_above) {
    // Dropping the trailing letter gap and the shade column makes the rule end over the last
    // letter's rightmost column.
    say(row++, col, std::string(rows[0].size() - kLetterGap - 1, kLowerHalf));
  }
  for (const std::string& r : rows) say(row++, col, r);
}

// Five glyph rows and one shade row, as banner_rows builds them, plus the rule when it is drawn.
int block_banner_height(bool rule_above) { return kGlyphRows + 1 + (rule_above ? 1 : 0); }

void show_form_help(int row) {
  key_help({" Press   Esc  to Abort,  PgUp/PgDn  to Save and Exit", "GREEN", row, 0, {"Esc", "PgUp/PgDn"}, "YELLOW"});
}

}  // namespace zirm
