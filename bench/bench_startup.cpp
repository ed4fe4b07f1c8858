// Start-up against dialog's menu, at several menu sizes, both in an 80x25
// xterm-256color pseudo-terminal read through libvterm and measured the same way: from
// exec to the first complete menu frame on the terminal, and the program's own peak
// memory at that moment (VmHWM from /proc). Each moment is when the harness read the
// output that completed the screen (not when it finished looking at it).
// The shell does every start-up step (the banner, the settings, the data-file check and
// set-up, the menu table and its index opened, the menu array filled from every record,
// the frame drawn); only the time its banner waits for a key is left out: its figure is
// exec to the banner on the terminal plus the key typed to the frame on the terminal.
// Both parts are printed beside it. dialog reads its items from a file (--file) as the
// shell reads its table. The two programs start in turn, round by round; each figure is
// the median of the runs with the fastest and the slowest, and the ratio the median of
// the rounds' ratios with the lowest and the highest.
//
//   bench_startup [--runs R] [--sizes 31,1000,10000,100000]   defaults 11 runs
//   bench_startup --smoke                                      31 entries, one run
#include <stdlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pty_harness.h"
#include "services/data/indexes.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "shell/data_files.h"

namespace {

namespace fs = std::filesystem;
using zirm::e2e::PtyOptions;
using zirm::e2e::PtySession;

constexpr int kTimeoutMs = 60000;

std::string program_name(int i) {
  char name[24];
  std::snprintf(name, sizeof name, "Program %06d", i);
  return name;
}

std::string description(int i) {
  char text[72];
  std::snprintf(text, sizeof text, "Description of program number %06d", i);
  return text;
}

// A menu table of `entries` records in the folder (none: the shell's first start makes
// its own table of 31 entries with its other files).
bool make_menu_table(const std::string& dir, int entries) {
  const std::string path = dir + "/ZIRMMENU.DBF";
  if (zirm::create_table(path, zirm::menu_table_fields()) != 0) return false;
  zirm::WorkArea& area = zirm::workareas().current();
  area.use(path, true);
  const int program = area.field_index("PROGRAM");
  const int desc = area.field_index("DESC");
  for (int i = 1; i <= entries; ++i) {
    area.append_blank();
    area.put_field(program, zirm::Value::character(program_name(i)));
    area.put_field(desc, zirm::Value::character(description(i)));
  }
  area.close();
  return true;
}

// The menu entries in index order, as (PROGRAM, DESC), read from the folder's table.
std::vector<std::pair<std::string, std::string>> menu_entries(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> out;
  zirm::WorkArea& area = zirm::workareas().current();
  area.use(dir + "/ZIRMMENU.DBF");
  zirm::set_index(dir + "/ZIRMMENU.NTX");
  const int program = area.field_index("PROGRAM");
  const int desc = area.field_index("DESC");
  for (area.go_top(); !area.eof(); area.skip()) {
    out.emplace_back(zirm::rtrim(area.get_field(program).text()), zirm::rtrim(area.get_field(desc).text()));
  }
  area.close();
  return out;
}

struct Start {
  double from_exec = -1;  // seconds, the banner's key wait left out
  double to_banner = -1;  // exec to the banner on the terminal
  double from_key = -1;   // the key typed to the frame on the terminal
  double peak_mib = -1;
};

double seconds_between(bench::Clock::time_point from, bench::Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// One start of the shell: exec, the banner answered as soon as it shows, the frame with
// the first entries, its bottom edge and the clock drawn.
Start start_shell(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& entries) {
  PtyOptions o;
  o.argv = {ZIRM_BINARY};
  o.cwd = dir;
  o.env["ZIRM_SOUND"] = "off";
  Start out;
  const bench::Clock::time_point exec = bench::Clock::now();
  PtySession s(o);
  if (!s.wait_for_text(24, "Press any key to continue...", kTimeoutMs)) return out;
  const bench::Clock::time_point banner = s.last_output_time();
  const bench::Clock::time_point key = bench::Clock::now();
  s.type(" ");
  const size_t shown = std::min<size_t>(entries.size(), 7);
  const bool drawn = s.wait_for(
      [&] {
        for (size_t i = 0; i < shown; ++i) {
          if (s.row_text(13 + static_cast<int>(i)).find(entries[i].first) == std::string::npos) return false;
        }
        return s.cell(11, 67).ch != U' ' && s.row_text(22).find("\u255a") != std::string::npos;
      },
      kTimeoutMs);
  const bench::Clock::time_point frame = s.last_output_time();
  out.peak_mib = bench::peak_mib_of(std::to_string(s.pid()));
  s.send_signal(SIGTERM);
  s.wait_exit(kTimeoutMs);
  if (!drawn) return out;
  out.to_banner = seconds_between(exec, banner);
  out.from_key = seconds_between(key, frame);
  out.from_exec = out.to_banner + out.from_key;
  return out;
}

// One start of dialog --menu with the same entries, read from a file.
Start start_dialog(const std::string& args_file, const std::string& first) {
  PtyOptions o;
  o.argv = {"/usr/bin/dialog", "--file", args_file};
  Start out;
  const bench::Clock::time_point exec = bench::Clock::now();
  PtySession s(o);
  const bool drawn = s.wait_for(
      [&] {
        const std::string screen = s.screen_text();
        return screen.find(first) != std::string::npos && screen.find("Cancel") != std::string::npos;
      },
      kTimeoutMs);
  const bench::Clock::time_point frame = s.last_output_time();
  out.peak_mib = bench::peak_mib_of(std::to_string(s.pid()));
  s.send_signal(SIGTERM);
  s.wait_exit(kTimeoutMs);
  if (drawn) out.from_exec = seconds_between(exec, frame);
  return out;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::vector<int> sizes_of(const std::string& list) {
  std::vector<int> out;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(std::atoi(item.c_str()));
  return out;
}

std::string ms_text(const bench::Spread& s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%7.1f ms (%.1f-%.1f)", s.median * 1e3, s.min * 1e3, s.max * 1e3);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = bench::has_flag(argc, argv, "--smoke");
  const int runs = static_cast<int>(bench::option_value(argc, argv, "--runs", smoke ? 1 : 11));
  const std::vector<int> sizes = sizes_of(bench::option_text(argc, argv, "--sizes", smoke ? "31" : "31,1000,10000,100000"));
  std::printf("exec to the first complete menu frame, 80x25 xterm-256color, the two programs in turn, median of %d runs "
              "(fastest-slowest)\n",
              runs);
  bool ok = true;
  for (const int size : sizes) {
    const std::string dir = bench::make_work_dir("bench-startup");
    // 31 entries: the table the first start makes; other sizes: a table made here.
    if (size != 31 && !make_menu_table(dir, size)) {
      std::fprintf(stderr, "cannot make the menu table in %s\n", dir.c_str());
      return 1;
    }
    start_shell(dir, {});  // the first start makes the other files and the index
    const auto entries = menu_entries(dir);
    const std::string args_file = dir + "/dialog.args";
    {
      std::ofstream args(args_file);
      args << "--menu \"ZIRM MENU\" 0 0 0";
      for (const auto& [program, desc] : entries) args << ' ' << quoted(program) << ' ' << quoted(desc);
      args << '\n';
    }
    std::vector<double> shell_exec, shell_banner, shell_key, shell_peak, dialog_exec, dialog_peak, ratios;
    for (int r = 0; r < runs; ++r) {
      const Start shell = start_shell(dir, entries);
      const Start dialog = start_dialog(args_file, entries.empty() ? "Cancel" : entries.front().first);
      if (shell.from_exec < 0 || dialog.from_exec <= 0) {
        ok = false;
        continue;
      }
      shell_exec.push_back(shell.from_exec);
      shell_banner.push_back(shell.to_banner);
      shell_key.push_back(shell.from_key);
      shell_peak.push_back(shell.peak_mib);
      dialog_exec.push_back(dialog.from_exec);
      dialog_peak.push_back(dialog.peak_mib);
      ratios.push_back(shell.from_exec / dialog.from_exec);
    }
    fs::remove_all(dir);
    if (ratios.empty()) continue;
    const bench::Spread ratio = bench::spread_of(ratios);
    const bool target = size == 31 || size == 1000 || size == 10000;
    const double limit = size == 31 ? 0.8 : target ? 0.5 : 1.0;
    const bool met = target ? ratio.median <= limit : ratio.median < limit;
    std::printf("%6zu entries  zirmmenu exec to frame %s (to the banner %s, key to frame %s), peak %5.1f MiB\n",
                entries.size(), ms_text(bench::spread_of(shell_exec)).c_str(),
                ms_text(bench::spread_of(shell_banner)).c_str(), ms_text(bench::spread_of(shell_key)).c_str(),
                bench::spread_of(shell_peak).max);
    std::printf("%6s          dialog   exec to frame %s, peak %5.1f MiB;  zirmmenu %s dialog (target %s %.1f: %s)\n",
                "", ms_text(bench::spread_of(dialog_exec)).c_str(), bench::spread_of(dialog_peak).max,
                bench::ratio_text(ratio).c_str(), target ? "<=" : "<", limit, bench::verdict(met));
  }
  if (!ok) std::printf("a program did not show its menu\n");
  return ok ? 0 : 1;
}
