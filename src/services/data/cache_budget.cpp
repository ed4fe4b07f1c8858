#include "services/data/cache_budget.h"

#include <algorithm>
#include <cstdint>

#include "base/runtime_state.h"
#include "platform/host_info.h"

namespace zirm {

namespace {

constexpr size_t kMinimumLimit = size_t{64} << 20;
constexpr int64_t kShareOfMemory = 8;

struct Budget {
  size_t limit = 0;  // 0 until first needed: the machine's memory is read only then
  size_t held = 0;
};

Budget& budget() {
  static Budget b;
  return b;
}

size_t default_limit() {
  const int64_t total_kb = platform::memory_info().total_kb;
  const auto share = static_cast<size_t>(std::max<int64_t>(0, total_kb / kShareOfMemory)) * 1024;
  return std::max(kMinimumLimit, share);
}

}  // namespace

size_t cache_limit() {
  Budget& b = budget();
  if (b.limit == 0) b.limit = default_limit();
  return b.limit;
}

bool cache_take(size_t bytes) {
  Budget& b = budget();
  const size_t want = b.held + bytes;
  // The machine's memory is looked up only once the caches grow past the minimum, so
  // that a program with small tables never reads it.
  if ((b.limit != 0 || want > kMinimumLimit) && want > cache_limit()) return false;
  b.held = want;
  return true;
}

void cache_take_over_limit(size_t bytes) { budget().held += bytes; }

void cache_give_back(size_t bytes) {
  Budget& b = budget();
  b.held -= std::min(bytes, b.held);
}

size_t cache_bytes_held() { return budget().held; }

void set_cache_limit(size_t bytes) { budget().limit = bytes; }

void reset_cache_budget() { budget().limit = 0; }

ZIRM_RUNTIME_STATE(cache_budget, Data, reset_cache_budget);

}  // namespace zirm
