#include "shell/main_menu.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/exit_code.h"
#include "common/file_checks.h"
#include "common/help_key.h"
#include "common/panel.h"
#include "common/screen_rows.h"
#include "common/screen_procs.h"
#include "common/start_notes.h"
#include "common/table_open.h"
#include "config/colorset.h"
#include "config/config_store.h"
#include "config/fonts.h"
#include "config/mouse.h"
#include "config/screen_modes.h"
#include "errors/error_screens.h"
#include "platform/clock.h"
#include "platform/dos_paths.h"
#include "platform/files.h"
#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/errors.h"
#include "services/core/format.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/data/indexes.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "services/ui/lightbar_menu.h"
#include "services/ui/pick_list.h"
#include "shell/data_files.h"
#include "shell/launch.h"
#include "shell/login.h"
#include "shell/main_frame.h"
#include "support/clock24.h"
#include "support/file_handles.h"
#include "support/machine_info.h"
#include "support/screen_helpers.h"
#include "support/string_helpers.h"
#include "support/tone.h"

namespace zirm {

namespace {

constexpr int kProgramWidth = 15;
constexpr int kDescWidth = 50;
constexpr int kOpenTries = 5;
constexpr std::string_view kDiskSpaceLabel = "Available Diskspace: ";
constexpr std::string_view kBytesWord = " bytes";
constexpr std::string_view kOpenFailure = "Error trying to open ZIRMMENU.DBF!";
constexpr std::string_view kMenuChangedNote = "The menu has changed since it was shown: nothing was started.";
constexpr std::string_view kMenuInUseNote = "The menu table is in use by another station: nothing was started.";
// How often the waiting menu looks at its table, at most.
constexpr int64_t kMenuLookMs = 2000;
// The pick list's window of the menu's entries.
constexpr int kListTop = 13;
constexpr int kListLeft = 7;
constexpr int kListRight = 74;

// The menu table as the entries were last built from it: the stamps of the table and of
// its index, looked at again at most every two seconds while the menu waits (one open
// and one look at the attributes of each file, nothing read).
class MenuTableWatch {
 public:
  // Takes the stamps of the files now, before the entries are read from them: a change
  // made while they are read shows at the next look.
  void take(const std::string& table, const std::string& index) {
    table_ = table;
    index_ = index;
    stamps_ = stamps();
    next_look_ = clock_source().monotonic_ms() + kMenuLookMs;
  }

  // At an idle moment of the menu's wait: whether the files changed since the stamps were
  // taken (looked at only once the interval has passed since the last look).
  bool changed() {
    if (table_.empty()) return false;
    const int64_t now = clock_source().monotonic_ms();
    if (now < next_look_) return false;
    next_look_ = now + kMenuLookMs;
    const std::pair<FileStamp, FileStamp> now_stamps = stamps();
    // A table that is gone is left to the launch, which reports it.
    return now_stamps.first.exists && now_stamps != stamps_;
  }

 private:
  std::pair<FileStamp, FileStamp> stamps() const { return {file_stamp(table_), file_stamp(index_)}; }

  std::string table_;
  std::string index_;
  std::pair<FileStamp, FileStamp> stamps_;
  int64_t next_look_ = 0;
};

// Where the light bar stood: on a program entry (its name and record) or a fixed one.
struct BarPlace {
  bool program = false;
  std::string name;  // the entry's PROGRAM, as its first 15 characters show it
  int64_t recno = 0;
  std::string text;  // a fixed entry's text
};


// Output back to the screen, printing back to the default printer, console on.
void reset_output() {
  Settings& s = settings();
  s.device = OutputDevice::Screen;
  s.printer_target.clear();
  s.console = true;
}

void restore_image_var(std::string_view name) {
  const std::string image = text_var(name);
  if (!image.empty()) RESTSCREEN(image);
}

// The shell between its start-up and its end: the state the main loop keeps.
class MenuShell {
 public:
  explicit MenuShell(const std::vector<std::string>& words) : words_(words) {}

  // Start-up steps 4 to 17; ends the program for the INDEX word or a menu table that
  // cannot be opened.
  void start_up();
  // The main loop; never returns.
  [[noreturn]] void run();

