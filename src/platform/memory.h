// Memory taken straight from the system for the read caches of large tables and indexes,
// in blocks that it may back with large pages: data read at random from such a block
// costs far fewer address-translation misses than from ordinary pages (most of all in a
// virtual machine, where each miss walks two sets of page tables).
#pragma once

#include <cstddef>

namespace zirm::platform {

// The size (and alignment) of the blocks.
constexpr size_t kLargePageBytes = size_t{2} << 20;

// A zero-filled block of `bytes` (a multiple of kLargePageBytes), or nullptr when the
// system gives none.
void* allocate_large_pages(size_t bytes);
// Gives a block back.
void free_large_pages(void* block, size_t bytes);

}  // namespace zirm::platform
