/*
 * Checks how the terminal's colour support and row count pick the emulated video adapter, and how
 * that adapter then decides which screen modes, cursor shapes and fonts are accepted. Each case
 * first calls use_terminal, which re-runs detection, then drives SETMODE, VINIT, the font loaders
 * or the attribute procedures. The checks then read back rows, GETMODE, cursor registers and
 * screen text.
 */
#include "config/screen_modes.h"

#include <gtest/gtest.h>

#include "config/fonts.h"
#include "config/mouse.h"
#include "services/console/screen.h"
#include "services/core/proc_args.h"
#include "services/core/settings.h"
#include "support/screen_helpers.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

class ScreenModesTest : public ScreenTest {
 protected:
  // A terminal of that kind, detected afresh.
  void use_terminal(bool colors, int rows) {
    display.set_colors(colors);
    display.set_device_rows(rows);
    // The display is changed before the reset so that the reset's detection reads the new colours
    // and rows, not those of the previous case.
    reset_video_state();
  }
};

TEST_F(ScreenModesTest, AdapterFollowsTheTerminal) {
  struct Case {
    bool colors;
    int rows;
    int montype;
    int video_mode;
  };
  // With colours, 50 or more rows give MONTYPE 8, 43 to 49 give 4 and fewer give 2, all in mode 3;
  // without colours the result is 1 and mode 7.
  const Case cases[] = {
      {true, 60, 8, 3}, {true, 50, 8, 3}, {true, 49, 4, 3}, {true, 43, 4, 3},
      {true, 42, 2, 3}, {true, 25, 2, 3}, {false, 50, 1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colors << " " << c.rows);
    use_terminal(c.colors, c.rows);
    EXPECT_EQ(MONTYPE(), c.montype);
    EXPECT_EQ(GETMODE(), c.video_mode);
  }
}

TEST_F(ScreenModesTest, SetModeNeedsTheAdapterForTheRows) {
  struct Case {
    bool colors;
    int device_rows;
    int request;
    int rows_after;
    int getmode_after;
  };
  // A request of 256 + 43 acts as 43, so only its low byte counts. A 50-row request on a 43-row
  // terminal is refused and leaves 25 rows, and a terminal without colours refuses every request.
  const Case cases[] = {
      {true, 50, 43, 43, 43},  {true, 50, 50, 50, 3},  {true, 50, 256 + 43, 43, 43},
      {true, 43, 50, 25, 3},   {true, 43, 43, 43, 43}, {true, 25, 43, 25, 3},
      {false, 50, 43, 25, 7},  {false, 50, 3, 25, 7},  {true, 25, 2, 25, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.device_rows << " asks " << c.request);
    use_terminal(c.colors, c.device_rows);
    // Rows are put back to 25 first, so rows_after shows only what SETMODE changed.
    screen().set_rows(25);
    SETMODE(c.request);
    std::vector<Value> none;
    EXPECT_EQ(screen().rows(), c.rows_after);
    // MAXROW is the last row index, for example 42 for 43 rows.
    EXPECT_EQ(call_procedure("MAXROW", none).num(), c.rows_after - 1);
    EXPECT_EQ(GETMODE(), c.getmode_after);
  }
}

TEST_F(ScreenModesTest, RefusedModeLeavesTheScreenAlone) {
  use_terminal(true, 43);
  PRINT(3, 4, "kept");
  // 50 rows is refused on a 43-row terminal, and the text printed before must survive that
  // refusal.
  SETMODE(50);
  EXPECT_EQ(text(3, 4, 4), "kept");
  // Re-detecting the terminal does not clear the screen text either.
  use_terminal(false, 50);
  SETMODE(3);
  EXPECT_EQ(text(3, 4, 4), "kept");
}

