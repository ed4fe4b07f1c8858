#include "help/text_viewer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/core/proc_args.h"
#include "services/core/settings.h"
#include "support/file_handles.h"
#include "support/key_helpers.h"
#include "support_lib/child_process.h"
#include "support_lib/mouse_events.h"
#include "support_lib/scratch_dir.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

using namespace keys;
using testing::ScratchDir;

// The window every test opens unless it says otherwise: rows 1 to 12, columns 1 to 79, so
// text rows 2 to 9, the separator on row 10, the footer on row 11.
constexpr int kWinTop = 1, kWinLeft = 1, kWinBottom = 12, kWinRight = 79;
constexpr int kFirstRow = 2, kRows = 8, kSeparatorRow = 10, kFooterRow = 11;
constexpr int kColor = 0x1F;       // bright white on blue
constexpr int kReverse = 0x71;     // blue on white: the highlight and the footer
constexpr int kSnapKey = function_key(10);

Value call(std::string_view name, std::vector<Value> args) { return call_procedure(name, args); }
int64_t slot(int n) { return static_cast<int64_t>(call("M_DATA", {Value::number(n)}).num()); }
void set_slot(int n, double v) { call("M_DATA", {Value::number(n), Value::number(v)}); }

// Lines "Line 1" ... "Line n", each ended by `end`.
std::string numbered(int n, std::string_view end = "\n") {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "Line " + std::to_string(i) + std::string(end);
  return text;
}


class ViewerTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The window settings as the program starts with them.
    const std::pair<int, double> start[] = {{2, 1},  {3, 0},  {4, 0},  {16, 1},    {17, 8},
                                            {22, 0}, {28, 0}, {29, 0}, {30, -999}, {31, 0}};
    for (const auto& [n, v] : start) set_slot(n, v);
    call("M_TITLE", {Value::character("")});
    call("MOUSE", {Value::logical(false)});
    // A hot key that photographs the screen while the viewer waits.
    register_procedure("T_SNAP", [this](std::vector<Value>&) {
      snaps.push_back(screen().cells());
      return Value();
    });
    set_hot_key(kSnapKey, "T_SNAP");
  }
  void TearDown() override {
    unregister_procedure("T_SNAP");
    ScreenTest::TearDown();
  }

  std::string file(std::string_view bytes, std::string_view name = "VIEW.TXT") {
    const std::string path = dir.file(name);
    testing::write_file(path, bytes);
    return path;
  }

  // Views the file in the standard window after the keys; Esc ends it unless the keys do.
  std::string view(const std::string& path, std::initializer_list<int> keys, int color = kColor) {
    display.push_keys(keys);
    display.push_key(kEsc);
    return M_VIEW(kWinTop, kWinLeft, kWinBottom, kWinRight, Value::character(path), color);
  }

  // The text of a row in a photograph (or on the screen now, for -1).
  std::string snap_text(int snap, int row, int col = kWinLeft + 1, int len = kWinRight - kWinLeft - 1) const {
    if (snap < 0) return text(row, col, len);
    std::string out;
    for (int c = col; c < col + len; ++c) out += static_cast<char>(snaps[snap][row * kScreenCols + c].ch);
    return out;
  }
  // The text row `r` (1-based) of the window in a photograph, trailing blanks removed.
  std::string shown(int snap, int r) const { return rtrim(snap_text(snap, kFirstRow + r - 1)); }
  uint8_t snap_attr(int snap, int row, int col) const {
    return snap < 0 ? attr(row, col) : snaps[snap][row * kScreenCols + col].attr;
  }
  int squeaks() const {
    int n = 0;
    for (const auto& t : sound.tones) n += t.frequency_hz == 1100;
    return n;
  }

  ScratchDir dir;
  std::vector<std::vector<Cell>> snaps;
};

