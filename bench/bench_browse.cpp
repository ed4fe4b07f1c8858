// Time per page of the table browse: PgDn through a 1,000,000-record table in the order of
// an index, ten columns, twenty data rows, with a user function called whenever the browse
// is idle (as every browse of the shell has). Each page is timed from the key to the
// browse's idle call after it, which comes once the page is drawn and shown on the
// (headless) display. The table is read exclusive (cached) and shared (every record read
// from the file, as the shell opens its tables).
//
// A third run browses the same records in a table marked as code page 1252 whose text
// holds letters above 127 ("ação", "Müller", "€"), drawn in that code page. Each run also
// gives the processor time per page, which a loaded machine disturbs less than the clock.
//
//   bench_browse            1,000,000 records, 2,000 pages
//   bench_browse --smoke    20,000 records, 200 pages (CI)
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/headless_display.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/core/procedures.h"
#include "services/data/file_formats.h"
#include "services/data/indexes.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "services/ui/browse.h"

namespace {

using namespace zirm;
using WallClock = std::chrono::steady_clock;

double ms_between(WallClock::time_point a, WallClock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Ten fields that fill a 78-column window with the shell's separators: F1 (6 characters)
// a reverse running number, the index key; F2 to F10 (5 characters) text and numbers.
std::vector<FieldDesc> bench_fields() {
  std::vector<FieldDesc> fields;
  int offset = 1;
  for (int i = 1; i <= 10; ++i) {
    FieldDesc f{"F" + std::to_string(i), i % 3 == 0 ? 'N' : 'C', i == 1 ? 6 : 5, 0, offset};
    offset += f.length;
    fields.push_back(f);
  }
  return fields;
}

// Text of code page 1252 with letters above 127, for the table marked 0x57.
constexpr const char* kAnsiWords[] = {"a\xE7\xE3o", "M\xFCller", "\x8Cuvre", "\x80 5 ", "na\xE7\xE3"};
constexpr uint8_t kAnsiDriver = 0x57;

// Writes the table straight into its file: the header through the table service, the
// records in large blocks. With `ansi` the header names code page 1252 and the text fields
// hold its letters.
bool write_table(const std::string& path, const std::vector<FieldDesc>& fields, int64_t n, bool ansi = false) {
  if (create_table(path, fields, ansi ? kAnsiDriver : 0) != 0) return false;
  std::string head;
  {
    std::ifstream in(path, std::ios::binary);
    head.assign(std::istreambuf_iterator<char>(in), {});
  }
  if (head.empty()) return false;
  if (static_cast<unsigned char>(head.back()) == dbf::kEofMark) head.pop_back();
  dbf::put_u32(reinterpret_cast<unsigned char*>(head.data()) + dbf::kCountOffset, static_cast<uint32_t>(n));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  std::string block;
  char cell[32];
  for (int64_t r = 1; r <= n; ++r) {
    block += ' ';
    for (const FieldDesc& f : fields) {
      if (f.name == "F1") {
        std::snprintf(cell, sizeof cell, "%06lld", static_cast<long long>((n - r) % 1000000));
      } else if (f.type == 'N') {
        std::snprintf(cell, sizeof cell, "%5lld", static_cast<long long>((r * 7919) % 100000));
      } else if (ansi) {
        std::snprintf(cell, sizeof cell, "%-5s", kAnsiWords[static_cast<size_t>(r + f.offset) % 5]);
      } else {
        std::snprintf(cell, sizeof cell, "%c%04lld", 'A' + static_cast<int>(r % 26), static_cast<long long>(r % 9973));
      }
      block.append(cell, static_cast<size_t>(f.length));
    }
    if (block.size() >= (1u << 20)) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
  block += static_cast<char>(dbf::kEofMark);
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
  return static_cast<bool>(out);
}

std::vector<WallClock::time_point>* g_idle_times = nullptr;
std::vector<double>* g_idle_cpu = nullptr;

// The processor time of this process, in milliseconds.
double cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

Value bench_udf(std::vector<Value>& args) {
  const int mode = static_cast<int>(args[0].num());
  if (g_idle_times && mode != kDbeditKey) {
    g_idle_times->push_back(WallClock::now());
    g_idle_cpu->push_back(cpu_ms());
  }
  return Value::number(mode == kDbeditKey ? kDbeditAbort : kDbeditContinue);
}

struct Figures {
  double mean = 0;
  double median = 0;
  double p95 = 0;
  double max = 0;
};

Figures figures(std::vector<double> ms) {
  Figures f;
  if (ms.empty()) return f;
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double v : ms) sum += v;
  f.mean = sum / static_cast<double>(ms.size());
  f.median = ms[ms.size() / 2];
  f.p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
  f.max = ms.back();
  return f;
}

struct Pages {
  std::vector<double> ms;   // the time of each page
  double cpu_ms_per_page = 0;
};

// Browses the open table from the top: `pages` PgDn presses, each arriving when the
// browse is idle, then Esc.
Pages page_down(int pages) {
  HeadlessDisplay display;
  attach_display(&display);
  for (int i = 0; i < pages; ++i) display.push_key(keys::kPgDn, 1);
  display.push_key(keys::kEsc, 1);
  std::vector<WallClock::time_point> idle;
  std::vector<double> idle_cpu;
  g_idle_times = &idle;
  g_idle_cpu = &idle_cpu;
  workareas().current().go_top();
  DbeditArgs a;
  a.top = 1;
  a.left = 1;
  a.bottom = 23;  // headings, their separator, 20 data rows and the footing separator
  a.right = 78;
  a.user_function = "B_UDF";
  a.heading_separators = Value::character("\xC4\xD2\xC4");
  a.column_separators = Value::character(" \xBA ");
  a.footing_separators = Value::character("\xC4\xD0\xC4");
  DBEDIT(a);
  g_idle_times = nullptr;
  g_idle_cpu = nullptr;
  attach_display(nullptr);
  Pages p;
  for (size_t i = 1; i < idle.size(); ++i) p.ms.push_back(ms_between(idle[i - 1], idle[i]));
  if (idle_cpu.size() > 1) p.cpu_ms_per_page = (idle_cpu.back() - idle_cpu.front()) / static_cast<double>(idle_cpu.size() - 1);
  return p;
}

void report(const char* what, const Pages& p) {
  const Figures f = figures(p.ms);
  std::printf("%-28s %5zu pages  mean %7.3f ms  median %7.3f ms  p95 %7.3f ms  max %7.3f ms  (one tick = 55 ms: %s)"
              "  cpu %7.3f ms/page\n",
              what, p.ms.size(), f.mean, f.median, f.p95, f.max, f.p95 < 55.0 ? "within" : "OVER", p.cpu_ms_per_page);
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  const int64_t n = smoke ? 20'000 : 1'000'000;
  const int pages = smoke ? 200 : 2'000;
  const auto dir = std::filesystem::temp_directory_path() / ("zirm-bench-browse-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "BROWSE.DBF").string();

  ManualClock clock;
  set_clock_source(&clock);
  register_procedure("B_UDF", bench_udf);

  auto t0 = WallClock::now();
  if (!write_table(path, bench_fields(), n)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  WorkArea& area = workareas().current();
  area.use(path, true);
  auto t1 = WallClock::now();
  index_on("F1", (dir / "BROWSE").string());
  auto t2 = WallClock::now();
  std::printf("table of %lld records, 10 columns (%.0f ms to write), index on F1 built in %.0f ms\n",
              static_cast<long long>(n), ms_between(t0, t1), ms_between(t1, t2));
  std::printf("browse window 78x23: 20 data rows; PgDn from the top, each key when the browse is idle\n");
  report("exclusive (cached reads)", page_down(pages));
  std::printf("headings as drawn: %s\n", screen().text(1, 1, 78).c_str());
  area.close();

  area.use(path, false);
  set_index((dir / "BROWSE").string());
  report("shared (reads from the file)", page_down(pages));
  area.close();

  const std::string ansi_path = (dir / "ANSI.DBF").string();
  if (!write_table(ansi_path, bench_fields(), n, true)) {
    std::fprintf(stderr, "cannot write %s\n", ansi_path.c_str());
    return 1;
  }
  area.use(ansi_path, true);
  index_on("F1", (dir / "ANSI").string());
  report("exclusive, code page 1252", page_down(pages));
  area.close();

  set_clock_source(nullptr);
  if (!std::getenv("ZIRM_BENCH_KEEP")) std::filesystem::remove_all(dir);
  return 0;
}
