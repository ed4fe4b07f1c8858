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

  // The most a damaged memo (one without its end byte) gives.
  static constexpr size_t kDamagedMost = 65535;

  // A memo as read: its text, and whether it is damaged (what could be read of it).
  struct Text {
    std::string text;
    bool damaged = false;
  };
  // The memo starting at a block: the text up to its end byte. A memo ends at the latest
  // where the next memo in use starts: `next_start(block)` gives that block (0 for none),
  // asked only when the memo runs past its first block. A memo whose end byte does not
  // come before that block or the end of the file is damaged and gives what lies there,
  // at most kDamagedMost bytes; a block at or past the end of the file is damaged and
  // gives "". Block 0 is no memo.
  Text read(uint32_t block, const std::function<uint32_t(uint32_t)>& next_start);

  // Stores a memo and returns its first block. The text goes back into `old_block` when
  // it had one and the text with its two end bytes is shorter than one block; otherwise
  // it goes at the next free block, which then moves past it. `locked` brackets the read
  // and update of the next-free-block number (the header lock of a shared table; it must
  // return only when the lock is held, and release it when the callback returns).
  // A write that cannot complete goes through write_whole() (the "disk full" question).
  uint32_t write(uint32_t old_block, std::string_view text,
                 const std::function<void(const std::function<void()>&)>& locked);

  // The memo file's end, to take back the memos written after it (see Table::AppendMark).
  struct Mark {
    int64_t size = -1;
    uint32_t next = 0;
  };
  Mark mark();
  // Cuts the file back to the mark when nothing but this object's own writes lengthened
  // it since (the next-free number is the one its last write left): the memos of records
  // that were taken back.
  void take_back(const Mark& mark);

  File& file() { return *file_; }
  void replace_file(std::unique_ptr<File> file) { file_ = std::move(file); }

 private:
  uint32_t next_free();
  std::unique_ptr<File> file_;
  uint32_t last_next_ = 0;  // the next-free number this object's last write at the end left
};

}  // namespace zirm
