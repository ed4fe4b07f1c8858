// The shell in a window smaller than its screen: the notice, what Esc does there, and the
// keys typed blind.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "pty_harness.h"
#include "shell_session.h"

namespace zirm::e2e {
namespace {

constexpr int kAbandoned = 255;  // the exit code of a program left from a state it could not get past

// The rows of the notice joined by single blanks: the notice as one line when every row
// was broken at a blank.
std::string notice_text(const PtySession& s) {
  std::string text;
  for (int row = 0; row < s.rows(); ++row) {
    const std::string line = trimmed(s.row_text(row));
    if (line.empty()) continue;
    if (!text.empty()) text += ' ';
    text += line;
  }
  return text;
}

bool wait_notice(PtySession& s, const std::string& text) {
  return s.wait_for([&] { return notice_text(s) == text; }) || fail_with_screen(s, text.c_str());
}

// The notice of an 80x24 window to a user who may leave.
constexpr const char* kNoticeAt24Rows =
    "ZIRM MENU needs 80x25, this one is 80x24. Enlarge the window (resize -s 25 80, or the terminal's own "
    "setting), or press Esc to leave.";

// Esc on the notice ends the program as one left from a state it could not get past,
// the terminal as it was found.
void leave_from_notice(PtySession& s) {
  s.type(keys::kEsc);
  EXPECT_EQ(s.wait_exit(kSlow), kAbandoned) << s.screen_text();
  expect_terminal_restored(s);
}

// A terminal that ignores the window-size request: the program asked for 25 rows once,
// then shows the notice; the window it did not enlarge is not asked to change again.
TEST(SmallWindowE2E, EscOnTheNoticeAtTheBannerEndsTheProgram) {
  ScratchDir dir;
  PtyOptions o = shell(dir);
  o.rows = 24;
  PtySession s(o);
  ASSERT_TRUE(wait_notice(s, kNoticeAt24Rows));
  EXPECT_EQ(s.size_requests(), (std::vector<WindowSize>{{25, 80}}));
  leave_from_notice(s);
  EXPECT_EQ(s.size_requests(), (std::vector<WindowSize>{{25, 80}}));
}

// A terminal that honours the request: the 80x24 window takes 25 rows, the program starts
// without the notice, and the window goes back to 80x24 when the program ends.
TEST(SmallWindowE2E, AnEightyByTwentyFourWindowIsEnlargedAndPutBackAtTheEnd) {
  ScratchDir dir;
  PtyOptions o = shell(dir);
  o.rows = 24;
  o.honour_size_requests = true;
  PtySession s(o);
  ASSERT_TRUE(reach_menu(s));
  EXPECT_FALSE(s.ever_showed("needs 80x25")) << s.screen_text();
  EXPECT_EQ(s.rows(), 25);
  quit(s);
  EXPECT_EQ(s.size_requests(), (std::vector<WindowSize>{{25, 80}, {24, 80}}));
  EXPECT_EQ(s.rows(), 24);
}

// A window the user gave another size after the program enlarged it keeps that size; a
// width the window had beyond 80 columns was kept by the request.
TEST(SmallWindowE2E, AWindowTheUserResizedAfterwardsIsNotPutBack) {
  ScratchDir dir;
  PtyOptions o = shell(dir);
  o.rows = 20;
  o.cols = 100;
  o.honour_size_requests = true;
  PtySession s(o);
  ASSERT_TRUE(reach_menu(s));
  s.resize(30, 90);
  ASSERT_TRUE(wait_quiet(s));
  quit(s);
  EXPECT_EQ(s.size_requests(), (std::vector<WindowSize>{{25, 100}}));
  EXPECT_EQ(s.rows(), 30);
}

TEST(SmallWindowE2E, KeysTypedWhileTheMenuIsHiddenAreDroppedAndEscEndsTheProgram) {
  ScratchDir dir;
  PtySession s(shell(dir));
  ASSERT_TRUE(reach_menu(s));
  const std::string bar = bar_text(s);
  s.resize(24, 80);
  ASSERT_TRUE(wait_notice(s, kNoticeAt24Rows));
  EXPECT_TRUE(s.size_requests().empty());  // a window the user made smaller is not asked back
  s.type(keys::kDown);
  s.type("x");
  s.resize(25, 80);
  ASSERT_TRUE(s.wait_for([&] { return !bar_text(s).empty(); })) << s.screen_text();
  ASSERT_TRUE(wait_quiet(s));
  EXPECT_EQ(bar_text(s), bar);  // neither key reached the menu
  s.resize(24, 80);
  ASSERT_TRUE(wait_notice(s, kNoticeAt24Rows));
  leave_from_notice(s);
}

TEST(SmallWindowE2E, UserWhoMayNotLeaveIsNotOfferedEsc) {
  ScratchDir dir;
  {
    PtySession first(shell(dir));
    ASSERT_TRUE(reach_menu(first));
    quit(first);
  }
  add_user(dir, "stay", "-x E 'Sam Stays'");
  PtySession s(shell(dir));
  ASSERT_TRUE(reach_menu(s));
  choose_misc(s);
  ASSERT_TRUE(s.wait_for_text(14, "Enter Your Password:")) << s.screen_text();
  s.type("stay\r");
  ASSERT_TRUE(s.wait_for_text(2, "MISC ROUTINES")) << s.screen_text();
  s.type(keys::kEsc);
  ASSERT_TRUE(wait_bar(s, "Configuration"));
  s.resize(24, 80);
  ASSERT_TRUE(wait_notice(
      s, "ZIRM MENU needs 80x25, this one is 80x24. Enlarge the window (resize -s 25 80, or the terminal's own setting)."));
  s.type(keys::kEsc);
  s.resize(25, 80);
  ASSERT_TRUE(s.wait_for([&] { return !bar_text(s).empty(); })) << s.screen_text();
  ASSERT_TRUE(wait_quiet(s));
  EXPECT_EQ(trimmed(bar_text(s).substr(0, 15)), "Configuration");  // Esc did not move the bar to "Exit"
  EXPECT_EQ(s.wait_exit(0), -1);  // and the program goes on
  s.send_signal(SIGTERM);
  s.wait_exit();
}

TEST(SmallWindowE2E, NoticeIsBrokenAtBlanks) {
  ScratchDir dir;
  PtyOptions o = shell(dir);
  o.rows = 20;
  o.cols = 30;
  PtySession s(o);
  ASSERT_TRUE(wait_notice(s,
                          "ZIRM MENU needs 80x25, this one is 30x20. Enlarge the window (resize -s 25 80, or the "
                          "terminal's own setting), or press Esc to leave."));
  EXPECT_EQ(trimmed(s.row_text(0)), "ZIRM MENU needs 80x25, this");
  EXPECT_EQ(trimmed(s.row_text(1)), "one is 30x20. Enlarge the");
  leave_from_notice(s);
}

}  // namespace
}  // namespace zirm::e2e
