// The text file viewer end to end: the viewer program in a pseudo-terminal, its screen
// read back through libvterm. The window is the configuration screens' one: rows 1 to 22,
// so text rows 2 to 19, the footer on row 21; bright white on blue, the active row blue on
// white.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "pty_harness.h"
#include "support_lib/scratch_dir.h"

namespace zirm::e2e {
namespace {

using testing::ScratchDir;

constexpr int kFirstRow = 2;
constexpr int kLastRow = 19;
constexpr int kFooterRow = 21;
constexpr int kWhite = 7;

constexpr std::string_view kCtrlEnd = "\x1b[1;5F";
constexpr std::string_view kCtrlHome = "\x1b[1;5H";
constexpr std::string_view kHome = "\x1b[H";
constexpr std::string_view kEnd = "\x1b[F";
constexpr std::string_view kRight = "\x1b[C";
constexpr std::string_view kLeft = "\x1b[D";
constexpr std::string_view kAltS = "\x1bs";
constexpr std::string_view kF1 = "\x1bOP";

// The viewer program on a file; run as an ordinary user when asked (root may open any file
// for writing).
PtyOptions viewer(const std::string& path, bool ordinary_user = false) {
  PtyOptions o;
  if (ordinary_user && ::geteuid() == 0) {
    o.argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  o.argv.push_back(ZIRM_VIEWER_DEMO);
  o.argv.push_back(path);
  o.env["ZIRM_SOUND"] = "off";
  return o;
}

// "Line 0001 0123456789...": 100 characters, wider than the window.
std::string numbered_line(int n) {
  char head[16];
  std::snprintf(head, sizeof head, "Line %04d ", n);
  std::string line = head;
  for (int i = 0; i < 9; ++i) line += "0123456789";
  return line;
}

std::string thousand_lines(const ScratchDir& dir) {
  std::string text;
  for (int n = 1; n <= 1000; ++n) text += numbered_line(n) + "\n";
  const std::string path = dir.file("thousand.txt");
  testing::write_file(path, text);
  return path;
}

bool shows(PtySession& s, int row, const std::string& text) {
  if (s.wait_for_text(row, text)) return true;
  ADD_FAILURE() << "row " << row << " lacks \"" << text << "\"\n" << s.screen_text();
  return false;
}

bool active_row(PtySession& s, int row) {
  const bool ok = s.wait_for([&] { return s.cell(row, 5).bg == kWhite; });
  if (!ok) ADD_FAILURE() << "row " << row << " is not highlighted\n" << s.screen_text();
  return ok;
}

TEST(ViewerE2E, ScrollsJumpsSearchesAndReturnsThePickedLine) {
  ScratchDir dir;
  PtySession s(viewer(thousand_lines(dir)));
  ASSERT_TRUE(shows(s, kFirstRow, "Line 0001"));
  EXPECT_TRUE(shows(s, kLastRow, "Line 0018"));
  EXPECT_TRUE(shows(s, kFooterRow, "THOUSAND.TXT  │"));
  EXPECT_TRUE(active_row(s, kFirstRow));
  EXPECT_EQ(s.cell(kFirstRow + 1, 5).bg, 4);
  EXPECT_EQ(s.cell(kFirstRow + 1, 5).fg, 15);

  s.type(keys::kPgDn);
  EXPECT_TRUE(shows(s, kFirstRow, "Line 0019"));
  s.type(kCtrlEnd);
  EXPECT_TRUE(shows(s, kLastRow, "Line 1000"));
  EXPECT_TRUE(shows(s, kFirstRow, "Line 0983"));
  EXPECT_TRUE(active_row(s, kLastRow));
  s.type(kCtrlHome);
  EXPECT_TRUE(shows(s, kFirstRow, "Line 0001"));
  EXPECT_TRUE(active_row(s, kFirstRow));
  // End and Home move the highlight within the window.
  s.type(kEnd);
  EXPECT_TRUE(active_row(s, kLastRow));
  EXPECT_TRUE(shows(s, kFirstRow, "Line 0001"));
  s.type(kHome);
  EXPECT_TRUE(active_row(s, kFirstRow));

  // A search far down, typed in lower case.
  s.type(kAltS);
  ASSERT_TRUE(shows(s, kFooterRow, "Text: "));
  s.type("line 0987");
  s.type(keys::kEnter);
  EXPECT_TRUE(shows(s, kFirstRow, "Line 0987 0123"));
  EXPECT_TRUE(active_row(s, kFirstRow));

  // Sideways by 8 columns and back.
  s.type(kRight);
  EXPECT_TRUE(s.wait_for([&] { return s.row_text(kFirstRow).rfind(" │7 0123456789", 0) == 0; }))
      << s.screen_text();
  s.type(kLeft);
  EXPECT_TRUE(s.wait_for([&] { return s.row_text(kFirstRow).rfind(" │Line 0987", 0) == 0; }))
      << s.screen_text();

  s.type(keys::kEnter);
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_NE(s.transcript().find("chosen: [" + numbered_line(987) + "]"), std::string::npos) << s.transcript();
  EXPECT_NE(s.transcript().find("result: -1"), std::string::npos);
  EXPECT_NE(s.transcript().find("lastkey: 13"), std::string::npos);
}

TEST(ViewerE2E, ControlBytesAndHighBytesAreGlyphsNeverRawBytes) {
  ScratchDir dir;
  std::string line;
  for (int b = 1; b < 32; ++b) {
    if (b != '\t' && b != '\n' && b != '\r' && b != 26) line += static_cast<char>(b);
  }
  line += "\x7F\x80\xB3\xFE";
  line += std::string("before\0after", 12);
  const std::string path = dir.file("control.bin");
  testing::write_file(path, line + "\r\nnext\r\n");
  PtySession s(viewer(path));
  ASSERT_TRUE(shows(s, kFirstRow + 1, "next"));
  // Character 0 ends the row.
  EXPECT_EQ(s.row_text(kFirstRow),
            " │☺☻♥♦♣♠•◘♂♀♫☼►◄↕‼¶§▬↨↑↓←∟↔▲▼⌂Ç│■before                                        │");
  for (unsigned char c : s.transcript()) {
    const bool control = (c >= 0x01 && c <= 0x06) || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F) || c == 0x7F;
    EXPECT_FALSE(control) << "raw byte " << static_cast<int>(c) << " reached the terminal";
    if (control) break;
  }
  s.type(keys::kEsc);
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_NE(s.transcript().find("chosen: []"), std::string::npos);
  EXPECT_NE(s.transcript().find("result: 0"), std::string::npos);
  EXPECT_NE(s.transcript().find("lastkey: 27"), std::string::npos);
}

TEST(ViewerE2E, ReadOnlyFileIsShown) {
  ScratchDir dir;
  const std::string path = dir.file("readonly.txt");
  testing::write_file(path, "nobody may change this file\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  PtySession s(viewer(path, true));
  ASSERT_TRUE(shows(s, kFirstRow, "nobody may change this file"));
  s.type(keys::kEnter);
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_NE(s.transcript().find("chosen: [nobody may change this file]"), std::string::npos) << s.transcript();
}

TEST(ViewerE2E, HelpKeyNamesTheKeyWait) {
  ScratchDir dir;
  PtySession s(viewer(thousand_lines(dir)));
  ASSERT_TRUE(shows(s, kFirstRow, "Line 0001"));
  s.type(kF1);
  EXPECT_TRUE(shows(s, 0, "Help for WAITKEY"));
  s.type("x");
  EXPECT_TRUE(s.wait_for([&] { return s.row_text(0).find("Help for") == std::string::npos; }));
  s.type(keys::kEsc);
  EXPECT_EQ(s.wait_exit(), 0);
}

// An SGR mouse report: a press or a release of the left button at a cell (0-based).
std::string click(int row, int col, bool press) {
  return "\x1b[<0;" + std::to_string(col + 1) + ";" + std::to_string(row + 1) + (press ? "M" : "m");
}

TEST(ViewerE2E, MouseOnTheIconsAndTheRows) {
  ScratchDir dir;
  PtySession s(viewer(thousand_lines(dir)));
  ASSERT_TRUE(shows(s, kFirstRow, "Line 0001"));
  // ↓ at column 79 - 6.
  s.type(click(kFooterRow, 73, true) + click(kFooterRow, 73, false));
  EXPECT_TRUE(active_row(s, kFirstRow + 1));
  // A click on a row chooses it.
  s.type(click(kFirstRow + 4, 30, true) + click(kFirstRow + 4, 30, false));
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_NE(s.transcript().find("chosen: [" + numbered_line(5) + "]"), std::string::npos) << s.transcript();
}

}  // namespace
}  // namespace zirm::e2e
