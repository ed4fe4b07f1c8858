#include "shell/launch.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/exit_code.h"
#include "common/record_lock.h"
#include "common/scheme_colors.h"
#include "common/screen_rows.h"
#include "common/screen_procs.h"
#include "common/table_open.h"
#include "config/mouse.h"
#include "config/screen_modes.h"
#include "platform/dos_paths.h"
#include "platform/files.h"
#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/dates.h"
#include "services/core/memvars.h"
#include "services/core/settings.h"
#include "services/data/indexes.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "services/ui/forms.h"
#include "shell/launch_note.h"
#include "shell/main_menu.h"
#include "shell/overlay.h"
#include "support/clock24.h"
#include "support/screen_helpers.h"
#include "support/tone.h"

namespace zirm {

const char kLaunchPrompt[] = "PROMPT=Type EXIT to return to ZIRM MENU...$_$P$G";
const char kLaunchMarker[] = "OVERLAYED=Y";

namespace {

constexpr int kMenuArea = 1;
constexpr int kPasswordLength = 7;
constexpr int kUseNetTries = 5;
// Pause between record-lock attempts, so that waiting for another station does not keep
// the processor or a file server busy.

// The tones of a refused entry password.
constexpr int kRefusalTones[] = {2323, 4323, 3323};

void restore_image(std::string_view name) {
  if (const Value* v = memvars().find(name); v && v->is_text()) RESTSCREEN(v->text());
}

Value field(WorkArea& area, std::string_view name) {
  const int i = area.field_index(name);
  return i < 0 ? Value() : area.get_field(i);
}

void put(WorkArea& area, std::string_view name, const Value& v) {
  const int i = area.field_index(name);
  if (i >= 0) area.put_field(i, v);
}

// The typed password passes when, upper-cased with trailing blanks removed, it begins with
// the stored one (the ordinary text comparison with exact comparison off).
bool password_matches(const std::string& typed, const std::string& stored) {
  const std::string t = upper(rtrim(typed));
  const std::string s = upper(rtrim(stored));
  return !t.empty() && t.compare(0, s.size(), s) == 0;
}

// Asks for the entry's own password; true when the right one was typed.
bool ask_entry_password(const std::string& stored) {
  F_SBOX(14, 5, 17, 74, scheme_color("RED"), true);
  set_scheme_color("YELLOW");
  say(15, 7, "A special password is required before running this option.");
  set_scheme_color("RBLINK");
  say(16, 31, "\xFE");
  set_scheme_color("WHITE");
  memvars().assign("TPASSWORD", Value::character(std::string(kPasswordLength, ' ')));
  say(16, 7, "Enter Password: ");
  // White on white, as the login's field: and, like it, blanks in the cells, so that the
  // typed letters reach neither the terminal (a terminal without colours would show them,
  // any terminal would keep them in its scrollback) nor a saved screen image.
  set_color("W/W,W/W,,,W/W");
  place_field(screen().cursor_row(), screen().cursor_col(), "TPASSWORD", "!!!!!!!", {}, FieldVisibility::Hidden);
  read_form();
  set_scheme_color("WHITE");
  if (LASTKEY() == 27) return false;
  return password_matches(text_var("TPASSWORD"), stored);
}

void refuse() {
  for (int f : kRefusalTones) TONE(f, 1);
  restore_image("HEADSCRN");
}

// The text of entry `opt` of ARRMENU, "" when there is none.
std::string shown_entry(int opt) {
  const Value* menu = memvars().find("ARRMENU");
  if (!menu || !menu->is_array() || opt < 1 || static_cast<size_t>(opt) > menu->arr()->size()) return "";
  const Value& entry = (*menu->arr())[static_cast<size_t>(opt - 1)];
  return entry.is_text() ? entry.text() : std::string();
}

// Records the launch in the entry's record under its lock, retried until granted; false,
// recording nothing, when the locked record no longer holds the entry shown.
bool record_use(WorkArea& area, int64_t recno, std::string_view shown) {
  lock_record_until_granted(area);
  if (!record_holds_entry(area, recno, shown)) {
    area.unlock();
    return false;
  }
  put(area, "LASTDATE", Value::date(today_julian()));
  put(area, "LASTTIME", Value::character(time_of_day_text()));
  const Value runs = field(area, "NUM_RUNS");
  put(area, "NUM_RUNS", Value::number((runs.is_number() ? runs.num() : 0) + 1));
  area.unlock();
  workareas().commit_all();
  return true;
}

void show_standby() {
  set_scheme_color("RBLINK");
  const int status = screen().max_row();
  clear_to_eol(status, 0);
  say(status, 0, "Standby while I load your selection");
  set_color("W/N");
}

// The configured row count again after the run, fitted to the terminal as at start-up;
// the start-up mode stays as it is.
void configured_mode() {
  const int mode = number_var("D_SMODE", 1);
  if (mode <= 1) return;
  set_fitted_mode(mode, number_var("D_SMODES", 3));
  VINIT();
}

bool reopen_menu_table(int64_t recno) {
  workareas().select(kMenuArea);
  const std::string dbloc = text_var("D_DBLOC");
  if (!USE_NET(dbloc + "zirmmenu", false, kUseNetTries)) return false;
  set_index(dbloc + "ZIRMMENU");
  WorkArea& area = workareas().current();
  area.go_top();
  area.go_to(recno);
  return true;
}

}  // namespace

bool record_holds_entry(WorkArea& area, int64_t recno, std::string_view shown) {
  Table* table = area.table();
  if (!table || recno < 1 || recno > table->refresh_count()) return false;
  if (area.recno() != recno || area.eof()) return false;
  const Value program = field(area, "PROGRAM");
  const Value desc = field(area, "DESC");
  if (!program.is_text() || !desc.is_text()) return false;
  const std::string entry = menu_entry_text(program.text(), desc.text(), recno);
  return std::string_view(entry).substr(0, kMenuEntryShown) == shown.substr(0, kMenuEntryShown);
}

LaunchOutcome launch_entry(int opt, int64_t recno) {
  memvars().assign("SCRN5", Value::character(save_screen_image()));
  workareas().select(kMenuArea);
  WorkArea& area = workareas().current();
  const std::string shown = shown_entry(opt);
  if (Table* table = area.table()) table->refresh_count();
  area.go_to(recno);
  if (!record_holds_entry(area, recno, shown)) return LaunchOutcome::MenuChanged;

  const Value stored = field(area, "PASSWORD");
  const std::string password = stored.is_text() ? rtrim(stored.text()) : std::string();
  if (!password.empty() && !ask_entry_password(password)) {
    refuse();
    return LaunchOutcome::Refused;
  }
  if (!record_use(area, recno, shown)) {
    restore_image("HEADSCRN");
    return LaunchOutcome::MenuChanged;
  }
  show_standby();
  if (number_var("D_SMODE", 1) > 1) {
    SETMODE(number_var("D_SMODES", 3));
    VINIT();
  }

  UNCLOCK24();
  M_SET_OFF();
  ERRORLEVEL(entry_exit_code(opt));
  M_CSROFF();
  settings().cursor = true;
  set_color("W+/N,N/W,N/W");

  const std::string location = alltrim(field(area, "LOCATION").text());
  const std::string envvar = std::string(kLaunchPrompt) + '\0' + kLaunchMarker;
  memvars().assign("ENVVAR", Value::character(envvar));
  memvars().assign("MEMORY", Value::number(0));
  memvars().assign("PATHNAME", Value::character(location.empty() ? std::string(30, ' ') : location));
  memvars().assign("D_START", Value::character(time_of_day_text()));
  M_SET_OFF();
  // A LOCATION that is no existing directory leaves the current directory as it is.
  if (!location.empty()) change_dir(location);

  const std::string command = alltrim(field(area, "PROG_NAME").text());
  const int64_t record = area.recno();
  memvars().assign("XTEMP", Value::character(command));
  memvars().assign("RC", Value::number(static_cast<double>(record)));
  area.close();
  screen().set_cursor(22, 1);

  // The command and the folder may be as long as the table's fields hold.
  OVERLAY(command, 0, alltrim(text_var("PATHNAME")), envvar, OverlayLimits{SIZE_MAX, false});

  const std::string start_dir = text_var("CURDR");
  if (!start_dir.empty()) change_dir(start_dir);
  if (!reopen_menu_table(record)) return LaunchOutcome::MenuTableLost;
  configured_mode();
  M_SET_ON();
  restore_image("SCRN5");
  show_start_failure(command);
  return LaunchOutcome::Returned;
}

}  // namespace zirm
