// The pickers and checks every operation of the utilities shares: the table picker run
// when a table name is entered, the field strip, the condition check, the exclusive open
// and the tests for a table file and a data key.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/file_checks.h"
#include "common/panel.h"
#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "common/screen_rows.h"
#include "common/table_open.h"
#include "platform/dos_paths.h"
#include "platform/files.h"
#include "services/console/keyboard.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/dates.h"
#include "services/core/format.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/data/indexes.h"
#include "services/data/record_scope.h"
#include "services/data/workareas.h"
#include "services/expr/expr.h"
#include "services/ui/forms.h"
#include "services/ui/pick_list.h"
#include "support/screen_helpers.h"
#include "support/string_helpers.h"
#include "support/tone.h"
#include "utilities/util_shared.h"
#include "utilities/utilities.h"

namespace zirm {

namespace {

using namespace utilities;

constexpr int kEntryWidth = 70;   // a refused table name is put back this wide
constexpr int kFilterWidth = 80;  // a refused condition is put back this wide
constexpr int kListTop = 4;
constexpr int kListLeft = 10;
constexpr int kListRight = 49;
constexpr int kListLastRow = 22;
constexpr int kStripWidth = 60;  // a strip line takes fields while shorter than this
constexpr int kStripPause = 4;   // a tone and a pause before every 4th line
constexpr int kDaysToUnixEpoch = 2440588;  // the Julian day number of 1 January 1970

// The table-name codes of the first byte that ISDBF accepts.
constexpr unsigned char kTableBytes[] = {3, 131, 57, 58};

// The files (never directories) a DOS pattern matches.
std::vector<DirEntry> files_matching(const std::string& pattern) {
  std::vector<DirEntry> found = dos_find(pattern);
  found.erase(std::remove_if(found.begin(), found.end(), [](const DirEntry& e) { return e.is_dir; }), found.end());
  return found;
}

// One line of the picker: name, size and date between vertical bars. A name longer than
// its column (a Linux name) is shown cut to it with a mark at its end; the file picked
// is still used by its whole name.
constexpr size_t kNameColumn = 12;
constexpr char kNameCutMark = '\xAF';  // >>

std::string picker_line(const DirEntry& e) {
  const int32_t julian = static_cast<int32_t>(kDaysToUnixEpoch + (e.mtime >= 0 ? e.mtime / 86400 : 0));
  std::string name = e.name;
  if (name.size() > kNameColumn) name = name.substr(0, kNameColumn - 1) + kNameCutMark;
  name.resize(kNameColumn, ' ');
  return name + "  \xB3 " + str_of(static_cast<double>(e.size), 10) + " \xB3 " + date_to_display(julian);
}

// The "No Databases in Current Directory..." box, for up to 3 seconds.
void no_tables_box() {
  const std::string saved = SAVESCREEN(14, 15, 16, 54);
  frame_box({14, 15, 16, 54}, "BLUE");
  set_scheme_color("WBLINK");
  say(15, 17, "No Databases in Current Directory...");
  memvars().assign("THEDB", Value::character(blanks(kEntryWidth)));
  TONE(2323, 1);
  INKEY(3);
  RESTSCREEN(14, 15, 16, 54, saved);
}

// The rule of the picker's columns: a corner, the three columns' widths of lines, a
// corner, with the junctions between them.
std::string column_rule(char left, char junction, char right) {
  return std::string(1, left) + std::string(14, '\xC4') + junction + std::string(12, '\xC4') + junction +
         std::string(10, '\xC4') + right;
}

// How a list of files looks: the table picker, or the file list of ERASE, TYPE and the
// simple editor.
struct PickerLook {
  const char* title;
  int title_col;
  const char* title_color;
  const char* inner;  // written again inside the title's brackets, or nullptr
  int inner_col;
  PanelRect hint_box;
  const char* hint;  // the first line of the hint ("Highlight a database")
};

constexpr PickerLook kTablePickerLook = {"[ PICK A DATABASE ]", 19, "CYAN", "PICK A DATABASE", 21,
                                         {13, 53, 18, 78}, "Highlight a database"};

void draw_picker(int bottom, bool more, const PickerLook& look) {
  frame_box({kListTop, kListLeft, bottom, kListRight}, "CYAN");
  set_scheme_color(look.title_color);
  say(4, look.title_col, look.title);
  if (look.inner) {
    set_scheme_color("WHITE");
    say(4, look.inner_col, look.inner);
  }
  set_scheme_color("YELLOW");
  say(5, 12, "FILE NAME      SIZE         DATE USED");
  frame_box(look.hint_box, "CYAN");
  say(6, 10, column_rule('\xC3', '\xC2', '\xB4'));
  say(bottom, 10, column_rule('\xC0', '\xC1', '\xD9'));
  set_scheme_color("GREEN");
  CENTER1("               PRESS  Esc  TO ABORT...               ", status_row());
  set_scheme_color("YELLOW");
  const int row = look.hint_box.top + 1;
  const int col = look.hint_box.left + 2;
  say(row, col, look.hint);
  say(row + 1, col, "using the \x18 or \x19");
  say(row + 2, col, "arrow keys, then press");
  say(row + 3, col, "Enter/Return.");
  if (more) {
    set_scheme_color("RBLINK");
    say(bottom, 51, " More \x19 ");
  }
}

// Shows the files, sorted by their names, and lets the user pick one: the file picked,
// or nullptr after Esc. The files are sorted in place.
const DirEntry* pick_listed(std::vector<DirEntry>& files, const PickerLook& look) {
  std::sort(files.begin(), files.end(), [](const DirEntry& a, const DirEntry& b) {
    return a.name != b.name ? a.name < b.name : picker_line(a) < picker_line(b);
  });
  settings().cursor = false;
  int bottom = 7 + static_cast<int>(files.size());
  const bool more = bottom > kListLastRow;
  bottom = std::min(bottom, kListLastRow);
  draw_picker(bottom, more, look);
  Value items = Value::array(files.size());
  for (size_t i = 0; i < files.size(); ++i) (*items.arr())[i] = Value::character(picker_line(files[i]));
  set_scheme_color("CYAN");
  bind_help_key();
  const int chosen = ACHOICE(7, 11, bottom - 1, 48, items, Value::logical(true), "", 0, 0);
  if (chosen == 0) return nullptr;
  return &files[static_cast<size_t>(chosen - 1)];
}

// Shows the list of files and lets the user pick one; returns the validation's answer.
Value pick_from(std::vector<DirEntry> files) {
  const std::string snapshot = save_screen_image();
  const DirEntry* chosen = pick_listed(files, kTablePickerLook);
  if (!chosen) {
    // The calling form ends with Esc as its last key; the operation then goes back.
    discard_fields();
    return Value::logical(true);
  }
  memvars().assign("THEDB", Value::character(without_extension(chosen->name)));
  restore_screen_image(snapshot);
  return Value::logical(true);
}

bool has_wildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

Value FDBF1_proc(std::vector<Value>&) { return FDBF1(); }

Value FSCROLL1_proc(std::vector<Value>& args) {
  FSCROLL1(args.size() > 0 ? args[0] : Value(), args.size() > 1 ? args[1] : Value(), int_arg(args, 2, 0));
  return Value::character("");
}

Value FILT_proc(std::vector<Value>&) { return Value::logical(FILT()); }
Value F_CK_FIL_proc(std::vector<Value>& args) { return Value::logical(F_CK_FIL(text_arg(args, 0))); }
Value ISDBF_proc(std::vector<Value>& args) { return Value::logical(ISDBF(text_arg(args, 0))); }

}  // namespace

namespace utilities {

std::string pick_file_here(FileListTitle title) {
  static constexpr PanelRect kHints = {3, 53, 8, 78};
  static constexpr PickerLook kLooks[] = {
      {"[ ERASE THE FILE ]", 19, "INVERSE", nullptr, 0, kHints, "Highlight a file"},
      {"[ EDIT ASCII/TEXT FILE ]", 19, "INVERSE", "EDIT ASCII/TEXT FILE", 21, kHints, "Highlight a file"},
      {"[ EDIT THE FILE ]", 21, "INVERSE", nullptr, 0, kHints, "Highlight a file"},
  };
  std::vector<DirEntry> files = files_matching("*.*");
  const DirEntry* chosen = pick_listed(files, kLooks[static_cast<int>(title)]);
  if (!chosen) {
    discard_fields();
    return {};
  }
  return chosen->name;
}

}  // namespace utilities

Value FDBF1() {
  ProcFrame frame("FDBF1");
  const std::string mask = upper(alltrim(text_var("THEDB")));
  memvars().assign("THEDB", Value::character(mask));
  const std::string dir = data_dir();
  if (!mask.empty() && !has_wildcard(mask) && table_exists(dir + mask)) return Value::logical(true);
  const std::vector<DirEntry> by_mask = mask.empty() ? std::vector<DirEntry>{} : files_matching(dir + mask);
  if (!mask.empty() && by_mask.empty()) {
    memvars().assign("THEDB", Value::character(PAD(mask, kEntryWidth)));
    return Value::logical(false);
  }
  std::vector<DirEntry> listed = by_mask;
  if (listed.empty()) listed = files_matching(dir + "*.DBF");
  if (listed.empty()) {
    no_tables_box();
    return Value::character("");
  }
  return pick_from(std::move(listed));
}

void FSCROLL1(const Value& names, const Value& types, int count, CodePage page) {
  ProcFrame frame("FSCROLL1");
  frame_box({1, 1, 5, 78}, "GREEN", FrameLine::Double);
  set_scheme_color("INVERSE");
  CENTER1("[ FIELD NAMES & TYPE ]", 1);
  set_scheme_color("MAGENTA");
  const auto element = [](const Value& arr, int i) {
    if (!arr.is_array() || i < 0 || static_cast<size_t>(i) >= arr.arr()->size()) return std::string();
    const Value& v = (*arr.arr())[static_cast<size_t>(i)];
    return v.is_text() ? alltrim(v.text()) : std::string();
  };
  int field = count - 1;
  int lines = 0;
  while (field >= 0) {
    // The names are the table's text, in its code page; the rest is the program's.
    std::vector<std::pair<std::string, bool>> pieces;
    size_t width = 0;
    while (static_cast<int>(width) < kStripWidth && field >= 0) {
      const std::string name = element(names, field);
      const std::string rest = "{" + element(types, field) + "} \xFE ";
      pieces.emplace_back(name, true);
      pieces.emplace_back(rest, false);
      width += name.size() + rest.size();
      --field;
    }
    ++lines;
    SCROLL(2, 2, 4, 77, 1);
    if (lines % kStripPause == 0) {
      TTONE(232, 1);
      INKEY(4);
    }
    say(4, 2, "");
    for (const auto& [text, table_text] : pieces) {
      const TableText in_page(table_text ? page : CodePage::k437);
      say(ROW(), COL(), text);
    }
  }
}

bool FILT() {
  ProcFrame frame("FILT");
  const std::string condition = alltrim(text_var("FILTER"));
  memvars().assign("FILTER", Value::character(condition));
  // The condition is the user's: it reaches no procedure of the shell but the few a
  // user's expression may call, also when the filter is tested later on every record.
  const UserTextScope user;
  if (condition.empty() || type_of(condition) == "L") {
    set_filter(condition);
    return true;
  }
  TONE(121, 0.1);
  memvars().assign("FILTER", Value::character(PAD(condition, kFilterWidth)));
  return false;
}

bool F_CK_FIL(std::string_view name) {
  ProcFrame frame("F_CK_FIL");
  const std::string table = without_extension(alltrim(name));
  if (!USE_NET(table, true, 3)) {
    if (neterr()) table_in_use_message("Someone using DATABASE: " + table + " EXCLUSIVELY!!!", true);
    return false;
  }
  if (file_exists(table + indexext())) set_index(table + indexext());
  return true;
}

bool ISDBF(std::string_view name) {
  std::string file = alltrim(name);
  if (upper(file_part(file)).find(".DBF") == std::string::npos) file += ".DBF";
  if (!file_exists(file)) return false;
  OpenResult in = filesystem().open(shell_file_path(file), FileAccess::Read, FileShare::Private);
  if (!in.file) return false;
  unsigned char first = 0;
  if (in.file->read_at(0, &first, 1) != 1) return false;
  return std::find(std::begin(kTableBytes), std::end(kTableBytes), first) != std::end(kTableBytes);
}


ZIRM_PROCEDURE(FDBF1, FDBF1_proc);
ZIRM_PROCEDURE(FSCROLL1, FSCROLL1_proc);
ZIRM_PROCEDURE(FILT, FILT_proc);
ZIRM_PROCEDURE(F_CK_FIL, F_CK_FIL_proc);
ZIRM_PROCEDURE(ISDBF, ISDBF_proc);

}  // namespace zirm
