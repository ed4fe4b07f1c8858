// The terminal display end to end: a light-bar program in a pseudo-terminal, its screen
// read back through libvterm.
#include <gtest/gtest.h>

#include <csignal>

#include "pty_harness.h"
#include "shell_session.h"

namespace zirm::e2e {
namespace {

// Starts the light-bar demo with `items` list entries under the given terminal type and window
// size, with sound off.
PtyOptions demo(int items, std::string term = "xterm-256color", int rows = 25, int cols = 80) {
  PtyOptions o;
  o.argv = {ZIRM_LIGHTBAR_DEMO, std::to_string(items)};
  o.term = std::move(term);
  o.rows = rows;
  o.cols = cols;
  o.env["ZIRM_SOUND"] = "off";
  return o;
}

// Waits until the status row names the item the bar is on.
bool wait_status(PtySession& s, const std::string& text) {
  // The status sits on the last row, rows() - 1; the comma expression adds a failure showing the
  // screen and then yields false.
  return s.wait_for_text(s.rows() - 1, text) || (ADD_FAILURE() << s.screen_text(), false);
}

TEST(TerminalE2E, ListIsDrawnWithBoxGlyphsAndColours) {
  PtySession s(demo(20));
  ASSERT_TRUE(wait_status(s, "Item 1 of 20"));
  EXPECT_TRUE(s.alternate_screen());
  EXPECT_FALSE(s.cursor_visible());
  // The frame's top runs along row 2 across all 80 columns, and its bottom is row 23.
  EXPECT_EQ(s.cell(2, 0).ch, U'╔');
  EXPECT_EQ(s.cell(2, 1).ch, U'═');
  EXPECT_EQ(s.cell(2, 79).ch, U'╗');
  EXPECT_EQ(s.cell(10, 0).ch, U'║');
  EXPECT_EQ(s.cell(23, 0).ch, U'╚');
  EXPECT_EQ(s.row_text(0).rfind(" ZIRM light-bar demo  ↑↓ move  ◄┘ choose", 0), 0u) << s.row_text(0);
  // Control bytes in the data are shown as glyphs; the embedded "Esc [2J" cleared nothing.
  EXPECT_EQ(s.row_text(1), "Data: ☺←[2J•♫⌂ end");

  // Colours are palette indexes: the title on row 0, the bar on row 3 (the first list row), and an
  // item without the bar just below it.
  ScreenCell title = s.cell(0, 5);
  EXPECT_EQ(title.fg, 15);
  EXPECT_EQ(title.bg, 4);
  ScreenCell bar = s.cell(3, 2);
  EXPECT_EQ(bar.ch, U'I');
  EXPECT_EQ(bar.fg, 0);
  EXPECT_EQ(bar.bg, 7);
  ScreenCell item = s.cell(4, 3);
  EXPECT_EQ(item.fg, 11);
  EXPECT_EQ(item.bg, 4);
  ScreenCell frame = s.cell(2, 0);
  EXPECT_EQ(frame.fg, 14);
  EXPECT_EQ(frame.bg, 4);
}

TEST(TerminalE2E, KeysMoveTheBarAndEnterReturnsTheItemWithTheTerminalRestored) {
  PtySession s(demo(20));
  ASSERT_TRUE(wait_status(s, "Item 1 of 20"));
  // Down, Down, Up, Down takes the bar from item 1 to 2, 3, 2 and then 3.
  for (std::string_view k : {keys::kDown, keys::kDown, keys::kUp, keys::kDown}) s.type(k);
  ASSERT_TRUE(wait_status(s, "Item 3 of 20"));
  // While the list is not scrolled, item n sits on row n + 2.
  EXPECT_EQ(s.cell(5, 3).bg, 7);  // the bar on the third row of the list
  EXPECT_EQ(s.cell(3, 3).bg, 4);  // and no longer on the first
  EXPECT_EQ(s.row_text(5).rfind("║ Item 3 ", 0), 0u) << s.row_text(5);
  s.type(keys::kEnter);
  EXPECT_EQ(s.wait_exit(), 0);
  expect_terminal_restored(s);
  EXPECT_NE(s.transcript().find("chosen: Item 3"), std::string::npos);
}

TEST(TerminalE2E, PagingScrollsTheListWithTheBarOnItsRow) {
  PtySession s(demo(100));
  ASSERT_TRUE(wait_status(s, "Item 1 of 100"));
  // The list has 20 rows, 3 to 22, so a page is 19 items: item 1 plus 19 is item 20, shown at the
  // top with items 20 to 39 below it.
  s.type(keys::kPgDn);  // a window less one row down: the bar stays on the top row
  ASSERT_TRUE(wait_status(s, "Item 20 of 100"));
  EXPECT_EQ(s.row_text(3).rfind("║ Item 20 ", 0), 0u) << s.row_text(3);
  EXPECT_EQ(s.row_text(22).rfind("║ Item 39 ", 0), 0u) << s.row_text(22);
  EXPECT_EQ(s.cell(3, 3).bg, 7);
  EXPECT_EQ(s.cell(22, 3).bg, 4);
  for (int i = 0; i < 3; ++i) s.type(keys::kDown);
  // Three Downs put the bar on item 23, row 6; another page gives 42, and the list scrolls so that
  // item 39 is at the top and the bar stays on row 6.
  s.type(keys::kPgDn);
  ASSERT_TRUE(wait_status(s, "Item 42 of 100"));
  EXPECT_EQ(s.row_text(3).rfind("║ Item 39 ", 0), 0u) << s.row_text(3);
  EXPECT_EQ(s.cell(6, 3).bg, 7);
  // A page up takes 19 off 42, giving 23; the top goes back to item 20 and the bar stays on row 6.
  s.type(keys::kPgUp);
  ASSERT_TRUE(wait_status(s, "Item 23 of 100"));
  EXPECT_EQ(s.row_text(3).rfind("║ Item 20 ", 0), 0u) << s.row_text(3);
  EXPECT_EQ(s.cell(6, 3).bg, 7);
}

TEST(TerminalE2E, LoneEscIsTheEscKey) {
  PtySession s(demo(5));
  ASSERT_TRUE(wait_status(s, "Item 1 of 5"));
  // A lone Esc with no bytes after it ends the list with nothing chosen.
  s.type(keys::kEsc);
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_NE(s.transcript().find("chosen: none"), std::string::npos);
}

// A terminal type, the bytes its key sends, and the code the demo must report on its status row.
struct KeyCase {
  const char* term;
  std::string bytes;
  int code;
};

TEST(TerminalE2E, KeysOfEachTerminalTypeArriveAsRuntimeCodes) {
  const KeyCase cases[] = {
      {"xterm", "\x1bOP", 28},          {"xterm", "\x1b[1;5P", -20},     {"xterm", "\x1b[24;3~", -47},
      {"xterm", "\x1b[1;5D", 26},       {"xterm", "\x1bs", 287},         {"xterm", "\x7f", 8},
      {"linux", "\x1b[[A", 28},         {"linux", "\x1b[25~", -12},      {"linux", "\x1b\t", 271},
      {"screen", "\x1b[1~", 1},         {"screen", "\x1b[4~", 6},        {"screen", "\x1b[Z", 271},
      {"tmux-256color", "\x1b[1;5A", 397}, {"tmux-256color", "\x1b[6;5~", 30},
  };
  // Each terminal type gets its own session, and only that type's cases are typed into it, in
  // order.
  for (const char* term : {"xterm", "linux", "screen", "tmux-256color"}) {
    PtySession s(demo(5, term));
    ASSERT_TRUE(wait_status(s, "Item 1 of 5")) << term;
    for (const KeyCase& c : cases) {
      if (std::string(c.term) != term) continue;
      s.type(c.bytes);
      // The trailing blank keeps a code from matching the start of a longer one, as 28 would
      // within 287.
      EXPECT_TRUE(s.wait_for_text(24, "key " + std::to_string(c.code) + " "))
          << term << " " << ::testing::PrintToString(c.bytes) << "\n" << s.row_text(24);
    }
  }
}

TEST(TerminalE2E, EightColourAndMonochromeTerminals) {
  {
    // The 256-colour run shows the title in colour 15; here it becomes colour 7 with bold, on the
    // same background 4.
    PtySession s(demo(5, "xterm"));  // 8 colours: bright foreground shown bold
    ASSERT_TRUE(wait_status(s, "Item 1 of 5"));
    ScreenCell title = s.cell(0, 5);
    EXPECT_EQ(title.fg, 7);
    EXPECT_TRUE(title.bold);
    EXPECT_EQ(title.bg, 4);
  }
  {
    PtySession s(demo(5, "vt100"));  // no colours: the bar is reverse video
    ASSERT_TRUE(wait_status(s, "Item 1 of 5"));
    // The bar's row 3 is in reverse video and the item row below it is not.
    EXPECT_TRUE(s.cell(3, 3).reverse);
    EXPECT_FALSE(s.cell(4, 3).reverse);
  }
}

TEST(TerminalE2E, TooSmallTerminalIsToldAndTheScreenComesBackWhenItGrows) {
  PtySession s(demo(5, "xterm-256color", 24, 80));
  ASSERT_TRUE(s.wait_for_text(0, "needs 80x25, this one is 80x24")) << s.screen_text();
  // Row 0 holds the notice; the bar is still on item 1 once the screen comes back.
  s.type(keys::kDown);  // not acted on while the notice is up
  s.resize(25, 80);
  ASSERT_TRUE(wait_status(s, "Item 1 of 5"));
  EXPECT_EQ(s.cell(2, 0).ch, U'╔');
  s.resize(30, 100);
  // After the window grows past 25 rows the status stays on row 24, so wait_status, which reads
  // the last row, cannot be used here.
  ASSERT_TRUE(s.wait_for([&] { return s.cell(2, 0).ch == U'╔' && s.row_text(24).find("Item 1") != std::string::npos; }));
}

TEST(TerminalE2E, FiftyRowModeOnATallTerminal) {
  PtySession s(demo(100, "xterm-256color", 50, 80));
  // The demo starts in 25-row mode even though the window has 50 rows; F5 switches to 50, with the
  // status on row 49 and the frame's bottom on row 48, and a second F5 switches back, leaving row
  // 49 empty.
  ASSERT_TRUE(s.wait_for_text(24, "rows 25"));
  s.type(keys::kF5);
  ASSERT_TRUE(s.wait_for_text(49, "rows 50")) << s.screen_text();
  EXPECT_EQ(s.cell(48, 0).ch, U'╚');
  s.type(keys::kF5);
  ASSERT_TRUE(s.wait_for_text(24, "rows 25"));
  EXPECT_EQ(s.row_text(49), "");
}

TEST(TerminalE2E, CursorVisibilityAndShape) {
  PtySession s(demo(5));
  ASSERT_TRUE(wait_status(s, "Item 1 of 5"));
  EXPECT_FALSE(s.cursor_visible());
  // Each "c" moves the cursor to its next state: underline on the bar's row at column 2, then
  // block, then hidden.
  s.type("c");
  ASSERT_TRUE(s.wait_for([&] { return s.cursor_visible() && s.cursor_shape() == 2; }));  // underline
  EXPECT_EQ(s.cursor_row(), 3);
  EXPECT_EQ(s.cursor_col(), 2);
  s.type("c");
  ASSERT_TRUE(s.wait_for([&] { return s.cursor_visible() && s.cursor_shape() == 1; }));  // block
  s.type("c");
  ASSERT_TRUE(s.wait_for([&] { return !s.cursor_visible(); }));
}

TEST(TerminalE2E, TonesRingOneBellPerGroupUnlessSoundIsOff) {
  for (const char* setting : {"bell", "off"}) {
    PtyOptions o = demo(5);
    o.env["ZIRM_SOUND"] = setting;
    PtySession s(o);
    ASSERT_TRUE(wait_status(s, "Item 1 of 5"));
    s.type("b");
    // Waiting for the Down to take effect makes sure the "b" typed before it was handled before
    // the bells are counted.
    s.type(keys::kDown);
    ASSERT_TRUE(wait_status(s, "Item 2 of 5"));
    EXPECT_EQ(s.bells(), std::string(setting) == "bell" ? 1 : 0) << setting;
  }
}

TEST(TerminalE2E, ChildProgramGetsTheTerminalAndTheScreenIsRedrawnAfterwards) {
  PtySession s(demo(5));
  ASSERT_TRUE(wait_status(s, "Item 1 of 5"));
  s.type("r");
  ASSERT_TRUE(s.wait_for([&] { return s.transcript().find("child-saw-") != std::string::npos; }));
  EXPECT_NE(s.transcript().find("child-saw-line-mode"), std::string::npos);
  // Back: the whole screen is there again, on the alternate screen, with the cursor hidden.
  ASSERT_TRUE(s.wait_for([&] {
    // The redraw is complete once the frame, the status row and the data row are all back.
    return s.alternate_screen() && s.cell(2, 0).ch == U'╔' && s.row_text(24).find("key 114") != std::string::npos;
  })) << s.screen_text();
  EXPECT_EQ(s.row_text(1), "Data: ☺←[2J•♫⌂ end");
  EXPECT_FALSE(s.cursor_visible());
  s.type(keys::kDown);
  ASSERT_TRUE(wait_status(s, "Item 2 of 5"));
}

TEST(TerminalE2E, TerminalIsRestoredWhenASignalEndsTheProgram) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    PtySession s(demo(5));
    ASSERT_TRUE(wait_status(s, "Item 1 of 5"));
    ASSERT_TRUE(s.alternate_screen());
    s.send_signal(sig);
    // The exit status is 128 plus the signal number, and each signal gets a fresh session.
    EXPECT_EQ(s.wait_exit(), 128 + sig) << sig;
    expect_terminal_restored(s);
  }
}

TEST(TerminalE2E, TerminalIsRestoredAfterAnUncaughtException) {
  PtySession s(demo(5));
  ASSERT_TRUE(wait_status(s, "Item 1 of 5"));
  // std::terminate aborts by default when an exception is not caught, hence 128 + SIGABRT.
  s.type("x");
  EXPECT_EQ(s.wait_exit(), 128 + SIGABRT);
  expect_terminal_restored(s);
}

}  // namespace
}  // namespace zirm::e2e