 private:
  bool index_word() const { return !words_.empty() && upper(words_[0]).find("INDEX") != std::string::npos; }
  std::string menu_table() const { return text_var("D_DBLOC") + "zirmmenu"; }
  // Builds the menu table's index, beside and renamed into place, with the index panel
  // naming the table and the index file.
  static void build_menu_index() {
    const std::string base = text_var("D_DBLOC") + "ZIRMMENU";
    CINDEX(base, base, "PROGRAM");
  }

  void set_options();
  void set_screen_mode();
  [[noreturn]] void rebuild_index_and_end();
  void open_menu_table();
  void build_menu_array();
  [[noreturn]] void fatal_exit(bool at_start_up, std::string_view message = kOpenFailure,
                                std::optional<int> code = std::nullopt);
  void require_writable_folder(const std::string& dir);
  void open_menu();
  bool open_and_build(const std::function<bool()>& open);
  void reopen_menu_table();
  void show_disk_space();
  void pass();
  void after_module(std::string_view fixed_entry);
  void launch();
  int entry_position(const std::string& shown, int64_t recno) const;
  bool open_menu_again(int tries);
  int choose();
  void follow_table(int item);
  BarPlace bar_place(int item) const;
  int entry_of_place(const BarPlace& place) const;
  void run_module(std::string_view name);

