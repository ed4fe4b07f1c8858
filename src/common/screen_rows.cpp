/*
 * Keeps one table of the rows each screen mode uses and picks an entry from D_SMODE and the
 * screen's actual height. TopRowsScreen blanks row 24 and the rows below it while a 25-row screen
 * is drawn in a taller mode, and restores them when it ends.
 */
#include "common/screen_rows.h"

#include "services/console/screen.h"
#include "services/core/memvars.h"
#include "support/screen_helpers.h"

namespace zirm {

namespace {

constexpr ScreenModeRows kScreenModes[] = {
    // mode rows setmode status key-help message list frame separator hint
    {1, 25, 0, 24, 23, 24, 19, 22, 20, 21},
    {2, 43, 43, 42, 41, 43, 38, 41, 39, 40},
    {3, 50, 50, 49, 48, 50, 45, 48, 46, 47},
    {0, 25, 0, 24, 23, 24, 45, 48, 46, 47},
};

}  // namespace

const ScreenModeRows& screen_mode_rows(int mode) {
  for (const ScreenModeRows& r : kScreenModes) {
    if (r.mode == mode) return r;
  }
  // The last entry, mode 0, answers any mode the table lacks.
  return kScreenModes[std::size(kScreenModes) - 1];
}

const ScreenModeRows& configured_screen_rows() {
  const ScreenModeRows& wanted = screen_mode_rows(number_var("D_SMODE", 1));
  const int shown = screen().rows();
  if (wanted.mode != 0 && wanted.rows == shown) return wanted;
  // A 45-row screen, for example, gets mode 2, since 45 is at least 43 but under 50.
  return screen_mode_rows(shown >= 50 ? 3 : shown >= 43 ? 2 : 1);
}

int status_row() { return screen().max_row(); }

TopRowsScreen::TopRowsScreen() : rows_(screen().rows()) {
  if (rows_ <= 25) return;
  below_ = SAVESCREEN(kRowsDrawn, 0, rows_ - 1, kScreenCols - 1);
  screen().fill(kRowsDrawn, 0, rows_ - 1, kScreenCols - 1, Cell{' ', 0x07});
}

TopRowsScreen::~TopRowsScreen() {
  // Once the row count has changed, the saved image no longer matches the screen's rows, so it is
  // dropped.
  if (rows_ <= 25 || screen().rows() != rows_) return;
  RESTSCREEN(kRowsDrawn, 0, rows_ - 1, kScreenCols - 1, below_);
}

}  // namespace zirm
