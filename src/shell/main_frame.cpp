/*
 * Draws the main screen and asks the quit question. HEADSCRN writes the fixed title and notice and
 * the product name, row by row through block_row. It then draws the framed menu area, whose lower
 * rows come from the configured screen mode, and finally draw_calendar, which fills a 22-column
 * box at the top right with today's month. F_EXIT saves the screen's centre and asks yes or no; No
 * restores it, Yes calls end_program. end_program undoes the start-up and throws ProgramExit, so
 * it never returns.
 */
#include "shell/main_frame.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

#include "common/panel.h"
#include "common/scheme_colors.h"
#include "common/screen_rows.h"
#include "common/screen_procs.h"
#include "config/mouse.h"
#include "config/screen_modes.h"
#include "services/console/colors.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/dates.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/data/workareas.h"
#include "services/ui/lightbar_menu.h"
#include "support/clock24.h"
#include "support/screen_helpers.h"

namespace zirm {

namespace {

constexpr std::string_view kTitle = "ZIRM MENU Version 2.0";
constexpr std::string_view kNotice = "The programs of this site, one keystroke away";
constexpr std::string_view kCaption = "  Program Name      Description of Program                             ";
constexpr std::string_view kKeyHint = "  Esc (Exit)   Select Option by highlighting it then pressing Enter... ";
constexpr std::string_view kWeekdays = "S  M  T  W  T  F  S ";

constexpr int kFrameTop = 10;
constexpr int kFrameLeft = 4;
constexpr int kFrameRight = 76;
constexpr int kCaptionRow = 11;
constexpr int kUpperSeparator = 12;
constexpr int kCalendarLeft = 58;
constexpr int kCalendarRight = 79;
constexpr int kCalendarBottom = 9;
// 79 - 58 + 1 = 22 columns, the frame's two sides included.
constexpr int kCalendarWidth = kCalendarRight - kCalendarLeft + 1;

// The product name in block letters, 7 rows of at most 56 columns from column 1: "#" a
// full block, "_" a lower half, "^" an upper half, "." light shade (the shadow).
constexpr std::array<std::string_view, 7> kProductName = {
    "##### ## ####_ ##_ _##    ##_ _## ##### ##_ ## ##  ## ",
    "   #^ ## ##  # ###_###    ###_### ##    ###_## ##  ## ",
    "  #^  ## ####^ ##^#^##    ##^#^## ####  ##^### ##  ## ",
    " #^   ## ## #_ ##   ##    ##   ## ##    ## ^## ##  ## ",
    "#^    ## ##  # ##   ##    ##   ## ##    ##  ## ##  ## ",
    "##### ## ##  # ##   ##    ##   ## ##### ##  ## ^####^ ",
    " ..... .. ..  . ..   ..    ..   .. ..... ..  .. ......",
};

constexpr std::array<const char*, 12> kMonthNames = {"January", "February", "March",     "April",
                                                     "May",     "June",     "July",      "August",
                                                     "September", "October", "November", "December"};

int screen_mode() { return number_var("D_SMODE", 1); }

// Each character is replaced in place and blanks pass unchanged, so every row keeps the width of
// its pattern.
std::string block_row(std::string_view pattern) {
  std::string row(pattern);
  for (char& c : row) {
    switch (c) {
      case '#': c = '\xDB'; break;
      case '_': c = '\xDC'; break;
      case '^': c = '\xDF'; break;
      case '.': c = '\xB0'; break;
      default: break;
    }
  }
  return row;
}

// The two ends of a double frame's side joined by a single line: 73 characters.
std::string separator_line() { return "\xC7" + std::string(71, '\xC4') + "\xB6"; }

// FP: today's day number in YELLOW, then the calendar's colour again.
void FP(int row, int col, int day) {
  set_scheme_color("YELLOW");
  char text[12];
  // "%2d" right-aligns one-digit days, so each day fills its two-column cell: 5 prints " 5".
  std::snprintf(text, sizeof text, "%2d", day);
  say(row, col, text);
  // draw_calendar goes on writing the following days without setting the colour again, so FP must
  // leave INVERSE behind.
  set_scheme_color("INVERSE");
}

void draw_calendar() {
  const CivilDate today = civil_from_julian(today_julian());
  set_scheme_color("INVERSE1");
  clear_region(0, kCalendarLeft, kCalendarBottom, kCalendarRight);
  draw_single_frame(0, kCalendarLeft, kCalendarBottom, kCalendarRight);
  const std::string caption = calendar_caption(today.year, today.month);
  say(0, calendar_caption_col(static_cast<int>(caption.size())), caption);
  set_scheme_color("INVERSE");
  say(1, kCalendarLeft + 1, kWeekdays);
  set_scheme_color("INVERSE1");
  // A divider across all 22 columns: the two joining ends at columns 58 and 79 and 20 line
  // characters between them.
  say(2, kCalendarLeft, "\xC3" + std::string(20, '\xC4') + "\xB4");
  set_scheme_color("INVERSE");
  // The weekday of the first is the first week's starting column; the day counter runs
  // on past the month's last day, whose cells stay blank. The days are checked against
  // the full year, so that February of 2000 shows its 29th.
  const int first_column = day_of_week(julian_from_civil(today.year, today.month, 1)) - 1;
  int day = 0;
  // Six week rows, on rows 3 to 8, fit any month: a 31-day month whose first falls in the last
  // column needs 1 cell in week 1 and 30 in five more. That leaves row 9 free for the frame's
  // bottom.
  for (int week = 1; week <= 6; ++week) {
    for (int column = week == 1 ? first_column : 0; column <= 6; ++column) {
      ++day;
      if (!is_valid_civil(today.year, today.month, day)) continue;
      const int row = 2 + week;
      // The column 59 + 3 * column reaches 77 for the last weekday, so a two-digit day ends at 78,
      // inside the frame at 79.
      const int col = kCalendarLeft + 1 + 3 * column;
      if (day == today.day) {
        FP(row, col, day);
        continue;
      }
      char text[12];
      std::snprintf(text, sizeof text, "%2d", day);
      say(row, col, text);
    }
  }
}

Value HEADSCRN_proc(std::vector<Value>&) {
  HEADSCRN();
  return Value::character("");
}

Value F_EXIT_proc(std::vector<Value>&) {
  F_EXIT();
  return Value::character("");
}

void end_program() {
  // Only a character value is restored; without one the screen stays as drawn.
  if (const Value* first = memvars().find("FIRSTSCRN"); first && first->is_character()) {
    RESTSCREEN(first->text());
  }
  workareas().close_all();
  // Only a mode above 1 is switched back.
  if (screen_mode() > 1) {
    SETMODE(number_var("D_SMODES", 3));
    VINIT();
  }
  settings().cursor = true;
  set_scheme_color("WHITE");
  screen().set_cursor(24, 0);
  UNCLOCK24();
  M_SET_OFF();
  // The throw unwinds through F_EXIT, so its RESTSCREEN never runs after a Yes.
  throw ProgramExit{exit_code(), {}, false};
}

}  // namespace

std::string calendar_caption(int year, int month) {
  // A month outside 1 to 12 gives an empty name, e.g. month 13 of 1991 gives "[ 1991]".
  const char* name = month >= 1 && month <= 12 ? kMonthNames[static_cast<size_t>(month - 1)] : "";
  char year_text[8];
  // Four digits at most: 12345 gives "2345" and 99 gives "0099".
  std::snprintf(year_text, sizeof year_text, "%04d", year % 10000);
  return "[" + std::string(name) + " " + year_text + "]";
}

// Example: "[May 1991]" has 10 characters, so 58 + (22 - 10 + 1) / 2 = 58 + 6 = 64; "[September
// 1991]" has 16, so 58 + 3 = 61.
int calendar_caption_col(int caption_length) {
  // Half columns go up: (22 - length + 1) / 2 in whole numbers.
  return kCalendarLeft + (kCalendarWidth - caption_length + 1) / 2;
}

void HEADSCRN() {
  ProcFrame frame("HEADSCRN");
  // Only the frame's bottom, the lower separator and the key-hint row depend on the mode;
  // everything above row 12 is fixed.
  const ScreenModeRows& rows = configured_screen_rows();
  set_scheme_color("YELLOW");
  clear_screen();
  say(0, 1, kTitle);
  say(1, 1, kNotice);
  set_scheme_color("WHITE");
  for (size_t i = 0; i < kProductName.size(); ++i) say(2 + static_cast<int>(i), 1, block_row(kProductName[i]));
  F_SBOX(kFrameTop, kFrameLeft, rows.frame_bottom, kFrameRight, scheme_color("BLUE"), true);
  say(kUpperSeparator, kFrameLeft, separator_line());
  say(rows.frame_separator, kFrameLeft, separator_line());
  set_scheme_color("INVERSE2");
  say(kCaptionRow, kFrameLeft + 1, kCaption);
  key_help({.text = kKeyHint, .row = rows.key_hint_row, .col = kFrameLeft + 1, .clear_row = false});
  draw_calendar();
  set_scheme_color("WHITE");
}

void F_EXIT() {
  ProcFrame frame("F_EXIT");
  set_scheme_color("RED");
  // Rows 7 to 13 and columns 32 to 48 are exactly the outermost frame's extent, so the restore
  // after No removes the whole box.
  const std::string saved = SAVESCREEN(7, 32, 13, 48);
  draw_double_frame(7, 32, 13, 48);
  set_scheme_color("WHITE");
  draw_double_frame(8, 33, 12, 47);
  set_scheme_color("BLUE");
  clear_region(9, 34, 11, 46);
  draw_double_frame(9, 34, 11, 46);
  set_scheme_color("WHITE");
  settings().cursor = true;
  // The question mark blinks; the bar starts on "N".
  if (ask_yes_no_prompt({.row = 10, .col = 35, .text = "QUIT? (Y/N)", .marks = {"?"}}) == YesNo::Yes) end_program();
  RESTSCREEN(7, 32, 13, 48, saved);
}

ZIRM_PROCEDURE(HEADSCRN, HEADSCRN_proc);
ZIRM_PROCEDURE(F_EXIT, F_EXIT_proc);

}  // namespace zirm