  std::vector<std::string> words_;
  const ScreenModeRows* rows_ = &screen_mode_rows(1);
  // The menu record of each program entry of ARRMENU, beside its text.
  std::vector<int64_t> entry_records_;
  // The files the entries were built from, looked at while the menu waits.
  MenuTableWatch watch_;
  int opt_ = 1;
  // Said on the status row with the first menu: why the settings were not written.
  std::string start_note_;
};

void MenuShell::set_options() {
  Settings& s = settings();
  s.menu_wrap = true;
  s.scoreboard = false;
  s.exact = false;
  s.exclusive = false;
  s.deleted = false;
  bind_help_key();
  s.cursor = false;
}

void MenuShell::set_screen_mode() {
  const int mode = number_var("D_SMODE", 1);
  set_fitted_mode(mode, number_var("D_SMODES", 3));
  VINIT();
  rows_ = &configured_screen_rows();
  if (mode < 2) FFONTS(number_var("D_FONT", 1));
  set_message_row(rows_->message_row, true);
}

void MenuShell::rebuild_index_and_end() {
  build_menu_index();
  set_scheme_color("WHITE");
  restore_image_var("FIRSTSCRN");
  settings().cursor = true;
  clear_to_eol(24, 0);
  workareas().close_all();
  throw ProgramExit{0, {}, false};
}

void MenuShell::fatal_exit(bool at_start_up, std::string_view message, std::optional<int> code) {
  TONE(2323, 3);
  workareas().close_all();
  restore_image_var("FIRSTSCRN");
  reset_output();
  set_scheme_color("WHITE");
  settings().cursor = true;
  screen().set_cursor(rows_->status_row, 0);
  SETMODE(number_var("D_SMODES", 3));
  VINIT();
  if (at_start_up) M_SET_OFF();
  throw ProgramExit{code.value_or(kExitAbandoned), "\n\n\n" + std::string(message), false};
}

// The program's files are made and rewritten in its folders: one this account may not
// write ends the start with the folder and the missing right named.
void MenuShell::require_writable_folder(const std::string& dir) {
  if (dir.empty() || !write_refused_in(dir)) return;
  fatal_exit(true,
             "ZIRM MENU may not write in the folder\n  " + dir +
                 "\n(no write permission for this account there), so its files cannot be made\n"
                 "or changed. See \"One folder, several users and machines\" in the manual\n"
                 "ZIRMMENU.DOC (F1 in the help) or docs/manual.md.",
             kExitAbandoned);
}

void MenuShell::open_menu_table() {
  if (!open_menu_again(kOpenTries)) fatal_exit(true);
}

// Opens the menu table with its index through `open` and builds the menu; false when
// `open` did not open the table. The index is derived data: found damaged while this copy
// can hold the table for itself alone (as PACK does), it is built again beside and renamed
// into place, with the index panel, and the opening goes on; while other copies hold the
// table open, the damage is reported as before.
bool MenuShell::open_and_build(const std::function<bool()>& open) {
  std::optional<ErrorInfo> damage;
  try {
    QuietErrorKind quiet(ErrorKind::IndexCorrupted);
    if (!open()) return false;
    build_menu_array();
    return true;
  } catch (const RuntimeError& e) {
    if (e.info().kind != ErrorKind::IndexCorrupted) throw;
    damage = e.info();
  }
  workareas().select(1);
  workareas().current().close();
  const bool alone = USE_NET(menu_table(), true, 1);
  workareas().current().close();
  if (!alone) raise_error(*damage);
  build_menu_index();
  workareas().current().close();
  if (!open()) return false;
  build_menu_array();
  return true;
}

void MenuShell::open_menu() {
  open_and_build([this] {
    open_menu_table();
    return true;
  });
}

// A new entry left with Esc in another station's menu editor, which could not take it back
// out of the table because a record was appended behind it: deleted, with neither a name
// nor a command. It is no program of the site, and its empty command would open the
// command processor, so the menu leaves it out until a PACK removes it.
bool abandoned_entry(WorkArea& menu, int program, int command) {
  if (!menu.deleted()) return false;
  const auto blank = [&](int field) { return field < 0 || alltrim(menu.get_field(field).text()).empty(); };
  return blank(program) && blank(command);
}

void MenuShell::build_menu_array() {
  WorkArea& menu = workareas().area(1);
  if (const Table* table = menu.table()) watch_.take(table->path(), shell_file_path(text_var("D_DBLOC") + "zirmmenu.ntx"));
  const int64_t records = menu.lastrec();
  const int program = menu.field_index("PROGRAM");
  const int desc = menu.field_index("DESC");
  const int command = menu.field_index("PROG_NAME");
  std::vector<std::string> texts;
  menu.go_top();
  entry_records_.clear();
  for (int64_t i = 0; i < records; ++i) {
    if (!abandoned_entry(menu, program, command)) {
      const std::string name = program >= 0 ? menu.get_field(program).text() : std::string();
      const std::string text = desc >= 0 ? menu.get_field(desc).text() : std::string();
      texts.push_back(menu_entry_text(name, text, menu.recno()));
      entry_records_.push_back(menu.recno());
    }
    menu.skip();
    screen().present_if_due();
  }
  const int count = static_cast<int>(texts.size()) + 3;
  memvars().assign("X", Value::number(count));
  memvars().release("ARRMENU");
  memvars().declare_public("ARRMENU");
  Value items = Value::array(static_cast<size_t>(count));
  ArrayData& entries = *items.arr();
  for (size_t i = 0; i < texts.size(); ++i) entries[i] = Value::character(std::move(texts[i]));
  entries[static_cast<size_t>(count - 3)] = Value::character(std::string(kMiscEntry));
  entries[static_cast<size_t>(count - 2)] = Value::character(std::string(kConfigEntry));
  entries[static_cast<size_t>(count - 1)] = Value::character(std::string(kExitEntry));
  memvars().assign("ARRMENU", items);
}

void MenuShell::start_up() {
  set_options();
  PUBLIC();
  require_writable_folder(current_dir());
  if (!shell_file_exists(kConfigFileName)) ALLHERE();
  // A copy the start-up could not make (a full disk) leaves the first-run values.
  if (shell_file_exists(kConfigFileName)) restore_config(ConfigCopy::Local);
  const std::string dbloc = alltrim(text_var("D_DBLOC"));
  if (!dbloc.empty()) require_writable_folder(dos_to_linux(dbloc));
  COLORSET(!logical_var("D_COLOR", true) || words_.size() > 3);
  ALLHERE();
  start_note_ = take_start_note();
  set_screen_mode();
  if (index_word()) rebuild_index_and_end();
  HEADSCRN();
  open_menu();
  workareas().area(1).go_top();
  memvars().assign("HEADSCRN", Value::character(save_screen_image()));
  opt_ = 1;
  memvars().assign("OPT", Value::number(opt_));
}

// Opens the menu table in work area 1 with its index, trying as USE_NET does (`tries` 0:
// one silent attempt, no count-down box). The table may have moved with the data
// directory the configuration changed: a folder that holds the table without its index
// gets the index built, as at start-up. False when the table could not be opened.
bool MenuShell::open_menu_again(int tries) {
  workareas().select(1);
  if (tries > 0) {
    if (!USE_NET(menu_table(), false, tries)) return false;
  } else {
    // Refused while another station holds the table for itself: the area stays empty.
    workareas().current().use(menu_table());
    if (!workareas().current().used()) return false;
  }
  const std::string index = text_var("D_DBLOC") + "zirmmenu.ntx";
  if (!shell_file_exists(index)) build_menu_index();
  set_index(text_var("D_DBLOC") + "zirmmenu");
  workareas().current().go_top();
  set_order(1);
  return true;
}

void MenuShell::reopen_menu_table() {
  if (!open_menu_again(kOpenTries)) fatal_exit(false);
}

void MenuShell::show_disk_space() {
  set_scheme_color("GREEN");
  // Disks of today hold more than the 999,999,999,999 bytes the original picture shows,
  // so the picture has room for three more digits; smaller sizes read the same.
  constexpr std::string_view kPicture = "999,999,999,999,999";
  const std::string bytes = ltrim(transform(Value::number(DISKSPACE()), kPicture));
  // Padded to the longest text, so that a shorter figure leaves nothing of the last one.
  const std::string text = std::string(kDiskSpaceLabel) + bytes + std::string(kBytesWord);
  say(9, 10, PAD(text, static_cast<int>(kDiskSpaceLabel.size() + kPicture.size() + kBytesWord.size())));
  set_scheme_color("WHITE");
}

// Runs a module reached from the menu by its procedure name (the utilities, MISC, and
// the configuration, CONFIG); a module that is not part of the program yet returns at
// once, as after its work.
void MenuShell::run_module(std::string_view name) { call_procedure_if_registered(name); }

// The menu follows its table: what the module (or another station meanwhile) changed in
// it shows at once, the bar on the same fixed entry before the Down that moves it on.
void MenuShell::after_module(std::string_view fixed_entry) {
  // The configuration may have changed the screen's rows.
  rows_ = &configured_screen_rows();
  set_message_row(rows_->message_row, true);
  reopen_menu_table();
  build_menu_array();
  opt_ = entry_position(std::string(fixed_entry), 0);
  typeahead_push(24);
  restore_image_var("HEADSCRN");
  set_scheme_color("WHITE");
  settings().cursor = false;
}

void MenuShell::pass() {
  M_SET_ON();
  CLOCK24(11, 60, 31);
  show_disk_space();
  bind_help_key();
  if (!start_note_.empty()) {
    status_message({.text = start_note_, .tones = {{2323, 1}}, .row = rows_->status_row});
    start_note_.clear();
  }
  opt_ = choose();
  memvars().assign("OPT", Value::number(opt_));
  UNCLOCK24();
  clear_to_eol(rows_->status_row, 0);
  const Value* items = memvars().find("ARRMENU");
  const int count = items && items->is_array() ? static_cast<int>(items->arr()->size()) : 0;
  memvars().assign("X", Value::number(count));
  switch (menu_action(opt_, count, alltrim(text_var("THEUSER")), text_var("P_EXCLUDE"))) {
    case MenuAction::MoveToExit: opt_ = count; break;
    case MenuAction::Login:
      if (GETPASS()) {
        KEYBOARD("\r");
      } else {
        memvars().assign("THEUSER", Value::character(""));
      }
      break;
    case MenuAction::Exit:
      UNCLOCK24();
      F_EXIT();
      restore_image_var("HEADSCRN");
      set_scheme_color("WHITE");
      settings().cursor = false;
      reset_output();
      break;
    case MenuAction::Misc:
      run_module("MISC");
      after_module(kMiscEntry);
      break;
    case MenuAction::Config:
      run_module("CONFIG");
      after_module(kConfigEntry);
      break;
    case MenuAction::Launch: launch(); break;
    case MenuAction::Refuse:
      TTONE(2323, 1);
      TTONE(4242, 1);
      break;
  }
  settings().deleted = false;
  reset_output();
}

// The wait for a choice. The menu table is closed meanwhile (another station may pack it)
// and looked at every two seconds; a change builds the entries again and shows them with
// the bar on the same entry and row, the rest of the screen and the clock as they were,
// and the wait goes on. Changes seen while a key is handled wait for the next idle moment.
int MenuShell::choose() {
  int row = 0;
  for (;;) {
    workareas().area(1).close();
    const Value items = memvars().find("ARRMENU") ? *memvars().find("ARRMENU") : Value();
    AchoiceWatch watch;
    watch.stop = [this] { return watch_.changed(); };
    const int choice =
        ACHOICE(kListTop, kListLeft, rows_->menu_list_bottom, kListRight, items, Value::logical(true), "", opt_, row, &watch);
    if (!watch.stopped) return choice;
    opt_ = watch.item;
    row = watch.row;
    follow_table(watch.item);
  }
}

// The menu table changed while the menu waited: the entries are built again and the bar
// put on the entry it was on. A table another station holds for itself just now is
// looked at again at the next look (the stamps stay those of the last build).
void MenuShell::follow_table(int item) {
  const BarPlace place = bar_place(item);
  if (!open_and_build([this] { return open_menu_again(0); })) return;
  opt_ = entry_of_place(place);
  memvars().assign("OPT", Value::number(opt_));
  // Rows a shorter list no longer fills are blank again.
  clear_region(kListTop, kListLeft, rows_->menu_list_bottom, kListRight);
}

BarPlace MenuShell::bar_place(int item) const {
  BarPlace place;
  const Value* menu = memvars().find("ARRMENU");
  const size_t i = static_cast<size_t>(item - 1);
  if (!menu || !menu->is_array() || item < 1 || i >= menu->arr()->size()) return place;
  const Value& entry = (*menu->arr())[i];
  const std::string text = entry.is_text() ? entry.text() : std::string();
  place.program = i < entry_records_.size();
  place.name = text.substr(0, std::min(text.size(), static_cast<size_t>(kProgramWidth)));
  place.recno = place.program ? entry_records_[i] : 0;
  place.text = text;
  return place;
}

// The entry (from 1) of the rebuilt menu for the bar's old place: the same record under
// the same name; else the first entry of that name; else the nearest, the first entry
// after it in name order (the last program entry when none follows, "Misc Routines" when
// there is none). A fixed entry stays itself.
int MenuShell::entry_of_place(const BarPlace& place) const {
  const Value* menu = memvars().find("ARRMENU");
  if (!menu || !menu->is_array() || menu->arr()->empty()) return 1;
  const ArrayData& entries = *menu->arr();
  const size_t programs = std::min(entry_records_.size(), entries.size());
  const auto name_of = [&](size_t i) {
    const std::string text = entries[i].is_text() ? entries[i].text() : std::string();
    return text.substr(0, std::min(text.size(), static_cast<size_t>(kProgramWidth)));
  };
  if (!place.program) {
    for (size_t i = programs; i < entries.size(); ++i) {
      if (entries[i].is_text() && entries[i].text() == place.text) return static_cast<int>(i) + 1;
    }
    return std::clamp(opt_, 1, static_cast<int>(entries.size()));
  }
  for (size_t i = 0; i < programs; ++i) {
    if (entry_records_[i] == place.recno && name_of(i) == place.name) return static_cast<int>(i) + 1;
  }
  for (size_t i = 0; i < programs; ++i) {
    if (name_of(i) == place.name) return static_cast<int>(i) + 1;
  }
  for (size_t i = 0; i < programs; ++i) {
    if (name_of(i) > place.name) return static_cast<int>(i) + 1;
  }
  return programs > 0 ? static_cast<int>(programs) : std::min(static_cast<int>(entries.size()), 1);
}

// The entry of ARRMENU (from 1) with this text and record number; failing that the first
// with the same name and description; failing that the bar's place, within the menu.
int MenuShell::entry_position(const std::string& shown, int64_t recno) const {
  const Value* menu = memvars().find("ARRMENU");
  if (!menu || !menu->is_array() || menu->arr()->empty()) return 1;
  const ArrayData& entries = *menu->arr();
  const std::string_view visible = std::string_view(shown).substr(0, kMenuEntryShown);
  int same_text = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].is_text()) continue;
    const std::string& text = entries[i].text();
    const bool program = i < entry_records_.size();
    if (text == shown && (!program || entry_records_[i] == recno)) return static_cast<int>(i) + 1;
    if (same_text == 0 && std::string_view(text).substr(0, kMenuEntryShown) == visible) same_text = static_cast<int>(i) + 1;
  }
  if (same_text > 0) return same_text;
  return std::clamp(opt_, 1, static_cast<int>(entries.size()));
}

