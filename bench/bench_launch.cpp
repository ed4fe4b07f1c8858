// Program launch figures, on the real program in a pseudo-terminal read through libvterm:
// the round trip of launching a menu entry whose command does nothing (Enter on the entry,
// use record written, terminal handed over, command run, terminal taken back and the menu
// redrawn as it was) against an interactive /bin/sh in the same harness running
// "sh -c true" (Enter on the typed line to its next prompt on the terminal): both an
// interactive program that starts "sh -c true" on a key and shows it is ready again. The
// two run in turn, round by round; each figure is the median of the rounds with the
// fastest and the slowest, the ratio the median of the rounds' ratios with the lowest and
// the highest. Then the processor time the shell uses while a 2-second command runs, and
// what the main menu costs while it waits with nothing changing (it looks at its table
// every two seconds): processor time and read calls over the wait, beside a `sleep` of the
// same length started at the same moment.
//
// Usage: bench_launch [--smoke] [--rounds N] [--idle SECONDS]
//        (default 201 rounds and a 60-second wait; smoke 5 rounds and 4 seconds)
#include <stdlib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "menu_screen.h"
#include "pty_harness.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "shell/data_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using zirm::e2e::PtyOptions;
using zirm::e2e::PtySession;
using zirm::e2e::bar_text;
using zirm::e2e::menu_picture;

constexpr int kTimeoutMs = 30000;

// Milliseconds from `from` to `to`; a round trip ends when the harness read the output
// that completed the screen, not when it finished looking at it.
double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// A menu table with the two entries the figures need; the shell makes its other files and
// the index on its first start.
bool make_menu_table(const std::string& dir, const std::string& wait_command) {
  const std::string path = dir + "/ZIRMMENU.DBF";
  if (zirm::create_table(path, zirm::menu_table_fields()) != 0) return false;
  zirm::WorkArea& area = zirm::workareas().current();
  area.use(path, true);
  const std::pair<const char*, std::string> entries[] = {{"A Nothing", "true"}, {"B Wait", wait_command}};
  for (const auto& [program, command] : entries) {
    area.append_blank();
    area.put_field(area.field_index("PROGRAM"), zirm::Value::character(program));
    area.put_field(area.field_index("PROG_NAME"), zirm::Value::character(command));
    area.put_field(area.field_index("NUM_RUNS"), zirm::Value::number(0));
  }
  area.close();
  return true;
}

// The processor time of a process so far, in seconds.
double process_cpu_seconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string skip;
  for (int i = 3; i < 14; ++i) fields >> skip;  // state ... cmajflt
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The number after `key` in /proc/PID/io (syscr: read calls, syscw: write calls).
long process_io_count(int pid, std::string_view key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  for (std::string name; in >> name;) {
    long value = 0;
    in >> value;
    if (name == std::string(key) + ":") return value;
  }
  return -1;
}

// Starts `sleep SECONDS`; its pid, or -1.
pid_t start_sleep(int seconds) {
  const std::string text = std::to_string(seconds);
  char* const args[] = {const_cast<char*>("sleep"), const_cast<char*>(text.c_str()), nullptr};
  pid_t pid = -1;
  if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, args, environ) != 0) return -1;
  return pid;
}

