// The utilities of the menu on a large table, each against what the system does with the
// same bytes, both sides whole processes started without a shell, in turn round by round:
// PACK of a table with every other record marked, MODIFY renaming one field and MODIFY
// widening one, against `cp` of the table to a new file and `cp` followed by `sync` of
// the copy (PACK and MODIFY force their new file to the disk before it takes the table's
// name, as `sync` forces the copy), and `rm` of a copy of the table (they free the old
// table's blocks when the new one takes its name); LIST FIELDS to a file, COPY TO SDF and DELIMITED
// against `cp` of their output; APPEND FROM DELIMITED into a new exclusive table against
// `cp` of the input to a new file; python3-dbfread writing the same records as CSV
// beside COPY TO. The program's side is this benchmark started again as a child
// (`--child OPERATION DIR`) that runs the one utility through the menu's screen, its
// keys typed into a headless display. Before each run the table is put back and the
// bytes of the runs before it are written to the disk. Then, in this process: DELETE by a
// condition that 1% of the records meet (on the table shared, under record locks),
// APPEND FROM DELIMITED into a shared table with its index, the browse's first frame and
// PgDn through the table with and without an index, and TYPE of a 100 MB text file to
// its first full page. Figures: the median of the runs with the fastest and the slowest;
// each ratio the median of the rounds' ratios with the lowest and the highest.
//
//   bench_utilities            1,000,000 records, 5 runs each (shared APPEND: 3)
//   bench_utilities --smoke    20,000 records, 1 run each (CI)
//   bench_utilities pack|modify|list|delete|copy|append|browse|type   that one alone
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
// <fcntl.h>, which the benchmark support includes, names O_APPEND FAPPEND as well.
#undef FAPPEND
#include "config/colorset.h"
#include "config/config_store.h"
#include "platform/clock.h"
#include "platform/dos_paths.h"
#include "platform/files.h"
#include "platform/headless_display.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/data/file_formats.h"
#include "services/data/indexes.h"
#include "services/data/record_scope.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "utilities/utilities.h"

namespace {

using namespace zirm;
namespace fs = std::filesystem;
using WallClock = std::chrono::steady_clock;

struct Figures {
  double median = 0, min = 0, max = 0;
};

Figures figures(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front(), ms.back()};
}

