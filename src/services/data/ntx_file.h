// One open NTX index file: its header, a cache of its key pages, and the searches, moves
// and changes of its balanced tree.
//
// Sharing. On a shared table every operation runs under the index file's header lock:
// the station takes the lock (waiting until granted), re-reads the first 12 header bytes
// and, when the update counter moved since it last looked, forgets every cached page and
// takes the root and free-page offsets (and the file's length) afresh. Nothing else is
// read per operation: the pages stay cached, within the process's cache budget, for as
// long as the counter stays put. A change writes its pages, raises the counter, writes
// the 12 bytes back and only then releases the lock. An exclusive index is read through
// its cache without any of this.
//
// Damage. Every page is checked when read (entry count, entry offsets, child offsets,
// tree depth); a file whose header or pages make no sense raises "index file corrupted",
// so a damaged file is never followed into a loop or out of the page.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "services/data/cache_arena.h"
#include "services/data/ntx_format.h"

namespace zirm {

class NtxFile {
 public:
  struct Header {
    uint16_t counter = 1;
    uint32_t root = 0;
    uint32_t free = 0;
    int key_size = 0;
    int key_decimals = 0;
    int max_keys = 0;
    int half_page = 0;
    std::string expression;
  };

  // Opens an existing index file with the table's sharing mode. Returns nullptr with the
  // DOS error when the file cannot be opened; raises "index file corrupted" when its
  // header makes no sense.
  static std::unique_ptr<NtxFile> open(const std::string& linux_path, bool exclusive, bool read_only,
                                       int* dos_error);
  // Checks a header page; false when it makes no sense. Fills `out`.
  static bool parse_header(const unsigned char* page, int64_t file_size, Header& out);

  ~NtxFile();
  NtxFile(const NtxFile&) = delete;
  NtxFile& operator=(const NtxFile&) = delete;

  const std::string& path() const { return file_->path(); }
  const std::string& expression() const { return header_.expression; }
  int key_size() const { return header_.key_size; }
  int key_decimals() const { return header_.key_decimals; }
  bool exclusive() const { return exclusive_; }
  // Called when an operation on a shared index finds that another station changed the
  // file since this one last looked (the update counter moved): what was read from the
  // table may be out of date too.
  void set_change_listener(std::function<void()> listener) { change_seen_ = std::move(listener); }
  // What a hint asks the table for: a record's bytes, or only what finding them needs
  // first (for a record two moves ahead).
  enum class Hint { Record, Place };
  // Told the record number a move is about to give while a shared index is still locked,
  // and the one a further move in key order would give, so that the table can ask for
  // those records in the meantime (Hint::Record); and the one after that (Hint::Place).
  void set_result_hint(std::function<void(int64_t recno, Hint hint)> hint) { result_hint_ = std::move(hint); }

  // Record numbers in key order; 0 when there is none. `key` has key_size() bytes.
  int64_t first();
  int64_t last();
  // The entry after / before the entry (key, recno); when that entry is not in the index,
  // the first entry above / the last entry below where it would be.
  int64_t next(const char* key, int64_t recno);
  int64_t prev(const char* key, int64_t recno);
  // True when the last move ended on record `recno` and kept that entry's key: a move from
  // it then starts from that entry whatever key the record holds, and next() and prev()
  // need no key (nullptr).
  bool moves_from_cursor(int64_t recno) const { return cursor_.recno == recno && !cursor_.key.empty(); }
  // The first entry whose first `length` key bytes equal `bytes`, or 0.
  int64_t seek(const char* bytes, size_t length);

  void insert(const char* key, int64_t recno);
  // Removes the entry (key, recno); nothing happens when it is not there.
  void remove(const char* key, int64_t recno);
  // Moves a record's entry from one key to another in one change of the file, so that
  // another station never sees the record missing.
  void move(const char* old_key, const char* new_key, int64_t recno);
  // Raises the update counter of a shared index without changing an entry: the table's
  // records changed in fields no key is made of, and the other stations, which look at
  // the counter at every move, are to read them afresh. Nothing on an exclusive index.
  void announce_change();

  // Visits every entry in key order (checks, tests and tools): key bytes and record number.
  void for_each(const std::function<void(std::string_view key, int64_t recno)>& fn);

 private:
  struct Page;
  struct Node;
  struct Step {
    uint32_t page;
    int index;
  };
  using Path = std::vector<Step>;
  class Session;

