// A test fixture for everything drawn on the screen or read from the keyboard: a headless
// display with a key script, a manual clock and a recording sound sink, installed for the
// test and removed afterwards, with the whole runtime state reset on both sides.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/headless_display.h"

namespace zirm {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The characters of the cell array from (row, col), `len` cells long.
  static std::string text(int row, int col, int len);
  // A whole row of the cell array with trailing blanks removed.
  static std::string row_text(int row);
  static uint8_t attr(int row, int col);

  HeadlessDisplay display;
  ManualClock clock{10 * 3'600'000};
  RecordingSoundSink sound;
};

}  // namespace zirm
