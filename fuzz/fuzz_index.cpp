// Feeds arbitrary bytes to the index reader as an NTX file and walks, searches and
// changes it. A damaged file must surface as "index file corrupted" (or another runtime
// error), never as a crash, a hang or a read outside a page.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "services/core/errors.h"
#include "services/data/ntx_file.h"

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
  ::unlink(path.c_str());
  return 0;
}
