// BROWSE DATABASES: any table as rows and columns, with DBFUNCT reacting to the keys the
// browse leaves to it: a cell edited in place, a memo in a window, the whole record in the
// full-screen form, a record added, delete marks switched, a search through an index.
#include <string>
#include <vector>

#include "common/browse_keys.h"
#include "common/field_pictures.h"
#include "common/key_search.h"
#include "common/panel.h"
#include "common/record_form.h"
#include "common/record_lock.h"
#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "common/table_open.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/data/indexes.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "services/expr/expr.h"
#include "services/ui/browse.h"
#include "services/ui/forms.h"
#include "services/ui/memo_editor.h"
#include "support/screen_helpers.h"
#include "support/string_helpers.h"
#include "utilities/util_shared.h"
#include "utilities/utilities.h"

namespace zirm {

namespace {

using namespace utilities;

constexpr int kF2 = -1;
constexpr int kF5 = -4;
constexpr int kF9 = -8;
constexpr int kCountCol = 58;
constexpr int kCountWidth = 15;
constexpr int kMemoLineLength = 254;
constexpr int kMemoTabSize = 3;
// Where the status row tells that a memo of the current record is damaged.
constexpr int kMemoMarkCol = 40;
constexpr std::string_view kMemoDamaged = "memo damaged";

// The separators of the table browse: headings, columns, footing.
constexpr const char* kHeadingLine = "\xC4\xD2\xC4";
constexpr const char* kColumnLine = " \xBA ";
constexpr const char* kFootingLine = "\xC4\xD0\xC4";

WorkArea& area() { return workareas().current(); }

std::string key_text(int code) { return std::string(1, static_cast<char>(code)); }

bool moves_rows(int key) {
  switch (key) {
    case keys::kDown:
    case keys::kUp:
    case keys::kPgDn:
    case keys::kPgUp:
    case keys::kCtrlPgUp:
    case keys::kCtrlPgDn: return true;
    default: return false;
  }
}

// The column expression of a browse column (from ARRFIELDS) and its field name: the text
// after "->" when the column is written with an alias.
std::string column_expression(int column) {
  const Value* names = memvars().find("ARRFIELDS");
  if (!names || !names->is_array() || column < 1 || static_cast<size_t>(column) > names->arr()->size()) return {};
  const Value& v = (*names->arr())[static_cast<size_t>(column - 1)];
  return v.is_text() ? alltrim(v.text()) : std::string();
}

// The value of a column or of the index key: text that comes with the user's files (a
// field name may be any text, a key any expression), evaluated as a user's.
Value user_value(const std::string& text) {
  const UserTextScope user;
  return evaluate(text);
}

std::string field_of(const std::string& expression) {
  const size_t arrow = expression.find("->");
  return arrow == std::string::npos ? expression : expression.substr(arrow + 2);
}

// Whether memo field i (or, for -1, any memo field) of the current record is damaged.
bool memo_damaged(int i = -1) {
  WorkArea& a = area();
  if (!a.used() || a.eof() || a.lastrec() == 0) return false;
  Table& t = *a.table();
  for (int j = 0; j < a.fcount(); ++j) {
    if ((i < 0 || j == i) && t.fields()[static_cast<size_t>(j)].type == 'M' && !t.memo_intact(j)) return true;
  }
  return false;
}

// The status row's word on the current record's memos: "memo damaged", or blanks.
void show_memo_state(bool damaged) {
  say(MAXROW(), kMemoMarkCol, damaged ? std::string(kMemoDamaged) : std::string(kMemoDamaged.size(), ' '));
}

// Stores a value into the current record's field under the record lock, asked for until
// granted; the record is read afresh with the lock, so another station's changes to the
// other fields stay.
void store_field(const std::string& field, const Value& value) {
  WorkArea& a = area();
  const int i = a.field_index(field);
  if (i < 0) return;
  lock_record_noting(a);
  a.put_field(i, value);
  a.unlock();
  a.flush();
}

// The full-screen record form on the current record, under the title.
void full_screen_edit(std::string_view title, std::string_view title_color) {
  const std::string snapshot = save_screen_image();
  frame_box({1, 0, 23, 79}, "BLUE");
  key_help({.text = " Press   Esc  to Abort,  PgUp/PgDn  to Save and Exit",
            .color = "GREEN",
            .row = MAXROW(),
            .marks = {"Esc", "PgUp/PgDn"},
            .marks_color = "YELLOW"});
  centred_title(title, 1, title_color);
  set_scheme_color("WHITE");
  FEMPEDIT();
  restore_screen_image(snapshot);
  STATLINE2();
}

// A memo field in a window over the lower half of the screen; Ctrl-W stores the text.
void edit_memo(const std::string& expression, const std::string& field) {
  const std::string snapshot = SAVESCREEN(10, 0, 22, MAXCOL());
  frame_box({11, 0, 21, 79}, "BLUE");
  centred_title("[ Esc (ABORT)    Ctrl W (SAVE)    F1 (HELP)    F2 (IMPORT) ]", 21, "YELLOW");
  centred_title("[ Edit Field: " + expression + " ]", 11, "YELLOW");
  say(ROW(), COL(), " ");
  XKEY_NORM();
  set_hot_key(keys::kUp, "");
  set_hot_key(keys::kDown, "");
  set_scheme_color("WHITE");
  clear_to_eol(MAXROW(), 0);
  const int memo_field = area().field_index(field);
  if (memo_field >= 0 && memo_damaged(memo_field)) show_memo_state(true);
  set_hot_key(kF2, "FIMPORT");
  MemoeditArgs args;
  args.text = text_var("GET_DATA");
  args.top = 12;
  args.left = 1;
  args.bottom = 20;
  args.right = 78;
  args.line_length = kMemoLineLength;
  args.tab_size = kMemoTabSize;
  args.page = area().code_page();
  const std::string edited = MEMOEDIT(args);
  set_hot_key(kF2, "");
  clear_to_eol(MAXROW(), 0);
  if (LASTKEY() == keys::kCtrlW) {
    store_field(field, Value::memo(edited));
    KEYBOARD(key_text(keys::kRight));
  }
  RESTSCREEN(10, 0, 22, MAXCOL(), snapshot);
  set_scheme_color("WHITE");
  memvars().assign("KEYSTROKE", Value::number(0));
}

// A cell of any other field, edited in place as a one-field form at the cursor. A
// function key, Esc or an unchanged value stores nothing.
void edit_in_place(const std::string& field) {
  const Value before = *memvars().find("GET_DATA");
  place_field(screen().cursor_row(), screen().cursor_col(), "GET_DATA", GET_PIC1(field), {}, FieldVisibility::Shown,
              area().code_page());
  read_form();
  discard_fields();
  memvars().assign("KEYSTROKE", Value::number(LASTKEY()));
  set_hot_key(keys::kIns, "");
  XKEY_NORM();
  set_hot_key(keys::kUp, "");
  set_hot_key(keys::kDown, "");
  const Value after = *memvars().find("GET_DATA");
  if (LASTKEY() != keys::kEsc && MENU_KEY() == 0 && !after.same_as(before)) {
    store_field(field, after);
    KEYBOARD(key_text(keys::kRight));
  }
}

// The key that ended a cell edit, passed on to the browse in place of what the
// type-ahead buffer holds.
void pass_on(int key) {
  if (key == keys::kUp || key == keys::kPgUp) {
    KEYBOARD(key_text(keys::kUp));
  } else if (key == keys::kDown || key == keys::kPgDn) {
    KEYBOARD(key_text(keys::kDown));
  } else if (key == keys::kEnter || ISDATA(key)) {
    KEYBOARD(key_text(keys::kRight));
  } else if (key >= -7 && key <= kF2) {
    // F2 to F8 as their one-byte codes (255 down to 249), which then do nothing.
    KEYBOARD(key_text(256 + key));
  }
}

// Enter or a data key on a cell: edits it. 2 when the record moved in the index order.
int edit_cell(int column, int key) {
  const std::string expression = column_expression(column);
  const std::string field = field_of(expression);
  const std::string index_key = indexkey(0);
  const Value key_before = index_key.empty() ? Value() : user_value(index_key);
  if (key != keys::kEnter) KEYBOARD(key_text(key));
  settings().cursor = true;
  memvars().declare_private("GET_DATA");
  memvars().assign("GET_DATA", user_value(expression));
  set_hot_key(keys::kUp, "CLEAR_GETS");
  set_hot_key(keys::kDown, "CLEAR_GETS");
  XKEY_CLEAR();
  const bool memo = [&] {
    const UserTextScope user;
    return type_of(field) == "M";
  }();
  if (memo) {
    edit_memo(expression, field);
  } else if (expression.find("->") == std::string::npos) {
    edit_in_place(field);
  } else {
    XKEY_NORM();
    set_hot_key(keys::kUp, "");
    set_hot_key(keys::kDown, "");
    memvars().assign("KEYSTROKE", Value::number(0));
  }
  settings().cursor = false;
  if (!index_key.empty() && !user_value(index_key).same_as(key_before)) return kDbeditRefresh;
  pass_on(static_cast<int>(number_var("KEYSTROKE", 0)));
  return kDbeditContinue;
}

// Ctrl-U: the delete mark switched under the record lock.
void switch_delete_mark() {
  WorkArea& a = area();
  lock_record_noting(a);
  if (a.deleted()) {
    a.recall();
  } else {
    a.delete_record();
  }
  a.unlock();
  a.flush();
  STATLINE2();
}

int key_pressed(int key, int column) {
  WorkArea& a = area();
  if (key == kF2) {
    full_screen_edit("[ FULL SCREEN EDIT ]", "INVERSE");
    return kDbeditRefresh;
  }
  if (key <= kF5 && key >= kF9) {
    DFINDER(3);
    STATLINE2();
    return kDbeditRefresh;
  }
  if (key == keys::kCtrlN) {
    a.append_blank();
    full_screen_edit("[ ADD A NEW RECORD - FULL SCREEN EDIT ]", "INVERSE2");
    return kDbeditRefresh;
  }
  if (key == keys::kEsc) return kDbeditAbort;
  if (key == keys::kCtrlU && !a.eof()) {
    switch_delete_mark();
    return kDbeditContinue;
  }
  if ((key == keys::kEnter || ISDATA(key)) && !a.eof() && a.lastrec() > 0) return edit_cell(column, key);
  return kDbeditContinue;
}

Value BROWSEIT_proc(std::vector<Value>&) {
  BROWSEIT();
  return Value::character("");
}

Value DBFUNCT_proc(std::vector<Value>& args) {
  return Value::number(DBFUNCT(int_arg(args, 0, 0), int_arg(args, 1, 1)));
}

}  // namespace

void BROWSEIT() {
  ProcFrame frame("BROWSEIT");
  declare_form_variables();
  memvars().declare_private("ARRFIELDS");
  frame_box({16, 10, 19, 74}, "BLUE");
  set_scheme_color("WHITE");
  const bool named = read_table_name(17, 12);
  const std::string table = table_in_data_dir(true);
  settings().cursor = false;
  if (!named || !usable_table(table)) return;
  workareas().select(1);
  if (!USE_NET(table, false, 3)) {
    if (neterr()) table_in_use_message("Someone in the file: " + table + ".DBF !!!");
    return;
  }
  const std::string base = has_dot(table) ? directory_part(table) + file_part(table).substr(0, file_part(table).find('.'))
                                          : table;
  memvars().assign("THEDB", Value::character(base));
  if (file_exists(base + indexext())) set_index(base + indexext());
  const bool indexed = !indexkey(0).empty();
  WorkArea& a = area();
  Value names = Value::array(static_cast<size_t>(a.fcount()));
  a.afields(&names, nullptr, nullptr, nullptr);
  memvars().assign("ARRFIELDS", names);

  frame_box({1, 0, 23, 79}, "BLUE");
  say(21, 0, "\xC3");
  say(21, 79, "\xB4");
  centred_title("[ BROWSE " + file_part(base) + " ]", 1, "INVERSE");
  set_scheme_color("GREEN");
  clear_to_eol(MAXROW(), 0);
  std::vector<std::string_view> marks = {"Esc", "Ctrl N", "Ctrl U", "F2"};
  if (indexed) marks.push_back("F5");
  key_help({.text = indexed ? " Esc(EXIT)   Ctrl N(ADD)   Ctrl U(DELETE)   F2(EDIT)   F5(FIND)"
                            : " Esc(EXIT)   Ctrl N(ADD)   Ctrl U(DELETE)   F2(EDIT)",
            .color = "GREEN",
            .row = 22,
            .col = 1,
            .marks = marks,
            .marks_color = "YELLOW",
            .clear_row = false});
  set_scheme_color("WHITE");
  bind_help_key();
  DbeditArgs args;
  args.top = 2;
  args.left = 1;
  args.bottom = 21;
  args.right = 78;
  args.columns = names;
  args.user_columns = true;
  args.user_function = "DBFUNCT";
  args.heading_separators = Value::character(kHeadingLine);
  args.column_separators = Value::character(kColumnLine);
  args.footing_separators = Value::character(kFootingLine);
  DBEDIT(args);
  unbind_help_key();
}

int DBFUNCT(int mode, int column) {
  ProcFrame frame("DBFUNCT");
  MemVars& vars = memvars();
  for (const char* name : {"KEYSTROKE", "E_FIELD", "T_FIELD"}) vars.declare_private(name);
  const int key = LASTKEY();
  const std::string expression = column_expression(column);
  vars.assign("KEYSTROKE", Value::number(key));
  vars.assign("E_FIELD", Value::character(expression));
  vars.assign("T_FIELD", Value::character(field_of(expression)));
  WorkArea& a = area();
  switch (mode) {
    case kDbeditIdle:
      if (moves_rows(key)) {
        STATLINE2();
        settings().cursor = false;
      }
      show_memo_state(memo_damaged());
      return kDbeditContinue;
    case kDbeditTop:
      if (!a.eof()) {
        const std::string count = std::to_string(a.recno()) + "/" + std::to_string(a.lastrec());
        say(MAXROW(), kCountCol, PAD(count, kCountWidth) + " <bof>");
      }
      STATLINE2();
      return kDbeditContinue;
    case kDbeditBottom:
      a.go_bottom();
      STATLINE2();
      return kDbeditContinue;
    case kDbeditEmpty:
      STATLINE2();
      return kDbeditContinue;
    default: return key_pressed(key, column);
  }
}

ZIRM_PROCEDURE(BROWSEIT, BROWSEIT_proc);
ZIRM_PROCEDURE(DBFUNCT, DBFUNCT_proc);

}  // namespace zirm