// NAME C 20, QTY N 8 2 (the record number modulo 1000, plus .25), WHEN D, CODE C 10;
// with `marked`, every other record is marked deleted.
bool write_table(const std::string& path, int64_t n, bool marked) {
  const std::vector<FieldDesc> fields = {
      {"NAME", 'C', 20, 0, 1}, {"QTY", 'N', 8, 2, 21}, {"WHEN", 'D', 8, 0, 29}, {"CODE", 'C', 10, 0, 37}};
  if (create_table(path, fields) != 0) return false;
  std::string head;
  {
    std::ifstream in(path, std::ios::binary);
    head.assign(std::istreambuf_iterator<char>(in), {});
  }
  if (static_cast<unsigned char>(head.back()) == dbf::kEofMark) head.pop_back();
  dbf::put_u32(reinterpret_cast<unsigned char*>(head.data()) + dbf::kCountOffset, static_cast<uint32_t>(n));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  std::string block;
  char rec[64];
  for (int64_t r = 1; r <= n; ++r) {
    std::snprintf(rec, sizeof rec, "%c%-20.20s%8.2f%04d%02d%02d%-10.10s", marked && r % 2 == 0 ? '*' : ' ',
                  ("NAME " + std::to_string(r)).c_str(), static_cast<double>(r % 1000) + 0.25,
                  1990 + static_cast<int>(r % 30), 1 + static_cast<int>(r % 12), 1 + static_cast<int>(r % 28),
                  ("C" + std::to_string(r % 7919)).c_str());
    block.append(rec, 47);
    if (block.size() >= (1u << 20)) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
  block += static_cast<char>(dbf::kEofMark);
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
  return static_cast<bool>(out);
}

// The time `fn` takes, from a clean start: the bytes earlier runs left to be written to
// the disk are written first, so that the system's writing them back does not take a
// processor in the middle of this run.
double ms_of(const std::function<void()>& fn) {
  ::sync();
  const auto start = WallClock::now();
  fn();
  return std::chrono::duration<double, std::milli>(WallClock::now() - start).count();
}

// The program's side of a comparison: this benchmark started again as a child that runs
// one utility in `dir`.
std::string self_path() { return fs::read_symlink("/proc/self/exe").string(); }

bench::Run child_run(const std::string& operation, const fs::path& dir) {
  return bench::run_process({self_path(), "--child", operation, dir.string()});
}

// `cp` of the file to a new file; with `durable`, then `sync` of the copy (the copy forced
// to the disk, as the table tools force their new files). Both whole processes.
bench::Run cp_run(const std::string& file, bool durable) {
  const std::string copy = file + ".copy";
  fs::remove(copy);
  ::sync();
  bench::Run run = bench::run_process({"/bin/cp", file, copy});
  if (durable && run.ok) {
    const bench::Run sync = bench::run_process({"/bin/sync", copy});
    run.wall += sync.wall;
    run.cpu += sync.cpu;
    run.ok = sync.ok;
  }
  fs::remove(copy);
  return run;
}

// `rm` of a copy of the file (made and written to the disk before the clock): what
// freeing a table of that size costs the file system, as PACK and MODIFY free the old
// table when the new one takes its name.
bench::Run rm_run(const std::string& file) {
  const std::string old = file + ".old";
  fs::copy_file(file, old, fs::copy_options::overwrite_existing);
  ::sync();
  bench::Run run = bench::run_process({"/bin/rm", old});
  fs::remove(old);
  return run;
}

// The utility (prepared, then started once the disk has the bytes of the runs before it)
// and cp and cp + sync of `file`, in turn round by round; `file` is named by a function
// since it may be the utility's own output. With `replaces` (a utility that puts a new
// table in the place of `file`'s copy), `rm` of a copy of `file` as well, and the ratio to
// cp + sync + rm.
void compare_with_cp(const char* what, int runs, const std::function<void()>& prepare, const std::string& operation,
                     const fs::path& dir, const std::function<std::string()>& file, bool replaces = false) {
  std::vector<std::function<bench::Run()>> sides = {[&] {
                                                      prepare();
                                                      ::sync();
                                                      return child_run(operation, dir);
                                                    },
                                                    [&] { return cp_run(file(), false); },
                                                    [&] { return cp_run(file(), true); }};
  if (replaces) sides.emplace_back([&] { return rm_run(file()); });
  const std::vector<bench::Runs> r = bench::repeat_in_turn(runs, sides);
  const bench::Spread to_cp = bench::paired_ratio(r[0], r[1]);
  const bench::Spread to_durable = bench::paired_ratio(r[0], r[2]);
  std::printf("%-34s %s | cp of %5.1f MB %s: %s | cp+sync %s: %s%s\n", what, bench::seconds_text(r[0].wall()).c_str(),
              static_cast<double>(fs::file_size(file())) / 1e6, bench::seconds_text(r[1].wall()).c_str(),
              bench::ratio_text(to_cp).c_str(), bench::seconds_text(r[2].wall()).c_str(),
              bench::ratio_text(to_durable).c_str(), r[0].ok() && r[1].ok() && r[2].ok() ? "" : "  (a run failed)");
  if (!replaces) return;
  // cp + sync + rm of the same round, against the utility's run.
  bench::Runs with_rm = r[2];
  for (size_t i = 0; i < with_rm.runs.size() && i < r[3].runs.size(); ++i) with_rm.runs[i].wall += r[3].runs[i].wall;
  std::printf("%-34s rm of the old table %s | cp+sync+rm %s: %s%s\n", "", bench::seconds_text(r[3].wall()).c_str(),
              bench::seconds_text(with_rm.wall()).c_str(), bench::ratio_text(bench::paired_ratio(r[0], with_rm)).c_str(),
              r[3].ok() ? "" : "  (a run failed)");
}

// The headless display, telling each frame shown to the benchmark.
class TimedDisplay : public HeadlessDisplay {
 public:
  std::function<void()> on_present;
  void present(const ScreenFrame& frame) override {
    HeadlessDisplay::present(frame);
    if (on_present) on_present();
  }
};

void type(HeadlessDisplay& display, const std::string& text) {
  for (char c : text) display.push_key(static_cast<unsigned char>(c), 40);
}

constexpr char kRightKey = 4;
constexpr int kPgDnKey = 3;

void print_line(const char* what, const Figures& f, const std::string& after = {}) {
  std::printf("%-34s %7.1f ms (min %7.1f, max %7.1f)%s\n", what, f.median, f.min, f.max, after.c_str());
}

// The percentile p (0 to 100) of the values.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t at = std::min(v.size() - 1, static_cast<size_t>(p / 100.0 * static_cast<double>(v.size())));
  return v[at];
}

