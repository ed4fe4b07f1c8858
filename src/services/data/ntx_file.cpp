#include "services/data/ntx_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "base/byte_words.h"
#include "services/core/errors.h"
#include "services/data/cache_budget.h"
#include "services/data/file_formats.h"
#include "services/data/memo_file.h"
#include "services/data/ntx_format.h"

namespace zirm {

namespace {

// No sound tree over 2^32 bytes of 1 KB pages is deeper than this; a deeper walk means
// the child pointers loop.
constexpr size_t kMaxDepth = 40;
// Entry slots a page can have: with keys of one byte, 1020 / 11 = 92 at most.
constexpr int kMaxSlots = 128;

using dbf::get_u16;
using dbf::get_u32;
using dbf::put_u16;
using dbf::put_u32;

// Where `x` falls among `n` ascending numbers: how many are below it and how many equal
// it. Every eighth number first tells the group of eight where the count ends, then that
// group is counted: the loads of each step do not wait for one another and no branch
// depends on how the numbers compare, only the equal ones (rarely more than one) are
// walked.
struct Counts {
  int below = 0;
  int equal = 0;
};
Counts count_against(const uint64_t* numbers, int n, uint64_t x) {
  int groups = 0;
  for (int i = 7; i < n; i += 8) groups += numbers[i] < x ? 1 : 0;
  const int from = groups * 8;
  int below = from;
  if (from + 8 <= n) {
    for (int i = 0; i < 8; ++i) below += numbers[from + i] < x ? 1 : 0;
  } else {
    for (int i = from; i < n; ++i) below += numbers[i] < x ? 1 : 0;
  }
  int end = below;
  while (end < n && numbers[end] == x) ++end;
  return {below, end - below};
}

bool aligned_page(uint32_t offset, int64_t file_end) {
  return offset >= ntx::kPageSize && offset % ntx::kPageSize == 0 &&
         static_cast<int64_t>(offset) + static_cast<int64_t>(ntx::kPageSize) <= file_end;
}

}  // namespace

// A key page as read from the file, checked once when it enters the cache and kept in
// the arrays a search reads, each a few processor cache lines of its own: the first eight
// bytes of every key as one number (in byte order, zeros after a shorter key), the record
// number and the child page of every entry, and the keys side by side. A search then
// waits for memory about once per page. The page's bytes as stored are made again from
// the arrays when the page is written.
struct NtxFile::Page {
  int count = 0;
  bool leaf = true;
  // Entries the arrays behind the page have room for (the index's keys per page + 1).
  int width = 0;
  size_t key_size = 0;
  // The one place this page was reached from while the tree stayed unchanged: a sound
  // tree reaches each page through exactly one parent entry.
  mutable int seen_slot = -1;
  mutable uint32_t seen_parent = 0;
  mutable uint64_t seen_generation = ~0ull;
  // An inner page's children as cached pages, by slot (nullptr: not looked up yet), so
  // that a search goes from page to page without looking them up by page number; they
  // hold while the cache has freed no page since (kids_epoch is then the file's).
  mutable const Page** kids = nullptr;
  mutable uint64_t kids_epoch = 0;

  // The bytes a cache slot needs for a page of an index with this many keys per page at
  // most and keys of this size.
  static size_t slot_bytes(int max_keys, int key_size) {
    const size_t keys = (static_cast<size_t>(key_size) * static_cast<size_t>(max_keys + 1) + 7) / 8 * 8;
    return sizeof(Page) + (sizeof(uint64_t) + 2 * sizeof(uint32_t)) * static_cast<size_t>(max_keys + 1) + keys;
  }
  uint64_t* prefixes() { return reinterpret_cast<uint64_t*>(this + 1); }
  const uint64_t* prefixes() const { return reinterpret_cast<const uint64_t*>(this + 1); }
  uint32_t* recnos() { return reinterpret_cast<uint32_t*>(prefixes() + width); }
  const uint32_t* recnos() const { return reinterpret_cast<const uint32_t*>(prefixes() + width); }
  uint32_t* children() { return recnos() + width; }
  const uint32_t* children() const { return recnos() + width; }
  char* keys() { return reinterpret_cast<char*>(children() + width); }
  const char* keys() const { return reinterpret_cast<const char*>(children() + width); }

  uint32_t child(int i) const { return children()[i]; }
  int64_t recno(int i) const { return recnos()[i]; }
  const char* key(int i) const { return keys() + static_cast<size_t>(i) * key_size; }

  // Sets the size of the arrays; then entries go in with put().
  void shape(int size, int max_keys, int entries, bool is_leaf) {
    width = max_keys + 1;
    key_size = static_cast<size_t>(size);
    count = entries;
    leaf = is_leaf;
  }
  void put(int i, const char* entry_key, uint32_t record, uint32_t below) {
    prefixes()[i] = byte_words::ordered_prefix(entry_key, key_size);
    recnos()[i] = record;
    children()[i] = below;
    std::memcpy(keys() + static_cast<size_t>(i) * key_size, entry_key, key_size);
  }

