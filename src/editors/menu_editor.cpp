#include "editors/menu_editor.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/browse_keys.h"
#include "common/help_key.h"
#include "common/key_search.h"
#include "common/panel.h"
#include "common/record_lock.h"
#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "common/table_open.h"
#include "editors/editor_browse.h"
#include "editors/editor_screen.h"
#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen_output.h"
#include "services/core/errors.h"
#include "services/core/format.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/data/indexes.h"
#include "services/data/workareas.h"
#include "services/expr/expr.h"
#include "services/ui/browse.h"
#include "services/ui/forms.h"
#include "support/machine_info.h"
#include "support/screen_helpers.h"
#include "support/string_helpers.h"
#include "support/tone.h"

namespace zirm {

namespace {

constexpr int kMenuArea = 1;
constexpr int kOpenTries = 3;
constexpr int kBannerRow = 2;
constexpr int kBannerCol = 5;
constexpr int kUpperSeparator = 9;
constexpr int kLowerSeparator = 14;
constexpr int kBrowseTop = 15;
constexpr int kBrowseLeft = 2;
constexpr int kBrowseRight = 77;
constexpr std::string_view kKeyHelp =
    " Esc (Exit)   F1 (Help)   F2 (Edit)   Ctrl N (Add)   Ctrl U (Delete)";
// The tones of a refusal and of a table that could not be opened.
constexpr double kRefusalFrequency = 2323;

// The record form: labels in green at column 4, values in white.
constexpr int kLabelCol = 4;
struct Label {
  int row;
  const char* text;
};
constexpr Label kLabels[] = {
    {10, "Program:                     Name:"},
    {11, "Description:"},
    {12, "Location:"},
    {13, "Date Last Run:             Time of Last Run:             Run:"},
};

// The fields of the form, in the order the cursor moves through them, with where each
// stands and its picture. The working copy holds them in the order of kWorkingOrder. The
// command and the location scroll inside their columns: a new menu table holds 120
// characters in each, an old one 12 and 40, and the form looks the same for both.
enum Working { kProgram, kProgName, kDesc, kLocation, kLastDate, kLastTime, kNumRuns, kPassword, kWorkingCount };
struct FormField {
  Working slot;
  const char* name;
  int row;
  int col;
  const char* picture;
};
constexpr FormField kFormFields[] = {
    {kProgram, "PROGRAM", 10, 13, "XXXXXXXXXXXXXXX"},
    {kProgName, "PROG_NAME", 10, 39, "@S12"},
    {kPassword, "PASSWORD", 10, 66, "@K !!!!!!!"},
    {kDesc, "DESC", 11, 17, "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"},
    {kLocation, "LOCATION", 12, 14, "@S40"},
    {kLastDate, "LASTDATE", 13, 19, ""},
    {kLastTime, "LASTTIME", 13, 49, ""},
    {kNumRuns, "NUM_RUNS", 13, 66, ""},
};
constexpr const char* kWorkingNames[kWorkingCount] = {"PROGRAM",  "PROG_NAME", "DESC",     "LOCATION",
                                                      "LASTDATE", "LASTTIME",  "NUM_RUNS", "PASSWORD"};
constexpr int kPasswordLabelCol = 56;
constexpr std::string_view kPasswordLabel = "Password: ";
constexpr int kProgNameColumns = 12;
constexpr int kLocationColumns = 40;
constexpr std::string_view kWorkingArray = "MENU_VALUE";

// The browse shows whether an entry has a password, never the password itself.
constexpr std::string_view kPasswordColumn = "IIF(EMPTY(PASSWORD),SPACE(7),REPLICATE(\"*\",7))";

// The browse's columns of the fields a new table makes wider than the old widths keep the
// old widths, so that the browse looks the same over an old and a new table.
struct ColumnWidth {
  std::string_view field;
  int columns;
};
constexpr ColumnWidth kBrowseWidths[] = {{"PROG_NAME", kProgNameColumns}, {"LOCATION", kLocationColumns}};

WorkArea& menu_area() { return workareas().area(kMenuArea); }

Value field_value(std::string_view name) {
  WorkArea& area = menu_area();
  const int i = area.field_index(name);
  return i < 0 ? Value() : area.get_field(i);
}

std::string field_text(std::string_view name) {
  const Value v = field_value(name);
  return v.is_text() ? v.text() : std::string();
}

void repaint() {
  F_SHOMENU(true);
  STATLINE2();
}

// The current directory with the separator of its kind: "/" after a Linux path, "\"
// after a drive path.
std::string current_directory_slash() {
  const std::string dir = CURDIR();
  const char slash = !dir.empty() && dir[0] == '/' ? '/' : '\\';
  return dir + slash;
}

// The entry's values as the form reads them.
std::vector<Value> entry_values() {
  std::vector<Value> values;
  for (const char* name : kWorkingNames) values.push_back(field_value(name));
  return values;
}

// The working copy of the entry, with the offers for an empty location, date and time.
Value working_copy(const std::vector<Value>& read) {
  Value working = Value::array(kWorkingCount);
  ArrayData& values = *working.arr();
  for (int i = 0; i < kWorkingCount; ++i) values[static_cast<size_t>(i)] = read[static_cast<size_t>(i)];
  if (alltrim(field_text("LOCATION")).empty()) {
    const int i = menu_area().field_index("LOCATION");
    const int width = i < 0 ? kLocationColumns : menu_area().fields()[static_cast<size_t>(i)].length;
    values[kLocation] = Value::character(PAD(current_directory_slash(), width));
  }
  if (values[kLastDate].is_date() && values[kLastDate].julian() == 0) values[kLastDate] = evaluate("DATE()");
  if (alltrim(field_text("LASTTIME")).empty()) values[kLastTime] = evaluate("TIME()");
  return working;
}

// Writes the values the form changed, then commits every open table so that other
// stations see the entry. Returns false when the wait for the record lock was given up.
bool write_entry(const ArrayData& values, const std::vector<Value>& read) {
  WorkArea& area = menu_area();
  std::vector<FieldWrite> writes;
  for (int i = 0; i < kWorkingCount; ++i) {
    writes.push_back({area.field_index(kWorkingNames[i]), read[static_cast<size_t>(i)], values[static_cast<size_t>(i)]});
  }
  if (!write_changed_fields(area, writes)) return false;
  workareas().commit_all();
  return true;
}

// A location is stored without a trailing slash: the launch changes to that directory.
void drop_trailing_slash() {
  const std::string location = alltrim(field_text("LOCATION"));
  if (location.empty() || (location.back() != '/' && location.back() != '\\')) return;
  WorkArea& area = menu_area();
  if (!lock_record_waiting(area)) return;
  const std::string stored = rtrim(field_text("LOCATION"));
  if (!stored.empty() && (stored.back() == '/' || stored.back() == '\\')) {
    area.put_field(area.field_index("LOCATION"), Value::character(stored.substr(0, stored.size() - 1)));
  }
  area.unlock();
}

void place_form() {
  set_scheme_color("WHITE");
  settings().cursor = true;
  for (const FormField& f : kFormFields) {
    if (f.slot == kPassword) say(f.row, kPasswordLabelCol, kPasswordLabel);
    const std::string target = std::string(kWorkingArray) + "[" + std::to_string(f.slot + 1) + "]";
    // The entry password is typed into a field that shows one "*" per character, never
    // the characters.
    const FieldVisibility visibility = f.slot == kPassword ? FieldVisibility::Masked : FieldVisibility::Shown;
    place_field(f.row, f.col, target, f.picture, {}, visibility);
  }
}

// The entry Ctrl-N appended, from the append until its edit form has been answered, and
// the record the bar stood on before.
struct NewEntry {
  int64_t recno = 0;  // 0: none
  int64_t came_from = 0;
};

NewEntry& new_entry() {
  static NewEntry entry;
  return entry;
}

// Esc on the form of a new entry: the entry is taken back out of the table and its index
// under the record lock its append took, and the bar goes back where it was. When
// another station has appended behind it meanwhile, it can only be marked deleted.
void abandon_entry(const NewEntry& added) {
  WorkArea& area = menu_area();
  if (area.remove_last_appended()) {
    area.go_to(added.came_from);
    return;
  }
  if (lock_record_waiting(area)) {
    area.delete_record();
    area.unlock();
  }
}

// The edit form of the current entry (F2), or of the entry Ctrl-N appended (the stuffed
// code).
void edit_entry(bool after_append) {
  const NewEntry added = std::exchange(new_entry(), NewEntry{});
  const bool fresh = after_append && added.recno != 0;
  if (fresh) menu_area().go_to(added.recno);
  if (past_last_record(menu_area())) {
    refuse_key();
    return;
  }
  ProcFrame frame("F_MENUBROW");
  const std::string saved = save_screen_image();
  show_form_help(editor_rows().status);
  // The form starts from the entry as stored now: another station may have changed it
  // since this one read it.
  menu_area().skip(0);
  const std::vector<Value> read = entry_values();
  memvars().declare_private(kWorkingArray);
  memvars().assign(kWorkingArray, working_copy(read));
  place_form();
  read_form();
  discard_fields();
  if (fresh && LASTKEY() == keys::kEsc) {
    abandon_entry(added);
    restore_screen_image(saved);
    return;
  }
  bool written = true;
  if (LASTKEY() != keys::kEsc) {
    const Value* working = memvars().find(kWorkingArray);
    written = write_entry(*working->arr(), read);
  }
  if (written) drop_trailing_slash();
  // An entry appended by Ctrl-N holds its lock until here.
  menu_area().unlock();
  menu_area().commit();
  restore_screen_image(saved);
}

int key_pressed(int key) {
  WorkArea& area = menu_area();
  if (key == keys::function_key(2) || key == kEditRecordCode) {
    edit_entry(key == kEditRecordCode);
    repaint();
    return kDbeditRefresh;
  }
  if (key == keys::kCtrlN) {
    const int64_t came_from = area.recno();
    if (append_for_edit(area)) new_entry() = {area.recno(), came_from};
    repaint();
    return kDbeditRefresh;
  }
  if (key == keys::kEsc) return kDbeditAbort;
  if (key == keys::kCtrlU) {
    if (!area.eof()) {
      toggle_deleted(area);
      repaint();
    }
    return kDbeditContinue;
  }
  if (ISDATA(key) && !past_last_record(menu_area())) {
    DFINDERX();
    repaint();
    return kDbeditRefresh;
  }
  return kDbeditContinue;
}

// The browse's column of one field: the field itself, the password masked, a widened
// field cut to its old width.
std::string browse_column(const FieldDesc& field) {
  if (field.name == "PASSWORD") return std::string(kPasswordColumn);
  for (const ColumnWidth& w : kBrowseWidths) {
    if (field.name == w.field && field.type == 'C' && field.length > w.columns) {
      return "LEFT(" + field.name + "," + std::to_string(w.columns) + ")";
    }
  }
  return field.name;
}

// The columns of the browse: every field in table order.
Value browse_columns(Value* headings) {
  const std::vector<FieldDesc>& fields = menu_area().fields();
  Value columns = Value::array(fields.size());
  *headings = Value::array(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    (*columns.arr())[i] = Value::character(browse_column(fields[i]));
    (*headings->arr())[i] = Value::character(fields[i].name);
  }
  return columns;
}

void draw_screen(const EditorRows& rows) {
  F_SBOX(1, 1, rows.frame_bottom, 78, scheme_color("BLUE"), true);
  draw_separator(kUpperSeparator);
  draw_separator(kLowerSeparator);
  clear_to_eol(rows.status, 0);
  key_help({kKeyHelp});
  set_scheme_color("MAGENTA");
  draw_block_banner(kBannerRow, kBannerCol, "MENU BROWSE", true);
  set_scheme_color("WHITE");
}

bool open_menu_table() {
  workareas().select(kMenuArea);
  const std::string table = text_var("D_DBLOC") + "zirmmenu";
  if (!USE_NET(table, false, kOpenTries)) return false;
  set_index(text_var("D_DBLOC") + "zirmmenu");
  workareas().current().go_top();
  set_order(1);
  return true;
}

Value MENUBROW_proc(std::vector<Value>&) {
  MENUBROW();
  return Value::character("");
}

Value F_MENUBROW_proc(std::vector<Value>& args) {
  return Value::number(F_MENUBROW(int_arg(args, 0, 0), int_arg(args, 1, 1)));
}

Value F_SHOMENU_proc(std::vector<Value>& args) {
  F_SHOMENU(!args.empty());
  return Value::character("");
}

Value F_NOEX_proc(std::vector<Value>&) {
  F_NOEX();
  return Value::character("");
}

}  // namespace

void F_SHOMENU(bool labels) {
  if (labels) {
    set_scheme_color("GREEN");
    for (const Label& l : kLabels) say(l.row, kLabelCol, l.text);
  }
  set_scheme_color("WHITE");
  say(10, 13, PAD(field_text("PROGRAM"), 15));
  say(10, 39, PAD(field_text("PROG_NAME"), kProgNameColumns));
  say(11, 17, PAD(field_text("DESC"), 50));
  say(12, 14, PAD(field_text("LOCATION"), kLocationColumns));
  say(13, 19, field_value("LASTDATE"));
  say(13, 49, field_value("LASTTIME"));
  const Value runs = field_value("NUM_RUNS");
  say(13, 66, PAD(runs.is_number() ? ltrim(display_text(runs)) : std::string(), 10));
}

int F_MENUBROW(int mode, int /*column*/) {
  return run_browse_function("F_MENUBROW", mode, menu_area(), repaint, key_pressed);
}

void MENUBROW() {
  ProcFrame frame("MENUBROW");
  const std::string saved = save_screen_image();
  const EditorRows rows = editor_rows();
  draw_screen(rows);
  if (!open_menu_table()) {
    TONE(kRefusalFrequency, 3);
    restore_screen_image(saved);
    return;
  }
  F_SHOMENU(true);
  settings().cursor = true;
  bind_help_key();
  new_entry() = NewEntry{};
  DbeditArgs args;
  args.top = kBrowseTop;
  args.left = kBrowseLeft;
  args.bottom = rows.browse_bottom;
  args.right = kBrowseRight;
  args.columns = browse_columns(&args.headings);
  args.user_function = "F_MENUBROW";
  args.heading_separators = Value::character("\xC4\xD2\xC4");
  args.column_separators = Value::character(" \xBA ");
  DBEDIT(args);
  unbind_help_key();
  set_scheme_color("WHITE");
  restore_screen_image(saved);
}

void F_NOEX() { KEYBOARD(std::string(1, static_cast<char>(keys::kDown))); }

ZIRM_PROCEDURE(MENUBROW, MENUBROW_proc);
ZIRM_PROCEDURE(F_MENUBROW, F_MENUBROW_proc);
ZIRM_PROCEDURE(F_SHOMENU, F_SHOMENU_proc);
ZIRM_PROCEDURE(F_NOEX, F_NOEX_proc);

}  // namespace zirm