TEST_F(ScreenModesTest, VinitSetsTheCursorForTheAdapter) {
  struct Case {
    bool colors;
    int device_rows;
    int mode;
    int start, end;
  };
  // Only mode 43 on a 43-row terminal gives cursor end 0; the mode requested decides the shape,
  // not the terminal alone.
  const Case cases[] = {
      {true, 43, 43, 6, 0},  // EGA with more than 25 rows
      {true, 43, 3, 6, 7},   {true, 50, 43, 6, 7}, {true, 50, 50, 6, 7},
      {false, 25, 3, 0x12, 0x13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.device_rows << " mode " << c.mode);
    use_terminal(c.colors, c.device_rows);
    screen().set_cursor(5, 5);
    // The cursor is moved and hidden first, so VINIT's homing and showing of it can be seen.
    settings().cursor = false;
    SETMODE(c.mode);
    VINIT();
    EXPECT_EQ(video_state().cursor_start, c.start);
    EXPECT_EQ(video_state().cursor_end, c.end);
    EXPECT_EQ(screen().cursor_row(), 0);
    EXPECT_EQ(screen().cursor_col(), 0);
    EXPECT_TRUE(settings().cursor);
  }
}

TEST_F(ScreenModesTest, StandardAndEnhancedReadAndSetAttributeBytes) {
  std::vector<Value> none;
  std::vector<Value> yellow_on_blue{Value::number(0x1E)};
  EXPECT_EQ(call_procedure("STANDARD", none).num(), screen().colors().standard);
  EXPECT_EQ(call_procedure("STANDARD", yellow_on_blue).num(), 0x1E);
  // The value passed is stored, and ENHANCED then leaves the standard attribute as it was.
  EXPECT_EQ(screen().colors().standard, 0x1E);
  std::vector<Value> blink{Value::number(0x8F)};
  EXPECT_EQ(call_procedure("ENHANCED", blink).num(), 0x8F);
  EXPECT_EQ(screen().colors().enhanced, 0x8F);
  EXPECT_EQ(screen().colors().standard, 0x1E);
}

TEST_F(ScreenModesTest, FontLoadersAnswerForTheAdapter) {
  struct Case {
    bool colors;
    int device_rows;
    int block;
    bool loaded;
  };
  // Blocks 1 and 4 load only with colours and at least 43 rows; blocks 0 and 5 are refused
  // everywhere. A failed load leaves font 1.
  const Case cases[] = {
      {true, 50, 1, true}, {true, 43, 4, true}, {true, 50, 0, false},
      {true, 50, 5, false}, {true, 25, 1, false}, {false, 50, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.device_rows << " block " << c.block);
    use_terminal(c.colors, c.device_rows);
    std::vector<Value> args{Value::number(c.block)};
    EXPECT_EQ(call_procedure("FLBROADWAY", args).boolean(), c.loaded);
    EXPECT_EQ(loaded_font(), c.loaded ? 6 : 1);
    std::vector<Value> none;
    EXPECT_EQ(call_procedure("FLRESET", none).boolean(), c.colors && c.device_rows >= 43);
    EXPECT_EQ(loaded_font(), 1);
  }
  // Names run up to font 18; 19 has none.
  EXPECT_EQ(font_name(6), "Broadway");
  EXPECT_EQ(font_name(18), "Romany");
  EXPECT_EQ(font_name(19), "");
}

TEST_F(ScreenModesTest, FontsKeepTheScreenText) {
  use_terminal(true, 50);
  PRINT(2, 0, "\xC9\xCD menu \xCD\xBB");
  // Changing the font changes the character height, 14 for font 6 and 16 for font 1, but keeps the
  // bytes above 0x7F on screen.
  FFONTS(6);
  EXPECT_EQ(loaded_font(), 6);
  EXPECT_EQ(video_state().char_height, 14);
  EXPECT_EQ(text(2, 0, 10), "\xC9\xCD menu \xCD\xBB");
  FFONTS(1);
  EXPECT_EQ(loaded_font(), 1);
  EXPECT_EQ(video_state().char_height, 16);
  EXPECT_EQ(text(2, 0, 10), "\xC9\xCD menu \xCD\xBB");
  // An unknown font number leaves the current font loaded.
  FFONTS(99);
  EXPECT_EQ(loaded_font(), 1);
}

TEST_F(ScreenModesTest, DecorativeFontTakesTheTwentyFiveRowMode) {
  use_terminal(true, 50);
  SETMODE(50);
  PRINT(1, 0, "top");
  PRINT(40, 0, "low");
  // Loading this font from the 50-row mode drops the screen to 25 rows in mode 3, and row 1's text
  // survives.
  ASSERT_TRUE(load_font(3));
  EXPECT_EQ(screen().rows(), 25);
  EXPECT_EQ(text(1, 0, 3), "top");
  EXPECT_EQ(GETMODE(), 3);
}

}  // namespace
}  // namespace zirm
