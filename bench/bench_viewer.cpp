// The text file viewer on large files: a file of LF-ended lines is generated in /tmp at
// 1 MB, 100 MB and 1 GB (one at a time, deleted afterwards), and the viewer program
// (tests/e2e/viewer_demo.cpp, the viewer called by name as the configuration screens do)
// and `less -I` are run in turn, round by round, in the same pseudo-terminal harness
// (80x25, xterm-256color):
//   - open: from exec to the first screen of the file on the terminal, and for the viewer
//     also from a key in the running program (as the configuration screens open it) to
//     that screen;
//   - end: from Ctrl-End (the viewer) or G (less) to the last line on the terminal;
//   - search: back at the top, a text found only in the last line, typed in lower case
//     (both ignore the case; less searches it as plain text, not a pattern), from Enter
//     to the found line on the terminal;
//   - peak resident memory of the program (VmHWM) after all three.
// Each moment is when the harness read the output that completed the screen. The file
// stays in the page cache between runs: every figure is warm. Each figure is the median
// of the runs with the fastest and the slowest, each ratio the median of the rounds'
// ratios with the lowest and the highest.
//
// Usage: bench_viewer [--smoke] [--runs N]   (default 5 runs)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pty_harness.h"

namespace {

using zirm::e2e::PtyOptions;
using zirm::e2e::PtySession;
using Clock = std::chrono::steady_clock;

constexpr const char* kMarker = "ZEBRA-LAST-LINE-MARKER";
constexpr int kViewerFirstRow = 2;
constexpr int kViewerLastRow = 19;
constexpr int kTimeoutMs = 120000;

std::string ms_text(const bench::Spread& s) {
  char out[96];
  std::snprintf(out, sizeof out, "%9.2f ms (%.2f-%.2f)", s.median, s.min, s.max);
  return out;
}

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

[[noreturn]] void fail(const char* what, const PtySession& s) {
  std::fprintf(stderr, "bench_viewer: %s\n%s", what, s.screen_text().c_str());
  std::exit(1);
}

// "Line 000000001: ..." lines of about 70 bytes up to the size; the last line holds the
// marker, which occurs nowhere else in any case.
struct TestFile {
  std::string path;
  std::string first_line;
  std::string last_line;
  long long lines = 0;
  TestFile(const std::string& dir, long long size) : path(dir + "/lines.txt") {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
      std::perror(path.c_str());
      std::exit(1);
    }
    std::vector<char> buf(1 << 20);
    size_t used = 0;
    long long written = 0;
    char line[128];
    for (;;) {
      const int n = std::snprintf(line, sizeof line, "Line %09lld: the quick brown fox jumps over the lazy dog\n",
                                  lines + 1);
      if (written + n + 64 > size) break;
      if (used + static_cast<size_t>(n) > buf.size()) {
        std::fwrite(buf.data(), 1, used, f);
        used = 0;
      }
      std::memcpy(buf.data() + used, line, static_cast<size_t>(n));
      used += static_cast<size_t>(n);
      written += n;
      if (++lines == 1) first_line = std::string(line, static_cast<size_t>(n) - 1);
    }
    last_line = "Line " + std::to_string(lines + 1) + ": " + kMarker + " at the end";
    const std::string tail = last_line + "\n";
    std::memcpy(buf.data() + used, tail.data(), tail.size());
    used += tail.size();
    ++lines;
    std::fwrite(buf.data(), 1, used, f);
    std::fclose(f);
  }
  ~TestFile() { std::remove(path.c_str()); }
  TestFile(const TestFile&) = delete;
  TestFile& operator=(const TestFile&) = delete;
};

// The program's peak resident memory in KB, from /proc/<pid>/status.
long peak_rss_kb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

PtyOptions terminal(std::vector<std::string> argv) {
  PtyOptions o;
  o.argv = std::move(argv);
  o.term = "xterm-256color";
  o.rows = 25;
  o.cols = 80;
  o.env["ZIRM_SOUND"] = "off";
  o.env["LESS"] = "";
  o.env["LESSHISTFILE"] = "-";
  return o;
}

bool any_row_has(const PtySession& s, const std::string& text) {
  for (int r = 0; r < s.rows(); ++r) {
    if (s.row_text(r).find(text) != std::string::npos) return true;
  }
  return false;
}