TEST_F(ViewerTest, WindowFooterAndColours) {
  call("M_TITLE", {Value::character("The title")});
  const std::string path = file("one\ttab\r\ntwo\r\nthree");
  EXPECT_EQ(view(path, {}), "");
  // Frame: single vertical and double horizontal lines; the separator repeats the bottom side.
  EXPECT_EQ(text(kWinTop, kWinLeft, 1), "\xD5");
  EXPECT_EQ(text(kWinTop, kWinRight, 1), "\xB8");
  EXPECT_EQ(text(kWinBottom, kWinLeft, 1), "\xD4");
  EXPECT_EQ(text(kWinBottom, kWinRight, 1), "\xBE");
  EXPECT_EQ(text(kSeparatorRow, kWinLeft, 3), "\xB3\xCD\xCD");
  EXPECT_EQ(text(kSeparatorRow, kWinRight - 1, 2), "\xCD\xB3");
  // Rows: tabs expanded to the next multiple of 8; rows past the end are empty.
  EXPECT_EQ(rtrim(text(2, 2, 77)), "one     tab");
  EXPECT_EQ(rtrim(text(3, 2, 77)), "two");
  EXPECT_EQ(rtrim(text(4, 2, 77)), "three");
  EXPECT_EQ(rtrim(text(5, 2, 77)), "");
  // Footer: the name in 14 columns, a bar, the title, then the icons │≡│↑│↓│←│→.
  EXPECT_EQ(text(kFooterRow, 2, 25), "VIEW.TXT      \xB3The title ");
  EXPECT_EQ(text(kFooterRow, kWinRight - 11, 11), "\xB3\xF0\xB3\x18\xB3\x19\xB3\x1B\xB3\x1A ");
  // Colours: the window in its colour, the active row and the footer reversed.
  EXPECT_EQ(attr(2, 2), kReverse);
  EXPECT_EQ(attr(3, 2), kColor);
  EXPECT_EQ(attr(kWinTop, kWinLeft), kColor);
  EXPECT_EQ(attr(kFooterRow, 2), kReverse);
  EXPECT_EQ(attr(kFooterRow, kWinRight - 10), kReverse);
  // Esc: result 0, last key 27, the place to resume at.
  EXPECT_EQ(slot(30), kViewClosed);
  EXPECT_EQ(LASTKEY(), kEsc);
  EXPECT_EQ(slot(31), 0);
  EXPECT_EQ(slot(2), 1);
  EXPECT_FALSE(display.cursor_visible());  // hidden while it waited
  EXPECT_TRUE(settings().cursor);           // and put back
}

TEST_F(ViewerTest, WithoutAColourTheStandardAndEnhancedColoursServe) {
  screen().colors().standard = 0x1E;
  screen().colors().enhanced = 0x4F;
  view(file("a\nb\n"), {}, -1);
  EXPECT_EQ(attr(3, 2), 0x1E);
  EXPECT_EQ(attr(2, 2), 0x4F);
  EXPECT_EQ(attr(kFooterRow, 2), 0x61);  // the reverse of the standard colour
}

TEST_F(ViewerTest, NarrowAndLowWindowsAreEnlarged) {
  const std::string path = file("abc\n");
  display.push_key(kEsc);
  M_VIEW(5, 30, 7, 40, Value::character(path), kColor);
  // 27 columns inside at least: widened by 9 on each side; 6 rows at least: one down and
  // one up in turn (rows 4 to 9).
  EXPECT_EQ(text(4, 21, 1), "\xD5");
  EXPECT_EQ(text(4, 49, 1), "\xB8");
  EXPECT_EQ(text(9, 21, 1), "\xD4");
  EXPECT_EQ(rtrim(text(5, 22, 27)), "abc");
  EXPECT_EQ(text(8, 22, 14), "VIEW.TXT      ");
}

