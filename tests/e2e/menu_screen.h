// Reading the shell's main menu off the pseudo-terminal's screen, for the end-to-end tests
// and the benchmarks that drive the real program.
#pragma once

#include <string>

#include "pty_harness.h"

namespace zirm::e2e {

// The pick list's window on a row: columns 7 to 74 (the entries are plain ASCII).
inline std::string window_text(const PtySession& s, int row) {
  std::string text;
  for (int col = 7; col <= 74; ++col) {
    const char32_t ch = s.cell(row, col).ch;
    text.push_back(ch < 128 ? static_cast<char>(ch) : '?');
  }
  return text;
}

// The text of the pick list's highlighted row (the bar: black on white), "" when none.
inline std::string bar_text(const PtySession& s) {
  for (int row = 13; row <= 19; ++row) {
    const ScreenCell c = s.cell(row, 8);
    if (c.bg == 7 && c.fg == 0) return window_text(s, row);
  }
  return {};
}

// The configuration menu's highlighted item (black on white in columns 3 to 22 of rows 4
// to 15), trailing blanks removed; "" when none.
inline std::string config_bar(const PtySession& s) {
  for (int row = 4; row <= 15; ++row) {
    const ScreenCell c = s.cell(row, 3);
    if (c.bg != 7 || c.fg != 0) continue;
    std::string text;
    for (int col = 3; col < 23; ++col) text.push_back(static_cast<char>(s.cell(row, col).ch));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  return {};
}

// The menu as a picture of characters, leaving out what changes by itself: the clock and
// the free disk space (and, when asked, the status row on the last row).
inline std::u32string menu_picture(const PtySession& s, bool with_status_row = true) {
  std::u32string picture;
  for (int row = 0; row < s.rows() - (with_status_row ? 0 : 1); ++row) {
    if (row == 9) continue;
    for (int col = 0; col < s.cols(); ++col) {
      if (row == 11 && col >= 60 && col < 68) continue;
      picture.push_back(s.cell(row, col).ch);
    }
    picture.push_back(U'\n');
  }
  return picture;
}

}  // namespace zirm::e2e