// COPY TO SDF and DELIMITED through the menu's screen, against cp of the output; then
// python3-dbfread writing the same records as CSV, in turn with COPY TO DELIMITED.
void bench_copy(const fs::path& dir, const std::function<void()>& put_back, int runs) {
  const auto prepare = [&] {
    put_back();
    fs::remove(dir / "OUT.TXT");
  };
  const auto output = [&] { return (dir / "OUT.TXT").string(); };
  compare_with_cp("COPY TO SDF, every record", runs, prepare, "copy-sdf", dir, output);
  compare_with_cp("COPY TO DELIMITED, every record", runs, prepare, "copy-delimited", dir, output);
  const std::vector<bench::Runs> r = bench::repeat_in_turn(
      std::max(1, runs / 2), {[&] {
                                prepare();
                                ::sync();
                                return child_run("copy-delimited", dir);
                              },
                              [&] {
                                ::sync();
                                return bench::run_process({"/usr/bin/python3", "-c",
                                                           "import csv,sys\nfrom dbfread import DBF\n"
                                                           "w = csv.writer(open(sys.argv[2], 'w', newline=''))\n"
                                                           "for r in DBF(sys.argv[1], load=False): "
                                                           "w.writerow(list(r.values()))",
                                                           (dir / "BIG.DBF").string(), (dir / "OUT.CSV").string()});
                              }});
  std::printf("%-34s %s | %s COPY TO DELIMITED%s\n", "python3-dbfread to CSV", bench::seconds_text(r[1].wall()).c_str(),
              bench::ratio_text(bench::paired_ratio(r[1], r[0])).c_str(), r[1].ok() ? "" : "  (python3-dbfread failed)");
}

// The per-record sharing protocol of an append to a shared table with one index, alone:
// the header lock and the new record's lock on the table, and one index lock session
// (lock, the 12 header bytes read and written back, unlock).
double protocol_alone_ms(const fs::path& dir, int64_t records) {
  OpenResult table = filesystem().open((dir / "EMPTY2.DBF").string(), FileAccess::ReadWrite, FileShare::Shared);
  OpenResult index = filesystem().open((dir / "EMPTY2.NTX").string(), FileAccess::ReadWrite, FileShare::Shared);
  if (!table.file || !index.file) return -1;
  constexpr uint64_t kLockBase = 1000000000;
  char head[12];
  return ms_of([&] {
    for (int64_t r = 1; r <= records; ++r) {
      table.file->wait_lock(kLockBase, 1);
      table.file->wait_lock(kLockBase + static_cast<uint64_t>(r), 1);
      table.file->unlock(kLockBase + static_cast<uint64_t>(r), 1);
      table.file->unlock(kLockBase, 1);
      index.file->wait_lock(kLockBase, 1);
      index.file->read_at(0, head, sizeof head);
      index.file->write_at(0, head, sizeof head);
      index.file->unlock(kLockBase, 1);
    }
  });
}

// APPEND FROM DELIMITED: into an exclusive table (the record-scope command), and into a
// shared table with its index through the menu's screen.
void bench_append(TimedDisplay& display, const fs::path& dir, const std::function<void()>& put_back, int runs,
                  int64_t records) {
  // The table put back, its input written and an empty table of its structure made.
  put_back();
  WorkArea& area = workareas().area(1);
  workareas().select(1);
  area.use("BIG");
  copy_to("IN.TXT", CopyFormat::Delimited);
  copy_structure("EMPTYSRC");
  area.close();
  const auto new_table = [&] {
    fs::remove(dir / "EMPTY.DBF");
    fs::copy_file(dir / "EMPTYSRC.DBF", dir / "EMPTY.DBF");
  };
  compare_with_cp("APPEND FROM DELIMITED, exclusive", runs, new_table, "append", dir,
                  [&] { return (dir / "IN.TXT").string(); });

  std::vector<double> ms;
  const int shared_runs = std::max(1, runs * 3 / 5);
  for (int i = 0; i < shared_runs; ++i) {
    fs::copy_file(dir / "EMPTYSRC.DBF", dir / "EMPTY2.DBF", fs::copy_options::overwrite_existing);
    area.use("EMPTY2");
    index_on("NAME", "EMPTY2");
    area.close();
    type(display, "EMPTY2\r\x04\x04\rIN.TXT\r ");
    ms.push_back(ms_of([] { FAPPEND(); }));
  }
  const Figures shared = figures(ms);
  const double protocol = protocol_alone_ms(dir, records);
  print_line("APPEND FROM DELIMITED, shared+NTX", shared,
             " | the sharing protocol alone, " + std::to_string(records) + " times: " +
                 std::to_string(static_cast<int>(protocol)) + " ms");
}

