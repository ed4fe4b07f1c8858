// COPY (.DBF) TO, APPEND FROM, SORT DATABASE and INDEX A DATABASE: the questions, checks
// and order of steps around the record-scope commands that do the record work.
#include <string>
#include <vector>

#include "common/panel.h"
#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "common/table_open.h"
#include "services/console/keyboard.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/errors.h"
#include "services/core/format.h"
#include "services/core/memvars.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/data/indexes.h"
#include "services/data/record_scope.h"
#include "services/data/workareas.h"
#include "services/expr/expr.h"
#include "services/ui/forms.h"
#include "services/ui/lightbar_menu.h"
#include "support/screen_helpers.h"
#include "support/string_helpers.h"
#include "support/tone.h"
#include "utilities/util_shared.h"
#include "utilities/utilities.h"

namespace zirm {

namespace {

using namespace utilities;

constexpr int kEsc = 27;
constexpr int kNameWidth = 50;
constexpr int kFilterWidth = 80;
constexpr int kKeyWidth = 254;
constexpr int kProposedWidth = 70;

// The kinds of copy and append, in the order of their prompts (OPT).
enum Kind { kStandard = 1, kSdf = 2, kDelimited = 3, kStructure = 4 };

struct KindPrompt {
  int col;
  const char* text;
  const char* message;
  const char* name_word;  // what the target or source name is asked as
};

constexpr KindPrompt kCopyKinds[] = {
    {25, "Standard", "Create A Normal Database (.DBF)           ", "Database"},
    {38, "SDF", "Create A System Data Format ASCII File    ", "SDF File"},
    {46, "DELIMITED", "Create An ASCII File With Comma Delimiters", "DELIMITED File"},
    {60, "STRUCTURE", "Create An Empty & Normal Database (.DBF)  ", "Database"},
};

constexpr KindPrompt kAppendKinds[] = {
    {25, "Standard", "Append From A Normal Database (.DBF)           ", "Database"},
    {38, "SDF", "Append From A System Data Format ASCII File    ", "SDF File"},
    {46, "DELIMITED", "Append From An ASCII File With Comma Delimiters", "DELIMITED File"},
};

// The nested single frames drawn around the "Hold those ..." notes, innermost first.
constexpr PanelRect kHoldFrames[] = {{16, 19, 18, 61}, {15, 18, 19, 62}, {14, 17, 20, 63}, {13, 16, 21, 64},
                                     {12, 15, 22, 65}};
// The three nested frames of the existing-file question, innermost first.
constexpr PanelRect kExistsFrames[] = {{16, 11, 18, 54}, {15, 10, 19, 55}, {14, 9, 20, 56}};

// Characters the sort field may not hold: a single field name is what passes.
constexpr std::string_view kNotAFieldName = ", -+<>.";

CopyFormat format_of(int kind) {
  if (kind == kSdf) return CopyFormat::Sdf;
  if (kind == kDelimited) return CopyFormat::Delimited;
  return CopyFormat::Table;
}

// Draws single frames in BLUE without clearing their insides.
template <size_t N>
void nested_frames(const PanelRect (&frames)[N], size_t count = N) {
  set_scheme_color("BLUE");
  for (size_t i = 0; i < count && i < N; ++i) draw_single_frame(frames[i].top, frames[i].left, frames[i].bottom, frames[i].right);
}

// The whole-screen panel of COPY and APPEND: the screen cleared in BLUE, the frame, the
// title and the hint of the table picker.
void full_panel(std::string_view title, std::string_view hint_color) {
  set_scheme_color("BLUE");
  clear_screen();
  draw_single_frame(1, 0, 23, 79);
  centred_title(title, 1, "INVERSE");
  set_scheme_color(hint_color);
  say(4, 5, "Enter Nothing For Listing Of Current Directory...");
}

// Reads THEDB (50 blanks to start) after the label at (row, col) through the picture and
// the validation; the cursor is shown while it is read. False after Esc.
bool read_name(int row, int col, std::string_view label, std::string_view picture, std::string_view valid = {}) {
  memvars().assign("THEDB", Value::character(blanks(kNameWidth)));
  settings().cursor = true;
  say_and_place(row, col, label, "THEDB", picture, valid);
  read_form();
  discard_fields();
  settings().cursor = false;
  return LASTKEY() != kEsc;
}

// The light bar of the kinds, on row 8 after the label; the kind chosen, 0 after Esc.
template <size_t N>
int choose_kind(std::string_view label, const KindPrompt (&kinds)[N]) {
  set_scheme_color("WHITE");
  say(8, 5, label);
  for (const KindPrompt& k : kinds) add_prompt(8, k.col, k.text, k.message);
  memvars().declare_private("OPT");
  memvars().assign("OPT", Value::number(1));
  return menu_to("OPT");
}

// The same-name index of a table, opened as the controlling index when there is one.
void open_same_name_index(const std::string& table) {
  const std::string index = without_extension(table) + indexext();
  if (file_exists(index)) set_index(index);
}

// Opens the table shared in work area 1 (3 attempts) with its same-name index; reports
// another station's hold on the status row.
bool open_shared_in_area1(const std::string& table, bool with_index) {
  workareas().select(1);
  if (!USE_NET(table, false, 3)) {
    if (neterr()) table_in_use_message("Someone in the file: " + table + ".DBF !!!");
    return false;
  }
  if (with_index) open_same_name_index(table);
  return true;
}

// The files a copy of the kind writes under the target name: a table with its memo file,
// or a text file (".TXT" added when the name has no extension).
std::vector<std::string> copy_written_files(std::string_view target, int kind) {
  const bool table = format_of(kind) == CopyFormat::Table;
  return written_files(target, table ? ".DBF" : ".TXT", table);
}

// The existing-file question of COPY: true when the user answers "Y".
bool erase_existing_target() {
  const std::string snapshot = SAVESCREEN(14, 9, 20, 56);
  nested_frames(kExistsFrames);
  const YesNo answer = ask_yes_no_prompt(
      {.row = 17, .col = 17, .text = " FILE ALREADY EXISTS!   ERASE? (Y/N) ", .start_on_yes = true, .tones = {{2323, 2}}});
  if (answer != YesNo::Yes) return false;
  RESTSCREEN(14, 9, 20, 56, snapshot);
  return true;
}

// Asks for the condition of a copy on the open table (FILT sets it as the filter while it
// is typed). False after Esc.
bool read_copy_condition(const std::string& table) {
  set_scheme_color("YELLOW");
  say(13, 5, "Sample condition:   COST > 100 ");
  set_scheme_color("WHITE");
  if (!open_shared_in_area1(table, true)) return false;
  show_field_strip(workareas().current());
  memvars().assign("FILTER", Value::character(blanks(kFilterWidth)));
  settings().cursor = true;
  say_and_place(12, 5, "Enter Condition: ", "FILTER", "@S32", "FILT(dummy)");
  read_form();
  discard_fields();
  settings().cursor = false;
  if (LASTKEY() == kEsc) return false;
  const std::string condition = alltrim(text_var("FILTER"));
  memvars().assign("FILTER", Value::character(condition));
  set_scheme_color("YELLOW");
  say(15, 5, "CONDITION: " + condition.substr(0, 50));
  return true;
}

// After a Standard copy: the new table's record count (and the damaged memos copied, when
// there were any), and a wait for a key.
void show_copied_count(const std::string& target, int64_t damaged_memos) {
  workareas().select(1);
  if (!USE_NET(target, false, 3)) {
    if (neterr()) table_in_use_message("Someone in the file: " + target + ".DBF !!!");
    return;
  }
  WorkArea& area = workareas().current();
  area.go_bottom();
  set_scheme_color("GREEN");
  clear_region(19, 1, 21, 78);
  set_scheme_color("WHITE");
  say(20, 22, "Number of records copied: ");
  set_scheme_color("CYAN");
  say(ROW(), COL(), display_text(Value::number(static_cast<double>(area.lastrec()))));
  if (damaged_memos > 0) {
    set_scheme_color("WHITE");
    say(ROW(), COL(), "   Memos damaged: ");
    set_scheme_color("RBLINK");
    say(ROW(), COL(), std::to_string(damaged_memos));
  }
  set_scheme_color("RBLINK");
  say(21, 24, "Press any key to continue...");
  INKEY(99);
}

// The proposed name of a sorted table or an index: the table's name without extension.
std::string proposed_name(const std::string& table, std::string_view extension = {}) {
  return PAD(without_extension(table) + std::string(extension), kProposedWidth);
}

// Reads a variable after the label through the picture and validation, the cursor shown;
// false after Esc or when it ends empty.
bool read_entry(int row, int col, std::string_view label, std::string_view variable, std::string_view picture,
                std::string_view valid) {
  settings().cursor = true;
  say_and_place(row, col, label, variable, picture, valid);
  read_form();
  discard_fields();
  settings().cursor = false;
  return LASTKEY() != kEsc && !alltrim(text_var(variable)).empty();
}

// The panel of SORT and INDEX: BLUE, cleared and framed, the title centred on its top row.
void small_panel(int bottom, std::string_view title) {
  frame_box({16, 10, bottom, 74}, "BLUE");
  centred_title(title, 16, "INVERSE");
  set_scheme_color("WHITE");
}

// Asks for the table of SORT or INDEX and opens it shared; the table's full name, or ""
// when the operation goes back to the menu.
std::string open_table_to_order() {
  const bool named = read_table_name(17, 12);
  const std::string name = table_in_data_dir(true);
  if (!named || !usable_table(name)) return {};
  if (!USE_NET(name, false, 3)) {
    if (neterr()) table_in_use_message("Someone in the file: " + name + ".DBF !!!");
    return {};
  }
  return name;
}

void refuse_key_expression(int width) {
  memvars().assign("KEY", Value::character(blanks(width)));
  TONE(2323, 1);
}

bool usable_key_type(const std::string& key) {
  const UserTextScope user;
  const std::string type = type_of(key);
  return type == "L" || type == "C" || type == "D" || type == "N";
}

Value FCOPY2_proc(std::vector<Value>&) {
  FCOPY2();
  return Value::character("");
}
Value FAPPEND_proc(std::vector<Value>&) {
  FAPPEND();
  return Value::character("");
}
Value FSORT_proc(std::vector<Value>&) {
  FSORT();
  return Value::character("");
}
Value FINDEX_proc(std::vector<Value>&) {
  FINDEX();
  return Value::character("");
}
Value OKFILE_proc(std::vector<Value>&) { return Value::logical(OKFILE()); }
Value FUNCKEY1_proc(std::vector<Value>&) { return Value::logical(FUNCKEY1()); }
Value FUNCKEY_proc(std::vector<Value>&) { return Value::logical(FUNCKEY()); }
Value F_SORTTO_proc(std::vector<Value>&) { return Value::logical(F_SORTTO()); }
Value F_NTXNAME_proc(std::vector<Value>&) { return Value::logical(F_NTXNAME()); }
Value F_COPYTO_proc(std::vector<Value>&) { return Value::logical(F_COPYTO()); }

}  // namespace

void FCOPY2() {
  ProcFrame frame("FCOPY2");
  declare_form_variables();
  full_panel("[ COPY (.DBF) TO ]", "YELLOW");
  set_scheme_color("WHITE");
  const bool named = read_name(3, 5, "Enter Database Name To COPY FROM: ", "@S17", "fdbf1(dummy)");
  const std::string source = upper(data_dir() + alltrim(text_var("THEDB")));
  if (!named || !usable_table(source)) return;
  memvars().declare_private("THEDB1");
  memvars().assign("THEDB1", Value::character(source));
  set_scheme_color("YELLOW");
  say(22, 5, "Copy Records From ");
  set_scheme_color("WHITE");
  say(ROW(), COL(), rtrim(source.substr(0, 33)));
  const int col = COL() + 1;
  settings().cursor = true;
  const int kind = choose_kind("Type of Copy To: ", kCopyKinds);
  if (kind == 0) return;
  set_scheme_color("WHITE");
  const std::string label = std::string("Enter ") + kCopyKinds[kind - 1].name_word + " Name To Copy Data TO: ";
  const bool targeted = read_name(10, 5, label, "@S24", "F_COPYTO()");
  const std::string target = upper(alltrim(text_var("THEDB")));
  memvars().assign("THEDB", Value::character(target));
  if (!targeted || target.empty()) return;
  if (file_exists(target) || file_exists(target + ".DBF") || anything_at(copy_written_files(target, kind))) {
    if (!erase_existing_target()) return;
  }
  memvars().assign("FILTER", Value::character(""));
  if (kind != kStructure && !read_copy_condition(source)) return;
  set_scheme_color("YELLOW");
  say(22, col, " To ");
  set_scheme_color("WHITE");
  say(ROW(), COL(), target.substr(0, 33));
  set_scheme_color("RBLINK");
  say(17, 20, "Hold those camels while I do this COPY TO");
  nested_frames(kHoldFrames, 4);
  if (!open_shared_in_area1(source, true)) return;
  int64_t damaged_memos = 0;
  if (kind == kStructure) {
    copy_structure(target);
  } else {
    const UserTextScope user;  // the condition is the user's
    damaged_memos = copy_to(target, format_of(kind), text_var("FILTER"));
  }
  if (kind == kStandard) show_copied_count(target, damaged_memos);
  workareas().current().close();
}

bool F_COPYTO() {
  const std::string typed = alltrim(text_var("THEDB"));
  if (LASTKEY() == kEsc || typed.empty()) return true;
  const std::vector<std::string> written = copy_written_files(typed, number_var("OPT"));
  if (!written.empty() && !is_table_or_its_memo(written, text_var("THEDB1"))) return true;
  TONE(2323, 1);
  return false;
}

bool OKFILE() {
  const std::string name = upper(alltrim(text_var("THEDB")));
  return file_exists(name) || file_exists(name + ".DBF");
}

void FAPPEND() {
  ProcFrame frame("FAPPEND");
  declare_form_variables();
  full_panel("[ APPEND FROM ]", "WHITE");
  const bool named = read_name(3, 5, "Enter Database Name To Append Data Into: ", "@S19", "fdbf1(dummy)");
  std::string into = upper(data_dir() + alltrim(text_var("THEDB")));
  if (has_dot(into)) into = directory_part(into) + file_part(into).substr(0, file_part(into).find('.'));
  if (!named || !usable_table(into)) return;
  set_scheme_color("YELLOW");
  say(6, 5, "Append Data Into ");
  set_scheme_color("CYAN");
  say(ROW(), COL(), into);
  const int col = COL() + 1;
  settings().cursor = true;
  const int kind = choose_kind("Type of Append: ", kAppendKinds);
  if (kind == 0) return;
  set_scheme_color("WHITE");
  const std::string label = std::string("Enter ") + kAppendKinds[kind - 1].name_word + " Name To Append Data FROM: ";
  const bool sourced = read_name(10, 5, label, "@S24", "okfile()");
  const std::string source = upper(alltrim(text_var("THEDB")));
  memvars().assign("THEDB", Value::character(source));
  if (!sourced || source.empty()) return;
  // A table to append from that cannot be used is told, as the table appended to is.
  const std::string source_file = has_dot(source) ? source : source + ".DBF";
  if (kind == kStandard && file_exists(source_file) && !usable_table_file(source_file)) return;
  set_scheme_color("YELLOW");
  say(6, col, "From ");
  set_scheme_color("CYAN");
  say(ROW(), COL(), source);
  set_scheme_color("WBLINK");
  say(12, 20, "Hold those horses while I do this APPEND!");
  nested_frames(kHoldFrames);
  if (!open_shared_in_area1(into, true)) return;
  WorkArea& area = workareas().current();
  const int64_t before = area.lastrec();
  const int64_t damaged_memos = append_from(source, format_of(kind));
  const int64_t added = area.lastrec() - before;
  clear_region(12, 15, 22, 65);
  clear_to_eol(MAXROW(), 0);
  set_scheme_color("WHITE");
  say(15, 5, "There Were ");
  set_scheme_color("RBLINK");
  say(ROW(), COL(), std::to_string(added));
  set_scheme_color("WHITE");
  say(ROW(), COL(), " Records Appended Into " + into.substr(0, 30));
  if (damaged_memos > 0) {
    say(16, 5, "Damaged Memos Among Them: ");
    set_scheme_color("RBLINK");
    say(ROW(), COL(), std::to_string(damaged_memos));
  }
  set_scheme_color("RBLINK");
  area.close();
  say(19, 5, "Press Any Key To Continue...");
  TONE(123, 1);
  TONE(1233, 1);
  INKEY(99);
}

void FSORT() {
  ProcFrame frame("FSORT");
  declare_form_variables();
  for (const char* name : {"NDX", "KEY"}) memvars().declare_private(name);
  small_panel(20, "[ SORT A DATABASE ]");
  const std::string table = open_table_to_order();
  if (table.empty()) return;
  WorkArea& area = workareas().current();
  set_scheme_color("YELLOW");
  say(17, 33, PAD(table, 33));
  memvars().assign("NDX", Value::character(proposed_name(table)));
  show_field_strip(area);
  set_scheme_color("WHITE");
  if (!read_entry(18, 12, "Enter Name of Sorted File: ", "NDX", "@S30", "F_SORTTO()")) {
    area.close();
    return;
  }
  const std::string sorted = upper(alltrim(text_var("NDX")));
  set_scheme_color("YELLOW");
  say(18, 39, PAD(sorted, 33));
  set_scheme_color("WHITE");
  memvars().assign("KEY", Value::character(blanks(kKeyWidth)));
  if (!read_entry(19, 12, "Enter the Key Expression: ", "KEY", "@!S30 ", "funckey1(dummy)")) {
    area.close();
    return;
  }
  sort_to(sorted, alltrim(text_var("KEY")));
}

bool F_SORTTO() {
  const std::string typed = alltrim(text_var("NDX"));
  if (LASTKEY() == kEsc || typed.empty()) return true;
  // Every file the sort would write (the table, ".DBF" added, and the memo file beside
  // it), in any letter case, is refused when it exists: so is the source under any of
  // its names.
  const std::vector<std::string> written = written_files(typed, ".DBF", true);
  return !written.empty() && !file_exists(typed) && !anything_at(written) &&
         !is_table_or_its_memo(written, text_var("THEDB"));
}

bool FUNCKEY1() {
  const std::string key = alltrim(text_var("KEY"));
  if (key.find_first_of(kNotAFieldName) != std::string::npos || !usable_key_type(key)) {
    refuse_key_expression(252);
    return false;
  }
  return true;
}

void FINDEX() {
  ProcFrame frame("FINDEX");
  declare_form_variables();
  for (const char* name : {"NDX", "KEY"}) memvars().declare_private(name);
  small_panel(19, "[ INDEX A DATABASE ]");
  const std::string table = open_table_to_order();
  if (table.empty()) return;
  WorkArea& area = workareas().current();
  memvars().assign("NDX", Value::character(proposed_name(table, indexext())));
  show_field_strip(area);
  small_panel(19, "[ INDEX A DATABASE ]");
  if (!read_entry(17, 12, "Enter Name of Index File: ", "NDX", "@S30", "F_NTXNAME()")) {
    area.close();
    return;
  }
  const std::string index = alltrim(text_var("NDX"));
  memvars().assign("KEY", Value::character(blanks(kKeyWidth)));
  if (!read_entry(18, 12, "Enter the Key Expression: ", "KEY", "@!S30 ", "funckey(dummy)")) {
    area.close();
    return;
  }
  const UserTextScope user;  // the key is the user's
  index_on(alltrim(text_var("KEY")), index);
}

bool F_NTXNAME() {
  const std::string name = alltrim(text_var("NDX"));
  if (upper(name).find(upper(indexext())) == std::string::npos && has_dot(name)) return false;
  return LASTKEY() == kEsc || name.empty() || !is_table_or_its_memo(written_files(name, indexext(), false), text_var("THEDB"));
}

bool FUNCKEY() {
  if (!usable_key_type(alltrim(text_var("KEY")))) {
    refuse_key_expression(kFilterWidth);
    return false;
  }
  return true;
}

ZIRM_PROCEDURE(FCOPY2, FCOPY2_proc);
ZIRM_PROCEDURE(FAPPEND, FAPPEND_proc);
ZIRM_PROCEDURE(FSORT, FSORT_proc);
ZIRM_PROCEDURE(FINDEX, FINDEX_proc);
ZIRM_PROCEDURE(OKFILE, OKFILE_proc);
ZIRM_PROCEDURE(FUNCKEY1, FUNCKEY1_proc);
ZIRM_PROCEDURE(FUNCKEY, FUNCKEY_proc);
ZIRM_PROCEDURE(F_SORTTO, F_SORTTO_proc);
ZIRM_PROCEDURE(F_NTXNAME, F_NTXNAME_proc);
ZIRM_PROCEDURE(F_COPYTO, F_COPYTO_proc);

}  // namespace zirm
