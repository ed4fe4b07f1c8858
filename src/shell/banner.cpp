// LOGO: the start-up banner.
#include <array>
#include <string>
#include <string_view>

#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/screen_output.h"
#include "services/core/settings.h"
#include "shell/main_menu.h"

namespace zirm {

namespace {

// The frame's corners as screen row and column; lines are centred between its left and right
// edges.
constexpr int kTop = 5;
constexpr int kLeft = 12;
constexpr int kBottom = 17;
constexpr int kRight = 67;

// One line per row from two rows below the top, so the nine lines fill rows 7 to 15, inside the
// bottom edge.
constexpr std::array<std::string_view, 9> kLines = {
    "Z I R M   M E N U",
    "Version 2.0 for Linux",
    "",
    "The programs of this site on one menu,",
    "with help on F1, a login for the utilities",
    "and dBASE III tables shared with every station.",
    "",
    "Starting up: the data files are checked",
    "and any that are missing are made.",
};

void centre(int row, std::string_view text) {
  // There are 54 inner columns; "Z I R M   M E N U" has 17 characters, giving column 13 + (54 -
  // 17) / 2 = 31.
  const int width = kRight - kLeft - 1;
  const int col = kLeft + 1 + (width - static_cast<int>(text.size())) / 2;
  say(row, col, text);
}

}  // namespace

void LOGO() {
  // The cursor stays hidden while the banner shows and is turned back on at the end.
  settings().cursor = false;
  set_color("W+/N");
  clear_screen();
  draw_double_frame(kTop, kLeft, kBottom, kRight);
  // Keys typed while the banner is drawn are dropped, line by line.
  clear_typeahead();
  for (size_t i = 0; i < kLines.size(); ++i) {
    centre(kTop + 2 + static_cast<int>(i), kLines[i]);
    clear_typeahead();
  }
  set_color("W+*/N");
  say(24, 0, "Press any key to continue...");
  // The wait ends on a key press or when INKEY's timeout runs out.
  INKEY(60);
  set_color("W/N");
  // The prompt row is cleared once the wait ends.
  clear_to_eol(24, 0);
  settings().cursor = true;
}

}  // namespace zirm
