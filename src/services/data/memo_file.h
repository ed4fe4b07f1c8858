// The memo file (.DBT) beside a table: 512-byte blocks, block 0 holding the number of
// the next free block; each memo starts at a block boundary and is written with two bytes
// 26 after its text (read up to the first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "services/core/file_io.h"

namespace zirm {

// The number of bytes 26 written after a memo text of this size: two, and three when the
// second would begin the next block.
size_t memo_end_bytes(size_t text_size);

class MemoFile {
 public:
  explicit MemoFile(std::unique_ptr<File> file) : file_(std::move(file)) {}

  // Creates an empty memo file (next free block 1) under the path; returns the DOS error.
  static int create(const std::string& path);

  // The text of the memo starting at a block: up to the first byte 26 or the end of the
  // file. A block at or past the end of the file gives "".
  std::string read(uint32_t block);

  // Whether the memo starting at a block can be read whole: the block lies inside the
  // file and the end byte follows before the file ends. Block 0 (no memo) is whole.
  bool intact(uint32_t block);

  // Stores a memo and returns its first block. The text goes back into `old_block` when
  // it had one and the text with its two end bytes is shorter than one block; otherwise
  // it goes at the next free block, which then moves past it. `locked` brackets the read
  // and update of the next-free-block number (the header lock of a shared table; it must
  // return only when the lock is held, and release it when the callback returns).
  // A write that cannot complete goes through write_whole() (the "disk full" question).
  uint32_t write(uint32_t old_block, std::string_view text,
                 const std::function<void(const std::function<void()>&)>& locked);

  File& file() { return *file_; }
  void replace_file(std::unique_ptr<File> file) { file_ = std::move(file); }

 private:
  // Reads the memo at a block up to its end byte, appending it to `out` when given;
  // whether the end byte came before the end of the file.
  bool scan(uint32_t block, std::string* out);
  uint32_t next_free();
  std::unique_ptr<File> file_;
};

}  // namespace zirm
