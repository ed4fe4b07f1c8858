// Sorts items shaped by arbitrary bytes with the sorter of INDEX ON and SORT TO and checks
// the order against a stable sort of the compared bytes: the first bytes choose the item
// and key sizes, whether the items come from the input itself or are many (enough to be
// parted more than once), how many values each key byte takes and whether the budget
// makes runs to merge. Equal keys must keep the order they came in (a serial number after
// the key shows it), nothing may be lost or repeated, and no run file may stay behind.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "services/data/external_sort.h"

namespace {

const std::string& scratch_dir() {
  static const std::string dir = [] {
    std::string d = "/tmp/zirm-fuzz-sort-" + std::to_string(::getpid());
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

uint64_t next_random(uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const size_t item = 5 + data[0] % 70;  // whole, parted and through sort entries
  const size_t compare = 1 + data[1] % (item - 4);
  const bool many = (data[2] & 1) != 0;
  const bool runs = (data[2] & 2) != 0;
  const uint8_t* rest = data + 6;
  const size_t rest_size = size - 6;

  std::vector<std::string> items;
  if (many) {
    // Many items: each key byte takes 1, 2, 3, 26 or 256 values, as the input's bytes say
    // in turn; some bytes mostly one value.
    uint64_t state = 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(data[3]) << 8 | data[4]);
    const size_t count = 20000 + static_cast<size_t>(data[5]) * 250;
    static constexpr unsigned kValues[] = {1, 2, 3, 26, 256};
    std::vector<unsigned> values(compare);
    std::vector<bool> skewed(compare);
    for (size_t b = 0; b < compare; ++b) {
      const uint8_t shape = rest_size > 0 ? rest[b % rest_size] : 0;
      values[b] = kValues[shape % 5];
      skewed[b] = (shape & 0x80) != 0;
    }
    for (uint32_t serial = 0; serial < count; ++serial) {
      std::string it(item, '\x5a');
      for (size_t b = 0; b < compare; ++b) {
        unsigned v = static_cast<unsigned>(next_random(state) % values[b]);
        if (skewed[b] && next_random(state) % 8 != 0) v = 0;
        it[b] = static_cast<char>(values[b] == 26 ? 'A' + v : v);
      }
      std::memcpy(it.data() + item - 4, &serial, 4);
      items.push_back(it);
    }
  } else {
    // The input's own bytes as keys.
    const size_t key = item - 4;
    for (uint32_t serial = 0; (serial + 1) * key <= rest_size; ++serial) {
      std::string it(reinterpret_cast<const char*>(rest) + serial * key, key);
      it.resize(item);
      std::memcpy(it.data() + key, &serial, 4);
      items.push_back(it);
    }
  }

  const std::string beside = scratch_dir() + "/OUT.NTX";
  {
    zirm::ExternalSorter sorter(item, compare, runs ? items.size() * item / 3 + 1 : size_t{64} << 20, beside);
    for (const std::string& it : items) std::memcpy(sorter.add(), it.data(), item);
    sorter.finish();
    std::stable_sort(items.begin(), items.end(), [&](const std::string& a, const std::string& b) {
      return a.compare(0, compare, b, 0, compare) < 0;
    });
    size_t at = 0;
    while (const char* out = sorter.next()) {
      if (at >= items.size() || items[at].compare(0, item, out, item) != 0) {
        std::fprintf(stderr, "item %zu of %zu out of order (item %zu bytes, %zu compared)\n", at, items.size(), item,
                     compare);
        std::abort();
      }
      ++at;
    }
    if (at != items.size()) {
      std::fprintf(stderr, "%zu items out, %zu in\n", at, items.size());
      std::abort();
    }
  }
  if (!std::filesystem::is_empty(scratch_dir())) {
    std::fprintf(stderr, "a run file stayed behind\n");
    std::abort();
  }
  return 0;
}
