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
  // The whole screen is shown again at once, with the cursor where it stood.
  EXPECT_EQ(display.frames_presented(), 1u);
  EXPECT_EQ(display.cursor_row(), 5);
  EXPECT_EQ(display.cursor_col(), 7);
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