TEST_F(ViewerTest, WindowIsKeptOnTheScreenWithItsShadow) {
  set_slot(16, 3);  // shadow right and below
  set_slot(17, 0x08);
  const std::string path = file("abc\n");
  display.push_key(kEsc);
  M_VIEW(18, 60, 30, 90, Value::character(path), kColor);
  // Cut at the last column and the last row less the shadow.
  EXPECT_EQ(text(18, 78, 1), "\xB8");
  EXPECT_EQ(text(23, 78, 1), "\xBE");
  EXPECT_EQ(attr(19, 79), 0x08);  // the shadow's column right of the window
  EXPECT_EQ(attr(24, 70), 0x08);  // and its row below
  EXPECT_EQ(attr(18, 79), 0x07);  // the shadow starts one row down
}

TEST_F(ViewerTest, ScreenUnderTheWindowIsSavedWhenAsked) {
  set_slot(22, 1);
  set_slot(16, 3);
  screen().put_text(5, 10, "under the window", 0x07);
  screen().put_text(13, 0, "shadow row", 0x07);
  view(file("abc\n"), {});
  EXPECT_EQ(text(5, 10, 16), "under the window");
  EXPECT_EQ(text(13, 0, 10), "shadow row");
  EXPECT_EQ(attr(13, 5), 0x07);
}

TEST_F(ViewerTest, MovingScrollingAndTheEdges) {
  // Three lines in an eight-row window: the rest are empty and Down stops at the end.
  view(file("a\r\nb\r\nc\r\n"), {kDown, kDown, kDown, kDown, kDown, kDown, kDown, kSnapKey, kDown, kSnapKey, kUp,
                                  kSnapKey});
  ASSERT_EQ(snaps.size(), 3u);
  EXPECT_EQ(shown(0, 3), "c");
  EXPECT_EQ(shown(0, 4), "");
  EXPECT_EQ(snap_attr(0, kFirstRow + 7, 2), kReverse);  // the last row active
  EXPECT_EQ(snap_text(1, kFooterRow, 2, 14), "End of File...");
  EXPECT_EQ(squeaks(), 1);
  EXPECT_EQ(snap_text(2, kFooterRow, 2, 14), "VIEW.TXT      ");  // until the next key
}

TEST_F(ViewerTest, PagingTopAndEnd) {
  const std::string path = file(numbered(100));
  view(path, {kPgDn, kSnapKey, kPgDn, kSnapKey, kPgUp, kSnapKey, kPgUp, kSnapKey, kPgUp, kSnapKey, kCtrlEnd,
              kSnapKey, kHome, kSnapKey, kEnd, kSnapKey, kCtrlHome, kSnapKey, kPgDn});
  ASSERT_EQ(snaps.size(), 9u);
  EXPECT_EQ(shown(0, 1), "Line 9");
  EXPECT_EQ(shown(1, 1), "Line 17");
  EXPECT_EQ(shown(2, 1), "Line 9");
  EXPECT_EQ(shown(3, 1), "Line 1");
  EXPECT_EQ(snap_text(4, kFooterRow, 2, 14), "Top of File...");
  // Ctrl-End: the last line on the last row, which is active.
  EXPECT_EQ(shown(5, 8), "Line 100");
  EXPECT_EQ(shown(5, 1), "Line 93");
  EXPECT_EQ(snap_attr(5, kFirstRow + 7, 2), kReverse);
  // Home and End move the highlight within the window.
  EXPECT_EQ(shown(6, 1), "Line 93");
  EXPECT_EQ(snap_attr(6, kFirstRow, 2), kReverse);
  EXPECT_EQ(snap_attr(7, kFirstRow + 7, 2), kReverse);
  EXPECT_EQ(shown(8, 1), "Line 1");
  EXPECT_EQ(snap_attr(8, kFirstRow, 2), kReverse);
  EXPECT_EQ(squeaks(), 1);
  EXPECT_EQ(slot(31), 8 * 7);  // the top row after the last PgDn: Line 9, after 8 lines of 7 bytes
}

