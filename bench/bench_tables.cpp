// Table throughput: appends to an exclusive table, then a pass reading one field and a
// pass reading every field, compared with `cat file > /dev/null` and with the independent
// reader python3-dbfread over the same file, each the fastest of three runs. Prints records
// per second and peak memory.
//
//   bench_tables            1,000,000 records
//   bench_tables --smoke    2,000 records (CI)
//   bench_tables --records N
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "services/core/dates.h"
#include "services/data/table.h"
#include "services/data/workareas.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time (user + system) of this process or of its finished children: the
// comparisons use it, since wall-clock time on a shared machine mostly measures the
// other programs.
double cpu_seconds(int who) {
  rusage ru{};
  getrusage(who, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

struct Timing {
  double wall = 0;
  double cpu = 0;
};

// Times a piece of work in this process.
template <typename Fn>
Timing measure(Fn&& fn) {
  const double cpu0 = cpu_seconds(RUSAGE_SELF);
  const auto start = Clock::now();
  fn();
  return {seconds_since(start), cpu_seconds(RUSAGE_SELF) - cpu0};
}

// Each comparison keeps the fastest of a few runs on both sides, so that a moment of
// load on a shared machine does not decide a ratio.
constexpr int kRuns = 3;

template <typename Fn>
Timing best_of(Fn&& fn) {
  Timing best = fn();
  for (int i = 1; i < kRuns; ++i) {
    const Timing t = fn();
    if (t.wall < best.wall) best = t;
  }
  return best;
}

long peak_rss_kb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// Times a command run through the shell (its processor time is the children's).
Timing time_command(const std::string& cmd, bool* ok) {
  const double cpu0 = cpu_seconds(RUSAGE_CHILDREN);
  const auto start = Clock::now();
  const int rc = std::system(cmd.c_str());
  *ok = rc == 0;
  return {seconds_since(start), cpu_seconds(RUSAGE_CHILDREN) - cpu0};
}

void report(const char* what, int64_t records, const Timing& t) {
  std::printf("%-30s wall %8.3f s  cpu %8.3f s  %12.0f records/s (cpu)  peak RSS %ld KB\n", what, t.wall,
              t.cpu, t.cpu > 0 ? static_cast<double>(records) / t.cpu : 0.0, peak_rss_kb());
}

double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

}  // namespace

int main(int argc, char** argv) {
  int64_t n = 1000000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) n = 2000;
    if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) n = std::atoll(argv[++i]);
  }
  const auto dir = std::filesystem::temp_directory_path() / ("zirm-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "BENCH.DBF").string();
  using zirm::FieldDesc;
  using zirm::Value;
  if (zirm::create_table(path, {{"NAME", 'C', 20, 0, 0}, {"AMOUNT", 'N', 10, 2, 0}, {"WHEN", 'D', 8, 0, 0},
                                {"FLAG", 'L', 1, 0, 0}, {"NOTE", 'C', 40, 0, 0}}) != 0) {
    std::fprintf(stderr, "cannot create %s\n", path.c_str());
    return 1;
  }
  std::printf("records: %lld\n", static_cast<long long>(n));
  zirm::WorkArea& area = zirm::workareas().current();

  const int32_t day0 = zirm::julian_from_civil(1990, 1, 1);
  const Value note = Value::character("a note of forty characters, more or less");
  const Timing append = measure([&] {
    area.use(path, true);
    for (int64_t i = 0; i < n; ++i) {
      area.append_blank();
      area.put_field(0, Value::character("customer " + std::to_string(i)));
      area.put_field(1, Value::number(static_cast<double>(i % 100000) / 4.0));
      area.put_field(2, Value::date(day0 + static_cast<int32_t>(i % 10000)));
      area.put_field(3, Value::logical(i % 2 == 0));
      area.put_field(4, note);
    }
    area.close();
  });
  report("append (exclusive)", n, append);

  area.use(path, true);
  int64_t seen = 0;
  size_t bytes = 0;
  const Timing one_field = best_of([&] {
    seen = 0;
    return measure([&] {
      for (area.go_top(); !area.eof(); area.skip()) {
        bytes += area.get_field(0).text().size();
        ++seen;
      }
    });
  });
  report("GO TOP + SKIP, one field", seen, one_field);

  double sum = 0;
  const Timing all_fields = best_of([&] {
    return measure([&] {
      for (area.go_top(); !area.eof(); area.skip()) {
        bytes += area.get_field(0).text().size() + area.get_field(4).text().size();
        sum += area.get_field(1).num() + area.get_field(2).julian() + (area.get_field(3).boolean() ? 1 : 0);
      }
    });
  });
  report("GO TOP + SKIP, every field", n, all_fields);
  area.close();
  if (seen != n || bytes == 0 || sum == 0) std::printf("unexpected pass result\n");

  bool ok = false;
  time_command("cat '" + path + "' > /dev/null", &ok);  // warm the page cache
  const Timing cat = best_of([&] { return time_command("cat '" + path + "' > /dev/null", &ok); });
  report("cat file > /dev/null", n, cat);
  std::printf("one-field pass / cat: wall %.2fx, cpu %.2fx\n", ratio(one_field.wall, cat.wall),
              ratio(one_field.cpu, cat.cpu));

  const Timing py = best_of([&] {
    return time_command(
        "/usr/bin/python3 -c \"import sys; from dbfread import DBF\n"
        "t = 0\n"
        "for r in DBF(sys.argv[1], load=False): t += len(r)\n\" '" +
            path + "'",
        &ok);
  });
  if (ok) {
    report("python3-dbfread, every field", n, py);
    std::printf("python3-dbfread / every-field pass: wall %.1fx, cpu %.1fx\n", ratio(py.wall, all_fields.wall),
                ratio(py.cpu, all_fields.cpu));
  } else {
    std::printf("python3-dbfread: not available, skipped\n");
  }
  if (!std::getenv("ZIRM_BENCH_KEEP")) std::filesystem::remove_all(dir);
  return 0;
}
