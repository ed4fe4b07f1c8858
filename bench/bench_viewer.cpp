// The text file viewer on large files: a file of LF-ended lines is generated in /tmp at
// 1 MB, 100 MB and 1 GB (one at a time, deleted afterwards), and the viewer program
// (tests/e2e/viewer_demo.cpp, the viewer called by name as the configuration screens do)
// and `less` are run side by side in the same pseudo-terminal harness (80x25,
// xterm-256color):
//   - open: from starting the program to the first screen of the file on the terminal, and
//     for the viewer also from a key in the running program (as the configuration screens
//     open it) to that screen;
//   - end: from Ctrl-End (the viewer) or G (less) to the last line on the terminal;
//   - peak resident memory of the program (VmHWM) after both.
// The search for a text found only in the last line is timed from Enter to the found line
// on the terminal, and in the same process as the file routine alone (FLOCATE), against
// `grep -F -i -c` over the same file (LC_ALL=C: the viewer ignores the case of ASCII
// letters). The file stays in the page cache between runs: every figure is warm.
// Each figure is the median of several runs, with the minimum and maximum.
//
// Usage: bench_viewer [--smoke] [--runs N]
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

#include "pty_harness.h"
#include "support/file_handles.h"

namespace {

using zirm::e2e::PtyOptions;
using zirm::e2e::PtySession;
using Clock = std::chrono::steady_clock;

constexpr const char* kMarker = "ZEBRA-LAST-LINE-MARKER";
constexpr int kViewerFirstRow = 2;
constexpr int kViewerLastRow = 19;
constexpr int kTimeoutMs = 120000;

struct Stats {
  std::vector<double> values;
  double median() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  }
  double min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
  double max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

std::string ms_text(const Stats& s) {
  char out[96];
  std::snprintf(out, sizeof out, "%9.2f ms [%8.2f - %8.2f]", s.median(), s.min(), s.max());
  return out;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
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

// The time from a key in the running program to the file on the screen.
double viewer_key_to_frame(const TestFile& file) {
  PtySession s(terminal({ZIRM_VIEWER_DEMO, file.path, "--wait"}));
  if (!s.wait_for([&] { return s.row_text(0).find("press a key") != std::string::npos; }, kTimeoutMs)) {
    fail("the viewer program did not start", s);
  }
  settle(s);
  const auto t = Clock::now();
  s.type("\r");
  if (!s.wait_for([&] { return s.row_text(kViewerFirstRow).find(file.first_line.substr(0, 40)) != std::string::npos; },
                  kTimeoutMs)) {
    fail("the viewer showed no first frame", s);
  }
  const double ms = ms_since(t);
  s.type("\x1b");
  if (s.wait_exit(kTimeoutMs) != 0) fail("the viewer did not end", s);
  return ms;
}

Run run_viewer(const TestFile& file) {
  Run run;
  const auto start = Clock::now();
  PtySession s(terminal({ZIRM_VIEWER_DEMO, file.path}));
  if (!s.wait_for([&] { return s.row_text(kViewerFirstRow).find(file.first_line.substr(0, 40)) != std::string::npos; },
                  kTimeoutMs)) {
    fail("the viewer showed no first frame", s);
  }
  run.open_ms = ms_since(start);
  settle(s);
  auto t = Clock::now();
  s.type("\x1b[1;5F");
  if (!s.wait_for([&] { return s.row_text(kViewerLastRow).find(kMarker) != std::string::npos; }, kTimeoutMs)) {
    fail("Ctrl-End did not show the last line", s);
  }
  run.end_ms = ms_since(t);
  settle(s);
  s.type("\x1b[1;5H");
  if (!s.wait_for([&] { return s.row_text(kViewerFirstRow).find(file.first_line.substr(0, 40)) != std::string::npos; },
                  kTimeoutMs)) {
    fail("Ctrl-Home did not show the first line", s);
  }
  settle(s);
  s.type("\x1bs");
  if (!s.wait_for([&] { return s.row_text(21).find("Text:") != std::string::npos; })) fail("no search prompt", s);
  std::string lower = kMarker;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  s.type(lower);
  settle(s);
  t = Clock::now();
  s.type("\r");
  if (!s.wait_for([&] { return s.row_text(kViewerFirstRow).find(kMarker) != std::string::npos; }, kTimeoutMs)) {
    fail("the search did not find the last line", s);
  }
  run.search_ms = ms_since(t);
  run.rss_kb = peak_rss_kb(s.pid());
  s.type("\x1b");
  if (s.wait_exit(kTimeoutMs) != 0) fail("the viewer did not end", s);
  run.key_open_ms = viewer_key_to_frame(file);
  return run;
}

Run run_less(const TestFile& file) {
  Run run;
  const auto start = Clock::now();
  PtySession s(terminal({"/usr/bin/less", file.path}));
  if (!s.wait_for([&] { return s.row_text(0).find(file.first_line.substr(0, 40)) != std::string::npos; }, kTimeoutMs)) {
    fail("less showed no first frame", s);
  }
  run.open_ms = ms_since(start);
  settle(s);
  const auto t = Clock::now();
  s.type("G");
  if (!s.wait_for([&] { return any_row_has(s, kMarker); }, kTimeoutMs)) fail("G did not show the last line", s);
  run.end_ms = ms_since(t);
  settle(s);
  run.rss_kb = peak_rss_kb(s.pid());
  s.type("q");
  if (s.wait_exit(kTimeoutMs) != 0) fail("less did not end", s);
  return run;
}

// The whole grep process, as the shell would start it.
double grep_ms(const TestFile& file) {
  const auto t = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::setenv("LC_ALL", "C", 1);
    ::execl("/usr/bin/grep", "grep", "-F", "-i", "-c", kMarker, file.path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double ms = ms_since(t);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_viewer: grep failed\n");
    std::exit(1);
  }
  return ms;
}

// The file routine alone: open, search from the start as the viewer does, close.
double flocate_ms(const TestFile& file) {
  const auto t = Clock::now();
  const int h = zirm::FOPEN(file.path, zirm::kFileRead);
  const int64_t at = zirm::FLOCATE(h, kMarker, true);
  zirm::FCLOSE(h);
  const double ms = ms_since(t);
  if (at < 0) {
    std::fprintf(stderr, "bench_viewer: FLOCATE found nothing (%lld)\n", static_cast<long long>(at));
    std::exit(1);
  }
  return ms;
}

std::string size_name(long long size) {
  if (size >= (1LL << 30)) return std::to_string(size >> 30) + " GB";
  return std::to_string(size >> 20) + " MB";
}

}  // namespace

int main(int argc, char** argv) {
  bool smoke = false;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) smoke = true;
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
  }
  if (smoke) runs = 1;
  std::vector<long long> sizes = {1LL << 20, 100LL << 20, 1LL << 30};
  if (smoke) sizes = {1LL << 20};

  char dir_template[] = "/tmp/zirm-bench-viewer-XXXXXX";
  if (!::mkdtemp(dir_template)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = dir_template;
  std::printf("runs per figure: %d (median [min - max]); 80x25 xterm-256color pseudo-terminal; warm page cache\n",
              runs);
  for (long long size : sizes) {
    Stats v_open, v_key_open, v_end, v_search, l_open, l_end, grep, flocate;
    long v_rss = 0, l_rss = 0;
    {
      const TestFile file(dir, size);
      for (int r = 0; r < runs; ++r) {
        const Run v = run_viewer(file);
        const Run l = run_less(file);
        v_open.values.push_back(v.open_ms);
        v_key_open.values.push_back(v.key_open_ms);
        v_end.values.push_back(v.end_ms);
        v_search.values.push_back(v.search_ms);
        l_open.values.push_back(l.open_ms);
        l_end.values.push_back(l.end_ms);
        v_rss = std::max(v_rss, v.rss_kb);
        l_rss = std::max(l_rss, l.rss_kb);
        grep.values.push_back(grep_ms(file));
        flocate.values.push_back(flocate_ms(file));
      }
      std::printf("\n%s, %lld lines\n", size_name(size).c_str(), file.lines);
    }
    std::printf("  start to first frame  viewer %s   less %s\n", ms_text(v_open).c_str(), ms_text(l_open).c_str());
    std::printf("  key to first frame    viewer %s (opened in the running program)\n", ms_text(v_key_open).c_str());
    std::printf("  Ctrl-End / G to end   viewer %s   less %s\n", ms_text(v_end).c_str(), ms_text(l_end).c_str());
    std::printf("  peak resident memory  viewer %6ld KB   less %6ld KB\n", v_rss, l_rss);
    std::printf("  search, last line     viewer %s (Enter to frame)   FLOCATE %s (in process)\n",
                ms_text(v_search).c_str(), ms_text(flocate).c_str());
    std::printf("                        grep -F -i -c %s   viewer/grep %.2fx   FLOCATE/grep %.2fx\n",
                ms_text(grep).c_str(), v_search.median() / grep.median(), flocate.median() / grep.median());
  }
  std::filesystem::remove_all(dir);
  return 0;
}
