#include <gtest/gtest.h>

#include <stdexcept>

#include "services/console/screen.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

using TerminalHandOverTest = ScreenTest;

TEST_F(TerminalHandOverTest, SuspendsForTheCommandAndTakesTheDisplayBackWithTheCursor) {
  screen().set_cursor(5, 7);
  {
    TerminalHandOver hand_over;
    EXPECT_EQ(display.suspends(), 1);
    EXPECT_EQ(display.resumes(), 0);
    screen().set_cursor(0, 0);  // what the time in between may have moved
  }
  EXPECT_EQ(display.resumes(), 1);
  EXPECT_EQ(screen().cursor_row(), 5);
  EXPECT_EQ(screen().cursor_col(), 7);
  // The whole screen is shown again at once, with the cursor where it stood (the first
  // frame is the one shown before the hand-over).
  EXPECT_EQ(display.frames_presented(), 2u);
  EXPECT_EQ(display.cursor_row(), 5);
  EXPECT_EQ(display.cursor_col(), 7);
}

// A text drawn just before the command (a note to wait) is on the terminal while it runs.
TEST_F(TerminalHandOverTest, ShowsWhatWasDrawnBeforeTheCommand) {
  screen().put_text(24, 0, "Standby", 0x07);
  {
    TerminalHandOver hand_over;
    EXPECT_EQ(display.frames_presented(), 1u);
    EXPECT_EQ(display.text_at(24, 0, 7), "Standby");
  }
}

// Long work shows what it drew at most once per interval, and only what changed.
TEST_F(TerminalHandOverTest, PresentIfDueKeepsToItsInterval) {
  screen().present();
  const uint64_t first = display.frames_presented();
  screen().put_text(0, 0, "one", 0x07);
  clock.advance(Screen::kPresentIntervalMs - 1);
  screen().present_if_due();
  EXPECT_EQ(display.frames_presented(), first);
  clock.advance(1);
  screen().present_if_due();
  EXPECT_EQ(display.frames_presented(), first + 1);
  EXPECT_EQ(display.text_at(0, 0, 3), "one");
  clock.advance(Screen::kPresentIntervalMs);
  screen().present_if_due();  // nothing changed since
  EXPECT_EQ(display.frames_presented(), first + 1);
}

TEST_F(TerminalHandOverTest, AnExceptionStillTakesTheDisplayBack) {
  EXPECT_THROW(
      {
        TerminalHandOver hand_over;
        throw std::runtime_error("the command could not run");
      },
      std::runtime_error);
  EXPECT_EQ(display.suspends(), 1);
  EXPECT_EQ(display.resumes(), 1);
}

TEST_F(TerminalHandOverTest, TakenBackOnceAndNeverFromALostTerminal) {
  {
    TerminalHandOver hand_over;
    hand_over.take_back();
  }
  EXPECT_EQ(display.resumes(), 1);
  {
    TerminalHandOver hand_over;
    hand_over.terminal_lost();
  }
  EXPECT_EQ(display.suspends(), 2);
  EXPECT_EQ(display.resumes(), 1);
}

}  // namespace
}  // namespace zirm