  // Asks the processor for every cache line a search of this page reads, all at once:
  // a search of a page that is not in the processor's cache then waits for memory about
  // once instead of once per comparison. `arrays` is the size of the arrays behind the
  // page (the cache slot's size less the page's), known without waiting for the page.
  void prefetch(size_t arrays) const {
    __builtin_prefetch(this);
    const auto* first = reinterpret_cast<const char*>(this + 1);
    for (size_t at = 0; at < arrays; at += 64) __builtin_prefetch(first + at);
  }
};

// A key page decoded for a change: its entries in order and the child after them all.
struct NtxFile::Node {
  struct Item {
    uint32_t child = 0;
    uint32_t recno = 0;
    std::string key;
  };
  uint32_t offset = 0;
  std::vector<Item> items;
  uint32_t right = 0;
  bool leaf() const { return right == 0; }
};

// Brackets one operation: the header lock and freshness check on a shared index, the
// write of changed pages and header at the end.
class NtxFile::Session {
 public:
  explicit Session(NtxFile& f) : f_(f) {
    f_.dirty_.clear();
    f_.changed_ = false;
    if (f_.over_budget_) f_.drop_leaves();
    if (f_.exclusive_) return;
    // The lock, the 12 header bytes and the unlock are all a shared index costs per
    // operation while nobody changes it; the file's length matters only for pages
    // another station may have added, so it is looked up only when the counter moved.
    f_.file_->wait_lock(ntx::kLockOffset, 1);
    locked_ = true;
    unsigned char head[ntx::kVolatileHeader];
    if (f_.file_->read_at(0, head, sizeof head) != static_cast<int64_t>(sizeof head)) f_.corrupted();
    const uint16_t counter = get_u16(head + ntx::kCounterOffset);
    if (counter != f_.header_.counter) {
      f_.drop_cache();
      f_.file_end_ = f_.file_->size();
      f_.header_.counter = counter;
      f_.header_.root = get_u32(head + ntx::kRootOffset);
      f_.header_.free = get_u32(head + ntx::kFreeOffset);
      if (!aligned_page(f_.header_.root, f_.file_end_)) f_.corrupted();
      if (f_.change_seen_) f_.change_seen_();
    }
  }
  ~Session() {
    if (locked_) f_.file_->unlock(ntx::kLockOffset, 1);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Writes the changed pages, then the header with the counter raised.
  void commit() {
    if (!f_.changed_) return;
    std::array<unsigned char, ntx::kPageSize> bytes;
    for (uint32_t offset : f_.dirty_) {
      const Page* p = f_.cached_page(offset);
      if (!p) continue;
      f_.encode(*p, bytes.data());
      write_whole(*f_.file_, offset, bytes.data(), ntx::kPageSize);
    }
    f_.dirty_.clear();
    ++f_.header_.counter;
    f_.write_header();
    f_.changed_ = false;
    ++f_.generation_;
  }

 private:
  NtxFile& f_;
  bool locked_ = false;
};

bool NtxFile::parse_header(const unsigned char* p, int64_t file_size, Header& h) {
  const uint16_t signature = get_u16(p + ntx::kSignatureOffset);
  if (signature != ntx::kSignature) return false;
  h.counter = get_u16(p + ntx::kCounterOffset);
  h.root = get_u32(p + ntx::kRootOffset);
  h.free = get_u32(p + ntx::kFreeOffset);
  const int item = get_u16(p + ntx::kItemSizeOffset);
  h.key_size = get_u16(p + ntx::kKeySizeOffset);
  h.key_decimals = get_u16(p + ntx::kKeyDecOffset);
  h.max_keys = get_u16(p + ntx::kMaxKeysOffset);
  h.half_page = get_u16(p + ntx::kHalfPageOffset);
  if (h.key_size < 1 || item != h.key_size + static_cast<int>(ntx::kEntryOverhead)) return false;
  if (h.max_keys < 2 || h.max_keys >= kMaxSlots || h.half_page < 1 || 2 * h.half_page > h.max_keys) return false;
  const size_t need = ntx::entries_base(h.max_keys) + static_cast<size_t>(h.max_keys + 1) * static_cast<size_t>(item);
  if (need > ntx::kPageSize) return false;
  if (h.key_decimals >= h.key_size) return false;
  if (!aligned_page(h.root, file_size)) return false;
  if (h.free != 0 && !aligned_page(h.free, file_size)) h.free = 0;  // a bad free list is only forgotten
  const char* expr = reinterpret_cast<const char*>(p + ntx::kExprOffset);
  const size_t len = strnlen(expr, ntx::kExprSize);
  if (len == 0 || len == ntx::kExprSize) return false;
  h.expression.assign(expr, len);
  return true;
}

std::unique_ptr<NtxFile> NtxFile::open(const std::string& linux_path, bool exclusive, bool read_only,
                                       int* dos_error) {
  OpenResult r = filesystem().open(linux_path, read_only ? FileAccess::Read : FileAccess::ReadWrite,
                                   exclusive ? FileShare::Exclusive : FileShare::Shared);
  if (!r.file) {
    if (dos_error) *dos_error = r.dos_error;
    return nullptr;
  }
  std::unique_ptr<NtxFile> f(new NtxFile());
  f->file_ = std::move(r.file);
  f->exclusive_ = exclusive;
  f->read_only_ = read_only;
  unsigned char head[ntx::kPageSize];
  const auto read_header = [&] {
    f->file_end_ = f->file_->size();
    if (f->file_->read_at(0, head, sizeof head) != static_cast<int64_t>(sizeof head) ||
        !parse_header(head, f->file_end_, f->header_)) {
      f->corrupted();
    }
  };
  if (exclusive) {
    read_header();
  } else {
    f->file_->wait_lock(ntx::kLockOffset, 1);
    try {
      read_header();
    } catch (...) {
      f->file_->unlock(ntx::kLockOffset, 1);
      throw;
    }
    f->file_->unlock(ntx::kLockOffset, 1);
  }
  f->page_slot_ = Page::slot_bytes(f->header_.max_keys, f->header_.key_size);
  f->arena_ = std::make_unique<CacheArena>(f->page_slot_);
  f->kids_slot_ = sizeof(const Page*) * static_cast<size_t>(f->header_.max_keys + 1);
  f->kids_arena_ = std::make_unique<CacheArena>(f->kids_slot_);
  if (dos_error) *dos_error = kDosOk;
  return f;
}

NtxFile::~NtxFile() { cache_give_back(cached_ * page_slot_ + kid_blocks_ * kids_slot_); }

// A page in the cache's own memory (every byte zero), and the way back for one.
NtxFile::Page* NtxFile::new_page() { return new (arena_->take()) Page(); }

void NtxFile::free_page(Page* page) {
  // Any page's noted children may include this one: they are all forgotten.
  ++kids_epoch_;
  if (page->kids) {
    kids_arena_->give_back(page->kids);
    --kid_blocks_;
    cache_give_back(kids_slot_);
  }
  arena_->give_back(page);
}

const NtxFile::Page* NtxFile::noted_kid(const Page& parent, int slot) const {
  return parent.kids != nullptr && parent.kids_epoch == kids_epoch_ ? parent.kids[slot] : nullptr;
}

void NtxFile::note_kid(const Page& parent, int slot, const Page* child) {
  if (parent.leaf) return;
  if (!parent.kids) {
    parent.kids = static_cast<const Page**>(kids_arena_->take());
    parent.kids_epoch = kids_epoch_ - 1;
    ++kid_blocks_;
    if (!cache_take(kids_slot_)) {
      over_budget_ = true;
      cache_take_over_limit(kids_slot_);
    }
  }
  if (parent.kids_epoch != kids_epoch_) {
    std::fill(parent.kids, parent.kids + parent.width, nullptr);
    parent.kids_epoch = kids_epoch_;
  }
  parent.kids[slot] = child;
}

void NtxFile::corrupted() const {
  ErrorInfo info;
  info.kind = ErrorKind::IndexCorrupted;
  info.name = file_ ? file_->path() : std::string();
  raise_error(std::move(info));
}

// Makes room when the cache budget is spent: the leaf pages go and the inner pages,
// which every search passes, stay (unless they alone hold half the budget).
void NtxFile::drop_leaves() {
  over_budget_ = false;
  size_t dropped = 0;
  for (Page*& p : pages_) {
    if (p && p->leaf) {
      free_page(p);
      p = nullptr;
      ++dropped;
    }
  }
  cached_ -= dropped;
  cache_give_back(dropped * page_slot_);
  if (cached_ * page_slot_ > cache_limit() / 2) drop_cache();
}

void NtxFile::cache_page(uint32_t offset, Page* page) {
  const size_t i = offset / ntx::kPageSize;
  if (i >= pages_.size()) pages_.resize(std::max(i + 1, pages_.size() * 2));
  if (pages_[i]) {
    free_page(pages_[i]);
  } else {
    ++cached_;
    // Past the budget the page is still kept for the running operation (its callers
    // hold pages by reference); the next operation makes room first.
    if (!cache_take(page_slot_)) {
      over_budget_ = true;
      cache_take_over_limit(page_slot_);
    }
  }
  pages_[i] = page;
}

void NtxFile::drop_cache() {
  pages_.clear();
  arena_->clear();
  kids_arena_->clear();
  cache_give_back(cached_ * page_slot_ + kid_blocks_ * kids_slot_);
  cached_ = 0;
  kid_blocks_ = 0;
  ++kids_epoch_;
  ++generation_;
}

const NtxFile::Page& NtxFile::load_page(uint32_t offset) {
  if (!aligned_page(offset, file_end_)) corrupted();
  Page* p = new_page();
  try {
    check_page(offset, *p);
  } catch (...) {
    free_page(p);
    throw;
  }
  cache_page(offset, p);
  return *p;
}

// Reads a page from the file into `p` and checks it; raises "index file corrupted" when
// it makes no sense.
void NtxFile::check_page(uint32_t offset, Page& page) {
  std::array<unsigned char, ntx::kPageSize> bytes;
  if (file_->read_at(offset, bytes.data(), ntx::kPageSize) != static_cast<int64_t>(ntx::kPageSize)) corrupted();
  const int n = get_u16(bytes.data());
  if (n > header_.max_keys) corrupted();
  const size_t item = static_cast<size_t>(header_.key_size) + ntx::kEntryOverhead;
  const size_t slot_end = ntx::kCountSize + ntx::kSlotSize * static_cast<size_t>(n + 1);
  uint16_t slots[kMaxSlots];
  int children = 0;
  for (int i = 0; i <= n; ++i) {
    const uint16_t at = get_u16(bytes.data() + ntx::kCountSize + ntx::kSlotSize * static_cast<size_t>(i));
    if (at < slot_end || at + item > ntx::kPageSize) corrupted();
    slots[i] = at;
    const uint32_t child = get_u32(bytes.data() + at + ntx::kChildOffset);
    if (child != 0) {
      if (child == offset || !aligned_page(child, file_end_)) corrupted();
      ++children;
    }
  }
  // Either a leaf (no children) or an inner page with a child on every side of every key.
  if (children != 0 && children != n + 1) corrupted();
  page.shape(header_.key_size, header_.max_keys, n, children == 0);
  for (int i = 0; i < n; ++i) {
    const unsigned char* e = bytes.data() + slots[i];
    page.put(i, reinterpret_cast<const char*>(e + ntx::kKeyOffset), get_u32(e + ntx::kRecnoOffset),
             get_u32(e + ntx::kChildOffset));
  }
  page.children()[n] = get_u32(bytes.data() + slots[n] + ntx::kChildOffset);
  // Every entry names a record, and a page holds its keys in order (equal keys may come
  // in any record order).
  const size_t ks = static_cast<size_t>(header_.key_size);
  for (int i = 0; i < n; ++i) {
    if (page.recno(i) == 0) corrupted();
    if (i > 0 && std::memcmp(page.key(i - 1), page.key(i), ks) > 0) corrupted();
  }
}

// A page's bytes as this program stores a page: the count, every slot of the page in
// order, and the entries in slot order (the places of entries the page does not hold
// are zeros), the child after the last entry in the entry after it.
void NtxFile::encode(const Page& p, unsigned char* bytes) const {
  std::memset(bytes, 0, ntx::kPageSize);
  const size_t item = static_cast<size_t>(header_.key_size) + ntx::kEntryOverhead;
  const size_t base = ntx::entries_base(header_.max_keys);
  put_u16(bytes, static_cast<uint16_t>(p.count));
  for (int i = 0; i <= header_.max_keys; ++i) {
    const size_t at = base + item * static_cast<size_t>(i);
    put_u16(bytes + ntx::kCountSize + ntx::kSlotSize * static_cast<size_t>(i), static_cast<uint16_t>(at));
  }
  for (int i = 0; i <= p.count; ++i) {
    unsigned char* e = bytes + base + item * static_cast<size_t>(i);
    put_u32(e + ntx::kChildOffset, p.child(i));
    if (i == p.count) break;
    put_u32(e + ntx::kRecnoOffset, static_cast<uint32_t>(p.recno(i)));
    std::memcpy(e + ntx::kKeyOffset, p.key(i), static_cast<size_t>(header_.key_size));
  }
}

uint32_t NtxFile::follow(uint32_t parent, int slot) {
  const Page* unused = nullptr;
  return follow(parent, page(parent), slot, unused);
}

uint32_t NtxFile::follow(uint32_t parent, const Page& from, int slot, const Page*& reached) {
  const uint32_t child = from.child(slot);
  const Page* known = noted_kid(from, slot);
  if (!known) {
    known = &page(child);
    note_kid(from, slot, known);
  }
  reached = known;
  const Page& c = *known;
  if (c.seen_generation == generation_) {
    // Two entries leading to one page would make a walk repeat whole subtrees.
    if (c.seen_parent != parent || c.seen_slot != slot) corrupted();
  } else {
    c.seen_generation = generation_;
    c.seen_parent = parent;
    c.seen_slot = slot;
  }
  return child;
}

// Entry i of a page against (key, recno), `prefix` being the key's first eight bytes
// as byte_words::ordered_prefix() gives them.
int NtxFile::compare(const Page& page, int i, uint64_t prefix, const char* key, int64_t recno) const {
  const uint64_t stored = page.prefixes()[i];
  if (stored != prefix) return stored < prefix ? -1 : 1;
  const auto size = static_cast<size_t>(header_.key_size);
  if (size > 8) {
    const int c = std::memcmp(page.key(i) + 8, key + 8, size - 8);
    if (c != 0) return c;
  }
  const int64_t r = page.recno(i);
  return r < recno ? -1 : (r > recno ? 1 : 0);
}

// Descends towards (key, recno) in (key, record number) order. The path ends on the entry
// itself (true) or on the leaf gap where it would be inserted (false).
bool NtxFile::descend_lower(const char* key, int64_t recno, Path& path) {
  path.clear();
  const uint64_t prefix = byte_words::ordered_prefix(key, static_cast<size_t>(header_.key_size));
  uint32_t at = header_.root;
  const Page* here = &page(at);
  for (;;) {
    if (path.size() >= kMaxDepth) corrupted();
    const Page& p = *here;
    // The prefixes narrow the search to the entries that share the key's first eight
    // bytes, without a branch the processor could guess wrong; only those are compared
    // whole (usually none or one).
    const Counts counts = count_against(p.prefixes(), p.count, prefix);
    int lo = counts.below;
    int hi = lo + counts.equal;
    // In a leaf the search most likely ends on the first entry its count gives: that
    // entry's record is asked for now, while the entry itself is read to compare.
    if (p.leaf && lo < p.count) hint(p.recno(lo), Hint::Record);
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (compare(p, mid, prefix, key, recno) < 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    path.push_back({at, lo});
    if (lo < p.count && compare(p, lo, prefix, key, recno) == 0) return true;
    if (p.leaf) return false;
    const Page* below = noted_kid(p, lo);
    if (!below) below = cached_page(p.child(lo));
    if (below) below->prefetch(page_slot_ - sizeof(Page));
    at = follow(at, p, lo, here);
  }
}

// Finds the entry (key, recno). Equal keys of an index written elsewhere need not be in
// record-number order, so a miss is retried by walking every entry of that key.
bool NtxFile::locate(const char* key, int64_t recno, Path& path) {
  if (descend_lower(key, recno, path)) return true;
  Path scan;
  descend_lower(key, 0, scan);
  if (!normalize_forward(scan)) return false;
  const size_t ks = static_cast<size_t>(header_.key_size);
  for (;;) {
    const Step& s = scan.back();
    const Page& p = page(s.page);
    if (std::memcmp(p.key(s.index), key, ks) != 0) return false;
    if (p.recno(s.index) == recno) {
      path = scan;
      return true;
    }
    if (!step_forward(scan)) return false;
  }
}

void NtxFile::leftmost(uint32_t from, Path& path) {
  uint32_t at = from;
  for (;;) {
    if (path.size() >= kMaxDepth) corrupted();
    const Page& p = page(at);
    path.push_back({at, 0});
    if (p.leaf) return;
    at = follow(at, 0);
  }
}

// Down the right edge below a page to its last entry; false when that subtree is empty.
bool NtxFile::rightmost(uint32_t from, Path& path) {
  uint32_t at = from;
  for (;;) {
    if (path.size() >= kMaxDepth) corrupted();
    const Page& p = page(at);
    if (p.leaf) {
      path.push_back({at, p.count - 1});
      if (p.count > 0) return true;
      path.back().index = 0;
      return step_backward(path);
    }
    path.push_back({at, p.count});
    at = follow(at, p.count);
  }
}

// Moves a path that ends on a gap (index == count of its page) up to the next entry.
bool NtxFile::normalize_forward(Path& path) {
  while (!path.empty()) {
    const Step& s = path.back();
    if (s.index < page(s.page).count) return true;
    path.pop_back();
  }
  return false;
}

bool NtxFile::step_forward(Path& path) {
  Step& s = path.back();
  const Page& p = page(s.page);
  ++s.index;
  if (!p.leaf) leftmost(follow(s.page, s.index), path);
  return normalize_forward(path);
}

// From an entry (or a leaf gap) to the entry before it.
bool NtxFile::step_backward(Path& path) {
  {
    Step& s = path.back();
    const Page& p = page(s.page);
    if (!p.leaf && s.index <= p.count) {
      const uint32_t child = follow(s.page, s.index);
      const size_t depth = path.size();
      if (rightmost(child, path)) return true;
      path.resize(depth);
      // The subtree before this entry is empty: fall through to the entries above.
    }
  }
  while (!path.empty()) {
    Step& s = path.back();
    if (s.index > 0) {
      --s.index;
      return true;
    }
    path.pop_back();
  }
  return false;
}

int64_t NtxFile::recno_at(const Path& path) {
  const Step& s = path.back();
  return page(s.page).recno(s.index);
}

void NtxFile::remember(const Path& path) {
  cursor_.generation = generation_;
  if (&path != &cursor_.path) cursor_.path = path;
  const Step& s = path.back();
  const Page& p = page(s.page);
  cursor_.recno = p.recno(s.index);
  cursor_.key.assign(p.key(s.index), static_cast<size_t>(header_.key_size));
  hint(cursor_.recno, Hint::Record);
  // A walk in key order goes on to the next entries of the leaf: the next one's record is
  // asked for one move ahead, and where the one after it lies two moves ahead.
  if (!p.leaf) return;
  if (s.index + 1 < p.count) hint(p.recno(s.index + 1), Hint::Record);
  if (s.index + 2 < p.count) hint(p.recno(s.index + 2), Hint::Place);
}

void NtxFile::hint(int64_t recno, Hint what) {
  if (!result_hint_) return;
  if (what == Hint::Record) {
    if (recno == hinted_record_) return;
    hinted_record_ = recno;
  }
  result_hint_(recno, what);
}

int64_t NtxFile::first() {
  Session session(*this);
  Path path;
  leftmost(header_.root, path);
  if (!normalize_forward(path)) return 0;
  remember(path);
  return recno_at(path);
}

int64_t NtxFile::last() {
  Session session(*this);
  Path path;
  if (!rightmost(header_.root, path)) return 0;
  remember(path);
  return recno_at(path);
}

int64_t NtxFile::step_cursor(const char* key, int64_t recno, bool forward) {
  // While the tree is unchanged, a move from the entry the last move ended on steps from
  // that entry, whatever key the record holds now: stepping through an unchanged tree
  // always makes progress, where searching again by a key that disagrees with the entry
  // (a damaged or outdated index) could lead back to an entry already passed.
  const bool on_cursor = cursor_.generation == generation_ && cursor_.recno == recno && !cursor_.path.empty();
  // After another station changed the tree, a move from the entry the last move ended on
  // starts from that entry's key, not from the key the record holds by now: the record
  // may have been read again since, with a key the other station gave it elsewhere in the
  // order, and starting there would skip or repeat the entries between.
  if (moves_from_cursor(recno)) key = cursor_.key.data();
  Path& path = cursor_.path;
  bool ok = false;
  if (on_cursor || locate(key, recno, path)) {
    const Page& before = page(path.back().page);
    const int before_at = path.back().index;
    ok = forward ? step_forward(path) : step_backward(path);
    // Keys never fall on a step forward nor rise on a step back: a tree whose pages are
    // sound one by one but disagree with each other is damaged, not followed. The key
    // prefixes decide that mostly without reading the entries.
    if (ok) {
      const Page& after = page(path.back().page);
      const int after_at = path.back().index;
      const uint64_t a = before.prefixes()[before_at];
      const uint64_t b = after.prefixes()[after_at];
      const int c = a != b ? (a < b ? -1 : 1)
                           : std::memcmp(before.key(before_at), after.key(after_at), static_cast<size_t>(header_.key_size));
      if (forward ? c > 0 : c < 0) corrupted();
    }
  } else {
    // Not in the index: the neighbours of the place it would have.
    descend_lower(key, recno, path);
    ok = forward ? normalize_forward(path) : step_backward(path);
  }
  if (!ok) {
    cursor_.generation = ~0ull;
    return 0;
  }
  remember(path);
  return recno_at(path);
}

int64_t NtxFile::next(const char* key, int64_t recno) {
  Session session(*this);
  return step_cursor(key, recno, true);
}

int64_t NtxFile::prev(const char* key, int64_t recno) {
  Session session(*this);
  return step_cursor(key, recno, false);
}

int64_t NtxFile::seek(const char* bytes, size_t length) {
  Session session(*this);
  // The lowest key that begins with the bytes: they, then zero bytes.
  std::string& low = seek_key_;
  low.assign(static_cast<size_t>(header_.key_size), '\0');
  std::memcpy(low.data(), bytes, std::min(length, low.size()));
  Path& path = seek_path_;
  descend_lower(low.data(), 0, path);
  if (!normalize_forward(path)) return 0;
  const Step& s = path.back();
  if (std::memcmp(page(s.page).key(s.index), bytes, length) != 0) return 0;
  remember(path);
  return recno_at(path);
}

void NtxFile::for_each(const std::function<void(std::string_view key, int64_t recno)>& fn) {
  Session session(*this);
  Path path;
  leftmost(header_.root, path);
  if (!normalize_forward(path)) return;
  const size_t ks = static_cast<size_t>(header_.key_size);
  std::string previous;
  do {
    const Step& s = path.back();
    const Page& p = page(s.page);
    if (!previous.empty() && std::memcmp(previous.data(), p.key(s.index), ks) > 0) corrupted();
    previous.assign(p.key(s.index), ks);
    fn(std::string_view(p.key(s.index), ks), p.recno(s.index));
  } while (step_forward(path));
}

NtxFile::Node NtxFile::load(uint32_t offset) {
  const Page& p = page(offset);
  Node node;
  node.offset = offset;
  node.items.resize(static_cast<size_t>(p.count));
  for (int i = 0; i < p.count; ++i) {
    Node::Item& it = node.items[static_cast<size_t>(i)];
    it.child = p.child(i);
    it.recno = static_cast<uint32_t>(p.recno(i));
    it.key.assign(p.key(i), static_cast<size_t>(header_.key_size));
  }
  node.right = p.child(p.count);
  return node;
}

// Puts a node into the cache as its page and marks it for writing.
void NtxFile::store(const Node& node) {
  Page* p = new_page();
  const int n = static_cast<int>(node.items.size());
  p->shape(header_.key_size, header_.max_keys, n, node.right == 0);
  for (int i = 0; i < n; ++i) {
    const Node::Item& it = node.items[static_cast<size_t>(i)];
    p->put(i, it.key.data(), it.recno, it.child);
  }
  p->children()[n] = node.right;
  cache_page(node.offset, p);
  if (std::find(dirty_.begin(), dirty_.end(), node.offset) == dirty_.end()) dirty_.push_back(node.offset);
  changed_ = true;
}

uint32_t NtxFile::allocate() {
  const uint32_t head = header_.free;
  if (head != 0 && aligned_page(head, file_end_)) {
    // The next free page is the child field of the free page's first entry.
    bool empty = false;
    uint32_t next = 0;
    if (const Page* cached = cached_page(head)) {
      empty = cached->count == 0;
      next = cached->child(0);
    } else {
      unsigned char buf[ntx::kPageSize];
      if (file_->read_at(head, buf, sizeof buf) != static_cast<int64_t>(sizeof buf)) std::memset(buf, 0, sizeof buf);
      empty = get_u16(buf) == 0;
      const uint16_t slot0 = get_u16(buf + ntx::kCountSize);
      next = static_cast<size_t>(slot0) + 4 <= ntx::kPageSize ? get_u32(buf + slot0) : 0;
    }
    // A free page holds no entries and is not the root: a list that leads to a page in
    // use is damage, forgotten like one that leads outside the file, so that no page of
    // the tree is ever written over.
    if (empty && head != header_.root) {
      header_.free = (next != head && aligned_page(next, file_end_)) ? next : 0;
      return head;
    }
  }
  header_.free = 0;
  int64_t end = std::max<int64_t>(file_end_, static_cast<int64_t>(ntx::kPageSize));
  end = (end + static_cast<int64_t>(ntx::kPageSize) - 1) / static_cast<int64_t>(ntx::kPageSize) *
        static_cast<int64_t>(ntx::kPageSize);
  if (end + static_cast<int64_t>(ntx::kPageSize) > 0xFFFFFC00LL) corrupted();
  file_end_ = end + static_cast<int64_t>(ntx::kPageSize);
  return static_cast<uint32_t>(end);
}

// A freed page joins the free list: an empty page whose first entry's child field holds
// the next free page.
void NtxFile::release(uint32_t offset) {
  Node empty;
  empty.offset = offset;
  empty.right = header_.free;
  store(empty);
  header_.free = offset;
}

void NtxFile::write_header() {
  unsigned char head[ntx::kVolatileHeader];
  put_u16(head + ntx::kSignatureOffset, ntx::kSignature);
  put_u16(head + ntx::kCounterOffset, header_.counter);
  put_u32(head + ntx::kRootOffset, header_.root);
  put_u32(head + ntx::kFreeOffset, header_.free);
  write_whole(*file_, 0, head, sizeof head);
}

void NtxFile::insert(const char* key, int64_t recno) {
  if (read_only_) return;
  Session session(*this);
  insert_entry(key, recno);
  session.commit();
  cursor_moved(recno, key);
}

void NtxFile::remove(const char* key, int64_t recno) {
  if (read_only_) return;
  Session session(*this);
  remove_entry(key, recno);
  session.commit();
  cursor_moved(recno, nullptr);
}

void NtxFile::announce_change() {
  if (read_only_ || exclusive_) return;
  Session session(*this);
  changed_ = true;
  session.commit();
}

void NtxFile::move(const char* old_key, const char* new_key, int64_t recno) {
  if (read_only_) return;
  Session session(*this);
  remove_entry(old_key, recno);
  // The removal may have moved pages under other parents: what the walks noted about
  // the old tree no longer holds.
  ++generation_;
  insert_entry(new_key, recno);
  session.commit();
  cursor_moved(recno, new_key);
}

void NtxFile::cursor_moved(int64_t recno, const char* key) {
  // This station changed the record's entry: the next move starts from where it is now
  // (or, once gone, from the key the record holds).
  if (cursor_.recno != recno) return;
  if (key) {
    cursor_.key.assign(key, static_cast<size_t>(header_.key_size));
  } else {
    cursor_.key.clear();
  }
}

void NtxFile::insert_entry(const char* key, int64_t recno) {
  Path path;
  // An entry that is already there is not added twice.
  if (descend_lower(key, recno, path)) return;
  Node::Item item;
  item.recno = static_cast<uint32_t>(recno);
  item.key.assign(key, static_cast<size_t>(header_.key_size));
  // The new entry goes into the leaf; a page that overflows splits and sends its middle
  // entry up, as far as needed.
  for (size_t level = path.size(); level-- > 0;) {
    Node node = load(path[level].page);
    const size_t at = static_cast<size_t>(path[level].index);
    node.items.insert(node.items.begin() + static_cast<std::ptrdiff_t>(std::min(at, node.items.size())), item);
    if (static_cast<int>(node.items.size()) <= header_.max_keys) {
      store(node);
      return;
    }
    const size_t mid = node.items.size() / 2;
    Node left;
    left.offset = allocate();
    left.items.assign(node.items.begin(), node.items.begin() + static_cast<std::ptrdiff_t>(mid));
    left.right = node.items[mid].child;
    item = node.items[mid];
    item.child = left.offset;
    node.items.erase(node.items.begin(), node.items.begin() + static_cast<std::ptrdiff_t>(mid) + 1);
    store(left);
    store(node);
  }
  // The root split: a new root holds the middle entry.
  Node root;
  root.offset = allocate();
  root.items.push_back(item);
  root.right = path.front().page;
  store(root);
  header_.root = root.offset;
}

void NtxFile::remove_entry(const char* key, int64_t recno) {
  Path path;
  if (!locate(key, recno, path)) return;
  size_t level = path.size() - 1;
  Node node = load(path[level].page);
  size_t at = static_cast<size_t>(path[level].index);
  if (!node.leaf()) {
    // An inner entry is replaced by its predecessor, the last entry of the leaf below it.
    Path down = path;
    if (!rightmost(node.items[at].child, down) || down.size() <= path.size()) corrupted();
    Node leaf = load(down.back().page);
    if (leaf.items.empty()) corrupted();
    node.items[at].recno = leaf.items.back().recno;
    node.items[at].key = leaf.items.back().key;
    store(node);
    leaf.items.pop_back();
    store(leaf);
    path = down;
    level = path.size() - 1;
    node = leaf;
  } else {
    node.items.erase(node.items.begin() + static_cast<std::ptrdiff_t>(at));
    store(node);
  }
  // Refill pages that fell below half from a neighbour, or merge them with it.
  while (level > 0 && static_cast<int>(node.items.size()) < header_.half_page) {
    Node parent = load(path[level - 1].page);
    const size_t j = static_cast<size_t>(path[level - 1].index);
    if (j > parent.items.size()) corrupted();
    const auto child_of = [&](size_t slot) { return slot < parent.items.size() ? parent.items[slot].child : parent.right; };
    Node left;
    Node right;
    if (j > 0) left = load(child_of(j - 1));
    if (j < parent.items.size()) right = load(child_of(j + 1));
    if (j > 0 && static_cast<int>(left.items.size()) > header_.half_page) {
      Node::Item moved{left.right, parent.items[j - 1].recno, parent.items[j - 1].key};
      node.items.insert(node.items.begin(), moved);
      parent.items[j - 1].recno = left.items.back().recno;
      parent.items[j - 1].key = left.items.back().key;
      left.right = left.items.back().child;
      left.items.pop_back();
      store(left);
      store(node);
      store(parent);
      break;
    }
    if (j < parent.items.size() && static_cast<int>(right.items.size()) > header_.half_page) {
      node.items.push_back({node.right, parent.items[j].recno, parent.items[j].key});
      node.right = right.items.front().child;
      parent.items[j].recno = right.items.front().recno;
      parent.items[j].key = right.items.front().key;
      right.items.erase(right.items.begin());
      store(right);
      store(node);
      store(parent);
      break;
    }
    if (j > 0) {
      // Merge into this page: the left neighbour, the separator, this page's entries.
      std::vector<Node::Item> merged = left.items;
      merged.push_back({left.right, parent.items[j - 1].recno, parent.items[j - 1].key});
      merged.insert(merged.end(), node.items.begin(), node.items.end());
      node.items = std::move(merged);
      parent.items.erase(parent.items.begin() + static_cast<std::ptrdiff_t>(j - 1));
      release(left.offset);
      store(node);
    } else if (j < parent.items.size()) {
      // Merge the right neighbour into this page's place in it.
      node.items.push_back({node.right, parent.items[j].recno, parent.items[j].key});
      node.items.insert(node.items.end(), right.items.begin(), right.items.end());
      right.items = std::move(node.items);
      parent.items.erase(parent.items.begin() + static_cast<std::ptrdiff_t>(j));
      release(node.offset);
      store(right);
    } else {
      break;  // an only child: nothing to borrow from (a tree written elsewhere)
    }
    store(parent);
    node = parent;
    --level;
  }
  // A root left without entries hands the root over to its only child.
  if (level == 0 && node.items.empty() && !node.leaf()) {
    header_.root = node.right;
    release(node.offset);
  }
}

namespace {

// Writes pages in the order the tree builder finishes them, through one large buffer.
class PageWriter {
 public:
  explicit PageWriter(File& out) : out_(out) { buf_.reserve(kBufferPages * ntx::kPageSize); }
  uint32_t add(const unsigned char* page) {
    const uint32_t offset = next_;
    buf_.insert(buf_.end(), page, page + ntx::kPageSize);
    next_ += static_cast<uint32_t>(ntx::kPageSize);
    if (buf_.size() >= kBufferPages * ntx::kPageSize) flush();
    return offset;
  }
  bool flush() {
    if (buf_.empty() || !ok_) return ok_;
    if (out_.write_at(written_, buf_.data(), buf_.size()) != static_cast<int64_t>(buf_.size())) ok_ = false;
    written_ += buf_.size();
    buf_.clear();
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  static constexpr size_t kBufferPages = 256;
  File& out_;
  std::vector<unsigned char> buf_;
  uint64_t written_ = ntx::kPageSize;
  uint32_t next_ = static_cast<uint32_t>(ntx::kPageSize);
  bool ok_ = true;
};

struct TreeBuilder {
  int key_size;
  int max_keys;
  size_t base;
  size_t item;
  PageWriter& writer;
  const std::function<bool(char* key, int64_t& recno)>& next;
  std::vector<int64_t> capacity;  // keys a subtree of height h + 1 can hold
  bool short_input = false;

  void put_entry(unsigned char* page, int slot, uint32_t child, const char* key, int64_t recno) const {
    unsigned char* e = page + base + item * static_cast<size_t>(slot);
    put_u32(e + ntx::kChildOffset, child);
    put_u32(e + ntx::kRecnoOffset, static_cast<uint32_t>(recno));
    if (key) std::memcpy(e + ntx::kKeyOffset, key, static_cast<size_t>(key_size));
  }

  void blank_page(unsigned char* page, int count) const {
    std::memset(page, 0, ntx::kPageSize);
    put_u16(page, static_cast<uint16_t>(count));
    for (int i = 0; i <= max_keys; ++i) {
      put_u16(page + ntx::kCountSize + ntx::kSlotSize * static_cast<size_t>(i),
              static_cast<uint16_t>(base + item * static_cast<size_t>(i)));
    }
  }

  bool take(char* key, int64_t& recno) {
    if (next(key, recno)) return true;
    short_input = true;
    std::memset(key, ' ', static_cast<size_t>(key_size));
    recno = 0;
    return false;
  }

  // Writes a subtree of the given height holding exactly `keys` entries; returns its
  // page offset. The children of a page share its keys as evenly as possible.
  uint32_t build(size_t height, int64_t keys) {
    std::vector<unsigned char> page(ntx::kPageSize);
    std::string key(static_cast<size_t>(key_size), ' ');
    int64_t recno = 0;
    if (height == 0) {
      blank_page(page.data(), static_cast<int>(keys));
      for (int64_t i = 0; i < keys; ++i) {
        take(key.data(), recno);
        put_entry(page.data(), static_cast<int>(i), 0, key.data(), recno);
      }
      return writer.add(page.data());
    }
    const int64_t below = capacity[height - 1];
    int64_t children = 1;
    while ((children - 1) + children * below < keys) ++children;
    const int64_t spread = keys - (children - 1);
    std::vector<uint32_t> offsets;
    std::vector<std::pair<std::string, int64_t>> separators;
    for (int64_t c = 0; c < children; ++c) {
      const int64_t share = spread / children + (c < spread % children ? 1 : 0);
      offsets.push_back(build(height - 1, share));
      if (c + 1 < children) {
        take(key.data(), recno);
        separators.emplace_back(key, recno);
      }
    }
    blank_page(page.data(), static_cast<int>(children - 1));
    for (int64_t c = 0; c + 1 < children; ++c) {
      const auto& s = separators[static_cast<size_t>(c)];
      put_entry(page.data(), static_cast<int>(c), offsets[static_cast<size_t>(c)], s.first.data(), s.second);
    }
    put_entry(page.data(), static_cast<int>(children - 1), offsets.back(), nullptr, 0);
    return writer.add(page.data());
  }
};

}  // namespace

bool write_ntx(File& out, const NtxLayout& layout, int64_t count,
               const std::function<bool(char* key, int64_t& recno)>& next) {
  const int max_keys = ntx::max_keys_of(layout.key_size);
  PageWriter writer(out);
  TreeBuilder builder{layout.key_size, max_keys, ntx::entries_base(max_keys),
                      static_cast<size_t>(layout.key_size) + ntx::kEntryOverhead, writer, next, {}, false};
  builder.capacity.push_back(max_keys);
  while (builder.capacity.back() < count) {
    builder.capacity.push_back(max_keys + (max_keys + 1) * builder.capacity.back());
  }
  const uint32_t root = builder.build(builder.capacity.size() - 1, count);
  if (!writer.flush()) return false;

  std::vector<unsigned char> head(ntx::kPageSize, 0);
  put_u16(&head[ntx::kSignatureOffset], ntx::kSignature);
  put_u16(&head[ntx::kCounterOffset], 1);
  put_u32(&head[ntx::kRootOffset], root);
  put_u32(&head[ntx::kFreeOffset], 0);
  put_u16(&head[ntx::kItemSizeOffset], static_cast<uint16_t>(layout.key_size + 8));
  put_u16(&head[ntx::kKeySizeOffset], static_cast<uint16_t>(layout.key_size));
  put_u16(&head[ntx::kKeyDecOffset], static_cast<uint16_t>(layout.key_decimals));
  put_u16(&head[ntx::kMaxKeysOffset], static_cast<uint16_t>(max_keys));
  put_u16(&head[ntx::kHalfPageOffset], static_cast<uint16_t>(ntx::half_page_of(layout.key_size)));
  const size_t len = std::min(layout.expression.size(), ntx::kExprSize - 1);
  std::memcpy(&head[ntx::kExprOffset], layout.expression.data(), len);
  if (out.write_at(0, head.data(), head.size()) != static_cast<int64_t>(head.size())) return false;
  return !builder.short_input;
}

}  // namespace zirm