// Waits for `pid`; the processor time it used, in seconds, or -1.
double wait_cpu_seconds(pid_t pid) {
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return -1;
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Enter on the highlighted entry, then until the terminal is taken back and the menu is as
// it was; the time in milliseconds, -1 when it did not come back.
double launch_round_trip(PtySession& s) {
  const std::u32string before = menu_picture(s);
  const size_t mark = s.transcript().size();
  const Clock::time_point start = Clock::now();
  s.type("\r");
  const bool back = s.wait_for(
      [&] {
        const size_t left = s.transcript().find("\x1b[?1049l", mark);
        return left != std::string::npos && s.transcript().find("\x1b[?1049h", left) != std::string::npos &&
               menu_picture(s) == before;
      },
      kTimeoutMs);
  return back ? ms_between(start, s.last_output_time()) : -1;
}

// The interactive /bin/sh the launch is compared with, and its prompt.
constexpr const char* kShPrompt = "sh-ready$ ";

PtyOptions interactive_sh() {
  PtyOptions o;
  o.argv = {"/bin/sh", "-i"};
  o.env["PS1"] = kShPrompt;
  o.env["ENV"] = "";
  return o;
}

// The line "sh -c true" typed to the interactive sh, then Enter to its next prompt on the
// terminal; the time in milliseconds, -1 when the prompt did not come back.
double sh_round_trip(PtySession& sh) {
  const std::string command = "sh -c true";
  sh.type(command);
  if (!sh.wait_for([&] { return std::string_view(sh.transcript()).ends_with(command); }, kTimeoutMs)) {
    return -1;
  }
  const size_t mark = sh.transcript().size();
  const Clock::time_point start = Clock::now();
  sh.type("\r");
  const bool back = sh.wait_for([&] { return sh.transcript().find(kShPrompt, mark) != std::string::npos; }, kTimeoutMs);
  return back ? ms_between(start, sh.last_output_time()) : -1;
}

PtyOptions shell(const std::string& dir) {
  PtyOptions o;
  o.argv = {ZIRM_BINARY};
  o.cwd = dir;
  o.env["ZIRM_SOUND"] = "off";
  o.env["COMSPEC"] = "/bin/sh";
  return o;
}

bool reach_menu(PtySession& s) {
  if (!s.wait_for_text(24, "Press any key to continue...", kTimeoutMs)) return false;
  s.type(" ");
  return s.wait_for(
      [&] { return bar_text(s).rfind("A Nothing", 0) == 0 && s.row_text(22).find("\u255a") != std::string::npos; },
      kTimeoutMs);
}

int fail(const char* what, const PtySession& s) {
  std::fprintf(stderr, "bench_launch: %s\n%s\n", what, s.screen_text().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = bench::has_flag(argc, argv, "--smoke");
  const int rounds = static_cast<int>(bench::option_value(argc, argv, "--rounds", smoke ? 5 : 201));
  const char* wait_command = smoke ? "sleep 0.2" : "sleep 2";

  std::string pattern = (fs::temp_directory_path() / "zirm-bench-XXXXXX").string();
  const std::string dir = ::mkdtemp(pattern.data());
  if (!make_menu_table(dir, wait_command)) {
    std::fprintf(stderr, "bench_launch: cannot make the menu table in %s\n", dir.c_str());
    return 1;
  }
  {
    PtySession first(shell(dir));  // makes the other files and the index
    if (!reach_menu(first)) return fail("the first start did not show the menu", first);
    first.send_signal(SIGTERM);
    first.wait_exit(kTimeoutMs);
  }

  PtySession s(shell(dir));
  if (!reach_menu(s)) return fail("the menu did not show", s);
  // The picture each launch must bring back is taken once the menu has stopped changing.
  for (int tries = 0; tries < 50; ++tries) {
    const std::u32string picture = menu_picture(s);
    s.wait_for([] { return false; }, 100);
    if (menu_picture(s) == picture) break;
  }
  PtySession sh(interactive_sh());
  if (!sh.wait_for([&] { return sh.transcript().find(kShPrompt) != std::string::npos; }, kTimeoutMs)) {
    return fail("the interactive sh showed no prompt", sh);
  }
  if (launch_round_trip(s) < 0) return fail("the warm-up launch did not come back", s);
  if (sh_round_trip(sh) < 0) return fail("the warm-up sh -c true did not come back", sh);
  std::vector<double> launch_ms, sh_ms, ratios;
  const double cpu_before_true = process_cpu_seconds(s.pid());
  for (int i = 0; i < rounds; ++i) {
    const double launch = launch_round_trip(s);
    if (launch < 0) return fail("a launch did not come back", s);
    const double other = sh_round_trip(sh);
    if (other < 0) return fail("sh -c true did not come back", sh);
    launch_ms.push_back(launch);
    sh_ms.push_back(other);
    ratios.push_back(launch / other);
  }
  const double cpu_per_true = (process_cpu_seconds(s.pid()) - cpu_before_true) / rounds;
  const auto ms_text = [](const bench::Spread& v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f ms (%.3f-%.3f)", v.median, v.min, v.max);
    return std::string(buf);
  };
  const bench::Spread ratio = bench::spread_of(ratios);
  std::printf("launch round trip of \"true\" (Enter to menu redrawn, 80x25 pty): %s, median of %d rounds\n",
              ms_text(bench::spread_of(launch_ms)).c_str(), rounds);
  std::printf("interactive sh, \"sh -c true\" (Enter to prompt, same pty harness): %s\n",
              ms_text(bench::spread_of(sh_ms)).c_str());
  std::printf("launch %s sh (target <= 1.5: %s)\n", bench::ratio_text(ratio).c_str(),
              bench::verdict(ratio.median <= 1.5));

  s.type("\x1b[B");  // Down to the waiting entry
  if (!s.wait_for([&] { return bar_text(s).rfind("B Wait", 0) == 0; }, kTimeoutMs)) {
    return fail("the bar did not move", s);
  }
  const double cpu_before = process_cpu_seconds(s.pid());
  const double wall = launch_round_trip(s);
  if (wall < 0) return fail("the waiting launch did not come back", s);
  const double cpu = process_cpu_seconds(s.pid()) - cpu_before;
  std::printf("shell CPU over the launch of \"%s\": %.3f s of %.3f s wall (a launch of \"true\" takes %.4f s)\n",
              wait_command, cpu, wall / 1000, cpu_per_true);
  std::printf("shell CPU while the command ran: %.3f s (clock tick %.3f s)\n", std::max(0.0, cpu - cpu_per_true),
              1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK)));

  // The waiting menu: nothing typed, nothing changed.
  const int idle = static_cast<int>(bench::option_value(argc, argv, "--idle", smoke ? 4 : 60));
  s.wait_for([] { return false; }, 500);
  const double idle_cpu_before = process_cpu_seconds(s.pid());
  const long reads_before = process_io_count(s.pid(), "syscr");
  const long writes_before = process_io_count(s.pid(), "syscw");
  const pid_t sleeper = start_sleep(idle);
  if (sleeper < 0) return fail("sleep did not start", s);
  s.wait_for([] { return false; }, idle * 1000);
  const double sleep_cpu = wait_cpu_seconds(sleeper);
  const double idle_cpu = process_cpu_seconds(s.pid()) - idle_cpu_before;
  const long reads = process_io_count(s.pid(), "syscr") - reads_before;
  const long writes = process_io_count(s.pid(), "syscw") - writes_before;
  const double per_minute = 60.0 / idle;
  std::printf("waiting menu, %d s with no change: CPU %.3f s a minute (sleep %.3f s a minute), "
              "%.0f read calls and %.0f write calls a minute (all files and the terminal; the clock "
              "is drawn each second)\n",
              idle, idle_cpu * per_minute, sleep_cpu * per_minute, reads * per_minute, writes * per_minute);

  sh.type("exit\r");
  sh.wait_exit(kTimeoutMs);
  s.send_signal(SIGTERM);
  s.wait_exit(kTimeoutMs);
  fs::remove_all(dir);
  return 0;
}