TEST_F(ViewerTest, ScrollingByLineReadsOneLine) {
  const std::string path = file(numbered(20, "\r\n"));
  view(path, {kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kSnapKey, kUp, kUp, kUp, kUp, kUp, kUp, kUp,
              kUp, kSnapKey, kUp, kSnapKey});
  ASSERT_EQ(snaps.size(), 3u);
  EXPECT_EQ(shown(0, 1), "Line 2");
  EXPECT_EQ(shown(0, 8), "Line 9");
  EXPECT_EQ(shown(1, 1), "Line 1");
  EXPECT_EQ(snap_text(2, kFooterRow, 2, 14), "Top of File...");
}

TEST_F(ViewerTest, CarriageReturnLineFeedFileShowsOneEmptyRowAfterItsLastLine) {
  const std::string path = file(numbered(12, "\r\n"));
  view(path, {kCtrlEnd, kSnapKey, kDown, kSnapKey, kDown, kSnapKey});
  EXPECT_EQ(shown(0, 8), "Line 12");
  EXPECT_EQ(shown(1, 7), "Line 12");
  EXPECT_EQ(shown(1, 8), "");
  EXPECT_EQ(snap_text(2, kFooterRow, 2, 14), "End of File...");
}

TEST_F(ViewerTest, LineFeedFilesLongLinesAndEndsWithoutLineEnd) {
  view(file(std::string(600, 'x') + "\nshort\nlast"), {kSnapKey});
  EXPECT_EQ(shown(0, 1), std::string(77, 'x'));
  EXPECT_EQ(shown(0, 2), std::string(77, 'x'));  // the 88 bytes past 512 on a row of their own
  EXPECT_EQ(shown(0, 3), "short");
  EXPECT_EQ(shown(0, 4), "last");
  view(file(numbered(20) + "last"), {kCtrlEnd, kSnapKey});
  EXPECT_EQ(shown(1, 7), "Line 20");
  EXPECT_EQ(shown(1, 8), "last");  // the end of the file ends the last line
}

TEST_F(ViewerTest, SidewaysByEightColumnsUpToTheLongestLine) {
  const std::string path = file("0123456789abcdefghij\nshort\n");
  view(path, {kLeft, kRight, kSnapKey, kRight, kSnapKey, kRight, kRight, kSnapKey, kLeft, kLeft, kSnapKey, kLeft});
  ASSERT_EQ(snaps.size(), 4u);
  EXPECT_EQ(shown(0, 1), "89abcdefghij");
  EXPECT_EQ(shown(0, 2), "");
  EXPECT_EQ(shown(1, 1), "ghij");
  EXPECT_EQ(shown(2, 1), "");  // offset 25: past the longest line, no further
  EXPECT_EQ(shown(3, 1), "89abcdefghij");
  EXPECT_EQ(squeaks(), 2);  // Left at the start, Right at the longest line
}

TEST_F(ViewerTest, EnterReturnsTheActiveRowAsShown) {
  const std::string path = file("first\nsecond\tline\nthird\n");
  display.push_keys({kDown, kEnter});
  EXPECT_EQ(M_VIEW(kWinTop, kWinLeft, kWinBottom, kWinRight, Value::character(path), kColor), "second  line");
  EXPECT_EQ(slot(30), kViewChosen);
  EXPECT_EQ(LASTKEY(), kEnter);
  EXPECT_EQ(slot(2), 2);
}

TEST_F(ViewerTest, SearchFindsALineFarDownIgnoringCase) {
  const std::string path = file(numbered(500) + "the Needle here\n" + numbered(20));
  display.push_keys({kAltS});
  display.type_text("nEEDLE");
  // Searching again starts after the active row: nothing below. A photograph during the
  // message, a key to end its wait, one after. (Keys typed ahead while the search runs
  // are taken and dropped by it: these arrive after it.)
  display.push_key(kEnter);
  display.push_key(kSnapKey, 10);
  display.push_key(kAltA);
  display.push_key(kSnapKey, 10);
  display.push_keys({'x', kSnapKey, kEnter});
  EXPECT_EQ(M_VIEW(kWinTop, kWinLeft, kWinBottom, kWinRight, Value::character(path), kColor), "the Needle here");
  ASSERT_EQ(snaps.size(), 3u);
  EXPECT_EQ(shown(0, 1), "the Needle here");
  EXPECT_EQ(shown(0, 2), "Line 1");
  EXPECT_EQ(snap_attr(0, kFirstRow, 2), kReverse);
  EXPECT_EQ(rtrim(snap_text(1, kFooterRow, 2, 60)), "TEXT \"NEEDLE\" Not Found");
  EXPECT_EQ(shown(2, 1), "the Needle here");
  EXPECT_EQ(squeaks(), 1);
}

