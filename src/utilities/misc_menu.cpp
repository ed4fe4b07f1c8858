// The utilities menu and its dispatcher.
#include <array>
#include <string>

#include "common/file_checks.h"
#include "common/panel.h"
#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "common/screen_rows.h"
#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/data/workareas.h"
#include "services/ui/pick_list.h"
#include "support/clock24.h"
#include "support/screen_helpers.h"
#include "utilities/util_shared.h"
#include "utilities/utilities.h"

namespace zirm {

namespace {

constexpr int kExitToDos = 7;
constexpr int kReturnToMenu = 13;
constexpr int kEsc = 27;

// The operation of each menu item, by code (the item's number): the procedures of this
// module and of the ones still to come, reached by name so that each works once it is
// registered.
constexpr std::array<std::string_view, 19> kOperations = {
    "",         "FAPPEND", "BROWSEIT", "FCOPY2", "FMAKEDB", "FDELETE", "FERASE",  "",       "FINDEX", "PROCLIST",
    "PACKIT",   "FMODYDB", "FRECALL",  "",       "FRUN",    "EDITOR",  "FSORT",   "FTYPEIT", "FZAP",
};

// The separator that joins the menu frame's sides: 199, twenty times 196, 182.
std::string menu_separator() { return "\xC7" + std::string(20, '\xC4') + "\xB6"; }

void draw_menu_panel() {
  frame_box({1, 0, 24, 21}, "BLUE", FrameLine::Double);
  say(3, 0, menu_separator());
  say(22, 0, menu_separator());
  set_scheme_color("INVERSE2");
  say(2, 1, "   MISC ROUTINES    ");
  set_scheme_color("INVERSE1");
  say(23, 1, "   Select Option    ");
}

// "EXIT TO DOS": the screen and mode the shell found, then the end of the program.
[[noreturn]] void exit_to_dos() {
  settings().cursor = true;
  workareas().close_all();
  UNCLOCK24();
  set_color("W/N");
  const std::string first = text_var("FIRSTSCRN");
  if (!first.empty()) RESTSCREEN(first);
  call_procedure_if_registered("SETMODE", {Value::number(number_var("D_SMODES", 3))});
  UNCLOCK24();
  screen().set_cursor(24, 0);
  throw ProgramExit{exit_code(), "\n\nEXITING BKDOOR", false};
}

// Closes the tables an abandoned operation left open. A close that cannot write what it
// must (the disk still full) is given up too: the operation already counts as not done.
void close_after_abandon() {
  try {
    workareas().close_all();
  } catch (const OperationAbandoned&) {
  } catch (const RuntimeError&) {
  }
  workareas().select(1);
}

Value MISC_proc(std::vector<Value>&) {
  MISC();
  return Value::character("");
}

Value BKDOOR_proc(std::vector<Value>& args) {
  BKDOOR(int_arg(args, 0, 0));
  return Value::character("");
}

}  // namespace

std::string_view misc_operation(int code) {
  if (code < 1 || code >= static_cast<int>(kOperations.size())) return {};
  return kOperations[static_cast<size_t>(code)];
}

void MISC() {
  ProcFrame frame("MISC");
  // The working files of a copy killed during a utility (a structure change in the
  // current directory, a copy or sort beside the tables) are removed before any other
  // utility makes its own.
  remove_orphaned_temps("");
  if (const std::string data = utilities::data_dir(); !data.empty()) remove_orphaned_temps(data);
  memvars().assign("OPT1", Value::number(2));
  draw_menu_panel();
  for (;;) {
    set_scheme_color("WHITE");
    utilities::bind_help_key();
    const Value* items = memvars().find("ARRMISC");
    const int opt = ACHOICE(4, 3, 21, 19, items ? *items : Value(), Value::logical(true), "",
                            number_var("OPT1", 2), 0);
    utilities::unbind_help_key();
    memvars().assign("OPT1", Value::number(opt));
    if (opt == 0 || opt == kReturnToMenu) break;
    BKDOOR(opt);
  }
  set_scheme_color("WHITE");
}

void BKDOOR(int code) {
  ProcFrame frame("BKDOOR");
  settings().cursor = false;
  const std::string around = save_screen_image();
  if (code == kExitToDos) exit_to_dos();
  if (code == 0 || LASTKEY() == kEsc) {
    settings().cursor = true;
    return;
  }
  const std::string_view operation = misc_operation(code);
  if (operation.empty()) return;
  const std::string snapshot = save_screen_image();
  try {
    // Every operation is laid out for 25 rows.
    TopRowsScreen top_rows;
    call_procedure_if_registered(operation);
  } catch (const OperationAbandoned& abandoned) {
    // The operation put its files back on the way out; the tables it left open are
    // closed, and the user is back at this menu with a word on the status row.
    close_after_abandon();
    restore_screen_image(snapshot.empty() ? around : snapshot);
    settings().cursor = false;
    problem_message(abandoned_note(abandoned));
    return;
  }
  restore_screen_image(snapshot.empty() ? around : snapshot);
}

ZIRM_PROCEDURE(MISC, MISC_proc);
ZIRM_PROCEDURE(BKDOOR, BKDOOR_proc);

}  // namespace zirm