// A program entry: launched when its record still holds it; otherwise the menu is built
// again from the table as it now stands and shown with the bar on the same entry, the
// refusal tones sound, the status row says why, and nothing runs.
void MenuShell::launch() {
  // The table was closed while the menu waited. Held by another station for itself (a
  // PACK) it refuses the launch; gone or unreadable it ends the program, as before.
  if (!open_menu_again(kOpenTries)) {
    if (!shell_file_exists(menu_table() + ".DBF") || !neterr()) fatal_exit(false);
    set_scheme_color("WHITE");
    status_message({kMenuInUseNote, {{2323, 1}, {4242, 1}}, 0, false, rows_->status_row});
    return;
  }
  const size_t index = static_cast<size_t>(opt_ - 1);
  const int64_t recno = index < entry_records_.size() ? entry_records_[index] : 0;
  const LaunchOutcome outcome = launch_entry(opt_, recno);
  if (outcome == LaunchOutcome::MenuTableLost) fatal_exit(false);
  if (outcome != LaunchOutcome::MenuChanged) return;
  const Value* menu = memvars().find("ARRMENU");
  const std::string shown = menu && menu->is_array() ? (*menu->arr())[index].text() : std::string();
  build_menu_array();
  opt_ = entry_position(shown, recno);
  memvars().assign("OPT", Value::number(opt_));
  set_scheme_color("WHITE");
  status_message({kMenuChangedNote, {{2323, 1}, {4242, 1}}, 0, false, rows_->status_row});
}

