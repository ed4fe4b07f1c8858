// Passes through a table, exclusive and shared side by side, each next to the same work
// done without the table service and measured the same way:
//   one-field pass (GO TOP, SKIP to the end, one field read per record into one value
//     kept for it), exclusive and shared, in this process, against a lean read loop in
//     this process over the same file (64 KB reads into one buffer, the same field of
//     every record copied into one reused string);
//   one-field pass as a whole process (dbcmd), exclusive and shared, against `cat` of the
//     table to /dev/null as a whole process;
//   every-field pass as a whole process (dbcmd), exclusive and shared, against
//     python3-dbfread reading every field as a whole process, each with its own peak
//     memory.
// The table has 1,000,000 records of C 20, N 10 2, D, L, C 40 (80 bytes). The sides of
// each comparison run in turn, round by round; every figure is the median of the runs,
// with the fastest and the slowest, and every ratio the median of the rounds' ratios,
// with the lowest and the highest.
//
//   bench_tables [--records N] [--runs R]   defaults 1,000,000 and 5
//   bench_tables --smoke                    2,000 records, one run (the test command)
//   bench_tables --dir D                    the files go to D and stay there
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "sample_table.h"
#include "services/data/table.h"
#include "services/data/workareas.h"

namespace {

constexpr int kRecordLength = bench::kSampleRecordLength;
constexpr int kNameOffset = 1;
constexpr int kNameLength = 20;

bool write_table(const std::string& path, long long records) {
  return bench::write_sample_table(path, records, {.shuffled = false});
}

// The same field of every record copied into one reused string, reading the file in 64 KB
// steps into one buffer: the least a program that reads the field must do.
size_t read_loop(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  unsigned char head[12];
  if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) {
    ::close(fd);
    return 0;
  }
  const long long records = head[4] | (head[5] << 8) | (head[6] << 16) | (static_cast<long long>(head[7]) << 24);
  const off_t header_len = head[8] | (head[9] << 8);
  const size_t per = (64 * 1024) / kRecordLength;
  std::string buf(per * kRecordLength, '\0');
  std::string name;
  name.reserve(kNameLength);
  size_t bytes = 0;
  for (long long first = 0; first < records; first += static_cast<long long>(per)) {
    const ssize_t got = ::pread(fd, buf.data(), buf.size(), header_len + first * kRecordLength);
    if (got <= 0) break;
    for (ssize_t at = 0; at + kRecordLength <= got; at += kRecordLength) {
      name.assign(buf.data() + at + kNameOffset, kNameLength);
      bytes += name.size() + (name.back() == '\0');
    }
  }
  ::close(fd);
  return bytes;
}

