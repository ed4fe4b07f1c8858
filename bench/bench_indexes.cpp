// Indexes, each figure next to the work it is compared with, measured the same way:
//   INDEX ON a C 20 key as a whole process (dbcmd) against LC_ALL=C sort of the same
//     keys as text lines, a whole process with its default threads; INDEX ON an N 12 2
//     key against INDEX ON the C 20 key; each with its own peak memory;
//   SKIP through the whole index, on the table opened exclusive and opened shared, in
//     this process; beside the shared figures, the sharing protocol's own minimum per
//     operation (lock, 12-byte header read, unlock of the index file) measured alone in
//     the same run; one key sought over and over, a SEEK with nothing to wait for in
//     memory, the least a SEEK costs on the machine;
//   SEEK of random existing keys in random order (a new sample each round, the same for
//     every side of the round) on the table opened exclusive (a copy of its files) and
//     opened shared, and the protocol alone, in turn: a shared SEEK against the protocol
//     plus an exclusive SEEK; with --seek-sizes, at several table sizes in the same
//     rounds, and each size's SEEK against the first size's.
// The table has random KEY C 20 and AMOUNT N 12 2 values. The sides of each comparison
// run in turn, round by round. Every figure is the median of the runs, with the fastest
// and the slowest (the first run of a mode also fills the caches); every ratio is the
// median of the rounds' ratios, with the lowest and the highest.
//
//   bench_indexes [--records N] [--runs R]   defaults 1,000,000 and 5
//   bench_indexes --records 10000000         the ten-million mode
//   bench_indexes --seek-sizes 1000000,10000000 [--runs R]
//                                            SEEK only, at each size in the same rounds
//   bench_indexes --smoke                    20,000 records, one run (the test command)
//   bench_indexes --dir D                    the files go to D and stay there
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/files.h"
#include "services/data/indexes.h"
#include "services/data/ntx_format.h"
#include "services/data/table.h"
#include "services/data/workareas.h"

namespace {

constexpr int kKeyLen = 20;
constexpr int kAmountLen = 12;
constexpr int kRecordLen = 1 + kKeyLen + kAmountLen;
constexpr int kHeaderLen = 32 * 3 + 2;

// Writes the table straight to the file, and its keys as text lines for sort(1).
bool write_inputs(const std::string& table, const std::string& lines, long long records) {
  if (zirm::create_table(table, {{"KEY", 'C', kKeyLen, 0, 0}, {"AMOUNT", 'N', kAmountLen, 2, 0}}) != 0) return false;
  std::fstream dbf(table, std::ios::in | std::ios::out | std::ios::binary);
  dbf.seekp(kHeaderLen);
  std::ofstream txt(lines, std::ios::binary);
  std::mt19937_64 rng(20261212);
  std::string block;
  std::string text;
  char amount[kAmountLen + 8];
  for (long long i = 0; i < records; ++i) {
    std::string key(kKeyLen, ' ');
    for (char& c : key) c = static_cast<char>('A' + rng() % 26);
    const double value = static_cast<double>(static_cast<long long>(rng() % 200000000) - 100000000) / 100.0;
    std::snprintf(amount, sizeof amount, "%*.2f", kAmountLen, value);
    block += ' ';
    block += key;
    block.append(amount, kAmountLen);
    text += key;
    text += '\n';
    if (block.size() >= (1 << 20)) {
      dbf.write(block.data(), static_cast<std::streamsize>(block.size()));
      txt.write(text.data(), static_cast<std::streamsize>(text.size()));
      block.clear();
      text.clear();
    }
  }
  block += '\x1a';
  dbf.write(block.data(), static_cast<std::streamsize>(block.size()));
  txt.write(text.data(), static_cast<std::streamsize>(text.size()));
  const auto n = static_cast<uint32_t>(records);
  const char count[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                         static_cast<char>(n >> 24)};
  dbf.seekp(4);
  dbf.write(count, 4);
  return static_cast<bool>(dbf) && static_cast<bool>(txt);
}

// Keys of `count` records picked at random, in the order they were picked.
std::vector<std::string> random_keys(const std::string& table, long long records, size_t count, std::mt19937_64& rng) {
  std::vector<std::string> keys;
  const int fd = ::open(table.c_str(), O_RDONLY);
  if (fd < 0) return keys;
  keys.reserve(count);
  char key[kKeyLen];
  for (size_t i = 0; i < count; ++i) {
    const long long r = static_cast<long long>(rng() % static_cast<uint64_t>(records));
    if (::pread(fd, key, kKeyLen, kHeaderLen + r * kRecordLen + 1) == kKeyLen) keys.emplace_back(key, kKeyLen);
  }
  ::close(fd);
  return keys;
}

std::string line(const char* what, double ops, const bench::Runs& r) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "%-40s %s  %s  cpu %.3f s  %s", what, bench::seconds_text(r.wall()).c_str(),
                bench::rate_text(ops, r.wall()).c_str(), r.cpu().median, bench::peak_text(r.peak()).c_str());
  return buf;
}

