// Measuring the same way on both sides of a comparison: whole processes started without a
// shell and timed from fork to exit (wall clock, processor time and the process's own
// peak memory from wait4), or work inside this process timed the same way (the peak
// taken from /proc after the kernel's high-water mark was reset). Every figure is the
// median of several runs, printed with the fastest and the slowest run.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// One run: wall-clock seconds, processor seconds (user + system), peak resident memory.
struct Run {
  double wall = 0;
  double cpu = 0;
  double peak_mib = 0;
  bool ok = true;
};

// The median, the fastest and the slowest of several runs.
struct Spread {
  double median = 0;
  double min = 0;
  double max = 0;
};

inline Spread spread_of(std::vector<double> v) {
  Spread s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  s.min = v.front();
  s.max = v.back();
  return s;
}

struct Runs {
  std::vector<Run> runs;
  bool ok() const {
    return !runs.empty() && std::all_of(runs.begin(), runs.end(), [](const Run& r) { return r.ok; });
  }
  Spread wall() const { return pick(&Run::wall); }
  Spread cpu() const { return pick(&Run::cpu); }
  Spread peak() const { return pick(&Run::peak_mib); }

 private:
  Spread pick(double Run::*field) const {
    std::vector<double> v;
    for (const Run& r : runs) v.push_back(r.*field);
    return spread_of(v);
  }
};

inline double rusage_seconds(const rusage& ru) {
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Starts the program (argv[0] is its path) without a shell, its output to `out` (a file
// name; /dev/null by default), and waits for it.
inline Run run_process(const std::vector<std::string>& argv, const std::string& out = "/dev/null") {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Run run;
  const Clock::time_point t0 = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::close(fd);
    }
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 2);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage ru{};
  if (pid < 0 || ::wait4(pid, &status, 0, &ru) != pid) {
    run.ok = false;
    return run;
  }
  run.wall = seconds_since(t0);
  run.cpu = rusage_seconds(ru);
  run.peak_mib = static_cast<double>(ru.ru_maxrss) / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// The peak resident memory of a process from /proc (VmHWM), in MiB; -1 when unknown.
inline double peak_mib_of(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return -1;
}

// Sets this process's peak memory back to what it holds now, so that the next reading
// shows the peak of the work done in between.
inline void reset_peak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

// Times work inside this process.
inline Run run_here(const std::function<void()>& work) {
  reset_peak();
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  const Clock::time_point t0 = Clock::now();
  work();
  Run run;
  run.wall = seconds_since(t0);
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  run.cpu = rusage_seconds(after) - rusage_seconds(before);
  run.peak_mib = peak_mib_of("self");
  return run;
}

// Several kinds of work run in turn, round after round (a, b, c, a, b, c, ...), so that
// every side of a comparison meets the machine in the same phases: on a machine shared
// with other work, speed drifts over seconds, and sides measured one after the other
// would each get a different share of its slow spells.
inline std::vector<Runs> repeat_in_turn(int times, const std::vector<std::function<Run()>>& kinds) {
  std::vector<Runs> r(kinds.size());
  for (int i = 0; i < times; ++i) {
    for (size_t k = 0; k < kinds.size(); ++k) r[k].runs.push_back(kinds[k]());
  }
  return r;
}

inline Runs repeat(int times, const std::function<Run()>& one) { return repeat_in_turn(times, {one})[0]; }

// The ratio of two kinds of work run in turn, round by round (a's wall time over b's in
// the same round, times `scale`: the operations b ran per operation of a, for a ratio of
// times per operation): its median, lowest and highest.
inline Spread paired_ratio(const Runs& a, const Runs& b, double scale = 1.0) {
  std::vector<double> v;
  for (size_t i = 0; i < a.runs.size() && i < b.runs.size(); ++i) {
    if (b.runs[i].wall > 0) v.push_back(a.runs[i].wall / b.runs[i].wall * scale);
  }
  return spread_of(v);
}

// "1.23x (1.10-1.41)": a ratio's median with its lowest and highest.
inline std::string ratio_text(const Spread& s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2fx (%.2f-%.2f)", s.median, s.min, s.max);
  return buf;
}

// "0.123 s (0.120-0.131)": the median with the fastest and the slowest run.
inline std::string seconds_text(const Spread& s) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%8.3f s (%.3f-%.3f)", s.median, s.min, s.max);
  return buf;
}

// Operations per second of the median run, and of the fastest and slowest: "2.95M/s".
inline std::string rate_text(double ops, const Spread& seconds) {
  const auto one = [](double v) {
    char b[32];
    if (v >= 1e6) {
      std::snprintf(b, sizeof b, "%.2fM", v / 1e6);
    } else {
      std::snprintf(b, sizeof b, "%.0fk", v / 1e3);
    }
    return std::string(b);
  };
  const auto rate = [&](double s) { return s > 0 ? ops / s : 0.0; };
  return one(rate(seconds.median)) + "/s (" + one(rate(seconds.max)) + "-" + one(rate(seconds.min)) + ")";
}

inline std::string peak_text(const Spread& s) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "peak %6.1f MiB", s.max);
  return buf;
}

inline double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

// The ratio of the median processor times: on a machine shared with other work the wall
// clock also counts the time a run waited for a processor, the processor time does not.
inline double cpu_ratio(const Runs& a, const Runs& b) { return ratio(a.cpu().median, b.cpu().median); }

inline const char* verdict(bool met) { return met ? "met" : "NOT met"; }

inline bool has_flag(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], flag) == 0) return true;
  }
  return false;
}

inline long long option_value(int argc, char** argv, const char* name, long long fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return std::atoll(argv[i + 1]);
  }
  return fallback;
}

inline std::string option_text(int argc, char** argv, const char* name, const std::string& fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return fallback;
}

// A new folder for a benchmark's files.
inline std::string make_work_dir(const char* what) {
  std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/zirm-" + what + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) return "";
  return pattern;
}

}  // namespace bench
