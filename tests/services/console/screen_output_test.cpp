/*
 * Checks that screen output writes text and attributes into the cell grid and moves the cursor.
 * Positioned writes use the current colour and show values in their display or picture form; text
 * past a row's last column wraps onto the next row, and text past the screen's end is dropped.
 * Console writes break lines and scroll at the bottom row. Clears, frames and snapshots cover
 * whole rows or regions, with their edges clamped to the screen.
 */
#include <gtest/gtest.h>

#include <string>

#include "services/console/colors.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/dates.h"
#include "services/core/settings.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

class ScreenOutputTest : public ScreenTest {};

TEST_F(ScreenOutputTest, PositionedWritesUseTheStandardColourAndMoveTheCursor) {
  set_color("GR+/B");
  say(3, 10, "Hello");
  EXPECT_EQ(text(3, 10, 5), "Hello");
  // The colour "GR+/B" comes out as attribute 0x1E on each written cell. The cell after the text
  // keeps the fixture's 0x07.
  for (int c = 10; c < 15; ++c) EXPECT_EQ(attr(3, c), 0x1E);
  EXPECT_EQ(attr(3, 15), 0x07);
  EXPECT_EQ(ROW(), 3);
  EXPECT_EQ(COL(), 15);

  // Off the screen: written where the cursor is.
  say(25, 0, "ab");
  // Neither row 25 nor column 80 exists on a 25 by 80 screen, so both texts go at the cursor
  // (3,15), one after the other, ending at column 19.
  say(3, 80, "cd");
  EXPECT_EQ(text(3, 15, 4), "abcd");
  EXPECT_EQ(COL(), 19);

  // Past the last column the text goes on in the next row; it stops at the screen's end.
  say(4, 78, "wxyz");
  // "wx" fills columns 78 and 79 and "yz" goes on at column 0 of row 5.
  EXPECT_EQ(text(4, 78, 2) + text(5, 0, 2), "wxyz");
  say(24, 78, "12345");
  EXPECT_EQ(text(24, 78, 2), "12");
  // On the last row the rest is dropped without scrolling, so row 0 stays empty.
  EXPECT_EQ(row_text(0), "");
}

TEST_F(ScreenOutputTest, TextOnOneRowIsCutAtBothEdges) {
  Screen& s = screen();
  s.put_text(2, 77, "abcdef", 0x1E);
  s.put_text(3, -2, "xyz", 0x1E);
  s.put_text(25, 0, "off", 0x1E);
  s.put_text(-1, 0, "off", 0x1E);
  // put_text clips without wrapping: only columns 77 to 79 are written.
  EXPECT_EQ(text(2, 77, 3), "abc");
  EXPECT_EQ(attr(2, 79), 0x1E);
  // Starting at column -2, 'x' and 'y' fall off the left edge and 'z' lands in column 0.
  EXPECT_EQ(row_text(3), "z");
  EXPECT_EQ(attr(3, 0), 0x1E);
  EXPECT_EQ(attr(3, 1), 0x07);
  for (int r : {0, 1, 4, 24}) EXPECT_EQ(row_text(r), "") << r;  // nothing ran on into another row
}

TEST_F(ScreenOutputTest, ValuesAreWrittenInTheirDisplayForm) {
  say(0, 0, Value::date(julian_from_civil(1991, 3, 15)));
  say(1, 0, Value::date(0));
  say(2, 0, Value::logical(true));
  say(3, 0, Value::number(42, 5, 0));
  say(4, 0, Value::number(3.14159, 8, 2));
  EXPECT_EQ(row_text(0), "03/15/91");
  // Date 0 shows as the blank mask, eight characters wide.
  EXPECT_EQ(text(1, 0, 8), "  /  /  ");
  EXPECT_EQ(row_text(2), "T");
  EXPECT_EQ(row_text(3), "   42");
  // 3.14159 at width 8 with 2 decimals is rounded and padded on the left to eight characters.
  EXPECT_EQ(row_text(4), "    3.14");
}

TEST_F(ScreenOutputTest, PicturesFormatPositionedWrites) {
  say(0, 0, Value::character("abcdefgh"), "XXXX");
  say(1, 0, Value::number(1234567, 10, 0), "999,999,999");
  say(2, 0, Value::character("ab"), "@!");
  EXPECT_EQ(row_text(0), "abcd");
  // The picture sets the width: eleven places with commas, so seven digits get two leading blanks.
  EXPECT_EQ(row_text(1), "  1,234,567");
  EXPECT_EQ(row_text(2), "AB");
  // The cursor ends after the picture's output on row 2, which is two cells wide.
  EXPECT_EQ(COL(), 2);
}

TEST_F(ScreenOutputTest, ClearToEndOfRow) {
  say(10, 0, std::string(80, 'x'));
  set_color("W/B");
  // Columns 30 to 79 are blanked in the current colour 0x17. Columns 0 to 29 keep their text and
  // their colour, and the cursor goes to column 30.
  clear_to_eol(10, 30);
  EXPECT_EQ(row_text(10), std::string(30, 'x'));
  EXPECT_EQ(attr(10, 30), 0x17);
  EXPECT_EQ(attr(10, 79), 0x17);
  EXPECT_EQ(attr(10, 29), 0x07);
  EXPECT_EQ(COL(), 30);
}

