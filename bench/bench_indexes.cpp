// Indexes, each figure next to the work it is compared with, measured the same way:
//   INDEX ON a C 20 key as a whole process (dbcmd) against LC_ALL=C sort of the same
//     keys as text lines, a whole process with its default threads; INDEX ON an N 12 2
//     key against INDEX ON the C 20 key; each with its own peak memory;
//   SEEK of random existing keys in random order (a new sample each run) and SKIP
//     through the whole index, on the table opened exclusive and opened shared, in this
//     process; beside the shared figures, the sharing protocol's own minimum per
//     operation (lock, 12-byte header read, unlock of the index file) measured alone in
//     the same run; and one key sought over and over, a SEEK with nothing to wait for
//     in memory, the least a SEEK costs on the machine.
// The table has random KEY C 20 and AMOUNT N 12 2 values. The sides of each comparison
// run in turn, round by round (sort and the two INDEX ON; a shared SKIP or SEEK run and a
// run of the protocol alone). Every figure is the median of the runs, with the fastest
// and the slowest (the first run of a mode also fills the caches); every ratio is the
// median of the rounds' ratios, with the lowest and the highest.
//
//   bench_indexes [--records N] [--runs R]   defaults 1,000,000 and 5
//   bench_indexes --records 10000000         the ten-million mode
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

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = bench::has_flag(argc, argv, "--smoke");
  const long long records = bench::option_value(argc, argv, "--records", smoke ? 20000 : 1000000);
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
  const bool large = records > 2000000;
  std::printf("bench_indexes: %lld records (KEY C 20, AMOUNT N 12 2), median of %d runs (fastest-slowest), in %s\n",
              records, runs, dir.c_str());
  bool ok = true;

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
  const double n = static_cast<double>(records);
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

  // SEEK and SKIP in this process, exclusive and shared side by side.
  const size_t sample = static_cast<size_t>(std::min<long long>(records, 200000));
  std::mt19937_64 rng(4242);
  zirm::WorkArea& area = zirm::workareas().current();
  const double seek_target = large ? 500000 : 1000000;
  const double skip_target = 3000000;
  for (const bool exclusive : {true, false}) {
    const char* mode = exclusive ? "exclusive" : "shared";
    bench::reset_peak();
    area.use(table, exclusive);
    zirm::set_index(dir + "/KEYS.NTX");
    long long walked = 0;
    long long found = 0;
    long long found_one = 0;
    const auto walk = [&] {
      return bench::run_here([&] {
        walked = 0;
        for (area.go_top(); !area.eof(); area.skip()) ++walked;
      });
    };
    const auto search = [&] {
      const std::vector<std::string> keys = random_keys(table, records, sample, rng);
      return bench::run_here([&] {
        for (const std::string& k : keys) found += zirm::seek(zirm::Value::character(k)) ? 1 : 0;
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
    unsigned char head[zirm::ntx::kVolatileHeader];
    const auto protocol_alone = [&] {
      return bench::run_here([&] {
        for (size_t i = 0; i < sample; ++i) {
          f.file->wait_lock(zirm::ntx::kLockOffset, 1);
          f.file->read_at(0, head, sizeof head);
          f.file->unlock(zirm::ntx::kLockOffset, 1);
        }
      });
    };
    // The SKIP runs, then the SEEK runs (a walk through the whole index between two
    // SEEK runs would leave them the processor's caches of a walk, not of searches). On
    // a shared table each run in turn with a run of the protocol alone, so that the two
    // sides of each comparison meet the same phases of the machine.
    bench::Runs skip;
    bench::Runs seek;
    bench::Runs skip_protocol;
    bench::Runs seek_protocol;
    bench::Runs seek_one;
    bench::Runs one_protocol;
    if (exclusive) {
      skip = bench::repeat(runs, walk);
      seek = bench::repeat(runs, search);
      seek_one = bench::repeat(runs, search_one);
    } else {
      f = zirm::filesystem().open(dir + "/KEYS.NTX", zirm::FileAccess::ReadWrite, zirm::FileShare::Shared);
      const auto beside_protocol = [&](const std::function<bench::Run()>& work, bench::Runs& protocol) {
        std::vector<bench::Runs> in_turn = bench::repeat_in_turn(runs, {work, protocol_alone});
        protocol = in_turn[1];
        return in_turn[0];
      };
      skip = beside_protocol(walk, skip_protocol);
      seek = beside_protocol(search, seek_protocol);
      seek_one = beside_protocol(search_one, one_protocol);
    }
    const double peak = bench::peak_mib_of("self");
    area.close();
    const long long sought = static_cast<long long>(sample) * runs;  // by each kind of SEEK
    ok = ok && walked == records && found == sought && found_one == sought;

    std::string what = std::string("SKIP in index order, ") + mode;
    std::printf("%s", line(what.c_str(), n, skip).c_str());
    if (exclusive) {
      std::printf("  (target >= %.0fM/s: %s; by processor time %s)\n", skip_target / 1e6,
                  bench::verdict(rate(n, skip) >= skip_target), bench::rate_text(n, skip.cpu()).c_str());
    } else {
      std::printf("\n");
    }
    what = std::string("SEEK of random keys, ") + mode;
    std::printf("%s", line(what.c_str(), static_cast<double>(sample), seek).c_str());
    if (exclusive) {
      std::printf("  (target >= %.0fk/s: %s; by processor time %s)\n", seek_target / 1e3,
                  bench::verdict(rate(static_cast<double>(sample), seek) >= seek_target),
                  bench::rate_text(static_cast<double>(sample), seek.cpu()).c_str());
    } else {
      std::printf("\n");
    }
    what = std::string("SEEK of one key over and over, ") + mode;
    std::printf("%s\n", line(what.c_str(), static_cast<double>(sample), seek_one).c_str());
    if (!exclusive) {
      std::printf("%s\n", line("protocol alone, in turn with SKIP", static_cast<double>(sample), skip_protocol).c_str());
      std::printf("%s\n", line("protocol alone, in turn with SEEK", static_cast<double>(sample), seek_protocol).c_str());
      std::printf("%s\n", line("protocol alone, in turn with one key", static_cast<double>(sample), one_protocol).c_str());
      // Time per operation against the protocol's, round by round: SKIP walks n records
      // where the protocol ran `sample` times.
      const bench::Spread skip_times = bench::paired_ratio(skip, skip_protocol, static_cast<double>(sample) / n);
      const bench::Spread seek_times = bench::paired_ratio(seek, seek_protocol);
      std::printf("shared SKIP %s, shared SEEK %s the protocol's time per operation (target <= 1.5: %s, %s)\n",
                  bench::ratio_text(skip_times).c_str(), bench::ratio_text(seek_times).c_str(),
                  bench::verdict(skip_times.median <= 1.5), bench::verdict(seek_times.median <= 1.5));
      // The floor under the shared SEEK: the one key's SEEK waits for no memory, so what
      // it costs beyond the protocol is the work of a SEEK alone.
      const bench::Spread one_times = bench::paired_ratio(seek_one, one_protocol);
      std::printf("  shared SEEK of one key over and over %s the protocol's time (the least a shared SEEK costs here)\n",
                  bench::ratio_text(one_times).c_str());
      // The same by processor time per operation.
      const auto cpu_per = [](const bench::Runs& r, double ops) { return r.cpu().median / ops; };
      const double per_sample = static_cast<double>(sample);
      std::printf("  by processor time per operation: shared SKIP %.2fx, shared SEEK %.2fx the protocol\n",
                  bench::ratio(cpu_per(skip, n), cpu_per(skip_protocol, per_sample)),
                  bench::ratio(cpu_per(seek, per_sample), cpu_per(seek_protocol, per_sample)));
    }
    std::printf("peak memory of this process over the %s SKIP and SEEK runs: %.1f MiB\n", mode, peak);
  }
  if (kept.empty()) std::filesystem::remove_all(dir);
  if (!ok) std::printf("a run failed or found the wrong records\n");
  return ok ? 0 : 1;
}