// Operations per second of the median run.
double rate(double ops, const bench::Runs& r) { return r.wall().median > 0 ? ops / r.wall().median : 0; }

std::vector<long long> sizes_of(const std::string& list) {
  std::vector<long long> out;
  size_t at = 0;
  while (at < list.size()) {
    const size_t comma = std::min(list.find(',', at), list.size());
    out.push_back(std::atoll(list.substr(at, comma - at).c_str()));
    at = comma + 1;
  }
  return out;
}

// One table size of the SEEK comparison: the table and its index opened shared in one
// work area, a copy of both opened exclusive in another, and the index file opened for
// the protocol alone.
struct SeekTable {
  long long records = 0;
  std::string table;
  int exclusive_area = 0;
  int shared_area = 0;
  zirm::OpenResult index;
  bench::Runs exclusive;
  bench::Runs shared;
  bench::Runs protocol;
  long long found = 0;
};

bool open_seek_table(SeekTable& t, const std::string& dir, const std::string& name, int first_area) {
  namespace fs = std::filesystem;
  const std::string base = dir + "/" + name;
  const std::string copy = dir + "/" + name + "X";
  fs::copy_file(base + ".DBF", copy + ".DBF", fs::copy_options::overwrite_existing);
  fs::copy_file(base + ".NTX", copy + ".NTX", fs::copy_options::overwrite_existing);
  t.table = base + ".DBF";
  t.exclusive_area = first_area;
  t.shared_area = first_area + 1;
  for (const bool exclusive : {true, false}) {
    zirm::workareas().select(exclusive ? t.exclusive_area : t.shared_area);
    zirm::WorkArea& area = zirm::workareas().current();
    area.use((exclusive ? copy : base) + ".DBF", exclusive);
    if (!area.used()) return false;
    zirm::set_index((exclusive ? copy : base) + ".NTX");
  }
  t.index = zirm::filesystem().open(base + ".NTX", zirm::FileAccess::ReadWrite, zirm::FileShare::Shared);
  return t.index.file != nullptr;
}

// The SEEK of the keys on one side, in this process.
bench::Run seek_keys(int area, const std::vector<std::string>& keys, long long& found) {
  zirm::workareas().select(area);
  return bench::run_here([&] {
    for (const std::string& k : keys) found += zirm::seek(zirm::Value::character(k)) ? 1 : 0;
  });
}

// The sharing protocol alone, as many times: lock, the index header read, unlock.
bench::Run protocol_alone(zirm::File& index, size_t times) {
  unsigned char head[zirm::ntx::kVolatileHeader];
  return bench::run_here([&] {
    for (size_t i = 0; i < times; ++i) {
      index.wait_lock(zirm::ntx::kLockOffset, 1);
      index.read_at(0, head, sizeof head);
      index.unlock(zirm::ntx::kLockOffset, 1);
    }
  });
}

