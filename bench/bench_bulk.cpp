// Bulk commands as whole processes (dbcmd), each next to the system tool doing the
// nearest work, measured the same way (fork to exit, the process's own peak memory):
//   APPEND FROM a 1,000,000-line SDF file and DELIMITED file into an empty table opened
//     exclusive and opened shared, against cp of the same input file; beside the shared
//     figures, the sharing protocol one APPEND BLANK per line would cost, measured alone
//     (header lock, file length, record lock, header unlock, record unlock);
//   COPY TO SDF of the table;
//   SORT TO of the table on its C 20 field, whose peak memory must stay within the
//     sort's budget of 64 MiB for one run beyond what the program holds anyway.
// The table has records of C 20, N 10 2, D, L, C 40 (80 bytes). cp and the appends run in
// turn, round by round. Every figure is the median of the runs, with the fastest and the
// slowest; every ratio between sides run in turn is the median of the rounds' ratios,
// with the lowest and the highest.
//
//   bench_bulk [--records N] [--runs R]   defaults 1,000,000 and 5
//   bench_bulk --smoke                    2,000 records, one run (the test command)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "sample_table.h"
#include "platform/files.h"
#include "services/data/table.h"

namespace {

constexpr double kSortBudgetMiB = 64;

bool write_table(const std::string& path, long long records) {
  return bench::write_sample_table(path, records, {.shuffled = true});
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
  const std::string dir = bench::make_work_dir("bench-bulk");
  const std::string table = dir + "/BULK.DBF";
  const std::string empty = dir + "/EMPTY.DBF";
  const std::string target = dir + "/TARGET.DBF";
  if (dir.empty() || !write_table(table, records) || !write_table(empty, 0)) {
    std::fprintf(stderr, "cannot write the tables in %s\n", dir.c_str());
    return 1;
  }
  std::printf("bench_bulk: %lld records of 80 bytes, median of %d runs (fastest-slowest)\n", records, runs);
  bool ok = true;
  const auto dbcmd = [&](const char* mode, const std::string& file, const std::vector<std::string>& command) {
    std::vector<std::string> argv = {ZIRM_DBCMD, mode, file};
    argv.insert(argv.end(), command.begin(), command.end());
    return bench::run_process(argv);
  };

  // The inputs, made by COPY TO, and COPY TO SDF timed on its own.
  const bench::Runs copy_sdf = bench::repeat(runs, [&] { return dbcmd("--shared", table, {"copy-sdf", dir + "/IN.TXT"}); });
  ok = ok && dbcmd("--shared", table, {"copy-delimited", dir + "/DELIM.TXT"}).ok;
  print("COPY TO SDF (whole process)", records, copy_sdf);

  // The protocol one APPEND BLANK per line would cost on a shared table, alone.
  double protocol_seconds = 0;
  {
    zirm::OpenResult f = zirm::filesystem().open(empty, zirm::FileAccess::ReadWrite, zirm::FileShare::Shared);
    const long long sample = std::min<long long>(records, 100000);
    const bench::Runs protocol = bench::repeat(runs, [&] {
      return bench::run_here([&] {
        for (long long i = 0; i < sample; ++i) {
          f.file->wait_lock(1000000000, 1);
          const int64_t size = f.file->size();
          const auto next = 1000000001 + static_cast<uint64_t>(i + (size > 0 ? 0 : 1));
          f.file->try_lock(next, 1);
          f.file->unlock(1000000000, 1);
          f.file->unlock(next, 1);
        }
      });
    });
    protocol_seconds = protocol.wall().median * static_cast<double>(records) / static_cast<double>(sample);
    std::printf("%-44s %8.3f s for %lld appends (%s, measured on %lld)\n", "protocol of one append per line, alone",
                protocol_seconds, records, bench::rate_text(static_cast<double>(sample), protocol.wall()).c_str(),
                sample);
  }

  for (const char* format : {"sdf", "delimited"}) {
    const std::string input = dir + (std::string(format) == "sdf" ? "/IN.TXT" : "/DELIM.TXT");
    // cp and the appends in turn, round by round.
    const auto append_in = [&](bool exclusive) {
      std::filesystem::copy_file(empty, target, std::filesystem::copy_options::overwrite_existing);
      return dbcmd(exclusive ? "--exclusive" : "--shared", target, {std::string("append-") + format, input});
    };
    const std::vector<bench::Runs> measured = bench::repeat_in_turn(
        runs, {[&] { return bench::run_process({"/bin/cp", input, dir + "/cp.txt"}); }, [&] { return append_in(true); },
               [&] { return append_in(false); }});
    const bench::Runs& cp = measured[0];
    const bench::Runs* append = &measured[1];
    ok = ok && append[0].ok() && append[1].ok();
    std::string what = std::string("cp of the ") + (std::string(format) == "sdf" ? "SDF" : "DELIMITED") + " input";
    print(what.c_str(), records, cp);
    const bench::Spread to_cp = bench::paired_ratio(append[0], cp);
    char note[160];
    std::snprintf(note, sizeof note, "  %s cp (target <= 3: %s; processor time %.2fx)", bench::ratio_text(to_cp).c_str(),
                  bench::verdict(to_cp.median <= 3), bench::cpu_ratio(append[0], cp));
    what = std::string("APPEND FROM ") + (std::string(format) == "sdf" ? "SDF" : "DELIMITED") + ", exclusive";
    print(what.c_str(), records, append[0], note);
    const double to_protocol = bench::ratio(append[1].wall().median, protocol_seconds);
    std::snprintf(note, sizeof note, "  %s exclusive, %.2fx the protocol alone (target <= 1.5: %s)",
                  bench::ratio_text(bench::paired_ratio(append[1], append[0])).c_str(), to_protocol,
                  bench::verdict(to_protocol <= 1.5));
    what = std::string("APPEND FROM ") + (std::string(format) == "sdf" ? "SDF" : "DELIMITED") + ", shared";
    print(what.c_str(), records, append[1], note);
  }

  // SORT TO and the program's own memory without it.
  const bench::Runs idle = bench::repeat(runs, [&] { return dbcmd("--shared", table, {"open"}); });
  const bench::Runs sort = bench::repeat(runs, [&] { return dbcmd("--shared", table, {"sort-to", dir + "/SORTED.DBF", "NAME"}); });
  ok = ok && idle.ok() && sort.ok();
  print("the program alone (USE, whole process)", records, idle);
  const double sort_share = sort.peak().max - idle.peak().max;
  char note[128];
  std::snprintf(note, sizeof note, "  %.1f MiB beyond the program (budget %.0f: %s)", sort_share, kSortBudgetMiB,
                bench::verdict(sort_share <= kSortBudgetMiB));
  print("SORT TO ON NAME (whole process)", records, sort, note);

  std::filesystem::remove_all(dir);
  if (!ok) std::printf("a run failed\n");
  return ok ? 0 : 1;
}
