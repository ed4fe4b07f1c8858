/*
 * Checks how the main frame is drawn: the calendar caption and where it is centred, the day grid
 * with today highlighted, the frame, separator and hint rows placed for each screen mode, the
 * product name made of block characters, and the quit question in F_EXIT. Before each test
 * MainFrameTest runs PUBLIC and COLORSET so the colour variables exist. scheme_attr turns one of
 * those variables into the attribute to compare, and weeks reads back the six week rows of the
 * calendar.
 */
#include "shell/main_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/colorset.h"
#include "config/config_store.h"
#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/settings.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

class MainFrameTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    PUBLIC();
    COLORSET();
  }
  // Applies the scheme's colour string to a fresh ColorSetting and returns its standard attribute.
  static uint8_t scheme_attr(const char* variable) {
    ColorSetting c;
    apply_color_string(c, scheme_color(variable));
    return c.standard;
  }
  // The calendar's week rows 1-6 (screen rows 3-8), columns 59-78.
  static std::vector<std::string> weeks() {
    std::vector<std::string> rows;
    for (int row = 3; row <= 8; ++row) rows.push_back(text(row, 59, 20));
    return rows;
  }
};

// Each extra caption character moves the column left by half a column, with halves rounding up:
// length 10 gives 64, 15 gives 62, 16 gives 61.
TEST(CalendarCaption, IsCentredWithHalvesGoingUp) {
  EXPECT_EQ(calendar_caption(1991, 5), "[May 1991]");
  EXPECT_EQ(calendar_caption_col(10), 64);
  EXPECT_EQ(calendar_caption(1991, 9), "[September 1991]");
  EXPECT_EQ(calendar_caption_col(16), 61);
  EXPECT_EQ(calendar_caption_col(15), 62);
}

TEST_F(MainFrameTest, CalendarDays) {
  struct Case {
    LocalDate today;
    std::vector<std::string> weeks;
    // Sunday starts at column 59 and each day takes 3 columns. For example, Saturday 2020-08-15
    // sits at 59 + 6×3 = 77, in the third week row, screen row 5.
    int today_row, today_col;
  } cases[] = {
      // The first is a Saturday: the 30th and 31st fall in the sixth week row.
      {{2020, 8, 15},
       {"                   1", " 2  3  4  5  6  7  8", " 9 10 11 12 13 14 15", "16 17 18 19 20 21 22",
        "23 24 25 26 27 28 29", "30 31               "},
       5, 77},
      // February of a leap year shows its 29th, also in 2000.
      {{2000, 2, 29},
       {"       1  2  3  4  5", " 6  7  8  9 10 11 12", "13 14 15 16 17 18 19", "20 21 22 23 24 25 26",
        "27 28 29            ", "                    "},
       7, 65},
      {{2021, 2, 1},
       {"    1  2  3  4  5  6", " 7  8  9 10 11 12 13", "14 15 16 17 18 19 20", "21 22 23 24 25 26 27",
        "28                  ", "                    "},
       3, 62},
  };
  for (const Case& c : cases) {
    clock.calendar = c.today;
    HEADSCRN();
    EXPECT_EQ(weeks(), c.weeks) << c.today.year << "-" << c.today.month;
    EXPECT_EQ(attr(c.today_row, c.today_col), scheme_attr("YELLOW"));
    // Another day in the same column, a week before or after.
    EXPECT_EQ(attr(c.today_row == 3 ? 4 : c.today_row - 1, c.today_col), scheme_attr("INVERSE"));
  }
  // After the loop the frame holds the caption of the last case, February 2021.
  EXPECT_EQ(text(0, 58, 22), "\xDA\xC4\xC4\xC4[February 2021]\xC4\xC4\xBF");
  EXPECT_EQ(text(1, 59, 20), "S  M  T  W  T  F  S ");
  EXPECT_EQ(text(9, 58, 1), "\xC0");
}