void print(const char* what, long long records, const bench::Runs& r, const std::string& extra = "") {
  std::printf("%-44s %s  %s  cpu %.3f s  %s%s\n", what, bench::seconds_text(r.wall()).c_str(),
              bench::rate_text(static_cast<double>(records), r.wall()).c_str(), r.cpu().median,
              bench::peak_text(r.peak()).c_str(), extra.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = bench::has_flag(argc, argv, "--smoke");
  const long long records = bench::option_value(argc, argv, "--records", smoke ? 2000 : 1000000);
  const int runs = static_cast<int>(bench::option_value(argc, argv, "--runs", smoke ? 1 : 5));
  const std::string kept = bench::option_text(argc, argv, "--dir", "");
  const std::string dir = kept.empty() ? bench::make_work_dir("bench-tables") : kept;
  const std::string path = dir + "/BENCH.DBF";
  if (dir.empty() || !write_table(path, records)) {
    std::fprintf(stderr, "cannot write the table in %s\n", dir.c_str());
    return 1;
  }
  std::printf("bench_tables: %lld records of 80 bytes, median of %d runs (fastest-slowest)\n", records, runs);

  size_t check = 0;
  read_loop(path);  // the file in the page cache before anything is timed
  // The read loop and the passes in turn, round by round. Each pass runs on the table
  // opened in its mode and read through once before it is timed, as a program that has
  // the table open reads it again.
  zirm::WorkArea& area = zirm::workareas().current();
  zirm::Value field;
  const auto read_through = [&] {
    for (area.go_top(); !area.eof(); area.skip()) {
      area.read_field(0, field);
      check += field.text().size();
    }
  };
  const auto one_pass = [&](bool exclusive) {
    area.use(path, exclusive);
    read_through();
    const bench::Run run = bench::run_here(read_through);
    area.close();
    return run;
  };
  const std::vector<bench::Runs> one = bench::repeat_in_turn(
      runs, {[&] { return bench::run_here([&] { check += read_loop(path); }); }, [&] { return one_pass(true); },
             [&] { return one_pass(false); }});
  const bench::Runs& loop = one[0];
  const bench::Runs* one_field = &one[1];
  print("read loop, one field (in-process)", records, loop);
  const bench::Spread to_loop = bench::paired_ratio(one_field[0], loop);
  const bench::Spread shared_to_exclusive = bench::paired_ratio(one_field[1], one_field[0]);
  char note[200];
  std::snprintf(note, sizeof note, "  %s the read loop (target <= 1.5: %s; processor time %.2fx)",
                bench::ratio_text(to_loop).c_str(), bench::verdict(to_loop.median <= 1.5),
                bench::cpu_ratio(one_field[0], loop));
  print("one-field pass, exclusive (in-process)", records, one_field[0], note);
  std::snprintf(note, sizeof note, "  %s exclusive (target <= 2: %s; processor time %.2fx)",
                bench::ratio_text(shared_to_exclusive).c_str(), bench::verdict(shared_to_exclusive.median <= 2),
                bench::cpu_ratio(one_field[1], one_field[0]));
  print("one-field pass, shared (in-process)", records, one_field[1], note);

  // The one-field passes and cat in turn, each a whole process.
  const std::vector<bench::Runs> whole_one = bench::repeat_in_turn(
      runs, {[&] { return bench::run_process({"/bin/cat", path}); },
             [&] { return bench::run_process({ZIRM_DBCMD, "--exclusive", path, "pass-one", "NAME"}); },
             [&] { return bench::run_process({ZIRM_DBCMD, "--shared", path, "pass-one", "NAME"}); }});
  const bench::Runs& cat = whole_one[0];
  print("cat of the table to /dev/null (whole process)", records, cat);
  for (int shared = 0; shared < 2; ++shared) {
    const bench::Runs& pass = whole_one[1 + shared];
    const bench::Spread to_cat = bench::paired_ratio(pass, cat);
    std::snprintf(note, sizeof note, "  %s cat (target <= 1.3: %s; processor time %.2fx)",
                  bench::ratio_text(to_cat).c_str(), bench::verdict(to_cat.median <= 1.3), bench::cpu_ratio(pass, cat));
    print(shared ? "one-field pass, shared (whole process)" : "one-field pass, exclusive (whole process)", records, pass,
          note);
  }

  // The every-field passes and python3-dbfread in turn, each a whole process.
  const std::vector<bench::Runs> whole = bench::repeat_in_turn(
      runs, {[&] { return bench::run_process({ZIRM_DBCMD, "--exclusive", path, "pass-every"}); },
             [&] { return bench::run_process({ZIRM_DBCMD, "--shared", path, "pass-every"}); },
             [&] {
               return bench::run_process({"/usr/bin/python3", "-c",
                                          "import sys\nfrom dbfread import DBF\nt = 0\n"
                                          "for r in DBF(sys.argv[1], load=False): t += len(r)\n",
                                          path});
             }});
  const bench::Runs* every = &whole[0];
  const bench::Runs& python = whole[2];
  print("every-field pass, exclusive (whole process)", records, every[0]);
  print("every-field pass, shared (whole process)", records, every[1]);
  if (python.ok()) {
    const bench::Spread times = bench::paired_ratio(python, every[1]);
    std::snprintf(note, sizeof note,
                  "  %s the shared every-field pass, %s the exclusive one (target >= 50: %s; processor time "
                  "%.1fx, %.1fx)",
                  bench::ratio_text(times).c_str(), bench::ratio_text(bench::paired_ratio(python, every[0])).c_str(),
                  bench::verdict(times.median >= 50), bench::cpu_ratio(python, every[1]),
                  bench::cpu_ratio(python, every[0]));
    print("python3-dbfread, every field (whole process)", records, python, note);
  } else {
    std::printf("python3-dbfread: not available, skipped\n");
  }
  const bool ok = every[0].ok() && every[1].ok() && cat.ok() && whole_one[1].ok() && whole_one[2].ok() && check > 0;
  if (!ok) std::printf("a pass failed\n");
  if (kept.empty()) std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
