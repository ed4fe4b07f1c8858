// Bulk commands as whole processes (dbcmd), each next to the system tool doing the
// nearest work, measured the same way (fork to exit, the process's own peak memory):
//   APPEND FROM a 1,000,000-line SDF file and DELIMITED file into a new, empty table
//     opened exclusive and opened shared, against cp of the same input to a new file
//     (both targets made or removed before the clock starts, so that neither pays for
//     truncating an old file); shared against exclusive;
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

  for (const char* format : {"sdf", "delimited"}) {
    const std::string input = dir + (std::string(format) == "sdf" ? "/IN.TXT" : "/DELIM.TXT");
    // cp and the appends in turn, round by round.
    // A new table and a new file: the old ones are removed before the clock starts.
    const auto append_in = [&](bool exclusive) {
      std::filesystem::remove(target);
      std::filesystem::copy_file(empty, target);
      return dbcmd(exclusive ? "--exclusive" : "--shared", target, {std::string("append-") + format, input});
    };
    const auto cp_in = [&] {
      std::filesystem::remove(dir + "/cp.txt");
      return bench::run_process({"/bin/cp", input, dir + "/cp.txt"});
    };
    const std::vector<bench::Runs> measured =
        bench::repeat_in_turn(runs, {cp_in, [&] { return append_in(true); }, [&] { return append_in(false); }});
    const bench::Runs& cp = measured[0];
    const bench::Runs* append = &measured[1];
    ok = ok && append[0].ok() && append[1].ok();
    std::string what = std::string("cp of the ") + (std::string(format) == "sdf" ? "SDF" : "DELIMITED") + " input";
    print(what.c_str(), records, cp);
    const bench::Spread to_cp = bench::paired_ratio(append[0], cp);
    char note[160];
    std::snprintf(note, sizeof note, "  %s cp (target <= 1.5: %s; processor time %.2fx)",
                  bench::ratio_text(to_cp).c_str(), bench::verdict(to_cp.median <= 1.5), bench::cpu_ratio(append[0], cp));
    what = std::string("APPEND FROM ") + (std::string(format) == "sdf" ? "SDF" : "DELIMITED") + ", exclusive";
    print(what.c_str(), records, append[0], note);
    const bench::Spread shared_to_cp = bench::paired_ratio(append[1], cp);
    std::snprintf(note, sizeof note, "  %s cp (target <= 1.5: %s), %s exclusive",
                  bench::ratio_text(shared_to_cp).c_str(), bench::verdict(shared_to_cp.median <= 1.5),
                  bench::ratio_text(bench::paired_ratio(append[1], append[0])).c_str());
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
