// The utilities of the menu on a large table, each against what the system does with the
// same bytes. Record and structure tools against `cp`: PACK of a table with every other
// record marked, MODIFY renaming one field, LIST FIELDS to a file, and DELETE by a
// condition that 1% of the records meet (on the table shared, under record locks). Copy
// and append: COPY TO SDF and DELIMITED against `cp` of the output and python3-dbfread
// writing the same records as CSV; APPEND FROM DELIMITED into an exclusive table against
// `cp` of the input, and into a shared table with its index beside the per-record sharing
// protocol alone (header lock, record lock, index lock session). The browse: the first
// frame and PgDn through the table, with and without an index. TYPE of a 100 MB text
// file: the first full page on the screen. Each operation runs in this process as the
// menu runs it, its keys typed into a headless display; the table is put back before
// each run. Each timed run starts once the bytes of those before it are on the disk.
// Figures: the median of the runs with min and max. `cp` and python are whole
// processes (`cp` starts in about a millisecond; python's start is shown alone); PACK and
// MODIFY also force their new file to the disk before it takes the table's name, which
// `cp` does not.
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

// `cp` of the file; with `durable`, `cp` followed by `sync` of the copy (the copy forced to
// the disk, as the table tools force their new files).
Figures cp_of(const std::string& file, int runs, bool durable = false) {
  std::vector<double> ms;
  std::string command = "cp " + file + " " + file + ".copy";
  if (durable) command += " && sync " + file + ".copy";
  for (int i = 0; i < runs; ++i) {
    ms.push_back(ms_of([&] {
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cp failed\n");
    }));
    fs::remove(file + ".copy");
  }
  return figures(ms);
}

void report(const char* what, const Figures& op, const std::string& file, int runs) {
  const Figures cp = cp_of(file, runs);
  const Figures cp_sync = cp_of(file, runs, true);
  std::printf("%-34s %7.1f ms (min %7.1f, max %7.1f) | cp of %5.1f MB %6.1f ms (min %6.1f, max %6.1f): %5.2fx"
              " | cp+sync %6.1f ms (min %6.1f, max %6.1f): %5.2fx\n",
              what, op.median, op.min, op.max, static_cast<double>(fs::file_size(file)) / 1e6, cp.median, cp.min,
              cp.max, op.median / cp.median, cp_sync.median, cp_sync.min, cp_sync.max, op.median / cp_sync.median);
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

// What a whole process takes: the median of the runs of the command, with min and max.
Figures command_ms(const std::string& command, int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    ms.push_back(ms_of([&] {
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    }));
  }
  return figures(ms);
}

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

