#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace zirm::platform {

void* allocate_large_pages(size_t bytes) {
  if (bytes == 0 || bytes % kLargePageBytes != 0) return nullptr;
  // Map one block more than asked and cut the ends away, so that what stays starts on
  // a large-page boundary.
  const size_t mapped = bytes + kLargePageBytes;
  void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kLargePageBytes - 1) & ~(uintptr_t{kLargePageBytes} - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const uintptr_t end = start + mapped;
  if (end > aligned + bytes) ::munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
  void* block = reinterpret_cast<void*>(aligned);
  ::madvise(block, bytes, MADV_HUGEPAGE);
  return block;
}

void free_large_pages(void* block, size_t bytes) {
  if (block) ::munmap(block, bytes);
}

}  // namespace zirm::platform