TEST_F(ScreenOutputTest, ConsoleOutputBreaksLinesAndScrollsAtTheEnd) {
  screen().set_cursor(0, 0);
  console_line({Value::character("a"), Value::number(7, 3, 0), Value::logical(false)});
  console_append({Value::character("!")});
  // Items are joined by one space each: "a", the number at width 3, and "F", then "!" with no line
  // break.
  EXPECT_EQ(row_text(1), "a   7 F!");
  EXPECT_EQ(COL(), 8);

  console_write("one\r\ntwo\rT");
  EXPECT_EQ(row_text(1), "a   7 F!one");
  // The bare CR returns to column 0, so "T" overwrites the 't' of "two".
  EXPECT_EQ(row_text(2), "Two");

  // A line running past column 79 wraps; output at the last row scrolls the screen.
  screen().set_cursor(24, 0);
  say(0, 0, "top line");
  screen().set_cursor(24, 75);
  console_write("0123456789");
  // Five characters fill columns 75 to 79. The wrap off row 24 scrolls every row up one, so this
  // text now sits on row 23.
  EXPECT_EQ(row_text(23).substr(75), "01234");
  EXPECT_EQ(row_text(24), "56789");
  EXPECT_EQ(row_text(0), "a   7 F!one");  // the old row 1

  settings().console = false;
  console_line({Value::character("hidden")});
  EXPECT_EQ(row_text(24), "56789");
}

TEST_F(ScreenOutputTest, ClearScreenAndRegions) {
  int hook_calls = 0;
  set_clear_screen_hook([&] { ++hook_calls; });
  say(5, 5, "text");
  set_color("W/R");
  clear_screen();
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(row_text(5), "");
  // clear_screen fills every cell with the current colour and homes the cursor.
  EXPECT_EQ(attr(0, 0), 0x47);
  EXPECT_EQ(attr(24, 79), 0x47);
  EXPECT_EQ(ROW(), 0);
  EXPECT_EQ(COL(), 0);

  set_color("W/N");
  for (int r = 0; r < 25; ++r) say(r, 0, std::string(80, '#'));
  set_color("W/B");
  clear_region(20, 70, 40, 99);  // clamped to the screen
  // The region is clamped to rows 20 to 24 and columns 70 to 79; column 69 and row 19 keep their
  // '#'.
  EXPECT_EQ(text(20, 69, 2), "# ");
  EXPECT_EQ(text(24, 79, 1), " ");
  EXPECT_EQ(attr(24, 79), 0x17);
  EXPECT_EQ(text(19, 70, 1), "#");
  clear_region(5, 5, 4, 10);  // bottom above top: nothing
  EXPECT_EQ(text(5, 5, 1), "#");
}

TEST_F(ScreenOutputTest, Frames) {
  for (int r = 0; r < 25; ++r) say(r, 0, std::string(80, '.'));
  set_color("W+/B");
  draw_single_frame(2, 3, 5, 10);
  EXPECT_EQ(text(2, 3, 8), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(text(3, 3, 8), "\xB3......\xB3");  // the inside is not touched
  EXPECT_EQ(text(5, 3, 8), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
  // The border takes the current colour, while the inside cells keep both their text and their
  // attribute.
  EXPECT_EQ(attr(2, 3), 0x1F);
  EXPECT_EQ(attr(3, 4), 0x07);

  draw_double_frame(10, 70, 30, 90);  // clamped to rows 10-24, columns 70-79
  EXPECT_EQ(text(10, 70, 10), "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(text(24, 70, 10), "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
  EXPECT_EQ(text(11, 79, 1), "\xBA");

  // The shadow: nine light-shade characters, the ninth filling the inside.
  draw_frame(15, 0, 17, 4, std::string(9, '\xB0'));
  EXPECT_EQ(text(16, 0, 6), "\xB0\xB0\xB0\xB0\xB0.");
  draw_frame(20, 0, 22, 4, "12345678");
  // With eight characters they go clockwise from the top-left corner: corner, top edge, corner,
  // right edge, corner, bottom edge, corner, left edge.
  EXPECT_EQ(text(20, 0, 5), "12223");
  EXPECT_EQ(text(21, 0, 5), "8...4");
  EXPECT_EQ(text(22, 0, 5), "76665");
}

TEST_F(ScreenOutputTest, WholeScreenSnapshots) {
  set_color("GR+/B");
  say(1, 1, "saved");
  const std::string image = save_screen_image();
  ASSERT_EQ(image.size(), 25u * 80 * 2);
  // The image stores a character then an attribute for each cell, row by row, so cell (1,1) starts
  // at (1*80+1)*2 = 162.
  EXPECT_EQ(image.substr((81) * 2, 4), "s\x1E" "a\x1E");
  save_screen_unnamed();
  clear_screen();
  restore_screen_unnamed();
  EXPECT_EQ(text(1, 1, 5), "saved");
  EXPECT_EQ(attr(1, 1), 0x1E);
  clear_screen();
  restore_screen_image(image);
  EXPECT_EQ(text(1, 1, 5), "saved");
}

TEST_F(ScreenOutputTest, ScreenModesNeedATallEnoughDisplay) {
  display.set_device_rows(43);
  EXPECT_TRUE(screen().set_rows(43));
  EXPECT_EQ(MAXROW(), 42);
  EXPECT_EQ(MAXCOL(), 79);
  EXPECT_FALSE(screen().set_rows(50));
  EXPECT_EQ(MAXROW(), 42);
  // 30 rows are refused as well, though the display has 43.
  EXPECT_FALSE(screen().set_rows(30));
  say(42, 0, "last row");
  EXPECT_EQ(row_text(42), "last row");
  // The image size follows the row count: 43*80*2 bytes.
  EXPECT_EQ(save_screen_image().size(), 43u * 80 * 2);
  EXPECT_TRUE(screen().set_rows(25));
  EXPECT_EQ(MAXROW(), 24);
}

}  // namespace
}  // namespace zirm
