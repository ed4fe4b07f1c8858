// Index build with the progress bar: CINDEX (the key evaluated with the progress function
// on every record, the bar drawn into the screen and shown each time it grows) against a
// plain INDEX ON of the same key, on a menu table of random program names.
//
//   bench_cindex            200,000 records
//   bench_cindex --smoke    2,000 records (CI)
//   bench_cindex --records N
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "common/table_open.h"
#include "platform/headless_display.h"
#include "services/console/screen.h"
#include "services/data/indexes.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "shell/data_files.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void make_menu(long records) {
  zirm::create_table("MENU.DBF", zirm::menu_table_fields());
  zirm::WorkArea& area = zirm::workareas().current();
  area.use("MENU", true);
  std::mt19937 rng(7);
  std::string name(15, ' ');
  for (long i = 0; i < records; ++i) {
    for (char& c : name) c = static_cast<char>('A' + rng() % 26);
    area.append_blank();
    area.put_field(0, zirm::Value::character(name));
  }
  area.close();
}

}  // namespace

int main(int argc, char** argv) {
  long records = 200000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) records = 2000;
    if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) records = std::atol(argv[++i]);
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zirm-bench-cindex-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  zirm::HeadlessDisplay display;
  zirm::attach_display(&display);

  make_menu(records);
  zirm::WorkArea& area = zirm::workareas().current();

  // Alternating rounds, the best of each kind: the first build also warms the file cache.
  double plain = 1e9;
  double visual = 1e9;
  bool patched = true;
  uint64_t frames = 0;
  for (int round = 0; round < 3; ++round) {
    area.use("MENU");
    auto start = Clock::now();
    zirm::index_on("PROGRAM", "PLAIN");
    plain = std::min(plain, seconds_since(start));
    area.close();

    const uint64_t frames_before = display.frames_presented();
    start = Clock::now();
    area.use("MENU");
    patched = zirm::CINDEX("MENU", "MENU", "PROGRAM") && patched;
    visual = std::min(visual, seconds_since(start));
    area.close();
    frames = display.frames_presented() - frames_before;
  }

  std::printf("%ld records: INDEX ON PROGRAM %.3f s, CINDEX with progress bar %.3f s (%.2fx), "
              "%llu frames shown per build, header patched: %s\n",
              records, plain, visual, plain > 0 ? visual / plain : 0.0,
              static_cast<unsigned long long>(frames), patched ? "yes" : "no");
  zirm::attach_display(nullptr);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return patched ? 0 : 1;
}
