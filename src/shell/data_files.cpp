#include "shell/data_files.h"

#include <functional>
#include <string>

#include "common/file_checks.h"
#include "common/panel.h"
#include "common/screen_procs.h"
#include "common/start_notes.h"
#include "common/table_open.h"
#include "config/config_store.h"
#include "help/shipped_manual.h"
#include "platform/dos_paths.h"
#include "platform/files.h"
#include "services/console/file_commands.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/dates.h"
#include "services/core/file_io.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/data/file_formats.h"
#include "services/data/indexes.h"
#include "services/data/memvar_file.h"
#include "services/data/record_scope.h"
#include "services/data/table.h"
#include "services/expr/expr.h"
#include "shell/system_check.h"
#include "support/screen_helpers.h"

namespace zirm {

namespace {

constexpr int kStatusRow = 24;

// A sample menu entry; fields not given stay empty.
struct SampleEntry {
  const char* program;
  const char* desc;
  const char* prog_name;
  const char* location;
};

// The entries of a new menu table, in record order: the programs of a small business
// (each in a directory of its own at the root of the current drive), then the editor,
// the communication programs, a desktop database and an example.
constexpr SampleEntry kSampleEntries[] = {
    {"General Ledger", "Chart of Accounts, Journal and Financial Reports", "GL", "\\GL"},
    {"Accts Payable", "Vendors, Invoices and Check Writing", "AP", "\\AP"},
    {"Accts Receive", "Customers, Invoices, Statements and Aging", "AR", "\\AR"},
    {"Payroll", "Employees, Time Cards, Paychecks and Tax Reports", "PAYROLL", "\\PAYROLL"},
    {"Inventory", "Stock Items, Receiving and Reorder Reports", "INVENTRY", "\\INVENTRY"},
    {"Point of Sale", "Cash Register, Receipts and Daily Sales", "POS", "\\POS"},
    {"Order Entry", "Sales Orders, Back Orders and Picking Slips", "ORDERS", "\\ORDERS"},
    {"Purchasing", "Purchase Orders and Vendor Price Lists", "PURCHASE", "\\PURCHASE"},
    {"Billing", "Service Invoices and Recurring Charges", "BILLING", "\\BILLING"},
    {"Job Costing", "Job Estimates, Labor and Material Costs", "JOBCOST", "\\JOBCOST"},
    {"Fixed Assets", "Asset Register and Depreciation Schedules", "ASSETS", "\\ASSETS"},
    {"Bank Reconcile", "Checkbook Register and Bank Statement Matching", "BANKREC", "\\BANKREC"},
    {"Sales Analysis", "Sales by Customer, Item and Salesperson", "SALESAN", "\\SALESAN"},
    {"Mailing List", "Customer and Prospect Mailing Labels", "MAILLIST", "\\MAILLIST"},
    {"Time Billing", "Hours Worked and Client Time Billing", "TIMEBILL", "\\TIMEBILL"},
    {"Budgeting", "Yearly Budgets and Budget to Actual Reports", "BUDGET", "\\BUDGET"},
    {"Sales Tax", "Sales Tax Collected and Tax Returns", "SALESTAX", "\\SALESTAX"},
    {"Commissions", "Salesperson Commission Statements", "COMMISS", "\\COMMISS"},
    {"Service Orders", "Repair Tickets and Service Contracts", "SERVICE", "\\SERVICE"},
    {"Rentals", "Rental Equipment, Contracts and Returns", "RENTALS", "\\RENTALS"},
    {"Contacts", "Customer Contacts, Calls and Follow-ups", "CONTACTS", "\\CONTACTS"},
    {"Scheduling", "Appointments and Employee Schedules", "SCHEDULE", "\\SCHEDULE"},
    {"Quotations", "Price Quotes and Bids for Customers", "QUOTES", "\\QUOTES"},
    {"Shipping", "Shipments, Freight Bills and Tracking", "SHIPPING", "\\SHIPPING"},
    {"Check Writer", "Checks for Payables and Expenses", "CHECKS", "\\CHECKS"},
    {"Year End", "Year End Closing and W-2/1099 Forms", "YEAREND", "\\YEAREND"},
    {"Word Processing", "Your Favorite Editor or Word Processor", "BB", ""},
    {"Procomm", "Communications/Modem", "PROCOMM", "\\PROCOMM"},
    {"Closeup Support", "Communications/Modem", "PROCOMM", "\\PROCOMM"},
    {"Desktop Database", "Desktop Database Management", "DESKDB", "\\DESKDB"},
    {"Miscellaneous", "Example of a miscellaneous program", "XXXX", ""},
};

// A shipped printer driver: its name and its sequences by field name; every driver
// starts the command processor as its "run" command.
struct DriverRecord {
  const char* name;
  std::vector<std::pair<const char*, const char*>> sequences;
};

const std::vector<DriverRecord>& shipped_drivers() {
  static const std::vector<DriverRecord> drivers = {
      {"Epson & Compatibles",
       {{"LINEFEED", "CHR(10)"},
        {"SMALL", "CHR(27)+CHR(15)"},
        {"NORMAL", "CHR(27)+CHR(18)"},
        {"BOLDON", "CHR(27)+CHR(69)"},
        {"BOLDOFF", "CHR(27)+CHR(70)"},
        {"_6LPI", "CHR(27)+CHR(50)"},
        {"_8LPI", "CHR(27)+CHR(48)"},
        {"RESET", "CHR(27)+CHR(64)"}}},
      {"HP Laser & Compatibles",
       {{"LINEFEED", "CHR(10)"},
        {"SMALL", "CHR(27)+CHR(38)+CHR(107)+CHR(50)+CHR(83)"},
        {"NORMAL", "CHR(27)+CHR(38)+CHR(107)+CHR(48)+CHR(83)"},
        {"BOLDON", "CHR(27)+CHR(40)+CHR(115)+CHR(51)+CHR(66)"},
        {"BOLDOFF", "CHR(27)+CHR(40)+CHR(115)+CHR(48)+CHR(66)"},
        {"_6LPI", "CHR(27)+CHR(38)+CHR(108)+CHR(54)+CHR(68)"},
        {"_8LPI", "CHR(27)+CHR(38)+CHR(108)+CHR(56)+CHR(68)"},
        {"RESET", "CHR(27)+CHR(69)"},
        {"PORTRAIT", "CHR(27)+CHR(38)+CHR(108)+CHR(49)+CHR(79)"},
        {"LANDSCAPE", "CHR(27)+CHR(38)+CHR(108)+CHR(48)+CHR(79)"}}},
      {"Star Micro Gemini",
       {{"LINEFEED", "CHR(10)"},
        {"SMALL", "CHR(27)+CHR(15)"},
        {"NORMAL", "CHR(27)+CHR(42)+CHR(49)"},
        {"BOLDON", "CHR(27)+CHR(69)"},
        {"BOLDOFF", "CHR(27)+CHR(70)"},
        {"_6LPI", "CHR(27)+CHR(50)"},
        {"_8LPI", "CHR(27)+CHR(48)"},
        {"RESET", "CHR(27)+CHR(40)"}}},
      {"Okidata",
       {{"LINEFEED", "CHR(10)"},
        {"SMALL", "CHR(29)"},
        {"NORMAL", "CHR(30)"},
        {"BOLDON", "CHR(27)+CHR(72)"},
        {"BOLDOFF", "CHR(27)+CHR(73)"},
        {"_6LPI", "CHR(27)+CHR(54)"},
        {"_8LPI", "CHR(27)+CHR(56)"},
        {"RESET", "CHR(24)"},
        {"SPEC_STR1", "CHR(27)+CHR(24)"}}},
  };
  return drivers;
}
constexpr const char* kDriverRunCommand = "COMMAND";

constexpr int kPrinterStrings = 16;

std::vector<FieldDesc> character_fields(std::initializer_list<std::pair<const char*, int>> fields) {
  std::vector<FieldDesc> out;
  for (const auto& [name, width] : fields) out.push_back({name, 'C', width, 0, 0});
  return out;
}

// A step of the set-up on the status row.
// The step is seen before its work starts.
void show_step(std::string_view text) {
  status_message({.text = text, .row = kStatusRow});
  screen().present();
}

// The data directory prefix ("" for the current directory).
std::string data_dir() { return alltrim(text_var("D_DBLOC")); }

// Removes the structure-description file however the making of its table ends.
struct StructureFile {
  std::string name;
  ~StructureFile() {
    try {
      erase_file(name);
    } catch (...) {
    }
  }
};

// Makes a new, empty table from a structure-description table built for it under
// `structure_name` in the current directory, which is erased again.
void make_table(const std::string& target, const std::string& structure_name, const std::vector<FieldDesc>& fields) {
  StructureFile structure{structure_name};
  workareas().select(1);
  WorkArea& area = workareas().current();
  create_structure(structure_name);
  area.use(structure_name, true);
  const int name = area.field_index("FIELD_NAME");
  const int type = area.field_index("FIELD_TYPE");
  const int len = area.field_index("FIELD_LEN");
  for (const FieldDesc& f : fields) {
    area.append_blank();
    area.put_field(name, Value::character(f.name));
    area.put_field(type, Value::character(std::string(1, f.type)));
    area.put_field(len, Value::number(f.length));
  }
  area.close();
  create_from(target, structure_name);
}

// The kinds of this shell's own temporary files (own_temp_name()): a new table made whole
// before it takes its name, and the structure-description table it is made from.
constexpr char kNewTableKind = 'N';
constexpr char kStructureKind = 'S';

// The folder part of a DOS name: "" or up to its last backslash or colon.
std::string dos_folder(const std::string& name) {
  const size_t cut = name.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

// Whether the memo file at a Linux path is too short to hold its first block: no memo
// file a table can use, whoever left it.
bool memo_file_unusable(const std::string& path) {
  OpenResult memo = filesystem().open(path, FileAccess::Read, FileShare::Shared);
  return memo.file && memo.file->size() < static_cast<int64_t>(dbf::kMemoBlock);
}

// Puts the new table's memo file in place beside the target before the table takes its
// name, so that a table is never there without its memo file. A memo file already there
// is kept (another copy's new one, or one left by a copy killed before its table took
// the name): a new table has no notes, so any whole memo file serves it. Only one too
// short for its first block is replaced.
int place_memo_file(const std::string& temp_table, const std::string& target) {
  const std::string from = memo_path_for(dos_to_linux(temp_table));
  const std::string to = memo_path_for(dos_to_linux(target));
  int rc = filesystem().rename(from, to);
  if (rc == kDosOk) return rc;
  if (filesystem().exists(to) && !filesystem().is_dir(to)) {
    if (memo_file_unusable(to)) {
      rc = filesystem().replace(from, to);
      if (rc == kDosOk) return rc;
    } else {
      rc = kDosOk;
    }
  }
  filesystem().remove(from);
  return rc;
}

// Makes a table with its first records under a temporary name of this process's own
// beside `target`, then gives it the target's name with a rename that never replaces a
// file: when another copy put its table there first, this one is dropped and theirs is
// used. A kill at any moment leaves no table or a whole one with its memo file, never
// one without its records (the temporary files it leaves, a later start removes).
void make_table_whole(const std::string& target, const std::vector<FieldDesc>& fields,
                      const std::function<void(WorkArea&)>& fill) {
  const std::string temp = dos_folder(target) + own_temp_name(kNewTableKind);
  make_table(temp, own_temp_name(kStructureKind), fields);
  WorkArea& area = workareas().current();
  area.use(temp, true);
  fill(area);
  const bool memo = area.table()->has_memo();
  area.close();
  const std::string from = dos_to_linux(temp);
  const std::string to = dos_to_linux(target);
  if (memo) {
    const int rc = place_memo_file(temp, target);
    if (rc != kDosOk) {
      filesystem().remove(from);
      raise_open_error(memo_path_for(target), rc);
    }
  }
  const int rc = filesystem().rename(from, to);
  if (rc == kDosOk) return;
  filesystem().remove(from);
  // Another copy's table is used; a folder under the name, or a refusal, is an error.
  if (!filesystem().exists(to) || filesystem().is_dir(to)) raise_open_error(target, rc);
}

void put_text(WorkArea& area, std::string_view field, std::string_view text) {
  area.put_field(area.field_index(field), Value::character(std::string(text)));
}

void make_printer_file() {
  if (shell_file_exists("PDRIVER.CFG") || shell_file_exists("\\ZIRM\\PDRIVER.CFG")) return;
  MemVars& vars = memvars();
  vars.declare_private("PD_NAME");
  vars.assign("PD_NAME", Value::character("NO Printer Selected"));
  for (int i = 1; i <= kPrinterStrings; ++i) {
    const std::string name = "PD_" + std::to_string(i);
    vars.declare_private(name);
    vars.assign(name, Value::character(""));
  }
  SAVE(shell_file_exists("\\ZIRM\\MENU.BAT") ? "\\ZIRM\\PDRIVER.CFG" : "PDRIVER.CFG", "PD_*");
}

void make_driver_table() {
  if (shell_file_exists("PDRIVER.DBF") || shell_file_exists("\\ZIRM\\PDRIVER.DBF")) return;
  show_step("Making the PDRIVER.DBF");
  const std::string target = shell_file_exists("\\ZIRM\\MENU.BAT") ? "\\ZIRM\\PDRIVER.DBF" : "PDRIVER.DBF";
  make_table_whole(target, driver_table_fields(), [](WorkArea& area) {
    for (const DriverRecord& d : shipped_drivers()) {
      area.append_blank();
      put_text(area, "NAME", d.name);
      for (const auto& [field, sequence] : d.sequences) put_text(area, field, sequence);
      put_text(area, "RUN_CMD", kDriverRunCommand);
      screen().present_if_due();
    }
  });
}

void make_menu_table() {
  const std::string target = data_dir() + "ZIRMMENU.DBF";
  if (shell_file_exists(target)) return;
  show_step("Making the ZIRMMENU.DBF");
  make_table_whole(target, menu_table_fields(), [](WorkArea& area) {
    for (const SampleEntry& e : kSampleEntries) {
      area.append_blank();
      put_text(area, "PROGRAM", e.program);
      put_text(area, "PROG_NAME", e.prog_name);
      put_text(area, "DESC", e.desc);
      put_text(area, "LOCATION", e.location);
      screen().present_if_due();
    }
  });
}

void make_help_table() {
  const std::string target = shell_file_exists("\\ZIRM\\ZIRMMENU.EXE") ? "\\ZIRM\\ZIRMHELP.DBF" : "ZIRMHELP.DBF";
  if (shell_file_exists(target)) return;
  show_step("Making the ZIRMHELP.DBF");
  make_table_whole(target, help_table_fields(), [](WorkArea&) {});
}

void rebuild_help_index(bool forced) {
  const std::string name = shell_file_exists("\\ZIRM\\ZIRMHELP.DBF") ? "\\ZIRM\\ZIRMHELP.NTX" : "ZIRMHELP.NTX";
  // The index file's date is compared with the system's own date, not a test's fixed day.
  const bool stale = FIL_DATE(name) != julian_of_local_date(system_local_date()) && logical_var("D_AINDEX");
  if (shell_file_exists(name) && !stale && !forced) return;
  show_step("Making/Reindexing the HELP DATABASES (ZIRMHELP.DBF) Indexes");
  const std::string base = name.substr(0, name.size() - 4);
  workareas().select(1);
  WorkArea& area = workareas().current();
  if (!USE_NET(base, false, 3)) {
    TTONE(2323, 3);
    show_step("Cannot Reindex ZIRMHELP.DBF Index!  Being Used Exclusively!");
    area.close();
    return;
  }
  const std::string saved = SAVESCREEN();
  try {
    // The day's new help index is not needed to start: on a full disk the old one is
    // kept, as the failed rename leaves it, and the menu says so.
    QuietFileErrors quiet(false);
    if (logical_var("D_VISUAL")) {
      CINDEX(base, base, kHelpIndexKey);
    } else {
      index_on(kHelpIndexKey, base);
    }
  } catch (const RuntimeError& e) {
    RESTSCREEN(saved);
    leave_start_note(name + " not made again (" + unwritten_reason(e.info()) + "): the old index is used");
  }
  area.close();
}

Value ALLHERE_proc(std::vector<Value>& args) {
  ALLHERE(!args.empty());
  return Value::character("");
}

Value FIL_DATE_proc(std::vector<Value>& args) { return Value::date(FIL_DATE(text_arg(args, 0))); }

}  // namespace

const std::vector<FieldDesc>& menu_table_fields() {
  static const std::vector<FieldDesc> fields = {
      {"PROGRAM", 'C', 15, 0, 0},   {"PROG_NAME", 'C', 120, 0, 0}, {"DESC", 'C', 50, 0, 0},
      {"LOCATION", 'C', 120, 0, 0}, {"LASTDATE", 'D', 8, 0, 0},    {"LASTTIME", 'C', 8, 0, 0},
      {"NUM_RUNS", 'N', 10, 0, 0}, {"PASSWORD", 'C', 7, 0, 0},
  };
  return fields;
}

const std::vector<FieldDesc>& driver_table_fields() {
  static const std::vector<FieldDesc> fields = character_fields({
      {"NAME", 30},      {"LINEFEED", 30},  {"NORMAL", 50},    {"SMALL", 50},     {"BOLDON", 50},
      {"BOLDOFF", 50},   {"_6LPI", 50},     {"_8LPI", 50},     {"PORTRAIT", 50},  {"LANDSCAPE", 50},
      {"RESET", 50},     {"SPEC_STR1", 50}, {"SPEC_STR2", 50}, {"SPEC_STR3", 50}, {"SPEC_STR4", 50},
      {"SPEC_STR5", 50}, {"RUN_CMD", 50},
  });
  return fields;
}

const std::vector<FieldDesc>& help_table_fields() {
  static const std::vector<FieldDesc> fields = {
      {"MODULE", 'C', 10, 0, 0},   {"CALLPRG", 'C', 10, 0, 0},  {"HELPVAR", 'C', 10, 0, 0},
      {"LASTDATE", 'D', 8, 0, 0},  {"LASTUSER", 'C', 30, 0, 0}, {"HELP_NOTE", 'M', 10, 0, 0},
  };
  return fields;
}

void ALLHERE(bool rebuild_help) {
  ProcFrame frame("ALLHERE", rebuild_help ? 1 : 0);
  CHECKSYS();
  for (const std::string& folder : {std::string(), data_dir(), std::string("\\ZIRM\\")}) remove_orphaned_temps(folder);
  config_first_run();
  make_printer_file();
  make_driver_table();
  make_menu_table();
  make_help_table();
  rebuild_help_index(rebuild_help);
  install_shipped_manual();
}

int32_t FIL_DATE(std::string_view name) {
  for (const DirEntry& e : dos_find(substitute(name))) {
    if (!e.is_dir) return julian_of_local_date(local_date_of(e.mtime));
  }
  return 0;
}

ZIRM_PROCEDURE(ALLHERE, ALLHERE_proc);
ZIRM_PROCEDURE(FIL_DATE, FIL_DATE_proc);

}  // namespace zirm