TEST_F(ViewerTest, TextOnlyInTheActiveRowOrAboveIsNotFound) {
  const std::string path = file("alpha\nbeta\ngamma\n");
  display.push_keys({kDown, kAltS});
  display.type_text("alpha");
  display.push_key(kEnter);
  display.push_key(kSnapKey, 10);  // during the wait after the message
  display.push_keys({kEsc, kAltS});
  display.type_text("BETA");
  display.push_key(kEnter);
  display.push_key(kSnapKey, 10);
  display.push_keys({'x', kAltS, kEsc, kSnapKey, kEsc});
  M_VIEW(kWinTop, kWinLeft, kWinBottom, kWinRight, Value::character(path), kColor);
  ASSERT_EQ(snaps.size(), 3u);
  EXPECT_EQ(rtrim(snap_text(0, kFooterRow, 2, 60)), "TEXT \"ALPHA\" Not Found");
  EXPECT_EQ(shown(1, 1), "alpha");  // the view stayed
  EXPECT_EQ(snap_attr(1, kFirstRow + 1, 2), kReverse);
  EXPECT_EQ(snap_text(2, kFooterRow, 2, 14), "VIEW.TXT      ");  // Esc in the input: nothing
  EXPECT_EQ(squeaks(), 2);
}

TEST_F(ViewerTest, EscTypedAheadStopsTheSearch) {
  const std::string path = file(numbered(100) + "far away\n");
  display.push_keys({kAltS});
  display.type_text("far");
  display.push_keys({kEnter, kEsc});  // the Esc waits while the search runs
  display.push_key(kSnapKey, 10);
  display.push_keys({'x', kSnapKey, kEsc});
  EXPECT_EQ(M_VIEW(kWinTop, kWinLeft, kWinBottom, kWinRight, Value::character(path), kColor), "");
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(rtrim(snap_text(0, kFooterRow, 2, 60)), "TEXT \"FAR\" Not Found");
  EXPECT_EQ(shown(1, 1), "Line 1");
}

TEST_F(ViewerTest, ResumesWhereTheLastCallLeft) {
  const std::string path = file(numbered(100));
  view(path, {kPgDn, kPgDn, kDown, kDown});
  const int64_t top = slot(31);
  EXPECT_EQ(slot(2), 3);
  set_slot(29, 1);
  display.push_key(kEnter);
  EXPECT_EQ(M_VIEW(kWinTop, kWinLeft, kWinBottom, kWinRight, Value::character(path), kColor), "Line 19");
  EXPECT_EQ(slot(31), top);
}

TEST_F(ViewerTest, HandleOfTheCallerStaysOpenWhereTheLastReadLeftIt) {
  const std::string path = file("skipped\nfirst shown\nsecond\n");
  const int h = FOPEN(path, kFileRead);
  ASSERT_GE(h, 5);
  FSEEK(h, 8);
  display.push_keys({kSnapKey, kEsc});
  EXPECT_EQ(M_VIEW(kWinTop, kWinLeft, kWinBottom, kWinRight, Value::number(h), kColor), "");
  EXPECT_EQ(shown(0, 1), "first shown");
  EXPECT_EQ(snap_text(0, kFooterRow, 2, 15), "SIZE: 8       \xB3");
  EXPECT_EQ(FTELL(h), 27);  // after the rows were read
  EXPECT_TRUE(FCLOSE(h));
}

