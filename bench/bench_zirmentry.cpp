// zirmentry's import and export of a 1,000-entry menu, each against `cp` of the same
// lines: both sides whole processes started without a shell and timed from fork to exit,
// in turn round by round (import, cp of the imported text, export, cp of the exported
// text, and again). Import adds every entry to an empty menu table with its index (the
// table and the index are put back before each run, outside the timing); export writes
// the whole menu to a file. After the runs, the exported text must be the imported one
// line for line: the round trip. Figures: the median of the runs with the fastest and
// the slowest; each ratio the median of the rounds' ratios with the lowest and highest.
//
//   bench_zirmentry            1,000 entries, 21 runs each
//   bench_zirmentry --smoke    1,000 entries, 1 run each (CI)
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_support.h"
#include "services/data/indexes.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "shell/data_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 1000;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text of a menu of `n` entries as export writes it: a header, then lines in name
// order with commands and folders of Linux lengths.
std::string menu_text(int n) {
  std::string text = "PROGRAM\tPROG_NAME\tDESC\tLOCATION\n";
  for (int i = 0; i < n; ++i) {
    char line[320];
    std::snprintf(line, sizeof line, "Program %05d\tless /srv/office/reports/%05d-%s.txt\tReport %d of the office\t/srv/office/dept%d\n",
                  i, i, std::string(static_cast<size_t>(i % 40), 'r').c_str(), i, i % 12);
    text += line;
  }
  return text;
}

// An empty menu table with the shell's fields and its index on PROGRAM.
bool make_empty_menu(const fs::path& dir) {
  const std::string table = (dir / "ZIRMMENU.DBF").string();
  if (zirm::create_table(table, zirm::menu_table_fields()) != 0) return false;
  zirm::WorkArea& area = zirm::workareas().current();
  area.use(table, true);
  if (!area.used()) return false;
  zirm::index_on("PROGRAM", (dir / "ZIRMMENU").string());
  area.close();
  return fs::exists(dir / "ZIRMMENU.NTX");
}

void report(const char* what, const bench::Runs& runs) {
  std::printf("  %-44s %s  cpu %s\n", what, bench::seconds_text(runs.wall()).c_str(),
              bench::seconds_text(runs.cpu()).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  const int runs = smoke ? 1 : 21;
  const fs::path dir = fs::temp_directory_path() / ("zirm-bench-zirmentry-" + std::to_string(::getpid()));
  const fs::path menu = dir / "menu";
  fs::create_directories(menu);
  const fs::path input = dir / "import.tsv";
  const fs::path exported = dir / "export.tsv";
  const fs::path copied = dir / "copy.tsv";
  const std::string text = menu_text(kEntries);
  std::ofstream(input, std::ios::binary) << text;
  const fs::path saved = dir / "saved";
  fs::create_directories(saved);
  if (!make_empty_menu(saved)) {
    std::fprintf(stderr, "bench_zirmentry: cannot make the empty menu table in %s\n", saved.c_str());
    return 1;
  }
  const auto put_back = [&] {
    for (const char* name : {"ZIRMMENU.DBF", "ZIRMMENU.NTX"}) {
      fs::copy_file(saved / name, menu / name, fs::copy_options::overwrite_existing);
    }
  };
  const std::string tool = ZIRM_ENTRY_TOOL;
  const std::string folder = menu.string();

  put_back();
  const std::vector<bench::Runs> timed = bench::repeat_in_turn(
      runs, {[&] {
               put_back();
               return bench::run_process({tool, "-d", folder, "import", input.string()});
             },
             [&] {
               fs::remove(copied);
               return bench::run_process({"/bin/cp", input.string(), copied.string()});
             },
             [&] { return bench::run_process({tool, "-d", folder, "export"}, exported.string()); },
             [&] {
               fs::remove(copied);
               return bench::run_process({"/bin/cp", exported.string(), copied.string()});
             }});
  for (const bench::Runs& r : timed) {
    if (!r.ok()) {
      std::fprintf(stderr, "bench_zirmentry: a run failed (files kept in %s)\n", dir.c_str());
      return 1;
    }
  }
  // The round trip: the menu holds what was imported, and export gives it back.
  const std::string back = read_all(exported);
  if (back != text) {
    std::fprintf(stderr, "bench_zirmentry: the export is not the imported text (files kept in %s)\n", dir.c_str());
    return 1;
  }

  std::printf("bench_zirmentry: %d entries, %zu bytes of text, median of %d runs (fastest-slowest), whole processes from exec\n",
              kEntries, text.size(), runs);
  report("import into an empty menu table with index", timed[0]);
  report("cp of the same lines to a new file", timed[1]);
  std::printf("  %-44s %s\n", "import / cp", bench::ratio_text(bench::paired_ratio(timed[0], timed[1])).c_str());
  report("export of the menu to a file", timed[2]);
  report("cp of the exported lines to a new file", timed[3]);
  std::printf("  %-44s %s\n", "export / cp", bench::ratio_text(bench::paired_ratio(timed[2], timed[3])).c_str());
  std::printf("  round trip: the export is the imported text, byte for byte\n");
  fs::remove_all(dir);
  return 0;
}