  NtxFile() = default;
  [[noreturn]] void corrupted() const;
  // The page at a file offset, from the cache or read and checked into it.
  const Page& page(uint32_t offset) {
    const Page* cached = cached_page(offset);
    return cached ? *cached : load_page(offset);
  }
  const Page& load_page(uint32_t offset);
  void drop_cache();
  void drop_leaves();
  uint32_t follow(uint32_t parent, int slot);
  // The same from the parent page at hand; `reached` is set to the child page.
  uint32_t follow(uint32_t parent, const Page& from, int slot, const Page*& reached);
  const Page* noted_kid(const Page& parent, int slot) const;
  void note_kid(const Page& parent, int slot, const Page* child);
  int compare(const Page& page, int i, uint64_t prefix, const char* key, int64_t recno) const;
  bool descend_lower(const char* key, int64_t recno, Path& path);
  bool locate(const char* key, int64_t recno, Path& path);
  void leftmost(uint32_t from, Path& path);
  bool rightmost(uint32_t from, Path& path);
  bool normalize_forward(Path& path);
  bool step_forward(Path& path);
  bool step_backward(Path& path);
  int64_t recno_at(const Path& path);
  void remember(const Path& path);
  int64_t step_cursor(const char* key, int64_t recno, bool forward);

  void insert_entry(const char* key, int64_t recno);
  void remove_entry(const char* key, int64_t recno);
  Node load(uint32_t offset);
  void store(const Node& node);
  uint32_t allocate();
  void release(uint32_t offset);
  void write_header();

  std::unique_ptr<File> file_;
  Header header_;
  bool exclusive_ = false;
  bool read_only_ = false;
  int64_t file_end_ = 0;
  // The bytes of one cached page with its search arrays.
  size_t page_slot_ = 0;
  // The memory of inner pages' noted children (a block of keys per page + 1 pointers
  // each), the blocks held, and the count that rises whenever a cached page is freed.
  std::unique_ptr<CacheArena> kids_arena_;
  size_t kids_slot_ = 0;
  size_t kid_blocks_ = 0;
  uint64_t kids_epoch_ = 1;
  // Cached pages by page number (file offset / 1024), and how many are held.
  std::unique_ptr<CacheArena> arena_;  // the memory of the cached pages
  std::vector<Page*> pages_;
  size_t cached_ = 0;
  Page* cached_page(uint32_t offset) const {
    const size_t i = offset / ntx::kPageSize;
    return i < pages_.size() ? pages_[i] : nullptr;
  }
  void cache_page(uint32_t offset, Page* page);
  Page* new_page();
  void free_page(Page* page);
  void check_page(uint32_t offset, Page& page);
  void encode(const Page& page, unsigned char* bytes) const;
  // Raised whenever cached pages may no longer describe the file.
  uint64_t generation_ = 0;
  // The entry the last move ended on, so that the next SKIP steps from it directly.
  struct Cursor {
    uint64_t generation = ~0ull;
    int64_t recno = 0;
    Path path;
    std::string key;  // the entry's key bytes
  } cursor_;
  void cursor_moved(int64_t recno, const char* key);
  // Set when the cache took pages past the cache budget; the next operation makes room.
  bool over_budget_ = false;
  std::function<void()> change_seen_;
  std::function<void(int64_t, Hint)> result_hint_;
  // Passes a hint on, once for a record whose bytes were the last asked for (a walk asks
  // for the next record a move ahead, then moves onto it).
  void hint(int64_t recno, Hint what);
  int64_t hinted_record_ = 0;
  // What a search works in, kept between searches.
  std::string seek_key_;
  Path seek_path_;
  // Pages changed by the running operation, written when it ends.
  std::vector<uint32_t> dirty_;
  bool changed_ = false;
};

// Writes a complete index file for entries that come in key order: `next` fills `key`
// (key size bytes) and `recno` and returns false at the end; `count` is the number of
// entries it will deliver. The tree is written bottom-up with its leaves at one depth.
// Returns false when a write fails (the file's DOS error tells why).
struct NtxLayout {
  int key_size = 0;
  int key_decimals = 0;
  std::string expression;
};
bool write_ntx(File& out, const NtxLayout& layout, int64_t count,
               const std::function<bool(char* key, int64_t& recno)>& next);

}  // namespace zirm
