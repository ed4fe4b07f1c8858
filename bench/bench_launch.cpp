// Program launch figures: the round trip of launching a menu entry whose command does
// nothing (use record written, screen handed over, command run, menu table re-opened on
// the record, screen restored) against running the same command with "sh -c" alone; and
// the processor time the waiting shell uses while a 2-second command runs.
//
// Usage: bench_launch [--smoke]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_paths.h"
#include "platform/headless_display.h"
#include "services/indexes.h"
#include "services/memvars.h"
#include "services/screen.h"
#include "services/screen_output.h"
#include "services/table.h"
#include "services/workareas.h"
#include "shell/launch.h"
#include "shell/overlay.h"

namespace {

using namespace zirm;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double cpu_seconds() {
  struct rusage ru;
  ::getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void set_public(const char* name, const Value& v) {
  memvars().declare_public(name);
  memvars().assign(name, v);
}

void make_menu(const std::string& command) {
  const std::vector<FieldDesc> fields = {
      {"PROGRAM", 'C', 15, 0, 0},  {"DESC", 'C', 50, 0, 0},     {"PROG_NAME", 'C', 12, 0, 0},
      {"LOCATION", 'C', 40, 0, 0}, {"PASSWORD", 'C', 7, 0, 0},  {"LASTDATE", 'D', 8, 0, 0},
      {"LASTTIME", 'C', 8, 0, 0},  {"NUM_RUNS", 'N', 10, 0, 0}};
  if (create_table("ZIRMMENU.DBF", fields) != 0) {
    std::fprintf(stderr, "bench_launch: cannot create the menu table\n");
    std::exit(1);
  }
  workareas().select(1);
  WorkArea& a = workareas().current();
  a.use("ZIRMMENU");
  a.append_blank();
  a.put_field(a.field_index("PROGRAM"), Value::character("Nothing"));
  a.put_field(a.field_index("PROG_NAME"), Value::character(command));
  a.put_field(a.field_index("NUM_RUNS"), Value::number(0));
  index_on("PROGRAM", "ZIRMMENU");
  Value menu = Value::array(4);
  (*menu.arr())[0] = Value::character(std::string("Nothing") + std::string(76, ' ') + "1");
  set_public("ARRMENU", menu);
  set_public("D_DBLOC", Value::character(""));
  set_public("D_SMODE", Value::number(1));
  set_public("D_SMODES", Value::number(3));
  set_public("CURDR", Value::character(std::filesystem::current_path().string()));
  for (const char* c : {"WHITE", "RED", "YELLOW", "RBLINK"}) set_public(c, Value::character("W/N"));
}

double sh_c_alone(const std::string& command) {
  const auto t = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status;
  ::waitpid(pid, &status, 0);
  return seconds_since(t);
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  const int rounds = smoke ? 20 : 300;
  const char* wait_command = smoke ? "sleep 0.2" : "sleep 2";

  const auto scratch = std::filesystem::temp_directory_path() / ("zirm-bench-launch-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  std::filesystem::current_path(scratch);
  reset_drives();
  ::setenv("COMSPEC", "/bin/sh", 1);

  HeadlessDisplay display;
  attach_display(&display);
  make_menu("true");
  say(5, 5, "menu");

  // Warm-up, then the measured rounds.
  launch_entry(1);
  double launch_total = 0;
  double sh_total = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto t = Clock::now();
    if (launch_entry(1) != LaunchOutcome::Returned) {
      std::fprintf(stderr, "bench_launch: the launch did not come back\n");
      return 1;
    }
    launch_total += seconds_since(t);
    sh_total += sh_c_alone("true");
  }
  const double launch_ms = launch_total / rounds * 1000;
  const double sh_ms = sh_total / rounds * 1000;
  std::printf("launch round trip of \"true\": %.3f ms (mean of %d)\n", launch_ms, rounds);
  std::printf("sh -c \"true\" alone:           %.3f ms\n", sh_ms);
  std::printf("ratio:                        %.2f\n", launch_ms / sh_ms);

  const double cpu_before = cpu_seconds();
  const auto t = Clock::now();
  OVERLAY(wait_command, 0, "", "");
  const double wall = seconds_since(t);
  const double cpu = cpu_seconds() - cpu_before;
  std::printf("shell CPU while \"%s\" ran: %.4f s of %.3f s (%.3f%%)\n", wait_command, cpu, wall,
              wall > 0 ? cpu / wall * 100 : 0.0);

  workareas().close_all();
  attach_display(nullptr);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(scratch);
  return 0;
}
