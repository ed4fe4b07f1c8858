// The manual list of the configuration menu: the paths of the manuals kept in ZIRMDOC.CFG
// in the data directory, a pick list of them, the text viewer for the one chosen, and a
// field for another path when a manual's file is not there.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/file_checks.h"
#include "common/panel.h"
#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "config/config_items.h"
#include "config/config_menu.h"
#include "config/mouse.h"
#include "config/settings_file.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/ui/forms.h"
#include "services/ui/pick_list.h"
#include "support/screen_helpers.h"
#include "support/string_helpers.h"

namespace zirm {

namespace {

// Entries 1 to 19 are the manuals of the business modules, each in the folder of its
// module at the root; 20 to 23 are files in the current directory; 24 asks for a path.
const std::vector<ManualEntry> kManuals = {
    {"General Ledger", "E_GL", "\\GL\\GL.DOC"},
    {"Accounts Payable", "E_AP", "\\AP\\AP.DOC"},
    {"Accounts Receivable", "E_AR", "\\AR\\AR.DOC"},
    {"Payroll", "E_PAYROLL", "\\PAYROLL\\PAYROLL.DOC"},
    {"Inventory Control", "E_INVENTRY", "\\INVENTRY\\INVENTRY.DOC"},
    {"Point of Sale", "E_POS", "\\POS\\POS.DOC"},
    {"Order Entry", "E_ORDERS", "\\ORDERS\\ORDERS.DOC"},
    {"Purchasing", "E_PURCHASE", "\\PURCHASE\\PURCHASE.DOC"},
    {"Billing", "E_BILLING", "\\BILLING\\BILLING.DOC"},
    {"Job Costing", "E_JOBCOST", "\\JOBCOST\\JOBCOST.DOC"},
    {"Fixed Assets", "E_ASSETS", "\\ASSETS\\ASSETS.DOC"},
    {"Bank Reconciliation", "E_BANKREC", "\\BANKREC\\BANKREC.DOC"},
    {"Sales Analysis", "E_SALESAN", "\\SALESAN\\SALESAN.DOC"},
    {"Mailing List", "E_MAILLIST", "\\MAILLIST\\MAILLIST.DOC"},
    {"Time Billing", "E_TIMEBILL", "\\TIMEBILL\\TIMEBILL.DOC"},
    {"Budgeting", "E_BUDGET", "\\BUDGET\\BUDGET.DOC"},
    {"Sales Tax", "E_SALESTAX", "\\SALESTAX\\SALESTAX.DOC"},
    {"Commissions", "E_COMMISS", "\\COMMISS\\COMMISS.DOC"},
    {"Service Orders", "E_SERVICE", "\\SERVICE\\SERVICE.DOC"},
    {"Rentals", "E_RENTALS", "RENTALS.DOC"},
    {"Scheduling", "E_SCHEDULE", "SCHEDULE.DOC"},
    {"This Menu Program (or Press F1)", "E_ZIRMMENU", "ZIRMMENU.DOC"},
    {"Notice of Enhancements & Features", "E_ZIRMNEWS", "ZIRMNEWS.DOC"},
    {"*** Other File ***", "", "***"},
};

constexpr std::string_view kLastEntryVar = "E_OPT";
constexpr int kPathWidth = 80;
constexpr int kViewColor = 31;  // bright white on blue
constexpr int kEnterKey = 13;

constexpr std::string_view kIntroText[] = {
    "Every ZIRM module has its own user manual. Reading/Viewing the manuals",
    "can be accomplished by printing them, accessing them through the HELP",
    "routines (Press F1) in each module, or via this option in ZIRM MENU",
    "Configuration.",
    "For costing reasons, frequent updates, and because of the sheer number",
    "of pages, we recommend that you read the manuals here, on the screen.",
};

// The rows of the item that depend on the screen's height: the panel's bottom and the
// list's bottom (the rows above the status row).
struct ManualRows {
  int rows;
  int panel_bottom;
  int list_bottom;
};
constexpr ManualRows kManualRows[] = {{25, 22, 21}, {43, 41, 40}, {50, 48, 47}};

const ManualRows& manual_rows() {
  for (const ManualRows& r : kManualRows) {
    if (r.rows == screen().rows()) return r;
  }
  return kManualRows[0];
}

std::string doc_config_file() { return rtrim(text_var("D_DBLOC")) + std::string(kDocConfigFile); }

// The type a variable of the file must hold: text for a manual's path, a number for the
// entry read last; other names may hold anything.
std::optional<ValueType> doc_setting_type(std::string_view name) {
  if (name == kLastEntryVar) return ValueType::Numeric;
  for (const ManualEntry& e : kManuals) {
    if (!e.variable.empty() && name == e.variable) return ValueType::Character;
  }
  return std::nullopt;
}

void save_manual_paths() { save_settings_file(doc_config_file(), "E_*"); }

// The paths as this item's own variables: the defaults first, then what the file holds.
// A file missing is made with the defaults; a damaged one is set aside, what it held whole
// is kept, and the file is written anew.
void load_manual_paths() {
  MemVars& vars = memvars();
  for (const ManualEntry& e : kManuals) {
    if (e.variable.empty()) continue;
    vars.declare_private(e.variable);
    vars.assign(e.variable, Value::character(std::string(e.path)));
  }
  vars.declare_private(kLastEntryVar);
  vars.assign(kLastEntryVar, Value::number(1));
  const std::string file = doc_config_file();
  if (!shell_file_exists(file)) {
    save_manual_paths();
    return;
  }
  SettingsFileRead read = read_settings_file(file, doc_setting_type);
  for (MemvarEntry& e : read.entries) {
    const std::optional<ValueType> type = doc_setting_type(e.name);
    if (e.name.rfind("E_", 0) != 0 || (type && e.value.type() != *type)) continue;
    vars.declare_private(e.name);
    vars.assign(e.name, std::move(e.value));
  }
  if (read.damage.empty()) return;
  set_damaged_settings_aside(file, read.damage, "default paths used for the entries it lost");
  save_manual_paths();
}

std::string entry_path(int entry) {
  const ManualEntry& e = kManuals[static_cast<size_t>(entry - 1)];
  return e.variable.empty() ? std::string(e.path) : alltrim(text_var(e.variable));
}

Value list_items() {
  Value items = Value::array(kManuals.size());
  for (size_t i = 0; i < kManuals.size(); ++i) (*items.arr())[i] = Value::character(std::string(kManuals[i].text));
  return items;
}

// The validation of a typed path: a file that exists. A name with wildcards names no one
// file, even when some file matches it.
std::string existing_file_check(std::string_view variable) {
  const std::string v(variable);
  return "(FILE(ALLTRIM(" + v + ")) .AND. .NOT. \"*\"$" + v + " .AND. .NOT. \"?\"$" + v + ")";
}

void draw_screen(const ManualRows& rows) {
  F_SBOX(1, 3, rows.panel_bottom, 76, scheme_color("BLUE"), true);
  key_help({.text = "Esc (Exit/Abort)   Alt S (Find String)   Alt A (Repeat Find)",
            .color = "GREEN",
            .row = MAXROW(),
            .col = 2,
            .marks = {"Esc"},
            .marks_color = "WHITE"});
  centred_title("[ READ ZIRM USER MANUALS/DOCUMENTS ]", 1, "INVERSE");
  set_scheme_color("CYAN");
  int row = 2;
  for (std::string_view line : kIntroText) say(row++, 5, line);
  set_scheme_color("WHITE");
  say(9, 5, "Select Manual To Read ->");
}

// The viewer on a manual, Enter moving down a line rather than choosing it.
void view_manual(const std::string& path, const std::string& title, const ManualRows& rows) {
  set_hot_key(kEnterKey, "F_NOEX");
  MOUSE(true);
  M_CSRON();
  M_TITLE(title);
  call_procedure_if_registered("M_VIEW", {Value::number(1), Value::number(1), Value::number(rows.panel_bottom),
                                          Value::number(79), Value::character(path), Value::number(kViewColor)});
  M_CSROFF();
  MOUSE(false);
  set_hot_key(kEnterKey, "");
}

// The panel of a manual whose file is not there: another path can be typed. Returns the
// path of an existing file, or nothing (Esc).
std::optional<std::string> ask_for_path(int entry) {
  const std::string text(kManuals[static_cast<size_t>(entry - 1)].text);
  frame_box({15, 10, 18, 70}, "BLUE", FrameLine::Double);
  TTONE(2321, 1);
  set_scheme_color("RBLINK");
  say(16, 12, entry == kOtherFileEntry ? text : "File Not Found!  " + text);
  set_scheme_color("WHITE");
  memvars().assign("XTEMP", Value::character(std::string(kPathWidth, ' ')));
  say_and_place(17, 12, "Enter Name & Location: ", "XTEMP", "@S30", existing_file_check("xtemp"));
  read_form();
  const std::string path = alltrim(text_var("XTEMP"));
  if (LASTKEY() == keys::kEsc || !shell_file_exists(path)) return std::nullopt;
  return path;
}

void read_manual(int entry, const ManualRows& rows) {
  const ManualEntry& e = kManuals[static_cast<size_t>(entry - 1)];
  const std::string path = entry_path(entry);
  if (entry != kOtherFileEntry && shell_file_exists(path)) {
    view_manual(path, std::string(e.text), rows);
    save_manual_paths();  // keeps the entry read last
    return;
  }
  const std::optional<std::string> typed = ask_for_path(entry);
  if (!typed) return;
  view_manual(*typed, *typed, rows);
  if (!e.variable.empty()) memvars().assign(e.variable, Value::character(*typed));
  save_manual_paths();
}

}  // namespace

const std::vector<ManualEntry>& manual_entries() { return kManuals; }

namespace config_items {

ItemEnd manuals() {
  M_SET_OFF();
  const ManualRows& rows = manual_rows();
  const std::string saved = SAVESCREEN(1, 0, MAXROW(), kScreenCols - 1);
  // Read first, so that a damaged file's message on the status row goes before the key help.
  load_manual_paths();
  draw_screen(rows);
  const int last = std::clamp(number_var(kLastEntryVar, 1), 1, kManualEntries);
  const int entry = ACHOICE(9, 30, rows.list_bottom, 74, list_items(), Value::logical(true), "", last, 0);
  if (entry == 0) {
    TTONE(2323, 1);
  } else {
    memvars().assign(kLastEntryVar, Value::number(entry));
    read_manual(entry, rows);
  }
  M_SET_ON();
  RESTSCREEN(1, 0, MAXROW(), kScreenCols - 1, saved);
  return ItemEnd::Stay;
}

}  // namespace config_items

}  // namespace zirm
