/*
 * Context help: ZIRMHELP saves the caller's whole state, shows the key summary of the standard
 * wait whose name is part of the calling procedure's name, then opens the help table and lets the
 * operator edit the note kept for the place (module, procedure, field) in a memo editor. The note
 * is saved unless Esc ended the edit or its memo is damaged. While the editor runs, F1 calls the
 * manual procedure, and HELP_UDF, the editor's user function, keeps the line and column shown on
 * the bottom row. HelpCallState is built before anything is drawn and restored last, so the
 * caller's screen comes back on every path.
 */
#include "help/context_help.h"

#include <string>
#include <vector>

#include "common/help_key.h"
#include "common/panel.h"
#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "common/screen_rows.h"
#include "help/help_table.h"
#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/data/workareas.h"
#include "services/ui/forms.h"
#include "services/ui/memo_editor.h"
#include "support/clock24.h"
#include "support/screen_helpers.h"
#include "support/string_helpers.h"

namespace zirm {

namespace {

constexpr std::string_view kProcedure = "ZIRMHELP";
constexpr std::string_view kManualProcedure = "SHOWDOC";
constexpr std::string_view kEditorFunction = "HELP_UDF";
// Seconds the key summary and the no-note box wait for a key before going on by themselves.
constexpr int kSummarySeconds = 90;
constexpr int kNoNoteSeconds = 10;

// A text written at a place in a scheme colour.
struct Placed {
  int row;
  int col;
  std::string_view color;
  std::string_view text;
};

// The key summary of one standard wait: shown when the waiting procedure's name contains
// `wait`. The key lines are written in YELLOW from column 5, one per row from
// `first_row`; `marks` are written over or after them.
struct KeySummary {
  std::string_view wait;
  Placed heading;
  int first_row;
  std::vector<std::string_view> lines;
  std::vector<Placed> marks;
};

// The summaries in the order they are tested.
const std::vector<KeySummary>& key_summaries() {
  // Marks land on rows counted from first_row: in WAITKEY the eleventh line, Esc, is on row 5 + 10
  // = 15, where the WHITE mark rewrites "Esc"; in MEMOEDIT the lines fill rows 5 to 17, putting
  // Ctrl W on 15, Esc on 16 and F2 on 17.
  static const std::vector<KeySummary> kSummaries = {
      {"WAITKEY",
       {3, 3, "CYAN", "- Special keys for 'moving around' the User Manual Read Screen are:"},
       5,
       {"Left Arrow Key      - Move to your left", "Right Arrow Key     - Move to your right",
        "Ctrl Home           - Go to the beginning of file", "Ctrl End            - Go to the end of file",
        "Up Arrow            - Move up one line", "Down Arrow          - Move down one line",
        "PgUp                - Page up a full screen", "PgDn                - Page down a full screen",
        "Alt S               - Find/Search for a string", "Alt A               - Repeat Search",
        "Esc                 - Exit"},
       {{15, 5, "WHITE", "Esc"}}},
      {"DBEDIT",
       {3, 3, "CYAN", "- Special keys for 'moving around' the BROWSE screen are:"},
       5,
       {"Left Arrow Key      - Move to next field to your left",
        "Right Arrow Key     - Move to next field to your right",
        "Ctrl Home           - Go to the leftmost field",
        "Ctrl End            - Go to the rightmost field (on the end of the record)",
        "Up Arrow            - Move highlight to the previous record",
        "Down Arrow          - Move highlight to the next record",
        "PgUp                - Page up a full screen of records",
        "PgDn                - Page down a full screen of records",
        "Ctrl PgUp           - Go to the beginning of the file",
        "Ctrl PgDn           - Go to the end or last record of the file",
        "Ctrl N              - Add a record (where applicable)",
        "Ctrl U              - Delete a record (where applicable)",
        "F5,F6,F7            - To seek/find a record based upon the active index",
        "Esc                 - Exit the current operation"},
       {{18, 5, "WHITE", "Esc"},
        {20, 5, "MAGENTA", "Remember that there are many more fields to the right of the screen."},
        {21, 5, "MAGENTA", "Press the right arrow key to view them..."}}},
      {"MEMOEDIT",
       {3, 3, "YELLOW", "- Special keys for 'moving around' the EDITOR screen are:"},
       5,
       {"Left Arrow Key      - Move to your left", "Right Arrow Key     - Move to your right",
        "Ctrl Home           - Go to the top, leftmost corner of window",
        "Ctrl End            - Go to the bottom, rightmost corner of window",
        "Up Arrow            - Move up one line", "Down Arrow          - Move down one line",
        "PgUp                - Page up a full screen", "PgDn                - Page down a full screen",
        "Ctrl PgUp           - Go to the beginning of the file", "Ctrl PgDn           - Go to the end of the file",
        "Ctrl W              - SAVE Changes and Exit", "Esc                 - ABORT Changes and Exit",
        "F2                  - Import another text file into your document"},
       {{16, 5, "WHITE", "Esc"},
        {17, 5, "WHITE", "F2"},
        {19, 5, "MAGENTA", "The margin may exceed the boundaries on the right side of the screen, but"},
        {20, 5, "MAGENTA", "the text is easily accessed using the special keys above..."},
        {15, 5, "WBLINK", "Ctrl W"}}},
      {"ACHOICE",
       {6, 3, "YELLOW", "- Special keys for 'moving around' the Option Box are:"},
       8,
       {"Up Arrow            - Move up one option", "Down Arrow          - Move down one option",
        "PgUp                - Page up multiple records", "PgDn                - Page down multiple records",
        "Esc                 - ABORT and Exit"},
       {{15, 5, "MAGENTA", "After highlighting the option you desire, press Enter..."},
        {15, 53, "WHITE", "Enter"}}},
  };
  // Only the first summary whose wait name occurs in the procedure name is shown, so this order
  // decides ties.
  return kSummaries;
}

void write_placed(const Placed& p) {
  set_scheme_color(p.color);
  say(p.row, p.col, p.text);
}

// What the help call puts back when it ends (all but the clock): the whole screen, the
// colour, the cursor, the work area and the form it was called from, whose fields the
// manual's clears and forms never reach.
class HelpCallState {
 public:
  // Taken before the help call draws anything, after the clock has been stopped.
  HelpCallState()
      : area_(workareas().selected()),
        color_(SETCOLOR()),
        image_(SAVESCREEN(0, 0, screen().max_row(), screen().max_col())),
        row_(screen().cursor_row()),
        col_(screen().cursor_col()),
        shape_(screen().cursor_shape()),
        cursor_(settings().cursor) {}

