#include <gtest/gtest.h>

#include "common/screen_rows.h"
#include "services/console/screen.h"
#include "services/core/memvars.h"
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
  } cases[] = {{1, 25, 0, 23, 22, 20, 21}, {2, 43, 43, 42, 41, 39, 40}, {3, 50, 50, 49, 48, 46, 47}, {9, 25, 0, 23, 48, 46, 47}};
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

}  // namespace
}  // namespace zirm
