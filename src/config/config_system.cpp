// The system screen of the configuration menu: the machine's figures as the machine
// information routines give them on Linux, and the date and time, which the user may
// change when the system lets this process set its clock.
#include <functional>
#include <string>
#include <vector>

#include "common/panel.h"
#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "config/config_items.h"
#include "config/config_menu.h"
#include "config/screen_modes.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/dates.h"
#include "services/core/format.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/ui/forms.h"
#include "services/ui/lightbar_menu.h"
#include "support/machine_info.h"
#include "support/screen_helpers.h"

namespace zirm {

namespace {

constexpr int kLabelCol = 5;
constexpr int kValueCol = 23;
constexpr int kDateRow = 20;
constexpr int kTimeRow = 21;
// Figures of today's machines outgrow the nine digits of the DOS screen (free memory in
// bytes, clusters of a large disk), so every figure has room for fifteen.
constexpr std::string_view kCountPicture = "999,999,999,999,999";
constexpr int kMessageWaitSeconds = 4;

std::string figure(double n) { return ltrim(transform(Value::number(n), kCountPicture)); }

std::string ports(const char* prefix, const std::function<bool(int)>& exists) {
  std::string text;
  for (int n = 1; n <= 3; ++n) {
    if (exists(n)) text += prefix + std::to_string(n) + ": ";
  }
  return text;
}

std::string dos_version() {
  const double version = DOSVERS();
  std::string text = alltrim(str_of(version, 10, 3));
  if (version < 3.3) text += " Must be 3.3+ !!!!!!";
  return text;
}

std::string cpu_type() {
  const int cpu = CPUTYPE();
  return cpu < 1 ? "???" : std::to_string(cpu);
}

struct SystemRow {
  std::string_view label;
  std::function<std::string()> value;
};

// Rows 2 to 19: the label and how the value is found. The disk rows 14 and 15 are drawn
// apart (the free share follows the free space).
const std::vector<SystemRow>& system_rows() {
  static const std::vector<SystemRow> rows = {
      {"     DOS Version: ", dos_version},
      {"      DOS Memory: ", [] { return figure(DOSMEM()); }},
      {" Free DOS Memory: ", [] { return figure(FRE()); }},
      {" Extended Memory: ", [] { return figure(EXTMEM()); }},
      {" Expanded Memory: ", [] { return figure(EXPMEM()); }},
      {"  Parallel Ports: ", [] { return ports("LPT", [](int n) { return ISLPT(n); }); }},
      {"    Serial Ports: ", [] { return ports("COM", [](int n) { return ISCOM(n); }); }},
      {"        CPU Type: ", cpu_type},
      {"    Monitor Type: ", [] { return monitor_type_name(MONTYPE()); }},
      {"Available Drives: ", [] { return DRIVESTR(); }},
      {"   Current Drive: ", [] { return CURDRIVE(); }},
      {"     Volume Name: ", [] { return GETVOLUME(); }},
      {"       Disk Size: ", [] { return figure(DISKSIZE()); }},
      {" Available Space: ", [] { return figure(DISKSPACE()); }},
      {"   Disk Clusters: ", [] { return figure(CLUSTERS()); }},
      {"    Cluster Size: ", [] { return figure(CLUSTSIZE()); }},
      {"         Sectors: ", [] { return figure(SECTORS()); }},
      {"     Sector Size: ", [] { return figure(SECTORSIZE()); }},
  };
  return rows;
}
constexpr int kFirstRow = 2;
constexpr int kSpaceRow = 15;

// The free share of the disk, five columns after the free space: blinking red at 10% or
// less. A disk whose size cannot be asked shows no share.
void show_free_share(int col) {
  const double size = DISKSIZE();
  if (size <= 0) return;
  const double share = DISKSPACE() / size * 100;
  set_scheme_color(share <= 10 ? "RBLINK" : "GREEN");
  say(kSpaceRow, col + 5, alltrim(str_of(share, 10, 2)) + "% of Disk Open...");
}

void draw_figures() {
  titled_panel({.box = {1, 1, 23, 78}, .title = "[ SYSTEM ]", .shadow = false});
  int row = kFirstRow;
  for (const SystemRow& r : system_rows()) {
    set_scheme_color("CYAN");
    say(row, kLabelCol, r.label);
    set_scheme_color("GREEN");
    const std::string value = r.value();
    say(row, kValueCol, value);
    if (row == kSpaceRow) show_free_share(kValueCol + static_cast<int>(value.size()));
    ++row;
  }
  set_scheme_color("CYAN");
  say(kDateRow, kLabelCol, "            Date: ");
  say(kTimeRow, kLabelCol, "            Time: ");
  set_scheme_color("GREEN");
  say(kDateRow, kValueCol, date_to_display(today_julian()));
  say(kTimeRow, kValueCol, time_of_day_text());
}

// The typed date and time are checked as they are left: a date of the calendar within the
// years the clock holds, a time of day as hh:mm:ss. A refusal says why on the status row
// and keeps the cursor in the field.
bool check_field(bool valid, std::string_view why) {
  if (valid) return true;
  status_message({.text = why, .tones = {{2323, 1}}});
  return false;
}

Value F_CKDATE_proc(std::vector<Value>&) {
  return Value::logical(check_field(settable_date(Value::character(text_var("XDATE"))),
                                    "Not a valid date: mm/dd/yy (years 80-99 are 19xx, 00-79 20xx)"));
}

Value F_CKTIME_proc(std::vector<Value>&) {
  return Value::logical(
      check_field(settable_time(text_var("XTIME")), "Not a valid time: hh:mm:ss, from 00:00:00 to 23:59:59"));
}

// The message stays on the status row after its wait, so that it is still there to be read
// when the system screen has gone.
void tell_refusal(std::string_view what) {
  status_message({.text = std::string(what) + " not set: " + clock_refusal(),
                  .tones = {{2323, 1}, {4242, 1}},
                  .wait_seconds = kMessageWaitSeconds});
}

// The form on the date and time shown. The date is typed as text and set as SETDATE reads
// it (two-digit years 80 to 99 are 19xx, 00 to 79 20xx), so that a date of this century
// keeps its century. Only what was changed is set.
void change_date_and_time() {
  MemVars& vars = memvars();
  const std::string date_shown = date_to_display(today_julian());
  const std::string time_shown = time_of_day_text();
  vars.declare_private("XDATE");
  vars.declare_private("XTIME");
  vars.assign("XDATE", Value::character(date_shown));
  vars.assign("XTIME", Value::character(time_shown));
  set_scheme_color("WHITE");
  place_field(kDateRow, kValueCol, "XDATE", "99/99/99", "F_CKDATE()");
  place_field(kTimeRow, kValueCol, "XTIME", "99:99:99", "F_CKTIME()");
  read_form();
  clear_to_eol(MAXROW(), 0);
  if (LASTKEY() == keys::kEsc) return;
  const std::string date = text_var("XDATE");
  const std::string time = text_var("XTIME");
  if (date != date_shown && !SETDATE(Value::character(date))) tell_refusal("Date");
  if (time != time_shown && !SETTIME(time)) tell_refusal("Time");
}

}  // namespace

std::string monitor_type_name(int montype) {
  if (montype < 1) return "???";
  if (montype == 1) return "MDA";
  if (montype == 2) return "CGA";
  if (montype <= 5) return "EGA";
  if (montype == 6) return "PGA";
  if (montype <= 9) return "VGA";
  return "MCGA";
}

namespace config_items {

ItemEnd system_screen() {
  const std::string saved = SAVESCREEN(1, 0, 23, kScreenCols - 1);
  draw_figures();
  const YesNo answer = ask_yes_no_prompt({.row = 22, .col = kLabelCol, .text = "Change Date and/or Time?  (Y/N)"});
  if (answer == YesNo::Yes) change_date_and_time();
  RESTSCREEN(1, 0, 23, kScreenCols - 1, saved);
  return ItemEnd::Down;
}

}  // namespace config_items

ZIRM_PROCEDURE(F_CKDATE, F_CKDATE_proc);
ZIRM_PROCEDURE(F_CKTIME, F_CKTIME_proc);

}  // namespace zirm