TEST_F(ViewerTest, FileThatCannotBeOpenedDrawsNothing) {
  const std::vector<Cell> before = screen().cells();
  EXPECT_EQ(M_VIEW(kWinTop, kWinLeft, kWinBottom, kWinRight, Value::character(dir.file("NONE.TXT")), kColor), "");
  EXPECT_EQ(slot(30), kViewNotOpened);
  EXPECT_EQ(M_VIEW(kWinTop, kWinLeft, kWinBottom, kWinRight, Value::number(4711), kColor), "");
  EXPECT_EQ(slot(30), kViewNotOpened);
  EXPECT_TRUE(screen().cells() == before);
}

TEST_F(ViewerTest, ReadOnlyFileIsShown) {
  const std::string path = file("you may only read this\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const int rc = testing::run_in_child([&] {
    // Root may write any file: the check runs as an ordinary user.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 90;
    display.push_key(kEnter);
    const std::string chosen = M_VIEW(kWinTop, kWinLeft, kWinBottom, kWinRight, Value::character(path), kColor);
    return chosen == "you may only read this" ? 0 : 1;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(ViewerTest, ControlBytesAndHighBytesReachTheCellsAndCharacterZeroEndsTheRow) {
  std::string bytes;
  for (int b = 1; b < 32; ++b) {
    if (b != '\t' && b != '\n' && b != '\r' && b != 26) bytes += static_cast<char>(b);
  }
  bytes += "\x7F\x80\xB3\xFE\xFF";
  bytes += std::string("before\0after", 12);
  view(file(bytes + "\n"), {});
  const std::string want = bytes.substr(0, bytes.find('\0'));
  EXPECT_EQ(rtrim(text(kFirstRow, 2, 77)), want);
}

TEST_F(ViewerTest, HelpKeyArrivesAsTheWaitKeyPlace) {
  std::string place;
  register_procedure("T_HELP", [&](std::vector<Value>& args) {
    place = args.empty() ? "" : args[0].text();
    return Value();
  });
  set_hot_key(kF1, "T_HELP");
  view(file("x\n"), {kF1});
  EXPECT_EQ(place, "WAITKEY");
  unregister_procedure("T_HELP");
}

class ViewerMouseTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    display.set_mouse_available(true);
    call("MOUSE", {Value::logical(true)});
  }
};

TEST_F(ViewerMouseTest, IconsAndRowsAnswerTheLeftButton) {
  const std::string path = file(numbered(30));
  display.push_mouse(testing::click(kFooterRow, kWinRight - 6));  // ↓
  display.push_key(kSnapKey);
  display.push_mouse(testing::click(kFooterRow, kWinRight - 6, 1));  // right button on ↓: PgDn
  display.push_key(kSnapKey);
  display.push_mouse(testing::click(kSeparatorRow, 30));  // separator row: Ctrl-End
  display.push_key(kSnapKey);
  display.push_mouse(testing::click(kWinTop, 30));  // top frame row: Ctrl-Home
  display.push_key(kSnapKey);
  display.push_mouse(testing::click(kFooterRow, kWinRight - 8));  // ↑ on the first row: top of file
  display.push_key(kSnapKey);
  display.push_mouse(testing::click(kFirstRow + 4, 40));  // a click on a row chooses it
  EXPECT_EQ(M_VIEW(kWinTop, kWinLeft, kWinBottom, kWinRight, Value::character(path), kColor), "Line 5");
  ASSERT_EQ(snaps.size(), 5u);
  EXPECT_EQ(snap_attr(0, kFirstRow + 1, 2), kReverse);
  EXPECT_EQ(shown(1, 1), "Line 9");
  EXPECT_EQ(shown(2, 8), "Line 30");
  EXPECT_EQ(shown(3, 1), "Line 1");
  EXPECT_EQ(snap_text(4, kFooterRow, 2, 14), "Top of File...");
  EXPECT_EQ(slot(30), kViewChosen);
  EXPECT_EQ(LASTKEY(), kEnter);
}

