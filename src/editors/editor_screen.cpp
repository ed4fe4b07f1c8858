#include "editors/editor_screen.h"

#include <string>
#include <vector>

#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "common/screen_rows.h"
#include "services/console/screen_output.h"
#include "support/screen_helpers.h"

namespace zirm {

namespace {

constexpr int kRowsOf25 = 25;
constexpr int kSeparatorInside = 76;
constexpr char kFullBlock = '\xDB';
constexpr char kShade = '\xB0';
constexpr char kLowerHalf = '\xDC';
constexpr int kGlyphRows = 5;
constexpr int kLetterGap = 1;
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
  std::vector<std::string> rows(kGlyphRows + 1);
  for (char letter : text) {
    const Glyph* g = glyph_of(letter);
    const size_t width = g ? std::string_view(g->rows[0]).size() : kWordGap - kLetterGap;
    const size_t at = rows[0].size();
    for (std::string& r : rows) r.resize(at + width + kLetterGap, ' ');
    if (!g) continue;
    for (int r = 0; r < kGlyphRows; ++r) {
      const std::string_view line = g->rows[r];
      for (size_t c = 0; c < line.size(); ++c) {
        if (line[c] == '#') rows[static_cast<size_t>(r)][at + c] = kFullBlock;
      }
    }
  }
  for (std::string& r : rows) r.push_back(' ');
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
  const int status = mode.status_row;
  const int key_help = mode.rows == kRowsOf25 ? status - 1 : status;
  return {status, key_help, key_help - 2, key_help - 3};
}

void draw_separator(int row) {
  say(row, 1, std::string(1, '\xC7') + std::string(kSeparatorInside, '\xC4') + '\xB6');
}

void draw_block_banner(int row, int col, std::string_view text, bool rule_above) {
  const std::vector<std::string> rows = banner_rows(text);
  if (rule_above) {
    say(row++, col, std::string(rows[0].size() - kLetterGap - 1, kLowerHalf));
  }
  for (const std::string& r : rows) say(row++, col, r);
}

int block_banner_height(bool rule_above) { return kGlyphRows + 1 + (rule_above ? 1 : 0); }

void show_form_help(int row) {
  set_scheme_color("GREEN");
  clear_to_eol(row, 0);
  say(row, 0, " Press   Esc  to Abort,  PgUp/PgDn  to Save and Exit");
  set_scheme_color("YELLOW");
  say(row, 9, "Esc");
  say(row, 25, "PgUp/PgDn");
}

}  // namespace zirm
