/*
 * Hands out fixed-size, cache-line-aligned slots: take() reuses a given-back slot first, and
 * otherwise advances next_ through the last chunk, adding a chunk when the slot no longer fits.
 * Each new chunk is sized to the bytes already held, from 64 KB up to the large-page size. Chunks
 * are released only all together, by clear().
 */
#include "services/data/cache_arena.h"

#include <algorithm>
#include <new>

#include "platform/memory.h"

namespace zirm {

namespace {

constexpr size_t kLine = 64;
// The first chunk's size; each further one is as large as all before it, up to the
// large-page size, from which on chunks are large pages.
constexpr size_t kFirstChunk = 64 * 1024;

}  // namespace

// The slot size is rounded up to whole cache lines. Example: 100 becomes 128, and 0 becomes 64.
CacheArena::CacheArena(size_t slot_size) : slot_((std::max<size_t>(slot_size, 1) + kLine - 1) / kLine * kLine) {}

CacheArena::~CacheArena() { clear(); }

void CacheArena::add_chunk() {
  // Example: held_ of 0, 64K and 128K gives chunks of 64K, 64K and 128K, so the total doubles each
  // time.
  size_t bytes = std::clamp(held_, std::max(kFirstChunk, slot_), platform::kLargePageBytes);
  char* data = nullptr;
  bool large = false;
  // Large pages are tried only for a full large-page chunk; a failed request falls back to aligned
  // operator new.
  if (bytes == platform::kLargePageBytes && slot_ <= bytes) {
    data = static_cast<char*>(platform::allocate_large_pages(bytes));
    large = data != nullptr;
  }
  if (!data) {
    bytes = std::max(bytes, slot_);
    data = static_cast<char*>(::operator new(bytes, std::align_val_t{kLine}));
  }
  chunks_.push_back({data, bytes, large});
  held_ += bytes;
  // Whatever tail is left in the previous chunk is never used.
  next_ = 0;
}

void* CacheArena::take() {
  if (!free_.empty()) {
    void* slot = free_.back();
    free_.pop_back();
    return slot;
  }
  if (chunks_.empty() || next_ + slot_ > chunks_.back().bytes) add_chunk();
  void* slot = chunks_.back().data + next_;
  next_ += slot_;
  return slot;
}

void CacheArena::give_back(void* slot) {
  if (slot) free_.push_back(slot);
}

void CacheArena::clear() {
  for (const Chunk& c : chunks_) {
    // Each chunk is released with the deallocator matching how it was obtained.
    if (c.large) {
      platform::free_large_pages(c.data, c.bytes);
    } else {
      ::operator delete(c.data, std::align_val_t{kLine});
    }
  }
  chunks_.clear();
  free_.clear();
  next_ = 0;
  held_ = 0;
}

}  // namespace zirm