// BROWSE: from the call to the first frame of the table, and each PgDn after it to the
// next frame, on the table without and with its index.
void bench_browse(TimedDisplay& display, const fs::path& dir, const std::function<void()>& put_back, int runs) {
  put_back();
  constexpr int kPages = 200;
  for (const bool indexed : {false, true}) {
    if (indexed) {
      workareas().select(1);
      workareas().area(1).use("BIG");
      index_on("NAME", "BIG");
      workareas().area(1).close();
    } else {
      fs::remove(dir / "BIG.NTX");
    }
    std::vector<double> first, pages;
    for (int i = 0; i < runs; ++i) {
      std::vector<WallClock::time_point> frames;
      bool browsing = false;
      display.on_present = [&] {
        if (!browsing && display.text_at(1, 33, 14) != "[ BROWSE BIG ]") return;
        browsing = true;
        frames.push_back(WallClock::now());
      };
      clear_screen();  // the title of the run before must not count
      type(display, "BIG\r");
      for (int p = 0; p < kPages; ++p) display.push_key(kPgDnKey, 40);
      display.push_key(27, 40);
      const auto start = WallClock::now();
      BROWSEIT();
      display.on_present = nullptr;
      workareas().area(1).close();
      if (frames.empty()) continue;
      first.push_back(std::chrono::duration<double, std::milli>(frames[0] - start).count());
      for (size_t f = 1; f < frames.size(); ++f) {
        pages.push_back(std::chrono::duration<double, std::milli>(frames[f] - frames[f - 1]).count());
      }
    }
    char after[160];
    std::snprintf(after, sizeof after, " | PgDn: median %.3f ms, p95 %.3f ms, max %.3f ms over %zu pages (targets 20, 5)",
                  percentile(pages, 50), percentile(pages, 95), percentile(pages, 100), pages.size());
    print_line(indexed ? "BROWSE first frame, index on NAME" : "BROWSE first frame, no index", figures(first), after);
  }
}

// TYPE of a 100 MB text file to the screen: from the call to the first full page shown.
void bench_type(TimedDisplay& display, const fs::path& dir, bool smoke, int runs) {
  const fs::path text = dir / "BIG.TXT";
  {
    std::ofstream out(text, std::ios::binary);
    std::string chunk;
    const int64_t size = smoke ? (int64_t{1} << 20) : 100'000'000;
    for (int64_t n = 0; n < size;) {
      chunk.clear();
      for (int l = 0; l < 1000; ++l) {
        chunk += "line " + std::to_string(n / 66) + " of the text the benchmark types to the screen, to the end\n";
      }
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      n += static_cast<int64_t>(chunk.size());
    }
  }
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    WallClock::time_point full{};
    bool done = false;
    display.on_present = [&] {
      if (done || display.text_at(24, 0, 4) != "line") return;
      full = WallClock::now();
      done = true;
      display.push_key(27);   // stop the typing
      display.push_key(' ');  // and answer its last question
    };
    clear_screen();
    type(display, "BIG.TXT\r\r");
    const auto start = WallClock::now();
    FTYPEIT();
    display.on_present = nullptr;
    if (done) ms.push_back(std::chrono::duration<double, std::milli>(full - start).count());
  }
  char what[64];
  std::snprintf(what, sizeof what, "TYPE of %.0f MB, first full page", static_cast<double>(fs::file_size(text)) / 1e6);
  print_line(what, figures(ms), " (target 50)");
  fs::remove(text);
}

// The runtime as the menu has it, in `dir`, on the headless display and a clock of its own.
void start_runtime(const fs::path& dir, HeadlessDisplay& display, ManualClock& clock) {
  fs::current_path(dir);
  reset_drives();
  display.set_idle_limit_ms(int64_t{1} << 50);
  attach_display(&display);
  set_clock_source(&clock);
  PUBLIC();
  COLORSET(false);
}

void stop_runtime() {
  workareas().close_all();
  set_clock_source(nullptr);
  attach_display(nullptr);
}