// Until the program has sent nothing for a moment, so that the next timing starts clean.
void settle(PtySession& s, int ms = 50) {
  for (;;) {
    const auto before = s.last_output_time();
    s.wait_for([] { return false; }, ms);
    if (s.last_output_time() == before) return;
  }
}

struct Run {
  double open_ms = 0;
  double key_open_ms = 0;  // the viewer in a running program: key to first frame
  double end_ms = 0;
  double search_ms = 0;
  long rss_kb = 0;
};

// Types the keys and returns the time until `shown` holds, up to when the harness read the
// output that made it hold.
double timed_keys(PtySession& s, std::string_view keys, const std::function<bool()>& shown, const char* what) {
  settle(s);
  const auto t = Clock::now();
  s.type(keys);
  if (!s.wait_for(shown, kTimeoutMs)) fail(what, s);
  return ms_between(t, s.last_output_time());
}

std::string lower_marker() {
  std::string lower = kMarker;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

// The time from a key in the running program to the file on the screen.
double viewer_key_to_frame(const TestFile& file) {
  PtySession s(terminal({ZIRM_VIEWER_DEMO, file.path, "--wait"}));
  if (!s.wait_for([&] { return s.row_text(0).find("press a key") != std::string::npos; }, kTimeoutMs)) {
    fail("the viewer program did not start", s);
  }
  const double ms = timed_keys(
      s, "\r", [&] { return s.row_text(kViewerFirstRow).find(file.first_line.substr(0, 40)) != std::string::npos; },
      "the viewer showed no first frame");
  s.type("\x1b");
  if (s.wait_exit(kTimeoutMs) != 0) fail("the viewer did not end", s);
  return ms;
}

Run run_viewer(const TestFile& file) {
  Run run;
  const auto start = Clock::now();
  PtySession s(terminal({ZIRM_VIEWER_DEMO, file.path}));
  const auto first_shown = [&] {
    return s.row_text(kViewerFirstRow).find(file.first_line.substr(0, 40)) != std::string::npos;
  };
  if (!s.wait_for(first_shown, kTimeoutMs)) fail("the viewer showed no first frame", s);
  run.open_ms = ms_between(start, s.last_output_time());
  run.end_ms = timed_keys(
      s, "\x1b[1;5F", [&] { return s.row_text(kViewerLastRow).find(kMarker) != std::string::npos; },
      "Ctrl-End did not show the last line");
  timed_keys(s, "\x1b[1;5H", first_shown, "Ctrl-Home did not show the first line");
  timed_keys(
      s, "\x1bs", [&] { return s.row_text(21).find("Text:") != std::string::npos; }, "no search prompt");
  const std::string lower = lower_marker();
  timed_keys(
      s, lower, [&] { return s.row_text(21).find(lower) != std::string::npos; }, "the search text did not show");
  run.search_ms = timed_keys(
      s, "\r", [&] { return s.row_text(kViewerFirstRow).find(kMarker) != std::string::npos; },
      "the search did not find the last line");
  run.rss_kb = peak_rss_kb(s.pid());
  s.type("\x1b");
  if (s.wait_exit(kTimeoutMs) != 0) fail("the viewer did not end", s);
  run.key_open_ms = viewer_key_to_frame(file);
  return run;
}

Run run_less(const TestFile& file) {
  Run run;
  const auto start = Clock::now();
  PtySession s(terminal({"/usr/bin/less", "-I", file.path}));
  const auto first_shown = [&] {
    return s.row_text(0).find(file.first_line.substr(0, 40)) != std::string::npos;
  };
  if (!s.wait_for(first_shown, kTimeoutMs)) fail("less showed no first frame", s);
  run.open_ms = ms_between(start, s.last_output_time());
  run.end_ms = timed_keys(
      s, "G", [&] { return any_row_has(s, kMarker); }, "G did not show the last line");
  timed_keys(
      s, "g", [&] { return first_shown() && !any_row_has(s, kMarker); }, "g did not show the first line");
  // "/", then Ctrl-R: the text is searched as it is, not as a pattern.
  const std::string lower = lower_marker();
  timed_keys(
      s, "/\x12" + lower, [&] { return s.row_text(s.rows() - 1).find(lower) != std::string::npos; },
      "the search text did not show");
  run.search_ms = timed_keys(
      s, "\r", [&] { return any_row_has(s, kMarker); }, "the search did not find the last line");
  run.rss_kb = peak_rss_kb(s.pid());
  s.type("q");
  if (s.wait_exit(kTimeoutMs) != 0) fail("less did not end", s);
  return run;
}

std::string size_name(long long size) {
  if (size >= (1LL << 30)) return std::to_string(size >> 30) + " GB";
  return std::to_string(size >> 20) + " MB";
}

// The median of the values with their lowest and highest, and of a/b round by round.
bench::Spread of(const std::vector<Run>& runs, double Run::*field) {
  std::vector<double> v;
  for (const Run& r : runs) v.push_back(r.*field);
  return bench::spread_of(v);
}

bench::Spread ratio_of(const std::vector<Run>& a, const std::vector<Run>& b, double Run::*field) {
  std::vector<double> v;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (b[i].*field > 0) v.push_back(a[i].*field / (b[i].*field));
  }
  return bench::spread_of(v);
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = bench::has_flag(argc, argv, "--smoke");
  const int runs = smoke ? 1 : std::max(1, static_cast<int>(bench::option_value(argc, argv, "--runs", 5)));
  std::vector<long long> sizes = {1LL << 20, 100LL << 20, 1LL << 30};
  if (smoke) sizes = {1LL << 20};

  const std::string dir = bench::make_work_dir("bench-viewer");
  if (dir.empty()) {
    std::perror("mkdtemp");
    return 1;
  }
  std::printf("viewer and less -I in turn, %d rounds per size, median (fastest-slowest); 80x25 xterm-256color "
              "pseudo-terminal; warm page cache\n",
              runs);
  for (long long size : sizes) {
    std::vector<Run> viewer, less;
    long long lines = 0;
    {
      const TestFile file(dir, size);
      lines = file.lines;
      for (int r = 0; r < runs; ++r) {
        viewer.push_back(run_viewer(file));
        less.push_back(run_less(file));
      }
    }
    std::vector<double> v_rss, l_rss;
    for (const Run& r : viewer) v_rss.push_back(static_cast<double>(r.rss_kb));
    for (const Run& r : less) l_rss.push_back(static_cast<double>(r.rss_kb));
    const double rss_ratio = bench::ratio(bench::spread_of(v_rss).max, bench::spread_of(l_rss).max);
    const bench::Spread open = ratio_of(viewer, less, &Run::open_ms);
    const bench::Spread end = ratio_of(viewer, less, &Run::end_ms);
    const bench::Spread search = ratio_of(viewer, less, &Run::search_ms);
    std::printf("\n%s, %lld lines\n", size_name(size).c_str(), lines);
    std::printf("  exec to first frame   viewer %s   less %s   %s less (target <= 1: %s)\n",
                ms_text(of(viewer, &Run::open_ms)).c_str(), ms_text(of(less, &Run::open_ms)).c_str(),
                bench::ratio_text(open).c_str(), bench::verdict(open.median <= 1.0));
    std::printf("  key to first frame    viewer %s (opened in the running program)\n",
                ms_text(of(viewer, &Run::key_open_ms)).c_str());
    std::printf("  Ctrl-End / G to end   viewer %s   less %s   %s less\n", ms_text(of(viewer, &Run::end_ms)).c_str(),
                ms_text(of(less, &Run::end_ms)).c_str(), bench::ratio_text(end).c_str());
    std::printf("  search, last line     viewer %s   less %s   %s less\n", ms_text(of(viewer, &Run::search_ms)).c_str(),
                ms_text(of(less, &Run::search_ms)).c_str(), bench::ratio_text(search).c_str());
    std::printf("  peak resident memory  viewer %6.0f KB   less %6.0f KB   %.2fx less (target <= 1.5: %s)\n",
                bench::spread_of(v_rss).max, bench::spread_of(l_rss).max, rss_ratio, bench::verdict(rss_ratio <= 1.5));
  }
  std::filesystem::remove_all(dir);
  return 0;
}