void MenuShell::run() {
  for (;;) {
    pass();
    main_loop_pass_completed();
  }
}

// Whether the user may leave the program: not when "Exit" is excluded for the logged-in
// user.
bool user_may_leave() { return text_var("P_EXCLUDE").find('E') == std::string::npos; }

// Esc on the notice of a window too small for the screen: the program ends at once, its
// tables closed and the mouse off, with the code of a program left from a state it could
// not get past.
[[noreturn]] void leave_from_small_window() {
  workareas().close_all();
  close_all_file_handles();
  UNCLOCK24();
  M_SET_OFF();
  throw ProgramExit{kExitAbandoned, {}, false};
}

// Recovery steps 1 to 5: everything back to the state of the program's start, the
// notice on the status row (by default that an error occurred), the tones and a short wait.
void recover(std::string_view notice = "An Error has occurred... ") {
  workareas().close_all();
  close_all_file_handles();  // their handle numbers went with the released variables
  restore_image_var("FIRSTSCRN");
  reset_output();
  set_scheme_color("WHITE");
  settings().cursor = true;
  UNCLOCK24();
  memvars().release_all();
  memvars().assign("FIRSTSCRN", Value::character(save_screen_image()));
  M_SET_OFF();
  status_message({.text = notice,
                  .tones = {{1233, 1}, {4233, 1}, {3233, 1}, {2233, 1}},
                  .wait_seconds = 3});
}

}  // namespace

