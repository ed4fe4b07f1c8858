/*
 * Draws the shared panel shapes: framed boxes, titled panels, key-help lines, status messages and
 * Y/N questions. Each shape sets its scheme colour first, then writes its text. Marks are written
 * again over the text in their own colour, and the shape's colour is then set once more so that
 * later output keeps it. table_in_use_message and problem_message go through status_message and
 * only fix its tone, wait and clearing.
 */
#include "common/panel.h"

#include <algorithm>
#include <string>

#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "common/screen_rows.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/memvars.h"
#include "services/core/settings.h"
#include "services/ui/forms.h"
#include "support/tone.h"

namespace zirm {

namespace {

constexpr std::string_view kYesNoMark = "(Y/N)";
constexpr double kInUseWaitSeconds = 6;
constexpr Tone kInUseTone{2323, 3};

// An empty name leaves the colour in force, so the empty default colour of a struct such as
// StatusMessage changes nothing.
void use_color(std::string_view variable) {
  if (!variable.empty()) set_scheme_color(variable);
}

void sound(const std::vector<Tone>& tones) {
  for (const Tone& t : tones) TONE(t.frequency, t.duration);
}

// Writes each mark again where it first stands in the text written at (row, col).
void write_marks(int row, int col, std::string_view text, const std::vector<std::string_view>& marks,
                 std::string_view color) {
  if (marks.empty()) return;
  use_color(color);
  for (std::string_view mark : marks) {
    // Only the first occurrence of each mark is written again; a mark the text does not hold is
    // skipped.
    const size_t at = text.find(mark);
    if (at != std::string_view::npos) say(row, col + static_cast<int>(at), mark);
  }
}

// The text as far as it fits on a row from the column.
std::string_view fitted(std::string_view text, int col) {
  // Clamped at 0, so a column at or past the screen width gives an empty text instead of a
  // wrapped-around size.
  const size_t room = static_cast<size_t>(std::max(0, kScreenCols - col));
  return text.substr(0, std::min(text.size(), room));
}

}  // namespace

void frame_box(const PanelRect& box, std::string_view color, FrameLine line) {
  use_color(color);
  clear_region(box.top, box.left, box.bottom, box.right);
  if (line == FrameLine::Double) {
    draw_double_frame(box.top, box.left, box.bottom, box.right);
  } else {
    draw_single_frame(box.top, box.left, box.bottom, box.right);
  }
}

void titled_panel(const TitledPanel& panel) {
  const PanelRect& b = panel.box;
  F_SBOX(b.top, b.left, b.bottom, b.right, scheme_color(panel.color), panel.shadow);
  if (!panel.title.empty()) {
    use_color(panel.title_color);
    CENTER1(panel.title, b.top);
  }
  set_scheme_color("WHITE");
}

void centred_title(std::string_view text, int row, std::string_view color) {
  use_color(color);
  CENTER1(text, row);
}

void key_help(const KeyHelp& help) {
  const int row = help.row < 0 ? configured_screen_rows().key_help_row : help.row;
  use_color(help.color);
  if (help.clear_row) clear_to_eol(row, 0);
  say(row, help.col, fitted(help.text, help.col));
  write_marks(row, help.col, help.text, help.marks, help.marks_color);
  // The marks left their own colour set, so the line's colour is set again for the output that
  // follows.
  use_color(help.color);
}

YesNo ask_yes_no_prompt(const YesNoPrompt& question) {
  use_color(question.color);
  say(question.row, question.col, question.text);
  write_marks(question.row, question.col, question.text, question.marks, question.marks_color);
  use_color(question.color);
  sound(question.tones);
  const size_t mark = question.text.find(kYesNoMark);
  // For "QUIT? (Y/N)" the mark is at 6, so y_at is 7, the Y inside the mark; with no mark,
  // "Delete?" gives 8, one blank after the text.
  const size_t y_at = mark == std::string_view::npos ? question.text.size() + 1 : mark + 1;
  return ask_yes_no(question.row, question.col + static_cast<int>(y_at), question.start_on_yes);
}

bool ask_yes_no_field(const YesNoField& question) {
  MemVars& vars = memvars();
  vars.declare_private(question.variable);
  vars.assign(question.variable, Value::character(question.start_yes ? "Y" : "N"));
  use_color(question.color);
  sound(question.tones);
  Settings& s = settings();
  // The cursor setting is forced on for the read and then put back to whatever it was.
  const bool cursor = s.cursor;
  s.cursor = true;
  say_and_place(question.row, question.col, question.text, question.variable, "Y");
  read_form();
  s.cursor = cursor;
  // Compared in upper case, so a lower-case y also counts as yes.
  return upper(text_var(question.variable)) == "Y";
}

void status_message(const StatusMessage& message) {
  const int row = message.row < 0 ? MAXROW() : message.row;
  use_color(message.color);
  clear_to_eol(row, 0);
  say(row, 0, fitted(message.text, 0));
  sound(message.tones);
  // INKEY takes the key that ends the wait; a wait of zero or less skips it.
  if (message.wait_seconds > 0) INKEY(message.wait_seconds);
  if (message.clear_after) clear_to_eol(row, 0);
}

void table_in_use_message(std::string_view text, bool clear_after) {
  // Only the named fields change: the row stays -1 (the last screen row) and the colour stays
  // empty (the colour in force).
  status_message({.text = text, .tones = {kInUseTone}, .wait_seconds = kInUseWaitSeconds, .clear_after = clear_after});
}

void problem_message(std::string_view text) { table_in_use_message(text, true); }

bool read_picked_name(const PickedName& field) {
  // The picker's name becomes the validation call, such as "FDBF1()" for the default picker.
  say_and_place(field.row, field.col, field.label, field.variable, field.picture, std::string(field.picker) + "()");
  read_form();
  return LASTKEY() != keys::kEsc;
}

}  // namespace zirm
