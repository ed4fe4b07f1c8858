// CREATE DATABASE and MODIFY DATABASE, and the structure editor they share: a browse of
// a structure table driven by DBFUNCT6, with FNEW checking each cell.
#include <set>
#include <string>
#include <vector>

#include "common/file_checks.h"
#include "common/panel.h"
#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "common/table_open.h"
#include "platform/files.h"
#include "services/console/file_commands.h"
#include "services/console/keyboard.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/data/record_scope.h"
#include "services/data/table.h"
#include "services/data/table_swap.h"
#include "services/data/workareas.h"
#include "services/ui/browse.h"
#include "services/ui/forms.h"
#include "support/string_helpers.h"
#include "support/tone.h"
#include "utilities/util_shared.h"
#include "utilities/utilities.h"

namespace zirm {

namespace {

using namespace utilities;

// Key codes the structure editor reacts to or puts into the type-ahead buffer.
constexpr int kRight = 4;
constexpr int kUp = 5;
constexpr int kEnter = 13;
constexpr int kCtrlN = 14;
constexpr int kLeft = 19;
constexpr int kCtrlU = 21;
constexpr int kCtrlW = 23;
constexpr int kDown = 24;
constexpr int kEsc = 27;

constexpr int kNameWidth = 50;
constexpr int kUniqueWidth = 32;

// The structure table's columns.
constexpr int kNameColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kLengthColumn = 3;
constexpr int kDecimalsColumn = 4;

// The kinds of the working files, made in the current directory under names of this
// process's own (own_temp_name(), new for each use), so that copies changing structures
// at the same time never share one and a later start can tell the files of a copy that
// was killed: the structure of a new table, the structure of the table being changed,
// and the changed table before it takes the old name (its memo file beside it).
constexpr char kNewStructureKind = 'C';
constexpr char kOldStructureKind = 'O';
constexpr char kChangedTableKind = 'M';

// The separators of the two uses of the editor.
struct EditorLines {
  const char* heading;
  const char* column;
  const char* footing;
};
constexpr EditorLines kNewTableLines = {"\xC4\xD2\xC4", " \xBA ", "\xC4\xD0\xC4"};
constexpr EditorLines kChangeLines = {"\xCD\xCB\xCD", " \xBA ", "\xCD\xCA\xCD"};

// The keys that take the cursor to the first column of the next row.
const std::string& next_row_keys() {
  static const std::string keys = {static_cast<char>(kLeft), static_cast<char>(kLeft), static_cast<char>(kLeft),
                                   static_cast<char>(kDown)};
  return keys;
}

WorkArea& area() { return workareas().current(); }

std::string text_field(const char* name) {
  const int i = area().field_index(name);
  if (i < 0 || area().eof()) return {};
  const Value v = area().get_field(i);
  return v.is_text() ? alltrim(v.text()) : std::string();
}

int number_field(const char* name) {
  const int i = area().field_index(name);
  if (i < 0 || area().eof()) return 0;
  const Value v = area().get_field(i);
  return v.is_number() ? static_cast<int>(v.num()) : 0;
}

void put_field(const char* name, const Value& v) {
  const int i = area().field_index(name);
  if (i >= 0 && !area().eof()) area().put_field(i, v);
}

bool at_last_record() { return !area().eof() && area().recno() == area().lastrec(); }

// Marks deleted every row the test picks and packs the table.
template <typename Test>
void drop_rows(Test test) {
  for (int64_t r = 1; r <= area().lastrec(); ++r) {
    area().go_to(r);
    if (test()) area().delete_record();
  }
  area().pack();
}

// Ctrl-N on a row that is not the last: an empty row takes its place and the rows from it
// on move one down.
void insert_row() {
  const int64_t current = area().recno();
  const int64_t last = area().lastrec();
  struct Row {
    std::string name, type;
    int length, decimals;
  };
  std::vector<Row> moved;
  for (int64_t r = current; r <= last; ++r) {
    area().go_to(r);
    moved.push_back({text_field("FIELD_NAME"), text_field("FIELD_TYPE"), number_field("FIELD_LEN"),
                     number_field("FIELD_DEC")});
  }
  for (const Row& row : moved) {
    area().append_blank();
    put_field("FIELD_NAME", Value::character(row.name));
    put_field("FIELD_TYPE", Value::character(row.type));
    put_field("FIELD_LEN", Value::number(row.length));
    put_field("FIELD_DEC", Value::number(row.decimals));
  }
  for (int64_t r = current + 1; r <= last; ++r) {
    area().go_to(r);
    area().delete_record();
  }
  area().pack();
  area().go_to(current);
  put_field("FIELD_NAME", Value::character(""));
  put_field("FIELD_TYPE", Value::character(""));
  put_field("FIELD_LEN", Value::number(0));
  put_field("FIELD_DEC", Value::number(0));
}

// Enter on a cell: a one-field form in place, then the cursor on to the next cell.
int edit_cell(int column, const std::string& field) {
  memvars().declare_private("I");
  memvars().assign("I", Value::number(column));
  const int row = screen().cursor_row();
  const int col = screen().cursor_col();
  place_field(row, col, field, "@!", "fnew(dummy,I)");
  read_form();
  discard_fields();
  const std::string type = upper(text_field("FIELD_TYPE"));
  if (column == kNameColumn || column == kTypeColumn || (column == kLengthColumn && type == "N")) {
    KEYBOARD(std::string(1, static_cast<char>(kRight)));
  } else if (column == kLengthColumn && type == "C") {
    KEYBOARD(next_row_keys());
  }
  return kDbeditContinue;
}

// Why a row cannot become a field, "" when it can.
std::string row_fault(std::set<std::string>& names) {
  const std::string name = upper(text_field("FIELD_NAME"));
  const std::string type = upper(text_field("FIELD_TYPE"));
  const int length = number_field("FIELD_LEN");
  const int decimals = number_field("FIELD_DEC");
  const std::string first = name.substr(0, std::min(name.find(' '), size_t{10}));
  if (!names.insert(first).second) return "Field " + first + " is named twice";
  if (type.size() != 1 || std::string("CDLMN").find(type) == std::string::npos) return "Field " + first + " has no type";
  if (type == "C" && length + 256 * decimals < 1) return "Field " + first + " has no length";
  if (type == "N" && (length < 1 || decimals < 0 || (decimals > 0 && decimals >= length - 1))) {
    return "Field " + first + " has no valid length and decimals";
  }
  return {};
}

// The first row that cannot become a field: its message, with the pointer on it.
std::string structure_fault() {
  std::set<std::string> names;
  for (int64_t r = 1; r <= area().lastrec(); ++r) {
    area().go_to(r);
    const std::string fault = row_fault(names);
    if (!fault.empty()) return fault;
  }
  return {};
}

// Runs the structure editor on the structure table of the current area until Esc (false)
// or a save (true). A structure that cannot make a table is told on the status row and
// the editor goes on, on the row at fault.
bool edit_structure(const EditorLines& lines) {
  const int count = area().fcount();
  Value columns = Value::array(static_cast<size_t>(count));
  area().afields(&columns, nullptr, nullptr, nullptr);
  memvars().declare_private("ARRFIELDS");
  memvars().assign("ARRFIELDS", columns);
  for (;;) {
    DbeditArgs args;
    args.top = 5;
    args.left = 16;
    args.bottom = 18;
    args.right = 64;
    args.columns = columns;
    args.user_function = "DBFUNCT6";
    args.heading_separators = Value::character(lines.heading);
    args.column_separators = Value::character(lines.column);
    args.footing_separators = Value::character(lines.footing);
    DBEDIT(args);
    if (LASTKEY() == kEsc) return false;
    const std::string fault = structure_fault();
    if (fault.empty()) return true;
    status_message({.text = fault + ": correct it, or leave with Esc", .tones = {{343, 1}}, .wait_seconds = 3, .clear_after = true});
  }
}

bool has_memo_field(WorkArea& a) {
  for (const FieldDesc& f : a.fields()) {
    if (f.type == 'M') return true;
  }
  return false;
}

// A working table (named with its extension) and its memo file.
void erase_working(const std::string& table) {
  erase_file(table);
  erase_file(memo_path_for(table));
}

Value FUNIQUE_proc(std::vector<Value>&) { return Value::logical(FUNIQUE()); }
Value DBFUNCT6_proc(std::vector<Value>& args) {
  return Value::number(DBFUNCT6(int_arg(args, 0, 0), int_arg(args, 1, 1)));
}
Value FNEW_proc(std::vector<Value>& args) { return Value::logical(FNEW(int_arg(args, 1, 0))); }
Value FMAKEDB_proc(std::vector<Value>&) {
  FMAKEDB();
  return Value::character("");
}
Value FMODYDB_proc(std::vector<Value>&) {
  FMODYDB();
  return Value::character("");
}

}  // namespace

int DBFUNCT6(int mode, int column) {
  ProcFrame frame("DBFUNCT6");
  const Value* names = memvars().find("ARRFIELDS");
  std::string field;
  if (names && names->is_array() && column >= 1 && static_cast<size_t>(column) <= names->arr()->size()) {
    const Value& v = (*names->arr())[static_cast<size_t>(column - 1)];
    if (v.is_text()) field = v.text();
  }
  memvars().declare_private("TEMPFIELD");
  memvars().assign("TEMPFIELD", Value::character(field));
  settings().cursor = true;
  const int key = LASTKEY();
  const std::string type = upper(text_field("FIELD_TYPE"));
  const bool named = !text_field("FIELD_NAME").empty();
  if (key == kRight && column == kDecimalsColumn && type != "N") {
    KEYBOARD(next_row_keys());
    return kDbeditContinue;
  }
  if (key == kRight && column == kLengthColumn && (type == "L" || type == "D" || type == "M")) {
    KEYBOARD(next_row_keys());
    return kDbeditContinue;
  }
  if (key == kDown && at_last_record() && named) {
    area().append_blank();
    return kDbeditRefresh;
  }
  if (key == kUp && !named) {
    if (!area().eof()) area().delete_record();
    area().pack();
    return kDbeditRefresh;
  }
  if (key == kCtrlU) {
    const int64_t remembered = area().recno();
    if (!area().eof()) area().delete_record();
    area().pack();
    if (area().lastrec() == 0) area().append_blank();
    if (remembered <= area().lastrec()) area().go_to(remembered);
    KEYBOARD(std::string(4, static_cast<char>(kLeft)) + static_cast<char>(kDown));
    return kDbeditRefresh;
  }
  if (key == kEsc || key == kCtrlW) {
    drop_rows([] { return text_field("FIELD_NAME").empty(); });
    return kDbeditAbort;
  }
  if (mode <= kDbeditEmpty) return kDbeditContinue;
  if (key == kCtrlN) {
    const bool complete = named && !type.empty() && number_field("FIELD_LEN") != 0;
    if (!complete) return kDbeditRefresh;
    if (at_last_record()) {
      area().append_blank();
      KEYBOARD(std::string(1, static_cast<char>(kDown)));
    } else {
      insert_row();
    }
    return kDbeditRefresh;
  }
  if (key == kEnter) return edit_cell(column, field);
  return kDbeditRefresh;
}

bool FNEW(int column) {
  ProcFrame frame("FNEW");
  if (LASTKEY() == kEsc) return true;
  if (column == kTypeColumn) {
    const std::string type = upper(text_field("FIELD_TYPE"));
    if (type.size() != 1 || std::string("CDLMN").find(type) == std::string::npos) {
      TONE(343, 0.1);
      return false;
    }
    if (type == "L") put_field("FIELD_LEN", Value::number(1));
    if (type == "M") put_field("FIELD_LEN", Value::number(10));
    if (type == "D") put_field("FIELD_LEN", Value::number(8));
    return true;
  }
  if (column == kLengthColumn) {
    if (number_field("FIELD_LEN") < 1) {
      TONE(232, 0.1);
      return false;
    }
    return true;
  }
  if (column == kDecimalsColumn) {
    const int decimals = number_field("FIELD_DEC");
    if (upper(text_field("FIELD_TYPE")) != "N" || decimals < 0 || decimals >= number_field("FIELD_LEN") - 1) {
      TONE(232, 0.1);
      return false;
    }
    KEYBOARD(std::string(4, static_cast<char>(kLeft)) + static_cast<char>(kDown));
    return true;
  }
  return true;
}

bool FUNIQUE() {
  ProcFrame frame("FUNIQUE");
  std::string nm = alltrim(text_var("NM"));
  if (nm.empty()) {
    TONE(1212, 1);
    return false;
  }
  if (upper(nm).find(".DBF") == std::string::npos) nm += ".DBF";
  memvars().assign("NM", Value::character(nm));
  // The new table and the memo file a memo field would give it: neither may exist.
  const std::vector<std::string> written = written_files(data_dir() + nm, ".DBF", true);
  if (written.empty() || anything_at(written)) {
    TONE(1212, 1);
    memvars().assign("NM", Value::character(blanks(kUniqueWidth)));
    return false;
  }
  return true;
}

void FMAKEDB() {
  ProcFrame frame("FMAKEDB");
  declare_form_variables();
  memvars().declare_private("NM");
  set_scheme_color("BLUE");
  memvars().assign("NM", Value::character(blanks(kNameWidth)));
  settings().cursor = true;
  frame_box({11, 1, 16, 78}, "BLUE");
  set_scheme_color("YELLOW");
  say_and_place(13, 7, "ENTER THE NAME OF THE DATABASE: ", "NM", "@!S30 ", "funique(dummy)");
  read_form();
  discard_fields();
  if (LASTKEY() == kEsc) return;
  const std::string name = alltrim(text_var("NM"));
  area().close();
  const std::string new_structure = own_temp_name(kNewStructureKind);
  create_structure(new_structure);
  area().use(new_structure, true);
  area().append_blank();
  area().go_to(1);
  frame_box({4, 15, 20, 65}, "BLUE");
  centred_title("[ CREATE A NEW DATABASE: " + name + " ]", 4, "INVERSE");
  centred_title("Press Enter to edit any field...", 19, "GREEN");
  centred_title("[ PRESS  Ctrl W  TO SAVE AND EXIT ]", 20, "YELLOW");
  set_scheme_color("WHITE");
  const bool saved = edit_structure(kNewTableLines);
  const bool has_fields = area().lastrec() > 0;
  area().close();
  if (saved && has_fields) {
    create_from(data_dir() + name, new_structure);
  } else if (saved) {
    // A structure without one field makes no table: nothing is created.
    TONE(1212, 1);
  }
  erase_file(new_structure);
  settings().cursor = false;
  area().close();
}

void FMODYDB() {
  ProcFrame frame("FMODYDB");
  declare_form_variables();
  frame_box({16, 10, 18, 74}, "BLUE");
  centred_title("[ MODIFY DATABASE STRUCTURE ]", 16, "INVERSE");
  set_scheme_color("WHITE");
  const bool named = read_table_name(17, 12);
  const std::string name = table_file_name(table_in_data_dir(false));
  memvars().assign("THEDB", Value::character(name));
  if (!named || !usable_table(name)) return;
  workareas().select(1);
  if (!USE_NET(name, true, 3)) {
    if (neterr()) table_in_use_message("Someone in the file: " + name + " !!!", true);
    return;
  }
  const std::string old_structure = own_temp_name(kOldStructureKind);
  copy_structure_extended(old_structure);
  area().close();
  area().use(old_structure, true);
  area().go_top();
  frame_box({4, 15, 20, 65}, "BLUE");
  centred_title("[ MODIFY STRUCTURE: " + name + " ]", 4, "INVERSE");
  centred_title("[PRESS  Ctrl W  TO SAVE AND EXIT]", 20, "YELLOW");
  centred_title("Press Enter to edit any field...", 19, "GREEN");
  set_scheme_color("WHITE");
  settings().cursor = true;
  const bool saved = edit_structure(kChangeLines);
  area().close();
  if (!saved) {
    erase_file(old_structure);
    return;
  }

  // The changed table is made in the working files while the user's table is held for
  // this station alone, from the copy of its records to the moment the new files have
  // taken its names: nothing another station writes meanwhile can be lost.
  const std::string changed = own_temp_name(kChangedTableKind);
  create_from(changed, old_structure);
  if (!USE_NET(name, true, 3)) {
    if (neterr()) table_in_use_message("Someone in the file: " + name + " !!!", true);
    return;
  }
  WorkArea& source = workareas().area(1);
  bool memo = false;
  {
    AreaGuard in_area_2(2);
    area().use(changed, true);
    ZIRM_LINE(frame);
    append_from_area(source);
    memo = has_memo_field(area());
    area().close();
  }
  const std::string new_memo = memo ? shell_file_path(memo_path_for(changed)) : std::string();
  swap_in_table(shell_file_path(changed), new_memo, shell_file_path(name));
  source.close();
  erase_working(old_structure);
}

ZIRM_PROCEDURE(FUNIQUE, FUNIQUE_proc);
ZIRM_PROCEDURE(DBFUNCT6, DBFUNCT6_proc);
ZIRM_PROCEDURE(FNEW, FNEW_proc);
ZIRM_PROCEDURE(FMAKEDB, FMAKEDB_proc);
ZIRM_PROCEDURE(FMODYDB, FMODYDB_proc);

}  // namespace zirm