// The child: one utility run in `dir` through the menu's screen on a headless display,
// its keys typed ahead; what the menu runs, nothing else.
int run_child(const std::string& operation, const fs::path& dir) {
  HeadlessDisplay display;
  ManualClock clock;
  start_runtime(dir, display, clock);
  struct Utility {
    const char* name;
    const char* keys;
    void (*run)();
  };
  static constexpr Utility kUtilities[] = {
      {"pack", "BIG\rY", PACKIT},
      {"modify", "BIG\r\rITEM\r\x17", FMODYDB},                       // NAME renamed ITEM
      {"modify-width", "BIG\r\x04\x04\r25\r\x17", FMODYDB},           // NAME from 20 to 25 wide
      {"list", "BIG\r\r\rFOUT\r", PROCLIST},                          // no condition, ALL, FILE, OUT
      {"copy-sdf", "BIG\r\x04\rOUT\r\r", FCOPY2},
      {"copy-delimited", "BIG\r\x04\x04\rOUT\r\r", FCOPY2},
  };
  int rc = 2;
  if (operation == "append") {
    WorkArea& area = workareas().area(1);
    workareas().select(1);
    area.use("EMPTY", true);
    append_from("IN.TXT", CopyFormat::Delimited);
    rc = area.lastrec() > 0 ? 0 : 1;
  }
  for (const Utility& u : kUtilities) {
    if (operation != u.name) continue;
    type(display, u.keys);
    u.run();
    rc = 0;
  }
  stop_runtime();
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return run_child(argv[2], argv[3]);
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  const std::string only = argc > 1 && !smoke ? argv[1] : "";
  const auto wanted = [&](const char* name) { return only.empty() || only == name; };
  const int64_t records = smoke ? 20000 : 1000000;
  const int runs = smoke ? 1 : 5;

  const fs::path dir = fs::temp_directory_path() / ("zirm-bench-utilities-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path saved_cwd = fs::current_path();
  TimedDisplay display;
  ManualClock clock;
  start_runtime(dir, display, clock);

  const std::string table = (dir / "BIG.DBF").string();
  const std::string marked = (dir / "MARKED.SRC").string();
  const std::string plain = (dir / "PLAIN.SRC").string();
  if (!write_table(marked, records, true) || !write_table(plain, records, false)) {
    std::fprintf(stderr, "cannot write the tables in %s\n", dir.c_str());
    return 1;
  }
  const auto put_back = [&](const std::string& source) {
    fs::copy_file(source, table, fs::copy_options::overwrite_existing);
  };
  std::printf("records: %lld, runs: %d (the machine is shared: figures vary)\n", static_cast<long long>(records), runs);

  // PACK and MODIFY against cp of the table they start from (the source it is put back
  // from holds the same bytes).
  if (wanted("pack")) {
    compare_with_cp("PACK, every other record marked", runs, [&] { put_back(marked); }, "pack", dir,
                    [&] { return marked; }, true);
  }
  if (wanted("modify")) {
    compare_with_cp("MODIFY, one field renamed", runs, [&] { put_back(plain); }, "modify", dir, [&] { return plain; },
                    true);
    compare_with_cp("MODIFY, one field 20 to 25 wide", runs, [&] { put_back(plain); }, "modify-width", dir,
                    [&] { return plain; }, true);
  }
  if (wanted("list")) {
    compare_with_cp("LIST FIELDS to FILE, every field", runs, [&] {
      put_back(plain);
      fs::remove(dir / "OUT.TXT");
    }, "list", dir, [&] { return (dir / "OUT.TXT").string(); });
  }

  std::vector<double> ms;
  for (int i = 0; i < runs && wanted("delete"); ++i) {
    put_back(plain);
    type(display, "BIG\rQTY > 990\r");
    ms.push_back(ms_of([] { FDELETE(); }));
  }
  const Figures del = ms.empty() ? Figures{} : figures(ms);
  if (wanted("delete")) std::printf("%-34s %8.1f ms (min %8.1f, max %8.1f)   %.0f records/s examined (shared, record locks, 1%% marked)\n",
              "DELETE by condition", del.median, del.min, del.max, static_cast<double>(records) / (del.median / 1000.0));

  const auto put_back_plain = [&] { put_back(plain); };
  if (wanted("copy")) bench_copy(dir, put_back_plain, runs);
  if (wanted("append")) bench_append(display, dir, put_back_plain, runs, records);
  if (wanted("browse")) bench_browse(display, dir, put_back_plain, runs);
  if (wanted("type")) bench_type(display, dir, smoke, runs);

  stop_runtime();
  fs::current_path(saved_cwd);
  fs::remove_all(dir);
  return 0;
}