  // Binding the help key again undoes the unbind_help_key calls of ZIRMHELP and edit_note.
  void restore() const {
    workareas().select(area_);
    RESTSCREEN(0, 0, screen().max_row(), screen().max_col(), image_);
    bind_help_key();
    set_color(color_);
    Screen& s = screen();
    s.set_cursor(row_, col_);
    s.set_cursor_shape(shape_);
    settings().cursor = cursor_;
  }

 private:
  int area_;
  std::string color_;
  std::string image_;
  int row_;
  int col_;
  CursorShape shape_;
  bool cursor_;
  HeldForm form_;
};

// The key summary window, and in it the keys of a standard wait, shown until a key.
void show_key_summary(const HelpPlace& place) {
  // The status row is the screen's last row, whatever the screen mode; the frame's bottom comes
  // from the configured key-help row instead.
  const int status_row = screen().max_row();
  set_scheme_color("BLUE");
  clear_to_eol(status_row, 0);
  frame_box({1, 0, configured_screen_rows().key_help_row, 79}, "BLUE");
  set_scheme_color("INVERSE");
  CENTER1("[ ZIRM " + place.module + " HELP     Program:" + place.procedure + "   Variable: " + place.field + " ]", 1);
  set_scheme_color("CYAN");
  for (const KeySummary& summary : key_summaries()) {
    // place.procedure is upper-cased in ZIRMHELP, so it matches the upper-case wait names.
    if (place.procedure.find(summary.wait) == std::string::npos) continue;
    write_placed(summary.heading);
    set_scheme_color("YELLOW");
    int row = summary.first_row;
    for (std::string_view line : summary.lines) say(row++, 5, line);
    for (const Placed& mark : summary.marks) write_placed(mark);
    set_scheme_color("RBLINK");
    CENTER1("   Press any key to continue...   ", status_row);
    // With no matching summary, nothing waits: the frame and title stay and the help call goes
    // straight on.
    INKEY(kSummarySeconds);
    set_scheme_color("CYAN");
    return;
  }
}

// The note's editing screen, the same rows in every screen mode.
void draw_editing_screen(const HelpPlace& place) {
  settings().cursor = false;
  frame_box({1, 0, 23, 79}, "BLUE");
  // A separator across row 21 between the frame's sides, 1 + 78 + 1 = 80 columns, above the key
  // line on row 22.
  say(21, 0, "\xC3" + std::string(78, '\xC4') + "\xB4");
  set_scheme_color("INVERSE");
  CENTER1("[ ZIRM HELP    Called by Program: " + place.procedure + "   Variable: " + place.field + " ]", 1);
  set_scheme_color("INVERSE2");
  // Row 22 is blanked in INVERSE2 first; HELP_UDF writes the cursor position at column 68 of the
  // same row.
  say(22, 1, std::string(78, ' '));
  say(22, 5, "Esc  (Exit)   Ctrl W (Save Changes)   F1 (Read Manual)");
}

// The box for a place without a note; F1 there opens the manual as soon as the editor
// starts.
void show_no_note_box(const HelpPlace& place) {
  frame_box({10, 12, 18, 69}, "INVERSE1", FrameLine::Double);
  say(11, 17, "No Online Help Messages Exist for this prompt...");
  say(13, 17, "You can type in any help message you wish, or");
  say(14, 17, "press  F1  to view the document for " + place.module + ".");
  set_scheme_color("BINVERSE");
  say(17, 17, "          Press any key to continue...");
  // F1 pressed in the box is put back into the keyboard buffer, so the memo editor reads it first
  // and, with F1 bound to SHOWDOC, opens the manual at once.
  if (INKEY(kNoNoteSeconds) == keys::kF1) KEYBOARD(std::string(1, static_cast<char>(keys::kF1)));
}

constexpr Tone kWarningTone{2323, 1};

// The place's note found (or its record added), shown, edited and saved.
void edit_note(const HelpPlace& place) {
  // A place with no record gets a new one, so save_note always has a record to write to.
  const HelpNote note = find_or_add_place(place);
  draw_editing_screen(place);
  // The note of a damaged memo is shown empty and read only; the status row says why.
  if (note.damaged) {
    status_message({.text = "Help note damaged in ZIRMHELP.DBT: shown empty, not saved",
                    .tones = {kWarningTone},
                    .color = "RBLINK"});
  } else if (note.text.empty()) {
    show_no_note_box(place);
  }
  set_scheme_color("WHITE");
  settings().cursor = true;
  set_hot_key(keys::kF1, kManualProcedure);
  // CC_HELP is the private declared in ZIRMHELP, set false before each edit.
  memvars().assign("CC_HELP", Value::logical(false));
  MemoeditArgs args;
  args.text = note.text;
  args.top = 2;
  args.left = 1;
  args.bottom = 20;
  args.right = 78;
  // A damaged memo is edited read only, and the check below also keeps it from being saved.
  args.editable = !note.damaged;
  args.user_function = std::string(kEditorFunction);
  const std::string edited = MEMOEDIT(args);
  unbind_help_key();
  // Saved only when a key other than Esc ended the editor (Ctrl W on the editing screen).
  if (LASTKEY() != keys::kEsc && !note.damaged) save_note(edited);
}

Value ZIRMHELP_proc(std::vector<Value>& args) {
  // Argument 0 is the procedure name and argument 2 the field; argument 1 is not read.
  ZIRMHELP(text_arg(args, 0), text_arg(args, 2));
  return Value::character("");
}

Value HELP_UDF_proc(std::vector<Value>& args) {
  HELP_UDF(int_arg(args, 0, 0), int_arg(args, 1, 1), int_arg(args, 2, 0));
  return Value::character("");
}

}  // namespace

void ZIRMHELP(std::string_view procedure, std::string_view field) {
  ProcFrame frame(kProcedure, 3);
  // The chapter list of the manual belongs to this help call.
  memvars().declare_private("CC_HELP");
  // CC_CHAPS, the manual's chapter list, is private to this call and goes away when the frame
  // ends.
  memvars().declare_private("CC_CHAPS");
  const HelpPlace place{help_module(), upper(procedure), upper(field)};
  // The clock is stopped for the whole help call; HelpCallState does not bring it back.
  UNCLOCK24();
  unbind_help_key();
  const HelpCallState saved;
  show_key_summary(place);
  // Without a help table, or when opening it fails, only the key summary is shown before the state
  // is restored.
  if (help_table_exists()) {
    switch (open_help_table()) {
      case HelpTableOpen::Opened:
        edit_note(place);
        // The help table's area is closed only after a successful open and edit; the caller's
        // selected area comes back in restore().
        workareas().area(kHelpArea).close();
        break;
      case HelpTableOpen::MemoFileMissing:
        status_message({.text = "ZIRMHELP.DBT is missing: the help notes cannot be shown",
                        .tones = {kWarningTone},
                        .wait_seconds = 3,
                        .color = "RBLINK"});
        break;
      case HelpTableOpen::Failed: break;
    }
  }
  saved.restore();
}

int HELP_UDF(int /*mode*/, int line, int column) {
  const std::string color = SETCOLOR();
  set_scheme_color("INVERSE2");
  // Padded to 10 columns so a shorter position wipes a longer one, e.g. "12/5" plus six blanks
  // over "123/45"; the caller's colour is put back, and 0 is returned for every mode.
  say(22, 68, PAD(std::to_string(line) + "/" + std::to_string(column), 10));
  set_color(color);
  return 0;
}

// Registered by name, so the procedure runtime and the memo editor can call them.
ZIRM_PROCEDURE(ZIRMHELP, ZIRMHELP_proc);
ZIRM_PROCEDURE(HELP_UDF, HELP_UDF_proc);

}  // namespace zirm