TEST_F(MainFrameTest, FrameFollowsTheScreenMode) {
  clock.calendar = LocalDate{2026, 2, 14};
  struct Case {
    int mode, rows, bottom, separator, hint;
  } cases[] = {{1, 25, 22, 20, 21}, {2, 43, 41, 39, 40}, {3, 50, 48, 46, 47}};
  for (const Case& c : cases) {
    // The row count must change first; HEADSCRN is redrawn after D_SMODE names the matching mode.
    ASSERT_TRUE(screen().set_rows(c.rows));
    memvars().assign("D_SMODE", Value::number(c.mode));
    HEADSCRN();
    EXPECT_EQ(text(0, 1, 21), "ZIRM MENU Version 2.0");
    EXPECT_EQ(text(10, 4, 2), "\xC9\xCD");
    EXPECT_EQ(text(11, 5, 71), "  Program Name      Description of Program                             ");
    EXPECT_EQ(attr(11, 5), scheme_attr("INVERSE2"));
    for (int row : {12, c.separator}) {
      EXPECT_EQ(text(row, 4, 73), "\xC7" + std::string(71, '\xC4') + "\xB6") << row;
    }
    EXPECT_EQ(text(c.hint, 5, 71), "  Esc (Exit)   Select Option by highlighting it then pressing Enter... ");
    EXPECT_EQ(attr(c.hint, 5), scheme_attr("INVERSE1"));
    EXPECT_EQ(text(c.bottom, 4, 1), "\xC8");
    // The shadow: left of the frame and below it.
    EXPECT_EQ(text(c.bottom, 3, 1), "\xB0");
    EXPECT_EQ(text(c.bottom + 1, 3, 74), std::string(74, '\xB0'));
    EXPECT_EQ(screen().colors().standard, scheme_attr("WHITE"));
  }
}

TEST_F(MainFrameTest, ProductNameUsesBlockCharactersOnly) {
  HEADSCRN();
  for (int row = 2; row <= 8; ++row) {
    const std::string line = text(row, 1, 57);
    // A blank column 57 means the name fits within columns 1 to 56.
    EXPECT_EQ(line.back(), ' ') << row;  // at most 56 columns
    for (const char ch : line) {
      EXPECT_NE(std::string(" \xDB\xDC\xDF\xB0\xDD\xDE").find(ch), std::string::npos) << row;
    }
  }
  EXPECT_NE(text(2, 1, 56), std::string(56, ' '));
}

TEST_F(MainFrameTest, ExitQuestionAnsweredNoOrEscPutsTheScreenBack) {
  for (const int key : {int{'N'}, int{'n'}, 27, 13}) {
    say(10, 30, "underneath the box");
    const std::string before = save_screen_image();
    std::string during;
    // The hook records row 10 while F_EXIT waits for the answer, so the question is seen before it
    // is removed.
    set_idle_hook([&] { during = text(10, 35, 11); });
    display.push_key(key);
    F_EXIT();
    set_idle_hook(nullptr);
    EXPECT_EQ(during, "QUIT? (Y/N)") << key;
    EXPECT_EQ(save_screen_image(), before) << key;
  }
}

TEST_F(MainFrameTest, ExitQuestionAnsweredYesEndsWithTheExitCode) {
  say(0, 0, "the screen found at start");
  memvars().assign("FIRSTSCRN", Value::character(save_screen_image()));
  HEADSCRN();
  // The code given here must come out in ProgramExit; it is reset to 0 afterwards so later tests
  // start at 0.
  set_exit_code(7);
  display.push_key('Y');
  try {
    F_EXIT();
    FAIL() << "returned";
  } catch (const ProgramExit& end) {
    EXPECT_EQ(end.code, 7);
    EXPECT_FALSE(end.restart);
  }
  set_exit_code(0);
  EXPECT_EQ(text(0, 0, 25), "the screen found at start");
  EXPECT_TRUE(settings().cursor);
}

}  // namespace
}  // namespace zirm
