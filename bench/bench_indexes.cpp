// Benchmarks of the index and record-scope services, each next to the system tool that
// does the same work:
//   INDEX ON a C 20 key          vs  LC_ALL=C sort of the same keys as lines
//   SEEK of random existing keys (warm), SKIP through the whole index
//   COPY TO (same structure)     vs  cp of the table file
//   SORT TO ON the C 20 field    vs  LC_ALL=C sort
// and the peak memory of the process (VmHWM) after the index build.
//
//   bench_indexes            1,000,000 records
//   bench_indexes --smoke    20,000 records (the quick run of the test script)
//   bench_indexes --records N   any count (10000000 for the ten-million mode)
//   bench_indexes --dir D    where the files go (default: a new folder under /tmp)
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "services/data/indexes.h"
#include "services/data/record_scope.h"
#include "services/data/table.h"
#include "services/data/workareas.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kKeyLen = 20;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Processor time of this process: on a machine shared with other work the wall-clock
// rates drop with the load, the processor-time rates much less.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// The process's peak resident memory in MiB, from /proc/self/status.
double peak_mib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return -1;
}

std::string random_key(std::mt19937_64& rng) {
  std::string k(kKeyLen, ' ');
  for (char& c : k) c = static_cast<char>('A' + rng() % 26);
  return k;
}

// Writes the table (KEY C 20) straight to the file, and the same keys as text lines.
void write_inputs(const std::string& table, const std::string& lines, int64_t records, std::vector<std::string>& sample) {
  zirm::create_table(table, {{"KEY", 'C', kKeyLen, 0, 0}});
  std::fstream dbf(table, std::ios::in | std::ios::out | std::ios::binary);
  const std::streamoff header_len = 32 * 2 + 2;
  dbf.seekp(header_len);
  std::ofstream txt(lines, std::ios::binary);
  std::mt19937_64 rng(20261212);
  std::string block;
  std::string text;
  for (int64_t i = 0; i < records; ++i) {
    const std::string k = random_key(rng);
    block += ' ';
    block += k;
    text += k;
    text += '\n';
    if (i % 97 == 0 && sample.size() < 200000) sample.push_back(k);
    if (block.size() > (1 << 20)) {
      dbf.write(block.data(), static_cast<std::streamsize>(block.size()));
      txt.write(text.data(), static_cast<std::streamsize>(text.size()));
      block.clear();
      text.clear();
    }
  }
  block += '\x1a';
  dbf.write(block.data(), static_cast<std::streamsize>(block.size()));
  txt.write(text.data(), static_cast<std::streamsize>(text.size()));
  const uint32_t n = static_cast<uint32_t>(records);
  const char count[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                         static_cast<char>(n >> 24)};
  dbf.seekp(4);
  dbf.write(count, 4);
}

double time_command(const std::string& command) {
  const auto t0 = Clock::now();
  const int rc = std::system(command.c_str());
  const double s = seconds_since(t0);
  if (rc != 0) std::printf("  (command failed: %s)\n", command.c_str());
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t records = 1000000;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--smoke") records = 20000;
    if (a == "--records" && i + 1 < argc) records = std::atoll(argv[++i]);
    if (a == "--dir" && i + 1 < argc) dir = argv[++i];
  }
  const bool own_dir = dir.empty();
  if (own_dir) dir = std::filesystem::temp_directory_path() / ("zirm-bench-indexes-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string table = dir + "/KEYS.DBF";
  const std::string lines = dir + "/keys.txt";
  std::vector<std::string> sample;
  write_inputs(table, lines, records, sample);
  std::printf("bench_indexes: %lld records, KEY C %d, files in %s\n", static_cast<long long>(records), kKeyLen,
              dir.c_str());

  zirm::WorkArea& area = zirm::workareas().current();
  area.use(table, true);

  // INDEX ON against sort(1).
  auto t0 = Clock::now();
  zirm::index_on("KEY", dir + "/KEYS.NTX");
  const double index_s = seconds_since(t0);
  const double peak = peak_mib();
  const double sort_s = time_command("LC_ALL=C sort " + lines + " -o " + dir + "/sorted.txt");
  std::printf("INDEX ON KEY TO KEYS.NTX         %8.3f s  (%.0f keys/s)\n", index_s, records / index_s);
  std::printf("LC_ALL=C sort keys.txt           %8.3f s  ratio %.2f (target <= 2)\n", sort_s, index_s / sort_s);
  std::printf("peak memory after INDEX ON       %8.1f MiB (target <= %d)\n", peak, records > 2000000 ? 256 : 100);

  // SEEK of existing keys: one pass to warm the page cache, then the fastest of five timed
  // passes (one pass is short enough for a moment of load on the machine to decide it).
  for (const std::string& k : sample) zirm::seek(zirm::Value::character(k));
  double seek_s = 0, seek_cpu = 0;
  int64_t found = 0;
  for (int pass = 0; pass < 5; ++pass) {
    t0 = Clock::now();
    const double c0 = cpu_seconds();
    found = 0;
    for (const std::string& k : sample) found += zirm::seek(zirm::Value::character(k)) ? 1 : 0;
    const double wall = seconds_since(t0);
    if (pass == 0 || wall < seek_s) {
      seek_s = wall;
      seek_cpu = cpu_seconds() - c0;
    }
  }
  std::printf("SEEK existing keys (warm)        %8.0f /s  (%.0f /s of processor time; %lld of %zu found; target >= 500000)\n",
              static_cast<double>(sample.size()) / seek_s, static_cast<double>(sample.size()) / seek_cpu,
              static_cast<long long>(found), sample.size());

  // SKIP through the whole index.
  int64_t walked = 0;
  for (area.go_top(); !area.eof(); area.skip()) ++walked;  // warms the caches
  t0 = Clock::now();
  const double c0 = cpu_seconds();
  walked = 0;
  for (area.go_top(); !area.eof(); area.skip()) ++walked;
  const double skip_s = seconds_since(t0);
  const double skip_cpu = cpu_seconds() - c0;
  std::printf("SKIP through the index (warm)    %8.0f records/s (%.0f /s of processor time; %lld records; target >= 2000000)\n",
              static_cast<double>(walked) / skip_s, static_cast<double>(walked) / skip_cpu, static_cast<long long>(walked));

  // COPY TO against cp, in record-number order.
  zirm::set_order(0);
  t0 = Clock::now();
  zirm::copy_to(dir + "/COPY.DBF");
  const double copy_s = seconds_since(t0);
  const double cp_s = time_command("cp " + table + " " + dir + "/cp.dbf");
  std::printf("COPY TO COPY.DBF                 %8.3f s\n", copy_s);
  std::printf("cp KEYS.DBF cp.dbf               %8.3f s  ratio %.2f (target <= 3)\n", cp_s, copy_s / cp_s);

  // SORT TO against sort(1).
  t0 = Clock::now();
  zirm::sort_to(dir + "/SORTED.DBF", "KEY");
  const double sortto_s = seconds_since(t0);
  std::printf("SORT TO SORTED.DBF ON KEY        %8.3f s  ratio to sort %.2f (target <= 3)\n", sortto_s,
              sortto_s / sort_s);
  std::printf("peak memory at the end           %8.1f MiB\n", peak_mib());

  area.close();
  if (own_dir) std::filesystem::remove_all(dir);
  return 0;
}
