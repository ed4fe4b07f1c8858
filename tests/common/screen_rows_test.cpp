#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/screen_rows.h"
#include "services/console/screen.h"
#include "services/core/memvars.h"
#include "support/screen_helpers.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

TEST(ScreenRows, FollowTheScreenMode) {
  struct Case {
    int mode, message, status, bottom;
  } cases[] = {{1, 24, 24, 19}, {2, 43, 42, 38}, {3, 50, 49, 45}, {0, 24, 24, 45}, {7, 24, 24, 45}};
  for (const Case& c : cases) {
    const ScreenModeRows& rows = screen_mode_rows(c.mode);
    EXPECT_EQ(rows.message_row, c.message) << c.mode;
    EXPECT_EQ(rows.status_row, c.status) << c.mode;
    EXPECT_EQ(rows.menu_list_bottom, c.bottom) << c.mode;
  }
}

TEST(ScreenRows, GiveTheModeItsRowsAndTheFrameItsPlace) {
  struct Case {
    int mode, rows, setmode, key_help, frame_bottom, separator, key_hint;
  } cases[] = {{1, 25, 0, 23, 22, 20, 21}, {2, 43, 43, 41, 41, 39, 40}, {3, 50, 50, 48, 48, 46, 47}, {9, 25, 0, 23, 48, 46, 47}};
  for (const Case& c : cases) {
    const ScreenModeRows& rows = screen_mode_rows(c.mode);
    EXPECT_EQ(rows.rows, c.rows) << c.mode;
    EXPECT_EQ(rows.key_help_row, c.key_help) << c.mode;
    EXPECT_EQ(rows.setmode, c.setmode) << c.mode;
    EXPECT_EQ(rows.frame_bottom, c.frame_bottom) << c.mode;
    EXPECT_EQ(rows.frame_separator, c.separator) << c.mode;
    EXPECT_EQ(rows.key_hint_row, c.key_hint) << c.mode;
  }
}

using ScreenRowsShown = ScreenTest;

TEST_F(ScreenRowsShown, TheConfiguredModeIsReadFromDSmode) {
  memvars().release_all();
  EXPECT_EQ(configured_screen_rows().rows, 25);  // no D_SMODE yet: mode 1
  memvars().assign("D_SMODE", Value::number(3));
  ASSERT_TRUE(screen().set_rows(50));
  EXPECT_EQ(configured_screen_rows().rows, 50);
  ASSERT_TRUE(screen().set_rows(25));
  memvars().assign("D_SMODE", Value::character("2"));
  EXPECT_EQ(configured_screen_rows().mode, 1);
  memvars().release_all();
}

// A screen with fewer rows than the saved mode asks for is laid out for the rows it has;
// an odd value, whose frame of 50 rows would not fit its 25, as mode 1.
TEST_F(ScreenRowsShown, TheLayoutFollowsTheRowsTheScreenHas) {
  struct Case {
    int d_smode, screen_rows, mode;
  } cases[] = {{3, 50, 3}, {3, 43, 2}, {3, 25, 1}, {2, 43, 2}, {2, 25, 1}, {1, 25, 1},
               {99, 25, 1}, {-7, 25, 1}, {0, 25, 1}, {1, 50, 3}};
  for (const Case& c : cases) {
    memvars().assign("D_SMODE", Value::number(c.d_smode));
    ASSERT_TRUE(screen().set_rows(c.screen_rows));
    EXPECT_EQ(configured_screen_rows().mode, c.mode) << c.d_smode << " in " << c.screen_rows;
    EXPECT_LT(configured_screen_rows().frame_bottom, c.screen_rows);
  }
}

// A screen laid out for 25 rows in a taller mode: the 25th row and those below it are
// cleared while it is up (the status row among them) and put back when it ends, also when
// it ends by an exception; the status row is the last row of the mode in every mode.
TEST_F(ScreenRowsShown, AScreenOfTwentyFiveRowsClearsTheRowsBelowAndPutsThemBack) {
  for (const int rows : {25, 43, 50}) {
    SCOPED_TRACE(rows);
    ASSERT_TRUE(screen().set_rows(rows));
    EXPECT_EQ(status_row(), rows - 1);
    for (int row = 0; row < rows; ++row) PRINT(row, 0, "underneath " + std::to_string(row));
    const std::vector<Cell> before = screen().cells();
    try {
      TopRowsScreen top_rows;
      EXPECT_EQ(row_text(23), "underneath 23");
      EXPECT_EQ(row_text(24), rows == 25 ? "underneath 24" : "");
      for (int row = 25; row < rows; ++row) {
        EXPECT_EQ(row_text(row), "") << row;
        EXPECT_EQ(attr(row, 0), 0x07) << row;
      }
      PRINT(status_row(), 0, "status");
      PRINT(3, 0, "drawn on top");
      throw std::runtime_error("left by an error");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(row_text(3), "drawn on top");
    for (int row = 24; row < rows - (rows == 25); ++row) {
      EXPECT_EQ(row_text(row), "underneath " + std::to_string(row)) << row;
    }
    if (rows > 25) {
      EXPECT_EQ(std::vector<Cell>(screen().cells().begin() + 24 * 80, screen().cells().end()),
                std::vector<Cell>(before.begin() + 24 * 80, before.end()));
    }
  }
}

// A screen that changed the rows (the screen-mode choice) keeps the new screen.
TEST_F(ScreenRowsShown, AScreenThatChangedTheRowsKeepsTheNewScreen) {
  ASSERT_TRUE(screen().set_rows(50));
  PRINT(40, 0, "underneath");
  {
    TopRowsScreen top_rows;
    ASSERT_TRUE(screen().set_rows(43));
    PRINT(40, 0, "new mode");
  }
  EXPECT_EQ(screen().rows(), 43);
  EXPECT_EQ(row_text(40), "new mode");
}

}  // namespace
}  // namespace zirm