// COPY TO SDF and DELIMITED through the menu's screen, against cp of the output and
// python3-dbfread writing the same records as CSV.
void bench_copy(TimedDisplay& display, const fs::path& dir, const std::function<void()>& put_back, int runs) {
  struct Kind {
    const char* what;
    const char* keys;
  } kinds[] = {{"COPY TO SDF, every record", "BIG\r\x04\rOUT\r\r"},
               {"COPY TO DELIMITED, every record", "BIG\r\x04\x04\rOUT\r\r"}};
  put_back();
  for (const Kind& k : kinds) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
      fs::remove(dir / "OUT.TXT");
      type(display, k.keys);
      ms.push_back(ms_of([] { FCOPY2(); }));
    }
    report(k.what, figures(ms), (dir / "OUT.TXT").string(), runs);
  }
  const std::string python = "/usr/bin/python3 -c \"import csv,sys\nfrom dbfread import DBF\n"
                             "w = csv.writer(open(sys.argv[2], 'w', newline=''))\n"
                             "for r in DBF(sys.argv[1], load=False): w.writerow(list(r.values()))\" BIG.DBF OUT.CSV";
  const Figures py = command_ms(python, std::max(1, runs / 2));
  const Figures start = command_ms("/usr/bin/python3 -c \"import csv\nfrom dbfread import DBF\"", std::max(1, runs / 2));
  print_line("python3-dbfread to CSV", py, " (its start and imports alone: " + std::to_string(static_cast<int>(start.median)) + " ms)");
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
  put_back();
  WorkArea& area = workareas().area(1);
  workareas().select(1);
  area.use("BIG");
  copy_to("IN.TXT", CopyFormat::Delimited);
  copy_structure("EMPTYSRC");
  area.close();
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    fs::copy_file(dir / "EMPTYSRC.DBF", dir / "EMPTY.DBF", fs::copy_options::overwrite_existing);
    area.use("EMPTY", true);
    ms.push_back(ms_of([] { append_from("IN.TXT", CopyFormat::Delimited); }));
    area.close();
  }
  report("APPEND FROM DELIMITED, exclusive", figures(ms), (dir / "IN.TXT").string(), runs);

  ms.clear();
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


}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  const std::string only = argc > 1 && !smoke ? argv[1] : "";
  const auto wanted = [&](const char* name) { return only.empty() || only == name; };
  const int64_t records = smoke ? 20000 : 1000000;
  const int runs = smoke ? 1 : 5;

  const fs::path dir = fs::temp_directory_path() / ("zirm-bench-utilities-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path saved_cwd = fs::current_path();
  fs::current_path(dir);
  reset_drives();
  TimedDisplay display;
  display.set_idle_limit_ms(int64_t{1} << 50);
  attach_display(&display);
  ManualClock clock;
  set_clock_source(&clock);
  PUBLIC();
  COLORSET(false);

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

  std::vector<double> ms;
  for (int i = 0; i < runs && wanted("pack"); ++i) {
    put_back(marked);
    type(display, "BIG\rY");
    ms.push_back(ms_of([] { PACKIT(); }));
  }
  if (wanted("pack")) report("PACK, every other record marked", figures(ms), marked, runs);

  ms.clear();
  for (int i = 0; i < runs && wanted("modify"); ++i) {
    put_back(plain);
    type(display, "BIG\r\rITEM\r\x17");
    ms.push_back(ms_of([] { FMODYDB(); }));
  }
  if (wanted("modify")) report("MODIFY, one field renamed", figures(ms), plain, runs);

  ms.clear();
  for (int i = 0; i < runs && wanted("list"); ++i) {
    put_back(plain);
    fs::remove(dir / "OUT.TXT");
    type(display, "BIG\r\r\rFOUT\r");  // no condition, the ALL item, FILE, OUT
    ms.push_back(ms_of([] { PROCLIST(); }));
  }
  const std::string listing = (dir / "OUT.TXT").string();
  if (wanted("list")) report("LIST FIELDS to FILE, every field", figures(ms), listing, runs);

  ms.clear();
  for (int i = 0; i < runs && wanted("delete"); ++i) {
    put_back(plain);
    type(display, "BIG\rQTY > 990\r");
    ms.push_back(ms_of([] { FDELETE(); }));
  }
  const Figures del = ms.empty() ? Figures{} : figures(ms);
  if (wanted("delete")) std::printf("%-34s %8.1f ms (min %8.1f, max %8.1f)   %.0f records/s examined (shared, record locks, 1%% marked)\n",
              "DELETE by condition", del.median, del.min, del.max, static_cast<double>(records) / (del.median / 1000.0));

  const auto put_back_plain = [&] { put_back(plain); };
  if (wanted("copy")) bench_copy(display, dir, put_back_plain, runs);
  if (wanted("append")) bench_append(display, dir, put_back_plain, runs, records);
  if (wanted("browse")) bench_browse(display, dir, put_back_plain, runs);
  if (wanted("type")) bench_type(display, dir, smoke, runs);

  workareas().close_all();
  set_clock_source(nullptr);
  attach_display(nullptr);
  fs::current_path(saved_cwd);
  fs::remove_all(dir);
  return 0;
}
