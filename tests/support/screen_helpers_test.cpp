/*
 * Tests the screen-region helpers SAVESCREEN, RESTSCREEN, CLS, SCROLL and PRINT, the cursor
 * switches, and calls through the procedure table, all on the ScreenTest fixture. SetUp gives
 * every cell 'A' plus its row as the character and its column as the attribute, so any saved or
 * moved cell shows where it came from: row 2, column 3 holds 'C' with attribute 3. A saved image
 * is a string of character and attribute byte pairs, row by row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "support/screen_helpers.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

class ScreenHelpersTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Every cell different: row letter, column digit, attribute from the position.
    for (int r = 0; r <= MAXROW(); ++r) {
      for (int c = 0; c <= MAXCOL(); ++c) {
        screen().put(r, c, Cell{static_cast<uint8_t>('A' + r), static_cast<uint8_t>(c)});
      }
    }
  }
  // Looks the procedure up by name and passes the arguments as a vector the procedure may edit.
  static Value call(const char* name, std::vector<Value> args) { return (*find_procedure(name))(args); }
};

TEST_F(ScreenHelpersTest, SaveScreenBounds) {
  // Rows 2 to 3 by columns 3 to 5 give six pairs, twelve bytes.
  const std::string image = SAVESCREEN(2, 3, 3, 5);
  EXPECT_EQ(image, std::string("C\x03" "C\x04" "C\x05" "D\x03" "D\x04" "D\x05", 12));
  EXPECT_EQ(SAVESCREEN(5, 0, 4, 10), "");   // bottom above top
  EXPECT_EQ(SAVESCREEN(0, 10, 5, 9), "");   // right left of left
  // Corners past the screen are lowered to row 24 and column 79, so top (30, 90) leaves just the
  // single cell 'Y' with attribute 79.
  EXPECT_EQ(SAVESCREEN(24, 78, 99, 99), std::string("Y\x4E" "Y\x4F", 4));  // lowered to the screen
  EXPECT_EQ(SAVESCREEN(30, 90, 99, 99), std::string("Y\x4F", 2));
  EXPECT_EQ(SAVESCREEN().size(), 25u * 80 * 2);
  // A whole-screen image is 25 × 80 × 2 = 4000 bytes, in the same format as save_screen_image.
  EXPECT_EQ(SAVESCREEN(), save_screen_image());  // the two whole-screen images are one format
}

TEST_F(ScreenHelpersTest, RestScreenWritesTheImageBack) {
  const std::string saved = SAVESCREEN(10, 10, 12, 20);
  // An empty fill string clears with blanks.
  CLS(0x1F, "");
  RESTSCREEN(10, 10, 12, 20, saved);
  EXPECT_EQ(SAVESCREEN(10, 10, 12, 20), saved);
  // Cells just outside the rectangle stay cleared.
  EXPECT_EQ(text(9, 10, 1), " ");
  EXPECT_EQ(text(10, 9, 1), " ");

  // A whole-screen image of either kind restores through either.
  CLS();
  const std::string whole = save_screen_image();
  say(0, 0, "changed");
  // The one-argument form takes a whole-screen image.
  RESTSCREEN(whole);
  EXPECT_EQ(row_text(0), "");

  // An image shorter than its rectangle fills what it holds and leaves the rest.
  RESTSCREEN(0, 0, 0, 5, std::string("ab\x07" "cd", 5));
  EXPECT_EQ(text(0, 0, 3), std::string("a\x07 ", 3));
  EXPECT_EQ(attr(0, 0), 'b');
  EXPECT_EQ(attr(0, 1), 'c');
  EXPECT_EQ(attr(0, 2), 0x07);
  RESTSCREEN(3, 0, 2, 5, std::string(100, 'z'));  // bottom above top: nothing
  EXPECT_EQ(text(2, 0, 1), " ");
}

TEST_F(ScreenHelpersTest, ClsFillsWithoutMovingTheCursor) {
  screen().set_cursor(7, 9);
  set_color("GR+/B");
  // -1 takes the current color, 0x1E from "GR+/B", and only the first fill character is used.
  CLS(-1, "*x");
  EXPECT_EQ(text(0, 0, 3), "***");
  EXPECT_EQ(attr(24, 79), 0x1E);
  CLS(0x4F);
  EXPECT_EQ(text(12, 40, 1), " ");
  EXPECT_EQ(attr(12, 40), 0x4F);
  EXPECT_EQ(ROW(), 7);
  EXPECT_EQ(COL(), 9);
}

TEST_F(ScreenHelpersTest, ScrollMovesTheRectangle) {
  // Rows 2 to 5, columns 0 to 3 move up one line. Column 4 lies outside the rectangle and keeps
  // 'C', and the freed bottom line is filled with '-' in 0x70.
  SCROLL(2, 0, 5, 3, 1, 0x70, "-");
  EXPECT_EQ(text(2, 0, 5), "DDDDC");
  EXPECT_EQ(text(4, 0, 4), "FFFF");
  EXPECT_EQ(text(5, 0, 5), "----F");
  EXPECT_EQ(attr(5, 0), 0x70);
  EXPECT_EQ(attr(2, 0), 0x00);  // moved cells keep their attributes

  // A negative count scrolls down: rows 12 and 13 get the K and L lines, and the top two lines are
  // cleared in 0x07.
  SCROLL(10, 0, 13, 0, -2, -1);
  EXPECT_EQ(text(10, 0, 1) + text(11, 0, 1) + text(12, 0, 1) + text(13, 0, 1), "  KL");
  EXPECT_EQ(attr(10, 0), 0x07);

  SCROLL(20, 70, 99, 99);  // lines 0 clears; clamped
  EXPECT_EQ(text(24, 70, 10), std::string(10, ' '));
  EXPECT_EQ(text(20, 69, 1), "U");
  // Five lines in a two-row rectangle clear it, while column 3 outside it keeps 'Q'.
  SCROLL(15, 0, 16, 2, 5, 0x07);  // more lines than rows: cleared
  EXPECT_EQ(text(16, 0, 4), "   Q");
}

TEST_F(ScreenHelpersTest, PrintWritesDirectlyAndStopsAtTheScreensEnd) {
  screen().set_cursor(1, 1);
  // Of 20 characters only 10 fit before the last cell, and the cursor does not move.
  PRINT(24, 70, "01234567890123456789", 0x1E);
  EXPECT_EQ(text(24, 70, 10), "0123456789");
  EXPECT_EQ(attr(24, 79), 0x1E);
  EXPECT_EQ(text(0, 0, 1), "A");  // nothing wrapped to the top
  EXPECT_EQ(ROW(), 1);
  EXPECT_EQ(COL(), 1);

  // Without an attribute the text is written in 0x07.
  PRINT(3, 78, "wxyz");  // video memory continues on the next row
  EXPECT_EQ(text(3, 78, 2) + text(4, 0, 2), "wxyz");
  EXPECT_EQ(attr(3, 78), 0x07);

  // The fifth argument sets the length: longer text is cut to 3 characters, shorter text is padded
  // with blanks to 5, all in the given attribute.
  PRINT(6, 0, "abcdefgh", 0x70, 3);
  EXPECT_EQ(text(6, 0, 4), "abcG");
  PRINT(7, 0, "ab", 0x70, 5);
  EXPECT_EQ(text(7, 0, 6), "ab   H");
  EXPECT_EQ(attr(7, 4), 0x70);
  // Rows above or below the screen write nothing.
  PRINT(25, 0, "off");
  PRINT(-1, 5, "off");
}

TEST_F(ScreenHelpersTest, CursorSwitches) {
  // CSROFF clears settings().cursor, and the display's cursor stays hidden while INKEY waits;
  // CSRON shows it again.
  CSROFF();
  EXPECT_FALSE(settings().cursor);
  display.push_key('a');
  INKEY(0);
  EXPECT_FALSE(display.cursor_visible());
  CSRON();
  display.push_key('a');
  INKEY(0);
  EXPECT_TRUE(display.cursor_visible());
}

TEST_F(ScreenHelpersTest, ReachableByName) {
  // By name the same bounds apply: bottom above top gives an empty image.
  EXPECT_EQ(call("SAVESCREEN", {Value::number(5), Value::number(0), Value::number(4), Value::number(10)}).text(), "");
  const std::string image = call("SAVESCREEN", {Value::number(1), Value::number(1), Value::number(1), Value::number(2)}).text();
  EXPECT_EQ(image, std::string("B\x01" "B\x02", 4));
  call("RESTSCREEN", {Value::number(0), Value::number(0), Value::number(0), Value::number(1), Value::character(image)});
  EXPECT_EQ(text(0, 0, 2), "BB");
  // An empty Value for the attribute falls back to the default, and the length of 4 pads "hi" with
  // blanks.
  call("PRINT", {Value::number(2), Value::number(0), Value::character("hi"), Value(), Value::number(4)});
  EXPECT_EQ(text(2, 0, 5), "hi  C");
  // With no arguments SCROLL clears the whole screen.
  call("SCROLL", {});
  EXPECT_EQ(row_text(10), "");
}

}  // namespace
}  // namespace zirm
