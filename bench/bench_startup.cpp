// Start-up time: from exec to the first complete main-menu frame with a 10,000-entry menu
// table, in a pseudo-terminal read through libvterm, against `dialog --menu` showing the
// same 10,000 items in the same harness. The shell's banner is answered as soon as it
// shows, so the figure is the program's own time. --smoke: one run of each.
#include <stdlib.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "shell/data_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using zirm::e2e::PtyOptions;
using zirm::e2e::PtySession;

constexpr int kEntries = 10000;
constexpr int kTimeoutMs = 60000;

std::string program_name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "Program %05d", i);
  return name;
}

std::string description(int i) {
  char text[64];
  std::snprintf(text, sizeof text, "Description of program number %05d", i);
  return text;
}

// A menu table of kEntries records in the folder; the shell makes its other files and
// the index on its first start.
bool make_menu_table(const std::string& dir) {
  const std::string path = dir + "/ZIRMMENU.DBF";
  if (zirm::create_table(path, zirm::menu_table_fields()) != 0) return false;
  zirm::WorkArea& area = zirm::workareas().current();
  area.use(path, true);
  const int program = area.field_index("PROGRAM");
  const int desc = area.field_index("DESC");
  for (int i = 1; i <= kEntries; ++i) {
    area.append_blank();
    area.put_field(program, zirm::Value::character(program_name(i)));
    area.put_field(desc, zirm::Value::character(description(i)));
  }
  area.close();
  return true;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Exec to the menu frame: the list's first rows, the frame's bottom and the clock drawn.
double time_shell(const std::string& dir) {
  PtyOptions o;
  o.argv = {ZIRM_BINARY};
  o.cwd = dir;
  o.env["ZIRM_SOUND"] = "off";
  const Clock::time_point start = Clock::now();
  PtySession s(o);
  if (!s.wait_for_text(24, "Press any key to continue...", kTimeoutMs)) return -1;
  s.type(" ");
  const bool shown = s.wait_for(
      [&] {
        return s.row_text(13).find(program_name(1)) != std::string::npos &&
               s.row_text(19).find(program_name(7)) != std::string::npos && s.cell(11, 67).ch != U' ' &&
               s.row_text(22).find("\u255a") != std::string::npos;
      },
      kTimeoutMs);
  const double ms = ms_since(start);
  s.send_signal(SIGTERM);
  s.wait_exit(kTimeoutMs);
  return shown ? ms : -1;
}

// Exec to dialog's menu frame: its first items and its buttons drawn.
double time_dialog(const std::vector<std::string>& args) {
  PtyOptions o;
  o.argv = args;
  const Clock::time_point start = Clock::now();
  PtySession s(o);
  const bool shown = s.wait_for(
      [&] {
        const std::string screen = s.screen_text();
        return screen.find(program_name(1)) != std::string::npos && screen.find("Cancel") != std::string::npos;
      },
      kTimeoutMs);
  const double ms = ms_since(start);
  s.send_signal(SIGTERM);
  s.wait_exit(kTimeoutMs);
  return shown ? ms : -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  const int runs = smoke ? 1 : 5;
  std::string pattern = (fs::temp_directory_path() / "zirm-bench-XXXXXX").string();
  const std::string dir = ::mkdtemp(pattern.data());
  if (!make_menu_table(dir)) {
    std::fprintf(stderr, "cannot make the menu table in %s\n", dir.c_str());
    return 1;
  }
  // The first start makes the other files and the menu index; it is not counted.
  const double first = time_shell(dir);

  std::vector<std::string> dialog = {"/usr/bin/dialog", "--menu", "ZIRM MENU", "0", "0", "0"};
  for (int i = 1; i <= kEntries; ++i) {
    dialog.push_back(program_name(i));
    dialog.push_back(description(i));
  }
  std::vector<double> shell_ms, dialog_ms;
  for (int r = 0; r < runs; ++r) {
    shell_ms.push_back(time_shell(dir));
    dialog_ms.push_back(time_dialog(dialog));
  }
  fs::remove_all(dir);
  const double shell = median(shell_ms), other = median(dialog_ms);
  std::printf("exec to first complete menu frame, %d entries, median of %d runs (80x25 xterm-256color)\n", kEntries,
              runs);
  std::printf("  zirmmenu (first start, makes its files and index): %8.1f ms\n", first);
  std::printf("  zirmmenu:                                         %8.1f ms\n", shell);
  std::printf("  dialog --menu:                                    %8.1f ms\n", other);
  if (shell <= 0 || other <= 0) {
    std::printf("  a program did not show its menu\n");
    return 1;
  }
  std::printf("  ratio zirmmenu / dialog: %.2f (%s)\n", shell / other, shell < other ? "faster than dialog" : "slower");
  return 0;
}
