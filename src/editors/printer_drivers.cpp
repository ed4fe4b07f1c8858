#include "editors/printer_drivers.h"

#include <string>
#include <vector>

#include "common/file_checks.h"
#include "common/help_key.h"
#include "common/panel.h"
#include "common/record_form.h"
#include "common/record_lock.h"
#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "common/screen_rows.h"
#include "common/table_open.h"
#include "editors/editor_screen.h"
#include "editors/editor_browse.h"
#include "platform/printer.h"
#include "services/console/colors.h"
#include "services/console/file_commands.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/printer_output.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/data/memvar_file.h"
#include "services/data/workareas.h"
#include "services/expr/expr.h"
#include "services/ui/browse.h"
#include "services/ui/pick_list.h"
#include "support/screen_helpers.h"
#include "support/string_helpers.h"
#include "support/tone.h"

namespace zirm {

namespace {

constexpr int kDriverArea = 8;
constexpr int kMenuArea = 1;
constexpr int kOpenTries = 3;
constexpr int kNameShown = 30;
constexpr double kRefusalFrequency = 2323;

constexpr std::string_view kZirmPrinterFile = "\\ZIRM\\PDRIVER.CFG";
constexpr std::string_view kLocalPrinterFile = "PDRIVER.CFG";
constexpr std::string_view kZirmDriverTable = "\\zirm\\pdriver";
constexpr std::string_view kLocalDriverTable = "pdriver";
constexpr std::string_view kNoPrinter = "NO Printer";
constexpr std::string_view kFirstRunName = "NO Printer Selected";

// The printer memory file's variables and the driver fields they are copied from.
struct DriverVariable {
  const char* variable;
  const char* field;
};
constexpr DriverVariable kDriverVariables[] = {
    {"PD_NAME", "NAME"},       {"PD_1", "LINEFEED"},   {"PD_2", "NORMAL"},     {"PD_3", "SMALL"},
    {"PD_4", "BOLDON"},        {"PD_5", "BOLDOFF"},    {"PD_6", "_6LPI"},      {"PD_7", "_8LPI"},
    {"PD_8", "PORTRAIT"},      {"PD_9", "LANDSCAPE"},  {"PD_10", "RESET"},     {"PD_11", "SPEC_STR1"},
    {"PD_12", "SPEC_STR2"},    {"PD_13", "SPEC_STR3"}, {"PD_14", "SPEC_STR4"}, {"PD_15", "SPEC_STR5"},
    {"PD_16", "RUN_CMD"},
};

// The option list: each item and what choosing it does.
enum class Action { Eject, Send, Run, ChangeDefault, Leave };
struct Option {
  const char* text;
  Action action;
  const char* variable;  // the sequence sent
};
constexpr Option kOptions[] = {
    {"Eject", Action::Eject, nullptr},
    {"Line feed", Action::Send, "PD_1"},
    {"Normal Size", Action::Send, "PD_2"},
    {"Small/Condensed", Action::Send, "PD_3"},
    {"Bold On", Action::Send, "PD_4"},
    {"Bold Off", Action::Send, "PD_5"},
    {"6 Lines per Inch", Action::Send, "PD_6"},
    {"8 Lines per Inch", Action::Send, "PD_7"},
    {"Print Landscape (Laser Only)", Action::Send, "PD_8"},
    {"Print Portrait  (Laser Only)", Action::Send, "PD_9"},
    {"Reset Printer", Action::Send, "PD_10"},
    {"Print Special String 1", Action::Send, "PD_11"},
    {"Print Special String 2", Action::Send, "PD_12"},
    {"Print Special String 3", Action::Send, "PD_13"},
    {"Print Special String 4", Action::Send, "PD_14"},
    {"Print Special String 5", Action::Send, "PD_15"},
    {"Run DOS Command/Program", Action::Run, "PD_16"},
    {"Change Default Printer", Action::ChangeDefault, nullptr},
    {"Exit", Action::Leave, nullptr},
};

// The screen's explanation, in cyan at column 5.
struct Line {
  int row;
  const char* text;
};
constexpr Line kExplanation[] = {
    {12, "Use this routine to set your"}, {13, "printer up with one or more"},
    {14, "of the setup strings and"},     {15, "commands listed to the right."},
    {17, "Select the 'Change Printer"},   {18, "Default' option to change"},
    {19, "printer types."},
};

constexpr std::string_view kScreenHelp = " Esc (Exit)";
constexpr std::string_view kListHelp = " Esc (Exit)   Enter/Return (Make Default)   F2 (Edit)   Ctrl N (Add)";
constexpr std::string_view kCurrentPrinter = "Current printer is set to:";
constexpr std::string_view kCurrentDefault = "Current Default Printer is set to: ";
constexpr std::string_view kEditTitle = "[ EDIT PRINTER DRIVER SETUP CODES - FULL SCREEN EDIT ]";

// The first 30 characters of the default driver's name, padded so that a shorter name
// covers a longer one shown before.
std::string shown_name() { return PAD(LEFT(text_var("PD_NAME"), kNameShown), kNameShown); }

void show_current_printer() {
  set_scheme_color("CYAN");
  say(20, 5, kCurrentPrinter);
  set_scheme_color("WBLINK");
  say(21, 5, shown_name());
  set_scheme_color("WHITE");
}

void show_current_default() {
  set_scheme_color("CYAN");
  say(9, 5, kCurrentDefault);
  set_scheme_color("WBLINK");
  say(ROW(), COL(), shown_name());
  set_scheme_color("WHITE");
}

// The driver variables of this screen, first-run values first, then whatever the printer
// memory file holds: a file cut short leaves the variables it no longer holds empty.
void load_printer_file() {
  for (const DriverVariable& d : kDriverVariables) {
    memvars().declare_private(d.variable);
    memvars().assign(d.variable, Value::character(std::string(d.variable == std::string_view("PD_NAME") ? kFirstRunName : "")));
  }
  const std::string file = printer_file_name();
  if (shell_file_exists(file)) RESTORE(file);
}

// Sends the sequence an expression held in the variable yields: only a character result
// goes out, written at the print head so that nothing but the sequence is printed.
void send_sequence(const char* variable) {
  const std::string expression = text_var(variable);
  Settings& s = settings();
  s.device = OutputDevice::Printer;
  s.console = false;
  // The sequences are typed by users into the driver table.
  const UserTextScope user;
  if (type_of(expression) == "C") {
    const Value sequence = evaluate(expression);
    printer_say(PROW(), PCOL(), sequence.text());
  }
  s.device = OutputDevice::Screen;
  s.console = true;
  printer().close();
}

void eject() {
  printer_eject();
  printer().close();
}

void run_driver_command() {
  const std::string command = alltrim(text_var("PD_16"));
  if (command.empty()) {
    TONE(1000, 1);
    return;
  }
  const std::string saved = save_screen_image();
  screen().set_cursor(0, 0);
  run_command(command);
  restore_screen_image(saved);
}

WorkArea& driver_area() { return workareas().area(kDriverArea); }

// Enter in the driver list: the current driver becomes the default, in the variables and
// in the printer memory file.
void make_default() {
  WorkArea& area = driver_area();
  for (const DriverVariable& d : kDriverVariables) {
    const int field = area.field_index(d.field);
    const Value v = field < 0 ? Value() : area.get_field(field);
    memvars().assign(d.variable, Value::character(v.is_text() ? alltrim(v.text()) : std::string()));
  }
  SAVE(printer_file_name(), "PD_*");
  show_current_default();
}

void edit_driver() {
  if (past_last_record(driver_area())) {
    refuse_key();
    return;
  }
  const std::string saved = save_screen_image();
  // The form is laid out for 25 rows: the driver list below it is cleared while it is up.
  TopRowsScreen top_rows;
  titled_panel({{1, 1, 23, 79}, kEditTitle, "BLUE", "INVERSE2", false});
  show_form_help(editor_rows().status);
  set_scheme_color("WHITE");
  FEMPEDIT5();
  // A driver appended by Ctrl-N holds its lock until here.
  driver_area().unlock();
  restore_screen_image(saved);
}

int key_pressed(int key) {
  if (key == keys::function_key(2) || key == kEditRecordCode) {
    edit_driver();
    STATLINE2();
    return kDbeditRefresh;
  }
  if (key == keys::kCtrlN) {
    append_for_edit(driver_area());
    STATLINE2();
    return kDbeditRefresh;
  }
  if (key == keys::kEsc) return kDbeditAbort;
  if (key == keys::kCtrlU) {
    if (!driver_area().eof()) {
      toggle_deleted(driver_area());
      STATLINE2();
    }
    return kDbeditContinue;
  }
  if (key == keys::kEnter) {
    make_default();
    return kDbeditRefresh;
  }
  return kDbeditContinue;
}

// The driver list ("Change Default Printer"); false when the driver table could not be
// opened, which ends the printer-driver screen.
bool driver_list() {
  workareas().select(kDriverArea);
  if (!USE_NET(driver_table_name(), false, kOpenTries)) {
    TONE(kRefusalFrequency, 3);
    workareas().select(kMenuArea);
    return false;
  }
  const EditorRows rows = editor_rows();
  const std::string saved = save_screen_image();
  F_SBOX(8, 2, rows.frame_bottom, 78, scheme_color("BLUE"), false);
  draw_separator(8);
  draw_separator(10);
  clear_to_eol(rows.status, 0);
  key_help({kListHelp});
  show_current_default();
  settings().cursor = true;
  bind_help_key();
  DbeditArgs args;
  args.top = 11;
  args.left = 2;
  args.bottom = rows.browse_bottom;
  args.right = 77;
  args.user_function = "F_PDRIVER";
  args.heading_separators = Value::character("\xC4\xD2\xC4");
  args.column_separators = Value::character(" \xBA ");
  DBEDIT(args);
  unbind_help_key();
  set_scheme_color("WHITE");
  restore_screen_image(saved);
  show_current_default();
  driver_area().close();
  workareas().select(kMenuArea);
  return true;
}

void draw_screen(const EditorRows& rows) {
  key_help({kScreenHelp, "INVERSE1", rows.status});
  F_SBOX(1, 1, rows.key_help, 78, scheme_color("BLUE"), false);
  set_scheme_color("MAGENTA");
  draw_block_banner(2, 6, "PRINTER DRIVER", false);
  set_scheme_color("CYAN");
  for (const Line& l : kExplanation) say(l.row, 5, l.text);
}

Value option_items() {
  Value items = Value::array(std::size(kOptions));
  for (size_t i = 0; i < std::size(kOptions); ++i) (*items.arr())[i] = Value::character(kOptions[i].text);
  return items;
}

// Runs the option list until Esc or "Exit", or until the driver table cannot be opened.
void option_loop(const EditorRows& rows) {
  const Value items = option_items();
  int choice = 1;
  for (;;) {
    choice = ACHOICE(9, 40, rows.key_help - 1, 74, items, Value::logical(true), "", choice, 0);
    if (choice == 0) return;
    const Option& option = kOptions[static_cast<size_t>(choice - 1)];
    switch (option.action) {
      case Action::Leave: return;
      case Action::Eject: eject(); break;
      case Action::Send: send_sequence(option.variable); break;
      case Action::Run: run_driver_command(); break;
      case Action::ChangeDefault:
        if (!driver_list()) return;
        break;
    }
    show_current_printer();
  }
}

Value PDRIVER_proc(std::vector<Value>&) {
  PDRIVER();
  return Value::character("");
}

Value F_PDRIVER_proc(std::vector<Value>& args) {
  return Value::number(F_PDRIVER(int_arg(args, 0, 0), int_arg(args, 1, 1)));
}

Value SETPRNT_proc(std::vector<Value>& args) {
  SETPRNT(text_arg(args, 0));
  return Value::character("");
}

}  // namespace

std::string printer_file_name() {
  return std::string(shell_file_exists(kZirmPrinterFile) ? kZirmPrinterFile : kLocalPrinterFile);
}

std::string driver_table_name() {
  return std::string(shell_file_exists(std::string(kZirmDriverTable) + ".dbf") ? kZirmDriverTable : kLocalDriverTable);
}

void PDRIVER() {
  ProcFrame frame("PDRIVER");
  // Alt-P may open the screen from inside any other: that screen's work area comes back.
  AreaGuard area;
  const std::string saved = save_screen_image();
  set_hot_key(keys::kAltP, "");
  const EditorRows rows = editor_rows();
  draw_screen(rows);
  load_printer_file();
  set_scheme_color("CYAN");
  say(20, 5, kCurrentPrinter);
  set_scheme_color("WBLINK");
  say(21, 5, shown_name());
  say(9, 37, "->");
  set_scheme_color("WHITE");
  say(9, 23, "Select Option");
  if (text_var("PD_NAME").find(kNoPrinter) != std::string::npos) KEYBOARD("C\r");
  option_loop(rows);
  KEYBOARD(std::string{static_cast<char>(keys::kDown), static_cast<char>(keys::kUp)});
  set_hot_key(keys::kAltP, "PDRIVER");
  restore_screen_image(saved);
}

int F_PDRIVER(int mode, int /*column*/) {
  return run_browse_function("F_PDRIVER", mode, driver_area(), STATLINE2, key_pressed);
}

void SETPRNT(std::string_view code) {
  const std::string c = alltrim(code);
  settings().printer_target = c == "1" || c == "2" || c == "3" ? "LPT" + c : c;
}

ZIRM_PROCEDURE(PDRIVER, PDRIVER_proc);
ZIRM_PROCEDURE(F_PDRIVER, F_PDRIVER_proc);
[[maybe_unused]] const bool setprnt_registered = register_procedure("_SETPRNT", SETPRNT_proc);

}  // namespace zirm