// The ratio round by round of a's time to the sum of b's and c's.
bench::Spread ratio_to_sum(const bench::Runs& a, const bench::Runs& b, const bench::Runs& c) {
  std::vector<double> v;
  for (size_t i = 0; i < a.runs.size() && i < b.runs.size() && i < c.runs.size(); ++i) {
    const double sum = b.runs[i].wall + c.runs[i].wall;
    if (sum > 0) v.push_back(a.runs[i].wall / sum);
  }
  return bench::spread_of(v);
}

// SEEK of random keys at each size, exclusive, shared and the protocol alone in turn,
// every size in the same rounds. Returns whether every key was found.
bool seek_comparison(const std::string& dir, const std::vector<long long>& sizes, long long main_records, int runs,
                     size_t sample) {
  std::vector<SeekTable> tables(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    SeekTable& t = tables[i];
    t.records = sizes[i];
    const std::string name = sizes[i] == main_records ? "KEYS" : "KEYS" + std::to_string(sizes[i]);
    if (sizes[i] != main_records) {
      if (!write_inputs(dir + "/" + name + ".DBF", dir + "/" + name + ".txt", sizes[i])) return false;
      std::filesystem::remove(dir + "/" + name + ".txt");
      if (!bench::run_process({ZIRM_DBCMD, "--exclusive", dir + "/" + name + ".DBF", "index-on", "KEY",
                               dir + "/" + name + ".NTX"})
               .ok) {
        return false;
      }
    }
    if (!open_seek_table(t, dir, name, 2 + 2 * static_cast<int>(i))) return false;
  }
  std::mt19937_64 rng(4242);
  for (int r = 0; r < runs; ++r) {
    for (SeekTable& t : tables) {
      const std::vector<std::string> keys = random_keys(t.table, t.records, sample, rng);
      t.exclusive.runs.push_back(seek_keys(t.exclusive_area, keys, t.found));
      t.shared.runs.push_back(seek_keys(t.shared_area, keys, t.found));
      t.protocol.runs.push_back(protocol_alone(*t.index.file, keys.size()));
    }
  }
  bool ok = true;
  const double n = static_cast<double>(sample);
  for (const SeekTable& t : tables) {
    ok = ok && t.found == 2 * static_cast<long long>(sample) * runs;
    std::printf("%lld records, SEEK of %zu random keys a round, the three in turn:\n", t.records, sample);
    const double target = t.records > 2000000 ? 500000 : 1000000;
    std::printf("  %s  (target >= %.0fk/s: %s)\n", line("SEEK of random keys, exclusive", n, t.exclusive).c_str(),
                target / 1e3, bench::verdict(rate(n, t.exclusive) >= target));
    std::printf("  %s\n", line("SEEK of random keys, shared", n, t.shared).c_str());
    std::printf("  %s\n", line("protocol alone", n, t.protocol).c_str());
    const bench::Spread to_sum = ratio_to_sum(t.shared, t.protocol, t.exclusive);
    std::printf("  shared SEEK %s the protocol + an exclusive SEEK (target <= 1.15: %s); %s the protocol alone\n",
                bench::ratio_text(to_sum).c_str(), bench::verdict(to_sum.median <= 1.15),
                bench::ratio_text(bench::paired_ratio(t.shared, t.protocol)).c_str());
  }
  for (size_t i = 1; i < tables.size(); ++i) {
    const bench::Spread exclusive = bench::paired_ratio(tables[i].exclusive, tables[0].exclusive);
    const bench::Spread shared = bench::paired_ratio(tables[i].shared, tables[0].shared);
    std::printf("SEEK at %lld records against %lld: exclusive %s, shared %s (target <= 1.5: %s, %s)\n",
                tables[i].records, tables[0].records, bench::ratio_text(exclusive).c_str(),
                bench::ratio_text(shared).c_str(), bench::verdict(exclusive.median <= 1.5),
                bench::verdict(shared.median <= 1.5));
  }
  for (const SeekTable& t : tables) {
    zirm::workareas().area(t.exclusive_area).close();
    zirm::workareas().area(t.shared_area).close();
  }
  zirm::workareas().select(1);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = bench::has_flag(argc, argv, "--smoke");
  const std::string seek_sizes = bench::option_text(argc, argv, "--seek-sizes", "");
  const std::vector<long long> sizes = sizes_of(seek_sizes);
  const long long records =
      sizes.empty() ? bench::option_value(argc, argv, "--records", smoke ? 20000 : 1000000) : sizes.front();
  const int runs = static_cast<int>(bench::option_value(argc, argv, "--runs", smoke ? 1 : 5));
  const std::string kept = bench::option_text(argc, argv, "--dir", "");
  const std::string dir = kept.empty() ? bench::make_work_dir("bench-indexes") : kept;
  std::filesystem::create_directories(dir);
  const std::string table = dir + "/KEYS.DBF";
  const std::string lines = dir + "/keys.txt";
  if (!write_inputs(table, lines, records)) {
    std::fprintf(stderr, "cannot write the inputs in %s\n", dir.c_str());
    return 1;
  }
  std::printf("bench_indexes: %lld records (KEY C 20, AMOUNT N 12 2), median of %d runs (fastest-slowest), in %s\n",
              records, runs, dir.c_str());
  bool ok = true;
  const size_t sample = static_cast<size_t>(std::min<long long>(records, 200000));
  const double n = static_cast<double>(records);
  if (!sizes.empty()) {
    // SEEK alone, at every size in the same rounds.
    ok = bench::run_process({ZIRM_DBCMD, "--exclusive", table, "index-on", "KEY", dir + "/KEYS.NTX"}).ok &&
         seek_comparison(dir, sizes, records, runs, sample);
    if (kept.empty()) std::filesystem::remove_all(dir);
    if (!ok) std::printf("a run failed or found the wrong records\n");
    return ok ? 0 : 1;
  }

  // INDEX ON as whole processes, against sort(1) as a whole process, in turn.
  const std::vector<bench::Runs> built = bench::repeat_in_turn(
      runs, {[&] { return bench::run_process({"/usr/bin/env", "LC_ALL=C", "sort", lines, "-o", dir + "/sorted.txt"}); },
             [&] { return bench::run_process({ZIRM_DBCMD, "--exclusive", table, "index-on", "KEY", dir + "/KEYS.NTX"}); },
             [&] {
               return bench::run_process({ZIRM_DBCMD, "--exclusive", table, "index-on", "AMOUNT", dir + "/AMOUNT.NTX"});
             }});
  const bench::Runs& sort = built[0];
  const bench::Runs& index_key = built[1];
  const bench::Runs& index_amount = built[2];
  ok = ok && sort.ok() && index_key.ok() && index_amount.ok();
  const bench::Spread to_sort = bench::paired_ratio(index_key, sort);
  const bench::Spread numeric = bench::paired_ratio(index_amount, index_key);
  std::printf("%s\n", line("LC_ALL=C sort keys.txt (whole process)", n, sort).c_str());
  std::printf("%s  %s sort (target <= 0.5: %s), peak target < 100 MiB: %s\n",
              line("INDEX ON KEY (C 20, whole process)", n, index_key).c_str(), bench::ratio_text(to_sort).c_str(),
              bench::verdict(to_sort.median <= 0.5), bench::verdict(index_key.peak().max < 100));
  std::printf("%s  %s the C 20 key (target <= 1.3: %s; processor time %.2fx)\n",
              line("INDEX ON AMOUNT (N 12 2, whole process)", n, index_amount).c_str(),
              bench::ratio_text(numeric).c_str(), bench::verdict(numeric.median <= 1.3),
              bench::cpu_ratio(index_amount, index_key));

  // SKIP and the SEEK of one key in this process, exclusive and shared side by side.
  std::mt19937_64 rng(4242);
  zirm::WorkArea& area = zirm::workareas().current();
  const double skip_target = 3000000;
  for (const bool exclusive : {true, false}) {
    const char* mode = exclusive ? "exclusive" : "shared";
    bench::reset_peak();
    area.use(table, exclusive);
    zirm::set_index(dir + "/KEYS.NTX");
    long long walked = 0;
    long long found_one = 0;
    const auto walk = [&] {
      return bench::run_here([&] {
        walked = 0;
        for (area.go_top(); !area.eof(); area.skip()) ++walked;
      });
    };
    // One key sought over and over, as many times: a SEEK with everything it reads
    // in the processor's caches, the least a SEEK costs on this machine.
    const std::vector<std::string> picked = random_keys(table, records, 1, rng);
    const std::string one_key = picked.empty() ? std::string() : picked.front();
    const auto search_one = [&] {
      return bench::run_here([&] {
        for (size_t i = 0; i < sample; ++i) found_one += zirm::seek(zirm::Value::character(one_key)) ? 1 : 0;
      });
    };
    // The protocol alone, on the same index file: what every shared operation must pay.
    zirm::OpenResult f;
    const auto protocol = [&] { return protocol_alone(*f.file, sample); };
    // On a shared table each run in turn with a run of the protocol alone, so that the two
    // sides of each comparison meet the same phases of the machine.
    bench::Runs skip;
    bench::Runs seek_one;
    bench::Runs skip_protocol;
    bench::Runs one_protocol;
    if (exclusive) {
      skip = bench::repeat(runs, walk);
      seek_one = bench::repeat(runs, search_one);
    } else {
      f = zirm::filesystem().open(dir + "/KEYS.NTX", zirm::FileAccess::ReadWrite, zirm::FileShare::Shared);
      const auto beside_protocol = [&](const std::function<bench::Run()>& work, bench::Runs& alone) {
        std::vector<bench::Runs> in_turn = bench::repeat_in_turn(runs, {work, protocol});
        alone = in_turn[1];
        return in_turn[0];
      };
      skip = beside_protocol(walk, skip_protocol);
      seek_one = beside_protocol(search_one, one_protocol);
    }
    const double peak = bench::peak_mib_of("self");
    area.close();
    ok = ok && walked == records && found_one == static_cast<long long>(sample) * runs;

    std::string what = std::string("SKIP in index order, ") + mode;
    std::printf("%s", line(what.c_str(), n, skip).c_str());
    if (exclusive) {
      std::printf("  (target >= %.0fM/s: %s; by processor time %s)\n", skip_target / 1e6,
                  bench::verdict(rate(n, skip) >= skip_target), bench::rate_text(n, skip.cpu()).c_str());
    } else {
      std::printf("\n");
    }
    what = std::string("SEEK of one key over and over, ") + mode;
    std::printf("%s\n", line(what.c_str(), static_cast<double>(sample), seek_one).c_str());
    if (!exclusive) {
      std::printf("%s\n", line("protocol alone, in turn with SKIP", static_cast<double>(sample), skip_protocol).c_str());
      std::printf("%s\n", line("protocol alone, in turn with one key", static_cast<double>(sample), one_protocol).c_str());
      // Time per operation against the protocol's, round by round: SKIP walks n records
      // where the protocol ran `sample` times.
      const bench::Spread skip_times = bench::paired_ratio(skip, skip_protocol, static_cast<double>(sample) / n);
      std::printf("shared SKIP %s the protocol's time per operation (target <= 1.5: %s)\n",
                  bench::ratio_text(skip_times).c_str(), bench::verdict(skip_times.median <= 1.5));
      std::printf("  shared SEEK of one key over and over %s the protocol's time (the least a shared SEEK costs here)\n",
                  bench::ratio_text(bench::paired_ratio(seek_one, one_protocol)).c_str());
    }
    std::printf("peak memory of this process over the %s SKIP and SEEK runs: %.1f MiB\n", mode, peak);
  }

  // SEEK of random keys, exclusive, shared and the protocol alone in turn.
  ok = seek_comparison(dir, {records}, records, runs, sample) && ok;
  if (kept.empty()) std::filesystem::remove_all(dir);
  if (!ok) std::printf("a run failed or found the wrong records\n");
  return ok ? 0 : 1;
}
