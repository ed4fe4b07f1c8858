// The menu editor on a menu table of 10,000 entries, next to the main menu's pick list over
// the same entries: opening each to its first frame, and the time per key from the key to
// the frame handed to the display while Down and PgDn go through the whole table. Both run
// in this process on the headless display, so the figures are the runtime's own work (the
// terminal's bytes are bench_terminal's); the menu table is open shared, as the program
// keeps it, so every row the browse shows is read from the file. Keys arrive one at a
// time, as a user types them: the editor's form and status line are repainted after each.
//
//   bench_menu_editor           10,000 entries, 5 openings of each
//   bench_menu_editor --smoke   1,000 entries, 2 openings (CI)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/runtime_state.h"
#include "common/table_open.h"
#include "config/colorset.h"
#include "config/config_store.h"
#include "editors/menu_editor.h"
#include "platform/clock.h"
#include "platform/headless_display.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/core/memvars.h"
#include "services/data/indexes.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "services/ui/pick_list.h"
#include "shell/data_files.h"
#include "shell/main_menu.h"

namespace {

using namespace zirm;
using SteadyClock = std::chrono::steady_clock;

// Hands the scripted keys over one at a time (none is ever waiting ahead, as when a user
// types) and times each: from the moment a key is handed over to the next wait for one,
// which comes right after the frame for that key was handed to the display. The last key,
// Esc, closes the screen and is not timed.
class TimingDisplay : public HeadlessDisplay {
 public:
  bool key_waiting() override { return false; }
  int read_key(int timeout_ms) override {
    const auto now = SteadyClock::now();
    if (frames_presented() > 0 && !first_frame_) first_frame_ = now;
    if (key_given_) per_key_ms.push_back(std::chrono::duration<double, std::milli>(now - *key_given_).count());
    const int key = HeadlessDisplay::read_key(timeout_ms);
    key_given_ = key != 0 ? std::optional(SteadyClock::now()) : std::nullopt;
    return key;
  }
  std::optional<SteadyClock::time_point> first_frame() const { return first_frame_; }
  std::vector<double> per_key_ms;

 private:
  std::optional<SteadyClock::time_point> first_frame_;
  std::optional<SteadyClock::time_point> key_given_;
};

void make_menu(int entries) {
  create_table("ZIRMMENU.DBF", menu_table_fields());
  WorkArea& area = workareas().current();
  area.use("ZIRMMENU", true);
  std::mt19937 rng(11);
  std::string name(12, ' ');
  for (int i = 0; i < entries; ++i) {
    for (char& c : name) c = static_cast<char>('A' + rng() % 26);
    area.append_blank();
    area.put_field(area.field_index("PROGRAM"), Value::character(name));
    area.put_field(area.field_index("PROG_NAME"), Value::character(name.substr(0, 8)));
    area.put_field(area.field_index("DESC"), Value::character("Program " + name));
    area.put_field(area.field_index("NUM_RUNS"), Value::number(i));
  }
  index_on("PROGRAM", "ZIRMMENU");
  area.close();
}

void open_menu_table() {
  workareas().select(1);
  USE_NET("ZIRMMENU");
  set_index("ZIRMMENU");
  workareas().current().go_top();
}

// The main menu's array, as the main menu builds it: the entries in index order.
Value menu_array() {
  WorkArea& menu = workareas().area(1);
  Value items = Value::array(static_cast<size_t>(menu.lastrec()) + 3);
  size_t i = 0;
  for (menu.go_top(); !menu.eof(); menu.skip()) {
    (*items.arr())[i++] = Value::character(menu_entry_text(menu.get_field(0).text(), menu.get_field(2).text(), menu.recno()));
  }
  (*items.arr())[i++] = Value::character(std::string(kMiscEntry));
  (*items.arr())[i++] = Value::character(std::string(kConfigEntry));
  (*items.arr())[i] = Value::character(std::string(kExitEntry));
  return items;
}

struct Figures {
  double open_ms = 0;
  std::vector<double> per_key_ms;
  bool reached_last = false;  // the keys took the editor to the last entry
};

// Whether the menu table's pointer stands on its last entry in index order.
bool on_last_entry() {
  WorkArea& menu = workareas().area(1);
  const int64_t at = menu.recno();
  menu.go_bottom();
  return menu.recno() == at;
}

// One run of a screen over the menu table: `presses` of the key then Esc, timed from the
// moment `open` starts to the first frame and per key after it.
template <typename Open>
Figures timed_run(int key, int presses, Open open) {
  TimingDisplay display;
  attach_display(&display);
  for (int i = 0; i < presses; ++i) display.push_key(key);
  display.push_key(keys::kEsc);
  open_menu_table();
  const auto start = SteadyClock::now();
  open();
  attach_display(nullptr);
  Figures f;
  f.open_ms = std::chrono::duration<double, std::milli>(*display.first_frame() - start).count();
  f.per_key_ms = std::move(display.per_key_ms);
  f.reached_last = on_last_entry();
  return f;
}

// The editor, and the main menu's pick list over the table's entries (the array built
// from the table first, as the main menu builds it).
Figures run_editor(int key, int presses) { return timed_run(key, presses, [] { MENUBROW(); }); }
Figures run_main_menu(int key, int presses) {
  return timed_run(key, presses, [] { ACHOICE(13, 7, 19, 74, menu_array(), Value::logical(true), "", 1, 0); });
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

void report_keys(const char* what, const Figures& f, bool editor) {
  const std::vector<double>& ms = f.per_key_ms;
  std::printf("  %-32s %6zu keys  median %6.3f ms  p95 %6.3f ms  max %6.3f ms%s\n", what, ms.size(),
              percentile(ms, 0.5), percentile(ms, 0.95), percentile(ms, 1.0),
              editor ? (f.reached_last ? "  (ended on the last entry)" : "  (DID NOT reach the last entry)") : "");
}

void report_open(const char* what, std::vector<double> ms) {
  std::printf("  %-36s median %7.2f ms  (min %.2f, max %.2f, %zu runs)\n", what, percentile(ms, 0.5),
              percentile(ms, 0.0), percentile(ms, 1.0), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  const int entries = smoke ? 1'000 : 10'000;
  const int openings = smoke ? 2 : 5;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zirm-bench-menu-editor-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  ManualClock clock;
  set_clock_source(&clock);
  HeadlessDisplay setup;
  attach_display(&setup);
  PUBLIC();
  COLORSET();
  make_menu(entries);
  attach_display(nullptr);

  std::printf("menu table of %d entries, open shared, 80x25 headless screen\n", entries);
  std::vector<double> editor_open, menu_open;
  for (int i = 0; i < openings; ++i) {
    editor_open.push_back(run_editor(keys::kDown, 0).open_ms);
    menu_open.push_back(run_main_menu(keys::kDown, 0).open_ms);
  }
  std::printf("opening to the first frame\n");
  report_open("menu editor (MENUBROW)", editor_open);
  report_open("main menu (array built + pick list)", menu_open);

  const int pages = entries / 4 + 1;  // the browse shows 4 rows in 25-row mode
  std::printf("per key, from the key to its frame\n");
  report_keys("menu editor, Down through all", run_editor(keys::kDown, entries - 1), true);
  report_keys("menu editor, PgDn through all", run_editor(keys::kPgDn, pages), true);
  report_keys("main menu, Down through all", run_main_menu(keys::kDown, entries + 2), false);
  report_keys("main menu, PgDn through all", run_main_menu(keys::kPgDn, entries / 7 + 1), false);

  workareas().close_all();
  set_clock_source(nullptr);
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(dir);
  return 0;
}
