// Feeds arbitrary bytes to the table, memo and memory-variable readers: the bytes become
// a table file (and the same bytes its memo file) that is opened and read record by
// record, field by field, and a memory-variable file image that is decoded.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "services/core/errors.h"
#include "services/data/memvar_file.h"
#include "services/data/table.h"

namespace {

// The scratch directory, removed when the fuzzer ends.
struct Scratch {
  std::filesystem::path dir;
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const std::filesystem::path& scratch() {
  static const Scratch s{[] {
    // A memory file system where there is one: rewriting a file on a disk file system
    // can force it out to the disk on every run.
    std::error_code ec;
    const auto base = std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                                     : std::filesystem::temp_directory_path();
    auto d = base / ("zirm-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }()};
  return s.dir;
}

void put(const std::filesystem::path& p, const uint8_t* data, size_t size) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void read_table(const std::string& path) {
  zirm::Table::OpenOutcome out = zirm::Table::open(path, true, true);
  if (!out.table) return;
  zirm::Table& t = *out.table;
  const int fields = static_cast<int>(t.fields().size());
  int64_t visited = 0;
  for (t.go(1); !t.at_phantom() && visited < 512; t.go(t.recno() + 1), ++visited) {
    for (int i = 0; i < fields; ++i) (void)t.get(i);
  }
  t.go(t.count());
  (void)t.deleted();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path table = scratch() / "FUZZ.DBF";
  put(table, data, size);
  put(scratch() / "FUZZ.DBT", data, size);
  try {
    read_table(table.string());
  } catch (const zirm::RuntimeError&) {
    // A clear error is an accepted result for a damaged file.
  }
  (void)zirm::decode_memvar_file(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
