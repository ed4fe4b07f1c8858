// Terminals whose locale is not UTF-8: boxes come through the terminal's line-drawing set
// and other glyphs as ASCII; no byte of UTF-8 is ever sent.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "pty_harness.h"
#include "shell_session.h"

namespace zirm::e2e {
namespace {

// The first byte sent that is not 7-bit, or -1.
long first_high_byte(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return static_cast<long>(i);
  }
  return -1;
}

TEST(CharsetE2E, WithoutUtf8TheFrameIsDrawnWithTheLineDrawingSet) {
  ScratchDir dir;
  PtyOptions o = shell(dir);
  o.utf8 = false;
  PtySession s(o);
  ASSERT_TRUE(reach_menu(s));
  EXPECT_EQ(first_high_byte(s.transcript()), -1);
  // The terminal's line-drawing set has single lines only: the double frame shows single.
  EXPECT_EQ(s.cell(10, 4).ch, U'┌') << s.screen_text();
  EXPECT_EQ(s.cell(12, 4).ch, U'├');
  EXPECT_EQ(s.cell(22, 4).ch, U'└');
  EXPECT_EQ(s.cell(10, 5).ch, U'─');
  EXPECT_EQ(s.row_text(0).substr(0, 22), " ZIRM MENU Version 2.0");
  quit(s);
  EXPECT_EQ(first_high_byte(s.transcript()), -1);
}

TEST(CharsetE2E, LocaleFromTheEnvironmentDecides) {
  for (const char* locale : {"POSIX", "C"}) {
    ScratchDir dir;
    PtyOptions o = shell(dir);
    o.utf8 = false;
    o.env["LC_ALL"] = "";
    o.env["LANG"] = locale;
    PtySession s(o);
    ASSERT_TRUE(reach_menu(s)) << locale;
    EXPECT_EQ(first_high_byte(s.transcript()), -1) << locale;
    quit(s);
  }
  // A UTF-8 locale gets the glyphs themselves.
  ScratchDir dir;
  PtySession s(shell(dir));
  ASSERT_TRUE(reach_menu(s));
  EXPECT_EQ(s.cell(10, 4).ch, U'╔');
  EXPECT_NE(first_high_byte(s.transcript()), -1);
  quit(s);
}

TEST(CharsetE2E, TerminalWithoutLineDrawingGetsAscii) {
  ScratchDir dir;
  PtyOptions o = shell(dir);
  o.utf8 = false;
  o.term = "sun";  // an ANSI terminal whose terminfo entry has no line-drawing set
  PtySession s(o);
  ASSERT_TRUE(s.wait_for_text(24, "Press any key to continue...", kSlow)) << s.screen_text();
  s.type(" ");
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(11).find("Program Name") != std::string::npos; }, kSlow))
      << s.screen_text();
  ASSERT_TRUE(wait_quiet(s));
  EXPECT_EQ(first_high_byte(s.transcript()), -1);
  EXPECT_EQ(s.cell(10, 4).ch, U'+') << s.screen_text();
  EXPECT_EQ(s.cell(10, 5).ch, U'=');
  EXPECT_EQ(s.cell(13, 4).ch, U'|');
  s.send_signal(SIGTERM);
  EXPECT_NE(s.wait_exit(kSlow), -1);
}

}  // namespace
}  // namespace zirm::e2e
