// Feeds arbitrary bytes to the index reader as an NTX file and walks, searches and
// changes it. A damaged file must surface as "index file corrupted" (or another runtime
// error), never as a crash, a hang or a read outside a page. Then the same file orders a
// small table in a work area: every record the walk reaches through it must be one of
// the table's records (an entry beyond them is damage, not a record to show).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "services/core/errors.h"
#include "services/core/value.h"
#include "services/data/indexes.h"
#include "services/data/ntx_file.h"
#include "services/data/ntx_format.h"
#include "services/data/table.h"
#include "services/data/workareas.h"

namespace {

std::string scratch_path() {
  static const std::string path = "/tmp/zirm-fuzz-index-" + std::to_string(::getpid()) + ".ntx";
  return path;
}

void exercise(zirm::NtxFile& ntx) {
  const size_t ks = static_cast<size_t>(ntx.key_size());
  std::string key(ks, ' ');
  // A bounded walk forwards and backwards from each end.
  int64_t r = ntx.first();
  for (int i = 0; i < 64 && r != 0; ++i) r = ntx.next(key.data(), r);
  r = ntx.last();
  for (int i = 0; i < 64 && r != 0; ++i) r = ntx.prev(key.data(), r);
  int64_t count = 0;
  ntx.for_each([&](std::string_view, int64_t) { ++count; });
  ntx.seek("A", 1);
  for (int i = 0; i < 40; ++i) {
    key.assign(ks, static_cast<char>('A' + i % 7));
    ntx.insert(key.data(), i + 1);
  }
  for (int i = 0; i < 40; i += 2) {
    key.assign(ks, static_cast<char>('A' + i % 7));
    ntx.remove(key.data(), i + 1);
  }
  ntx.for_each([&](std::string_view, int64_t) { ++count; });
}

constexpr int kTableRecords = 5;

// A table of five records that the fuzzed index orders, made once.
const std::string& table_path() {
  static const std::string path = [] {
    const std::string p = "/tmp/zirm-fuzz-index-" + std::to_string(::getpid()) + ".dbf";
    zirm::create_table(p, {{"NAME", 'C', 10, 0, 0}});
    zirm::WorkArea& area = zirm::workareas().current();
    area.use(p, true);
    for (int i = 0; i < kTableRecords; ++i) {
      area.append_blank();
      area.put_field(0, zirm::Value::character(std::string(1, static_cast<char>('A' + i))));
    }
    area.close();
    return p;
  }();
  return path;
}

// Walks the table through the index from both ends and seeks in it; every record the
// area stands on must be one of the table's.
void walk_table(const std::string& ntx_path) {
  zirm::WorkArea& area = zirm::workareas().current();
  area.use(table_path(), true);
  const auto check = [&] {
    if (!area.eof() && (area.recno() < 1 || area.recno() > kTableRecords)) __builtin_trap();
  };
  try {
    zirm::set_index(ntx_path);
    area.go_top();
    check();
    for (int i = 0; i < 64 && !area.eof(); ++i) {
      area.skip();
      check();
    }
    area.go_bottom();
    check();
    for (int i = 0; i < 64 && !area.bof(); ++i) {
      area.skip(-1);
      check();
    }
    zirm::seek(zirm::Value::character("C"));
    check();
  } catch (const zirm::RuntimeError&) {
    // A damaged index reported as such.
  }
  area.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = scratch_path();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  try {
    int dos_error = 0;
    auto ntx = zirm::NtxFile::open(path, true, false, &dos_error);
    if (ntx) exercise(*ntx);
  } catch (const zirm::RuntimeError&) {
    // Reported as a runtime error: what a damaged file must give.
  }
  // The key expression is the table's field, never one the input chose (an expression
  // may call any procedure); a file shorter than its header page is not walked.
  if (size >= zirm::ntx::kPageSize) {
    std::FILE* g = std::fopen(path.c_str(), "wb");
    if (!g) return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    bytes.replace(zirm::ntx::kExprOffset, 5, std::string("NAME\0", 5));
    std::fwrite(bytes.data(), 1, bytes.size(), g);
    std::fclose(g);
    walk_table(path);
  }
  ::unlink(path.c_str());
  return 0;
}
