// ERASE FILE, TYPE (PRINT) FILE and RUN (DOS COMMAND): plain files of the current
// directory and commands run through the command processor.
#include <string>
#include <vector>

#include "common/panel.h"
#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "platform/clock.h"
#include "platform/command_runner.h"
#include "services/console/colors.h"
#include "services/console/file_commands.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/memvars.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/ui/forms.h"
#include "services/ui/lightbar_menu.h"
#include "support/file_handles.h"
#include "support/string_helpers.h"
#include "support/tone.h"
#include "utilities/util_shared.h"
#include "utilities/utilities.h"

namespace zirm {

namespace {

using namespace utilities;

constexpr int kNameWidth = 50;
constexpr int kCommandWidth = 66;
constexpr int kTypePiece = 20;
// The pause between two pieces grows by this many counting steps with each Enter, up
// to the most; a counting step lasts 10 microseconds (the most: 20 ms a piece).
constexpr int kDelayStep = 100;
constexpr int kDelayMost = 2000;
constexpr int kStepsPerMs = 100;
constexpr int kTabWidth = 8;

enum TypeTarget { kScreen = 1, kPrinter = 2, kAbort = 3 };

struct TargetPrompt {
  int col;
  const char* text;
  const char* message;
};

constexpr TargetPrompt kTypeTargets[] = {
    {17, "SCREEN", " TYPE FILE/TEXT TO SCREEN "},
    {25, "PRINTER", " TYPE (PRINT) TO PRINTER "},
    {34, "ABORT", " ABORT/RETURN TO MISC MENU "},
};

// The panel of ERASE and TYPE on rows 15 to 18 and the name field: the name typed,
// trimmed. False after Esc.
bool read_file_name(std::string_view label, std::string_view picture) {
  set_scheme_color("YELLOW");
  settings().cursor = true;
  say(17, 3, "Press Enter/Return on an empty field to get a current directory listing.");
  memvars().assign("THEDB", Value::character(blanks(kNameWidth)));
  say_and_place(16, 3, label, "THEDB", picture);
  read_form();
  discard_fields();
  memvars().assign("THEDB", Value::character(alltrim(text_var("THEDB"))));
  return LASTKEY() != keys::kEsc;
}

// Turns a piece of a text file into console output: each line end (CR LF, LF alone or
// CR alone) starts a new line, and a tab reaches the next multiple of eight columns.
// `after_cr` carries a carriage return that ended the previous piece.
std::string console_text(std::string_view piece, bool& after_cr) {
  const std::string lines = with_crlf_line_ends(piece, after_cr);
  std::string out;
  int col = screen().cursor_col();
  for (const char c : lines) {
    if (c == '\t') {
      const int blanks_to_stop = kTabWidth - col % kTabWidth;
      out.append(static_cast<size_t>(blanks_to_stop), ' ');
      col += blanks_to_stop;
      continue;
    }
    out.push_back(c);
    col = c == '\r' || c == '\n' ? 0 : (col + 1) % (MAXCOL() + 1);
  }
  return out;
}

// Types the file to the screen 20 bytes at a time. A key halts the typing until the next
// key (or 30 seconds), Enter also slows it step by step, Esc ends it.
void type_to_screen(const std::string& name) {
  clear_screen();
  const int handle = FOPEN(name, kFileRead);
  if (handle < 0) {
    TONE(2323, 3);
    return;
  }
  int delay = 0;
  bool after_cr = false;
  for (;;) {
    std::string piece(kTypePiece, '\0');
    const int64_t got = FREAD(handle, piece);
    if (got > 0) console_write(console_text(std::string_view(piece).substr(0, static_cast<size_t>(got)), after_cr));
    if (got < kTypePiece || FERROR() != 0) break;
    const int key = INKEY();
    if (key == keys::kEsc) break;
    if (key == keys::kEnter) {
      INKEY(30);
      if (delay < kDelayMost) delay += kDelayStep;
    } else if (key != 0) {
      INKEY(30);
    }
    if (delay > 0) clock_source().sleep_ms(delay / kStepsPerMs);
  }
  FCLOSE(handle);
  set_scheme_color("RBLINK");
  console_write("\r\nPRESS ANY KEY TO CONTINUE...");
  TONE(244, 1);
  TONE(64, 1);
  INKEY(99);
}

int choose_type_target() {
  settings().cursor = false;
  clear_to_eol(MAXROW(), 0);
  frame_box({7, 1, 9, 78}, "BLUE");
  set_scheme_color("WHITE");
  say(8, 7, "TYPE TO: ");
  for (const TargetPrompt& p : kTypeTargets) add_prompt(8, p.col, p.text, p.message);
  memvars().declare_private("TYPETO");
  memvars().assign("TYPETO", Value::number(1));
  return menu_to("TYPETO");
}

// Shown over the command's own output once it has ended, while the terminal is still
// the command's: the prompt in RBLINK, and the wait for a key of up to 45 seconds.
void press_any_key_after_command() {
  set_scheme_color("RBLINK");
  display().write_while_suspended("\r\n PRESS ANY KEY TO CONTINUE ", screen().colors().standard);
  constexpr int kWaitMs = 45000;
  console_wait_key_direct(kWaitMs);
}

// Whether the command begins with COMMAND in any case (COMMAND.COM too): the user has
// just left a second command processor, and needs no wait.
bool starts_command_processor(const std::string& command) { return upper(command.substr(0, 7)) == "COMMAND"; }

Value FERASE_proc(std::vector<Value>&) {
  FERASE();
  return Value::character("");
}
Value FTYPEIT_proc(std::vector<Value>&) {
  FTYPEIT();
  return Value::character("");
}
Value FRUN_proc(std::vector<Value>&) {
  FRUN();
  return Value::character("");
}

}  // namespace

void FERASE() {
  ProcFrame frame("FERASE");
  declare_form_variables();
  frame_box({15, 1, 18, 78}, "BLUE");
  const bool named = read_file_name("Enter file to ERASE: ", "@S45");
  std::string name = text_var("THEDB");
  if (!named || (!name.empty() && !file_exists(name))) return;
  if (name.empty()) {
    name = pick_file_here(FileListTitle::Erase);
    if (name.empty()) return;
  }
  erase_file(name);
}

void FTYPEIT() {
  ProcFrame frame("FTYPEIT");
  declare_form_variables();
  const std::string color = SETCOLOR();
  frame_box({15, 1, 18, 78}, "BLUE");
  centred_title("[ TYPE TO SCREEN OR PRINTER ]", 15, "INVERSE");
  clear_typeahead();
  const bool named = read_file_name("Enter the ASCII/TEXT file to TYPE: ", "@S36");
  std::string name = text_var("THEDB");
  if (!named || (!name.empty() && !file_exists(name))) return;
  if (name.empty()) {
    name = pick_file_here(FileListTitle::Type);
    if (name.empty()) {
      SETCOLOR(color);
      return;
    }
    memvars().assign("THEDB", Value::character(name));
  }
  const int target = choose_type_target();
  if (target == kScreen) type_to_screen(name);
  if (target == kPrinter) type_file(name, true);
  SETCOLOR(color);
}

void FRUN() {
  ProcFrame frame("FRUN");
  memvars().declare_private("TEMP");
  frame_box({12, 1, 14, 78}, "BLUE");
  settings().cursor = true;
  memvars().assign("TEMP", Value::character(blanks(kCommandWidth)));
  set_scheme_color("WHITE");
  say_and_place(13, 3, "RUN ", "TEMP");
  read_form();
  discard_fields();
  settings().cursor = false;
  const std::string command = alltrim(text_var("TEMP"));
  if (LASTKEY() == keys::kEsc || command.empty()) return;
  const std::string snapshot = save_screen_image();
  clear_screen();
  set_scheme_color("WHITE");
  settings().cursor = true;
  RunAround around;
  around.clear_first = true;
  if (!starts_command_processor(command)) around.after_command = press_any_key_after_command;
  run_command(command, around);
  settings().cursor = false;
  restore_screen_image(snapshot);
  set_scheme_color("WHITE");
}

ZIRM_PROCEDURE(FERASE, FERASE_proc);
ZIRM_PROCEDURE(FTYPEIT, FTYPEIT_proc);
ZIRM_PROCEDURE(FRUN, FRUN_proc);

}  // namespace zirm
