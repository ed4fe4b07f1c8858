/*
 * Shared helpers for the utility operations. They split paths at the last "/", "\" or ":", resolve
 * a typed table name with a ".DBF" fallback, and list the files an operation would write. Those
 * files are checked against what already exists, and against the source table by file identity. A
 * table name is read into THEDB through a form: read_table_name fills it first, then
 * table_in_data_dir prefixes D_DBLOC and stores the result back in THEDB. usable_table and
 * usable_table_file report a damaged table on the status row.
 */
#include "utilities/util_shared.h"

#include <algorithm>

#include "common/file_checks.h"
#include "common/panel.h"
#include "platform/dos_paths.h"
#include "platform/files.h"
#include "services/console/keyboard.h"
#include "services/core/memvars.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "services/ui/forms.h"
#include "utilities/utilities.h"

namespace zirm::utilities {

namespace {

constexpr int kHelpKey = 28;  // F1
// The entry field starts as 50 blanks, and the picture "@S30" scrolls it inside 30 columns.
constexpr int kNameWidth = 50;

// Returns the index just past the last separator, or 0 if there is none. For example,
// "C:\DATA\CUST.DBF" gives 8, and "CUST" gives 0.
size_t file_start(std::string_view path) {
  const size_t cut = path.find_last_of("/\\:");
  return cut == std::string_view::npos ? 0 : cut + 1;
}

}  // namespace

// F1 is bound only when a ZIRMHELP procedure is registered.
void bind_help_key() {
  if (find_procedure("ZIRMHELP") != nullptr) set_hot_key(kHelpKey, "ZIRMHELP");
}

// Binds the empty name, which is what hot_key reports for an unbound key.
void unbind_help_key() { set_hot_key(kHelpKey, ""); }

// For example, "/srv/data.v2/CUST" gives "/srv/data.v2/", and file_part gives "CUST".
std::string directory_part(std::string_view path) { return std::string(path.substr(0, file_start(path))); }

std::string file_part(std::string_view path) { return std::string(path.substr(file_start(path))); }

// The dots in "/srv/data.v2/CUST" are in the directory, so the result is false.
bool has_dot(std::string_view path) { return file_part(path).find('.') != std::string::npos; }

std::string without_extension(std::string_view path) {
  const size_t start = file_start(path);
  const size_t dot = path.find_last_of('.');
  // A last dot that lies before the file part is in a directory, so the path is returned
  // unchanged. "a.b.DBF" becomes "a.b".
  if (dot == std::string_view::npos || dot < start) return std::string(path);
  return std::string(path.substr(0, dot));
}

// No separator is added between D_DBLOC and a name, so the variable itself has to end with one.
std::string data_dir() { return rtrim(text_var("D_DBLOC")); }

// An empty name answers false without asking the shell.
bool file_exists(std::string_view name) { return !name.empty() && shell_file_exists(name); }

bool table_exists(std::string_view name) {
  return file_exists(name) || file_exists(std::string(name) + ".DBF");
}

// This is consistent with table_exists. "CUST" with no file of that name gives "CUST.DBF", even
// when that file is missing too.
std::string table_file_name(std::string_view name) {
  if (file_exists(name)) return std::string(name);
  return std::string(name) + ".DBF";
}

// The typed name is trimmed, and the extension is added only when its file part has no dot ("  out
// " with ".DBF" gives "out.DBF"). A name the shell cannot turn into a path gives an empty list.
std::vector<std::string> written_files(std::string_view typed, std::string_view extension, bool with_memo) {
  const std::string name = alltrim(typed);
  const std::string path = shell_file_path(has_dot(name) ? name : name + std::string(extension));
  if (path.empty()) return {};
  std::vector<std::string> out = {path};
  if (with_memo) out.push_back(match_existing(memo_path_for(path)));
  return out;
}

// An empty list answers false.
bool anything_at(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    if (filesystem().exists(p)) return true;
  }
  return false;
}

// Names are compared by file_identity, so another spelling or a link to the same file matches.
// Identities that come back empty, such as that of a missing memo file, are left out and match
// nothing.
bool is_table_or_its_memo(const std::vector<std::string>& paths, std::string_view table) {
  const std::string table_path = shell_file_path(table_file_name(table));
  if (table_path.empty()) return false;
  std::vector<std::string> own;
  for (const std::string& p : {table_path, match_existing(memo_path_for(table_path))}) {
    const std::string id = file_identity(p);
    if (!id.empty()) own.push_back(id);
  }
  for (const std::string& p : paths) {
    const std::string id = file_identity(p);
    if (!id.empty() && std::find(own.begin(), own.end(), id) != own.end()) return true;
  }
  return false;
}

// THEDB is reset to blanks on each call, and the fields are discarded after the read, so nothing
// from this form stays pending. Key 27 is Esc.
bool read_table_name(int row, int col, std::string_view label) {
  memvars().assign("THEDB", Value::character(blanks(kNameWidth)));
  settings().cursor = true;
  say_and_place(row, col, label, "THEDB", "@S30", "fdbf1()");
  read_form();
  discard_fields();
  return LASTKEY() != 27;
}

// The result is written back to THEDB so later validations see the full name. Upper-casing covers
// the directory as well: "/data/" plus " cust " gives "/DATA/CUST".
std::string table_in_data_dir(bool upper_case) {
  std::string name = data_dir() + alltrim(text_var("THEDB"));
  if (upper_case) name = upper(name);
  memvars().assign("THEDB", Value::character(name));
  return name;
}

// A missing file returns false with no message. Only a file that exists but fails examine_table is
// reported.
bool usable_table_file(std::string_view file) {
  if (!file_exists(file)) return false;
  const TableExamination e = examine_table(shell_file_path(file));
  if (e.fault == TableFault::None) return true;
  problem_message(upper(file_part(file)) + " " + table_fault_text(e));
  return false;
}

bool usable_table(std::string_view name) {
  if (!table_exists(name)) return false;
  std::string file = alltrim(name);
  // ".DBF" is added unless the upper-cased file part already contains it, so "cust" becomes
  // "cust.DBF".
  if (upper(file_part(file)).find(".DBF") == std::string::npos) file += ".DBF";
  return usable_table_file(file);
}

void declare_form_variables() {
  for (const char* name : {"THEDB", "FILTER", "DUMMY"}) {
    memvars().declare_private(name);
    memvars().assign(name, Value::character(""));
  }
}

// The name and type arrays are sized from fcount before afields fills them. The other two outputs
// are not requested.
void show_field_strip(WorkArea& area) {
  const int count = area.fcount();
  Value names = Value::array(static_cast<size_t>(count));
  Value types = Value::array(static_cast<size_t>(count));
  area.afields(&names, &types, nullptr, nullptr);
  FSCROLL1(names, types, count, area.code_page());
}

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

}  // namespace zirm::utilities
