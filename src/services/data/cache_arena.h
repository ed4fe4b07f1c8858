// Slots of one size for a read cache, carved out of chunks that start small and grow to
// the platform's large pages: a small table's cache stays small, and a large one is read
// at random with few address-translation misses. A slot given back is used again first.
#pragma once

#include <cstddef>
#include <vector>

namespace zirm {

class CacheArena {
 public:
  explicit CacheArena(size_t slot_size);
  ~CacheArena();
  CacheArena(const CacheArena&) = delete;
  CacheArena& operator=(const CacheArena&) = delete;

  // A slot of at least the slot size, aligned to a processor cache line; its bytes are
  // whatever they were.
  void* take();
  void give_back(void* slot);
  // Gives every chunk back to the system: every slot taken is gone.
  void clear();

 private:
  struct Chunk {
    char* data;
    size_t bytes;
    bool large;
  };
  void add_chunk();

  size_t slot_;
  std::vector<Chunk> chunks_;
  size_t next_ = 0;  // the first unused byte of the last chunk
  size_t held_ = 0;  // bytes in all chunks
  std::vector<void*> free_;
};

}  // namespace zirm