TEST_F(ViewerMouseTest, CloseIconDragAndSideways) {
  const std::string path = file(std::string(40, 'w') + "\nsecond\nthird\n");
  display.push_mouse(testing::move_to(kFirstRow + 2, 10, 2));  // the right button held
  display.push_mouse(testing::move_to(kFirstRow + 1, 10));     // no button: nothing moves
  display.push_key(kSnapKey);
  display.push_mouse(testing::click(kFooterRow, kWinRight - 2));  // →
  display.push_key(kSnapKey);
  display.push_mouse(testing::click(kFooterRow, kWinRight - 10));  // ≡
  EXPECT_EQ(M_VIEW(kWinTop, kWinLeft, kWinBottom, kWinRight, Value::character(path), kColor), "");
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(snap_attr(0, kFirstRow + 2, 2), kReverse);
  EXPECT_EQ(shown(1, 1), std::string(32, 'w'));
  EXPECT_EQ(slot(30), kViewClosed);
  EXPECT_EQ(LASTKEY(), kEsc);
}

TEST_F(ViewerMouseTest, ClickOutsideClosesOnlyWhenTheSettingsSaySo) {
  const std::string path = file("x\n");
  display.push_mouse(testing::click(20, 5));
  display.push_key(kEsc);
  EXPECT_EQ(M_VIEW(kWinTop, kWinLeft, kWinBottom, kWinRight, Value::character(path), kColor), "");
  EXPECT_EQ(squeaks(), 1);
  EXPECT_EQ(slot(30), kViewClosed);
  EXPECT_EQ(slot(4), 0);

  set_slot(3, 1);
  PUTKEY('q');
  display.push_mouse(testing::click(20, 5));
  EXPECT_EQ(M_VIEW(kWinTop, kWinLeft, kWinBottom, kWinRight, Value::character(path), kColor), "");
  EXPECT_EQ(slot(30), kViewClickedOutside);
  EXPECT_EQ(slot(4), 1);
  EXPECT_EQ(slot(28), 0);
  EXPECT_EQ(LASTKEY(), 'q');  // the click records no key
}

TEST_F(ViewerMouseTest, FooterTextOpensTheSearch) {
  const std::string path = file("one\ntwo\nthree\n");
  display.push_mouse(testing::click(kFooterRow, 5));
  display.type_text("THREE");
  display.push_key(kEnter);
  display.push_key(kEnter, 10);
  EXPECT_EQ(M_VIEW(kWinTop, kWinLeft, kWinBottom, kWinRight, Value::character(path), kColor), "three");
}

TEST_F(ViewerMouseTest, TheMouseIsHandedBackAfterwards) {
  const std::string path = file("x\n");
  EXPECT_TRUE(call("M_SET_ON", {}).boolean());
  display.push_key(kEsc);
  M_VIEW(kWinTop, kWinLeft, kWinBottom, kWinRight, Value::character(path), kColor);
  EXPECT_TRUE(display.mouse_reporting());
  // The translator is back: a left click is Enter again.
  display.push_mouse(testing::click(3, 3));
  EXPECT_EQ(INKEY(0), kEnter);
  call("M_SET_OFF", {});
  EXPECT_FALSE(display.mouse_reporting());
}

TEST_F(ViewerTest, ViewTextUsesTheConfigurationWindowAndPutsTheScreenBack) {
  const std::string path = file(numbered(50));
  screen().put_text(0, 0, "behind", 0x07);
  display.push_keys({kSnapKey, kCtrlEnd, kEnter});
  std::vector<Value> args{Value::character(path)};
  EXPECT_EQ(call_procedure("VIEWTEXT", args).text(), "Line 50");
  EXPECT_EQ(text(0, 0, 6), "behind");
  EXPECT_EQ(snap_text(0, 1, 1, 1), "\xD5");
  EXPECT_EQ(snap_text(0, 22, 79, 1), "\xBE");
  EXPECT_EQ(snap_attr(0, 2, 2), 0x71);
  EXPECT_EQ(snap_text(0, 21, 2, 24), "VIEW.TXT      \xB3" + path.substr(0, 9));
}

}  // namespace
}  // namespace zirm
