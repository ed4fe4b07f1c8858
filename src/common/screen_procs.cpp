/*
 * Implements the screen procedures the header declares and registers each under its name through a
 * wrapper that reads its arguments by position, with defaults, and returns an empty text
 * (STATLINE2 returns the number 0). The wrappers only unpack arguments; the drawing, tone and
 * status work sits in the public functions, which use the screen's current colour and the current
 * work area.
 */
#include "common/screen_procs.h"

#include <algorithm>

#include "common/insert_indicator.h"
#include "common/screen_rows.h"
#include "services/console/colors.h"
#include "services/console/screen_output.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/data/workareas.h"
#include "support/screen_helpers.h"
#include "support/string_helpers.h"
#include "support/tone.h"

namespace zirm {

namespace {

constexpr char kShadeChar = '\xB0';

// A missing coordinate is taken as 0 and a missing shadow flag as false.
Value F_SBOX_proc(std::vector<Value>& args) {
  F_SBOX(int_arg(args, 0, 0), int_arg(args, 1, 0), int_arg(args, 2, 0), int_arg(args, 3, 0), text_arg(args, 4),
         logical_arg(args, 5, false));
  return Value::character("");
}

Value CENTER1_proc(std::vector<Value>& args) {
  CENTER1(text_arg(args, 0), int_arg(args, 1, 0));
  return Value::character("");
}

Value TTONE_proc(std::vector<Value>& args) {
  TTONE(num_arg(args, 0, 0), num_arg(args, 1, 0));
  return Value::character("");
}

Value STATLINE2_proc(std::vector<Value>&) {
  STATLINE2();
  return Value::number(0);
}

Value ALLTRIM_proc(std::vector<Value>& args) {
  // Only text is trimmed; anything else comes back as it was given.
  if (!arg_is_text(args, 0)) return args.empty() ? Value::character("") : args[0];
  return Value::character(ALLTRIM(args[0].text()));
}

}  // namespace

void F_SBOX(int top, int left, int bottom, int right, std::string_view color, bool shadow) {
  set_color(color);
  clear_region(top, left, bottom, right);
  draw_double_frame(top, left, bottom, right);
  if (!shadow) return;
  const std::string shade(1, kShadeChar);
  // The bottom shadow row starts at left - 1 and runs right - left + 2 cells, ending at column
  // right: left 10 and right 20 give 12 cells, columns 9 to 20.
  for (int row = top + 1; row <= bottom; ++row) PRINT(row, left - 1, shade);
  PRINT(bottom + 1, left - 1, std::string(static_cast<size_t>(std::max(0, right - left + 2)), kShadeChar));
}

void CENTER1(std::string_view text, int row) {
  // The integer part of a negative half (an 81-character text) is 0.
  const int col = std::max(0, (80 - static_cast<int>(text.size())) / 2);
  say(row, col, text);
}

void TTONE(double frequency, double duration) { TONE(frequency, duration); }

void STATLINE2() {
  const int row = status_row();
  constexpr int kWidth = 21;
  // The insert indicator is redrawn on every call, whichever branch follows.
  SHOW_INS2();
  WorkArea& area = workareas().current();
  // An empty table writes only <NONE> and leaves column 28 as it was, whereas the end-of-file case
  // blanks it.
  if (area.lastrec() == 0) {
    say(row, 58, PAD("<NONE>", kWidth));
    return;
  }
  if (area.eof()) {
    say(row, 28, std::string(9, ' '));
    // <EOF> follows 16 blanks, ending in the last of the 21 columns.
    say(row, 58, std::string(kWidth - 5, ' ') + "<EOF>");
    return;
  }
  say(row, 28, area.deleted() ? "<DELETED>" : std::string(9, ' '));
  say(row, 58, PAD(std::to_string(area.recno()) + "/" + std::to_string(area.lastrec()), kWidth));
}

std::string ALLTRIM(std::string_view text) { return alltrim(text); }

ZIRM_PROCEDURE(F_SBOX, F_SBOX_proc);
ZIRM_PROCEDURE(CENTER1, CENTER1_proc);
ZIRM_PROCEDURE(TTONE, TTONE_proc);
ZIRM_PROCEDURE(STATLINE2, STATLINE2_proc);
ZIRM_PROCEDURE(ALLTRIM, ALLTRIM_proc);

}  // namespace zirm
