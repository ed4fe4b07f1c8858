#include "services/data/memo_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "services/data/file_formats.h"

namespace zirm {

int MemoFile::create(const std::string& path) {
  OpenResult r = filesystem().create(path, FileShare::Exclusive);
  if (!r.file) return r.dos_error;
  unsigned char header[dbf::kMemoBlock] = {};
  dbf::put_u32(header, 1);
  write_whole(*r.file, 0, header, sizeof header);
  return kDosOk;
}

MemoFile::Text MemoFile::read(uint32_t block, const std::function<uint32_t(uint32_t)>& next_start) {
  Text out;
  if (block == 0) return out;
  const int64_t size = file_->size();
  const uint64_t start = static_cast<uint64_t>(block) * dbf::kMemoBlock;
  if (size < 0 || start >= static_cast<uint64_t>(size)) {
    out.damaged = true;
    return out;
  }
  uint64_t limit = static_cast<uint64_t>(size);
  bool bounded = false;
  uint64_t pos = start;
  char buf[dbf::kMemoBlock * 8];
  while (pos < limit) {
    if (!bounded && pos > start) {
      // Past its first block a memo may run into the next one in use.
      bounded = true;
      const uint32_t next = next_start(block);
      if (next > block) limit = std::min(limit, static_cast<uint64_t>(next) * dbf::kMemoBlock);
      if (pos >= limit) break;
    }
    const size_t want = static_cast<size_t>(std::min<uint64_t>(bounded ? sizeof buf : dbf::kMemoBlock, limit - pos));
    const int64_t got = file_->read_at(pos, buf, want);
    if (got <= 0) break;
    const void* end = std::memchr(buf, dbf::kMemoEnd, static_cast<size_t>(got));
    if (end) {
      out.text.append(buf, static_cast<const char*>(end) - buf);
      return out;
    }
    out.text.append(buf, static_cast<size_t>(got));
    pos += static_cast<uint64_t>(got);
  }
  out.damaged = true;
  if (out.text.size() > kDamagedMost) out.text.resize(kDamagedMost);
  return out;
}

uint32_t MemoFile::next_free() {
  unsigned char header[4] = {};
  if (file_->read_at(0, header, 4) != 4) return 1;
  uint32_t next = dbf::get_u32(header);
  // A stale or damaged header never sends a memo over block 0 or over memos already in
  // the file, nor far past its end (where one write would make a file of terabytes):
  // new memos go at the end of the file.
  const int64_t size = file_->size();
  if (size > 0) {
    const uint64_t end_block = (static_cast<uint64_t>(size) + dbf::kMemoBlock - 1) / dbf::kMemoBlock;
    if (next != end_block && end_block <= UINT32_MAX) next = static_cast<uint32_t>(end_block);
  }
  return next == 0 ? 1 : next;
}

size_t memo_end_bytes(size_t text_size) {
  // A pair that would begin on a block's last byte gets a third byte, so that a whole
  // pair stands in the next block too: a reader that looks for the pair one block at a
  // time then stops there instead of running on into the memos after it.
  const bool straddles = (text_size + 1) % dbf::kMemoBlock == 0;
  return dbf::kMemoEndBytes + (straddles ? 1 : 0);
}

uint32_t MemoFile::write(uint32_t old_block, std::string_view text,
                         const std::function<void(const std::function<void()>&)>& locked) {
  // The memo, its end bytes, and zero bytes up to the next block boundary.
  const size_t end_bytes = memo_end_bytes(text.size());
  const size_t used = text.size() + end_bytes;
  const size_t blocks = (used + dbf::kMemoBlock - 1) / dbf::kMemoBlock;
  std::vector<char> image(blocks * dbf::kMemoBlock, '\0');
  std::memcpy(image.data(), text.data(), text.size());
  std::memset(image.data() + text.size(), dbf::kMemoEnd, end_bytes);

  if (old_block != 0 && used < dbf::kMemoBlock) {
    write_whole(*file_, static_cast<uint64_t>(old_block) * dbf::kMemoBlock, image.data(), image.size());
    return old_block;
  }
  uint32_t block = 0;
  locked([&] {
    block = next_free();
    write_whole(*file_, static_cast<uint64_t>(block) * dbf::kMemoBlock, image.data(), image.size());
    unsigned char header[4];
    dbf::put_u32(header, block + static_cast<uint32_t>(blocks));
    write_whole(*file_, 0, header, 4);
    last_next_ = block + static_cast<uint32_t>(blocks);
  });
  return block;
}

MemoFile::Mark MemoFile::mark() {
  Mark m;
  m.size = file_->size();
  unsigned char header[4] = {};
  if (file_->read_at(0, header, 4) == 4) m.next = dbf::get_u32(header);
  last_next_ = 0;
  return m;
}

void MemoFile::take_back(const Mark& mark) {
  if (mark.size < 0 || last_next_ == 0) return;
  unsigned char header[4] = {};
  if (file_->read_at(0, header, 4) != 4 || dbf::get_u32(header) != last_next_) return;
  dbf::put_u32(header, mark.next);
  write_whole(*file_, 0, header, 4);
  file_->truncate(static_cast<uint64_t>(mark.size));
  last_next_ = 0;
}

}  // namespace zirm
