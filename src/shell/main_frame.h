// The main screen's frame (title, notice, block-letter product name, the framed menu
// area with its captions and key hint, a calendar of the current month) and the
// question that ends the shell.
#pragma once

#include <string>

namespace zirm {

// The calendar's caption "[May 1991]" and the column it starts at in the 22 columns
// from 58: (22 - length) / 2 rounded to the nearest whole number, a half up.
std::string calendar_caption(int year, int month);
int calendar_caption_col(int caption_length);

// HEADSCRN: clears the screen and draws the main frame in the current screen mode, with
// the calendar of today's month and today's day in YELLOW. Leaves the colour WHITE.
void HEADSCRN();

// F_EXIT: asks "QUIT? (Y/N)" in a box with the bar first on "N". "Y" ends the program
// (ProgramExit with the current exit code) after restoring the start-up screen
// (FIRSTSCRN), closing every table, going back to the screen mode found at start and
// stopping the clock and the mouse; "N" or Esc puts the screen back and returns.
void F_EXIT();

}  // namespace zirm
