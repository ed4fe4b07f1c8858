// The record and structure tools of the utilities on a large table, each against `cp` of
// the same bytes: PACK of a table with every other record marked, MODIFY renaming one
// field, LIST FIELDS to a file, and DELETE by a condition that 1% of the records meet
// (on the table shared, under record locks). Each operation runs in this process as the
// menu runs it, its keys typed into a headless display; the table is put back before
// each run. Figures: the median of the runs with min and max. `cp` is a whole process
// (about a millisecond of it is its start); PACK and MODIFY also force their new file to
// the disk before it takes the table's name, which `cp` does not.
//
//   bench_utilities            1,000,000 records, 5 runs each
//   bench_utilities --smoke    20,000 records, 1 run each (CI)
//   bench_utilities pack|modify|list|delete   that operation alone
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
#include "platform/headless_display.h"
#include "services/console/screen.h"
#include "services/data/file_formats.h"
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

double ms_of(const std::function<void()>& fn) {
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

void type(HeadlessDisplay& display, const std::string& text) {
  for (char c : text) display.push_key(static_cast<unsigned char>(c), 40);
}

void report(const char* what, const Figures& op, const std::string& file, int runs) {
  const Figures cp = cp_of(file, runs);
  const Figures cp_sync = cp_of(file, runs, true);
  std::printf("%-34s %7.1f ms (min %7.1f, max %7.1f) | cp of %5.1f MB %6.1f ms (min %6.1f, max %6.1f): %5.2fx"
              " | cp+sync %6.1f ms (min %6.1f, max %6.1f): %5.2fx\n",
              what, op.median, op.min, op.max, static_cast<double>(fs::file_size(file)) / 1e6, cp.median, cp.min,
              cp.max, op.median / cp.median, cp_sync.median, cp_sync.min, cp_sync.max, op.median / cp_sync.median);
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
  HeadlessDisplay display;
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

  workareas().close_all();
  set_clock_source(nullptr);
  attach_display(nullptr);
  fs::current_path(saved_cwd);
  fs::remove_all(dir);
  return 0;
}