std::string menu_entry_text(std::string_view program, std::string_view desc, int64_t recno) {
  return PAD(program, kProgramWidth) + std::string(3, ' ') + PAD(desc, kDescWidth) + std::string(15, ' ') +
         std::to_string(recno);
}

MenuAction menu_action(int opt, int count, std::string_view user, std::string_view exclude) {
  const auto allowed = [&](char letter) { return exclude.find(letter) == std::string_view::npos; };
  if (opt == 0) return MenuAction::MoveToExit;
  if (user.empty() && opt > count - 3 && opt < count) return MenuAction::Login;
  if (opt == count && allowed('E')) return MenuAction::Exit;
  if (opt == count - 2 && allowed('M')) return MenuAction::Misc;
  if (opt == count - 1 && allowed('C')) return MenuAction::Config;
  if (opt < count - 2) return MenuAction::Launch;
  return MenuAction::Refuse;
}

void ZIRMMENU(const std::vector<std::string>& words) {
  ProcFrame frame("ZIRMMENU", static_cast<int>(words.size()));
  memvars().assign("FIRSTSCRN", Value::character(save_screen_image()));
  set_leave_hook(user_may_leave, leave_from_small_window);
  LOGO();
  for (;;) {
    try {
      run_guarded([&] {
        MenuShell shell(words);
        shell.start_up();
        shell.run();
      });
    } catch (const BreakToRecovery&) {
      recover();
    } catch (const OperationAbandoned& abandoned) {
      // A refused "disk full" question outside the utilities (which answer it themselves):
      // the work in hand is given up, the shell starts its menu again.
      const std::string note = abandoned_note(abandoned);
      try {
        workareas().close_all();
      } catch (const OperationAbandoned&) {
      } catch (const RuntimeError&) {
      }
      recover(note);
    }
  }
}

}  // namespace zirm
