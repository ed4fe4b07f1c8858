// Attribute bytes on terminals with 16, 8 and no colours; tone groups for the bell.
#include "platform/terminal_style.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/sound.h"

namespace zirm {
namespace {

// Builds the expected style from foreground and background colour indices plus the bold and blink
// flags, leaving every other field as a default-constructed TerminalStyle has it, so a comparison
// also checks that no other field was set.
TerminalStyle style(int fg, int bg, bool bold = false, bool blink = false) {
  TerminalStyle s;
  s.fg = fg;
  s.bg = bg;
  s.bold = bold;
  s.blink = blink;
  return s;
}

TEST(TerminalStyle, ColourAttributes) {
  struct Case {
    uint8_t attr;
    TerminalColors colors;
    TerminalStyle want;
  };
  // The attribute's colour numbers are not the terminal's: in 0x1F the background 1 becomes
  // terminal colour 4, in 0x4E the background 4 becomes 1, and in 0x30 the background 3 becomes 6.
  // Bit 7 turns into blink, and on a terminal of eight colours the bright bit becomes bold.
  const Case cases[] = {
      {0x07, TerminalColors::Sixteen, style(7, 0)},         // W/N
      {0x1F, TerminalColors::Sixteen, style(15, 4)},        // W+/B: bright white on blue
      {0x1F, TerminalColors::Eight, style(7, 4, true)},     // bright shown bold
      {0x4E, TerminalColors::Sixteen, style(11, 1)},        // GR+/R: yellow on red
      {0x30, TerminalColors::Sixteen, style(0, 6)},         // N/BG: black on cyan
      {0x25, TerminalColors::Eight, style(5, 2)},           // RB/G: magenta on green
      {0x8C, TerminalColors::Sixteen, style(9, 0, false, true)},  // R+*/N
  };
  for (const Case& c : cases) EXPECT_EQ(style_of_attribute(c.attr, c.colors), c.want) << int(c.attr);
}

// Without colours, each attribute has to become a rendition instead: 0x70 gives reverse, a
// foreground of 1 on black gives underline, the bright bit gives bold, bit 7 gives blink, and
// black on black gives a blank cell.
TEST(TerminalStyle, MonochromeAttributes) {
  TerminalStyle normal = style_of_attribute(0x07, TerminalColors::None);
  EXPECT_FALSE(normal.reverse || normal.underline || normal.bold || normal.blank);
  EXPECT_TRUE(style_of_attribute(0x70, TerminalColors::None).reverse);
  EXPECT_TRUE(style_of_attribute(0x01, TerminalColors::None).underline);
  EXPECT_TRUE(style_of_attribute(0x0F, TerminalColors::None).bold);
  EXPECT_TRUE(style_of_attribute(0x87, TerminalColors::None).blink);
  EXPECT_TRUE(style_of_attribute(0x00, TerminalColors::None).blank);
}

// Each of the 8 backgrounds with each of the n foregrounds must give its own pair number from 0 to
// 8n-1, so 64 pairs for eight colours and 128 for sixteen.
TEST(TerminalStyle, ColourPairsAreDistinctAndWhiteOnBlackIsTheDefaultPair) {
  for (TerminalColors colors : {TerminalColors::Eight, TerminalColors::Sixteen}) {
    int n = colors == TerminalColors::Sixteen ? 16 : 8;
    std::set<int> pairs;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < n; ++fg) {
        int p = color_pair_of_style(style(fg, bg), colors);
        EXPECT_GE(p, 0);
        EXPECT_LT(p, 8 * n);
        pairs.insert(p);
      }
    }
    EXPECT_EQ(pairs.size(), static_cast<size_t>(8 * n));
    // Of all those pairs, white on black is the one given number 0.
    EXPECT_EQ(color_pair_of_style(style(7, 0), colors), 0);
  }
}

// Only when leave_offered is set does the notice end with the Esc clause.
TEST(TerminalStyle, TooSmallNoticeSaysHowToEnlargeTheWindow) {
  struct Case {
    // Sizes are given columns first, but the resize command takes rows first.
    int need_cols, need_rows, have_cols, have_rows;
    bool leave_offered;
    const char* notice;
  } cases[] = {
      {80, 25, 80, 24, true,
       "ZIRM MENU needs 80x25, this one is 80x24. Enlarge the window (resize -s 25 80, or the terminal's own "
       "setting), or press Esc to leave."},
      {80, 25, 80, 24, false,
       "ZIRM MENU needs 80x25, this one is 80x24. Enlarge the window (resize -s 25 80, or the terminal's own "
       "setting)."},
      // The command keeps what is large enough already: the 120 columns, the 40 rows.
      {80, 50, 120, 30, true,
       "ZIRM MENU needs 80x50, this one is 120x30. Enlarge the window (resize -s 50 120, or the terminal's own "
       "setting), or press Esc to leave."},
      {80, 25, 60, 40, false,
       "ZIRM MENU needs 80x25, this one is 60x40. Enlarge the window (resize -s 40 80, or the terminal's own "
       "setting)."},
  };
  // The command asks for the larger of the needed and present size in each direction: for a need
  // of 80x50 on 120x30 it asks for 50 rows and 120 columns.
  for (const Case& c : cases) {
    EXPECT_EQ(too_small_notice(c.need_cols, c.need_rows, c.have_cols, c.have_rows, c.leave_offered), c.notice);
  }
}

TEST(TerminalStyle, WindowSizeRequestIsTheXtermControlSequence) {
  // The terminal is asked for rows, then columns.
  EXPECT_EQ(window_size_request(25, 80), "\x1b[8;25;80t");
  EXPECT_EQ(window_size_request(50, 132), "\x1b[8;50;132t");
}

TEST(TerminalStyle, NoticeRowsBreakAtBlanks) {
  using Rows = std::vector<std::string>;
  // The first row stops at 27 characters because adding " one" would make it 31, more than the
  // width of 30.
  EXPECT_EQ(wrap_at_blanks("ZIRM MENU needs 80x25, this one is 30x20. Enlarge the window.", 30),
            (Rows{"ZIRM MENU needs 80x25, this", "one is 30x20. Enlarge the", "window."}));
  EXPECT_EQ(wrap_at_blanks("exactly ten", 11), (Rows{"exactly ten"}));
  // A run of blanks counts as a single break and leaves no empty row.
  EXPECT_EQ(wrap_at_blanks("a  b", 1), (Rows{"a", "b"}));
  // A word longer than a row is cut.
  EXPECT_EQ(wrap_at_blanks("Esc abcdefgh", 3), (Rows{"Esc", "abc", "def", "gh"}));
  // Empty text gives no rows at all, not one empty row.
  EXPECT_EQ(wrap_at_blanks("", 10), Rows{});
}

TEST(ToneGroups, OneBellPerGroupOfTones) {
  // A tone starts a group only when it begins at least 250 ms after the previous tone ended,
  // measured from the start plus the duration.
  ToneGroups g(250);
  // The refusal's two tones, then the wrong-password three tones a second later.
  EXPECT_TRUE(g.starts_group(0, 55));
  EXPECT_FALSE(g.starts_group(55, 55));
  EXPECT_TRUE(g.starts_group(1110, 55));
  EXPECT_FALSE(g.starts_group(1165, 55));
  EXPECT_FALSE(g.starts_group(1300, 55));  // 80 ms after the previous tone ended
  // The previous tone ended at 1355, and a gap of exactly 250 ms is enough to start a new group.
  EXPECT_TRUE(g.starts_group(1355 + 250, 55));
}

}  // namespace
}  // namespace zirm
