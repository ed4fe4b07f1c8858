#include "services/data/external_sort.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/byte_words.h"
#include "services/core/errors.h"
#include "services/core/file_io.h"

namespace zirm {

// One item of a run being sorted: its first eight key bytes (from some offset) as a
// number, and its place.
struct SortEntry {
  uint64_t prefix;
  uint64_t index;
};

namespace {

// Bytes read from a run file at a time while merging, per run.
constexpr size_t kMinRunBuffer = 64 * 1024;
// Bookkeeping per buffered item while a run is sorted through sort entries: its entry,
// and the entry's copy the radix passes move it through.
constexpr size_t kOrderBytes = 2 * sizeof(uint64_t) * 2;
// Items up to this size are radix sorted whole, byte by byte.
constexpr size_t kDirectItem = 8;
// Items up to this size are parted by their leading bytes into parts that fit the
// processor's caches; larger ones are sorted through sort entries where they lie.
constexpr size_t kPartedItem = 64;
// A part of at most this many bytes is ordered through sort entries and gathered.
constexpr size_t kLeafBytes = 512 * 1024;
// Below this many sort entries one radix pass per byte over all of them is quick enough;
// above it they are first parted by their highest varying byte, so that the passes over
// the other bytes run on parts that stay in the processor's caches.
constexpr size_t kPartFrom = size_t{1} << 16;
// Groups this small are ordered by comparison instead.
constexpr size_t kCompareBelow = 64;

// How often each value of each byte of the prefixes occurs.
using ByteCounts = std::array<std::array<uint32_t, 256>, 8>;

// Counts bytes `lowest` to below `end` of the n prefixes (byte 0 the lowest).
void count_bytes(const SortEntry* e, size_t n, size_t lowest, size_t end, ByteCounts& counts) {
  for (size_t k = lowest; k < end; ++k) counts[k].fill(0);
  for (size_t i = 0; i < n; ++i) {
    const uint64_t p = e[i].prefix;
    for (size_t k = lowest; k < end; ++k) ++counts[k][(p >> (8 * k)) & 0xFF];
  }
}

size_t distinct_values(const std::array<uint32_t, 256>& c) {
  return static_cast<size_t>(std::count_if(c.begin(), c.end(), [](uint32_t v) { return v != 0; }));
}

// True when every one of the n entries has the same value in the byte these counts are of.
bool all_alike(const std::array<uint32_t, 256>& c, size_t n) {
  return std::any_of(c.begin(), c.end(), [&](uint32_t k) { return k == n; });
}

// Turns counts into the place where each value's entries begin.
template <class Count>
void starts_from_counts(std::array<Count, 256>& c) {
  Count at = 0;
  for (Count& v : c) {
    const Count m = v;
    v = at;
    at += m;
  }
}

// Moves the entries of `from` into `to` ordered by byte k of their prefix, stably; `c`
// holds the counts of that byte and becomes the place where each value's entries end.
void scatter_by_prefix_byte(const SortEntry* from, SortEntry* to, size_t n, size_t k, std::array<uint32_t, 256>& c) {
  starts_from_counts(c);
  const unsigned shift = static_cast<unsigned>(8 * k);
  for (size_t i = 0; i < n; ++i) to[c[(from[i].prefix >> shift) & 0xFF]++] = from[i];
}

bool entry_before(const SortEntry& a, const SortEntry& b) {
  return a.prefix != b.prefix ? a.prefix < b.prefix : a.index < b.index;
}

// One stable radix pass per byte from `lowest` to below `end` of the prefixes (counted in
// `counts`), skipping bytes alike in all n entries, moving the entries between `a` and
// `b`; returns which of the two holds the result.
SortEntry* radix_passes(SortEntry* a, SortEntry* b, size_t n, size_t lowest, size_t end, ByteCounts& counts) {
  SortEntry* from = a;
  SortEntry* to = b;
  for (size_t k = lowest; k < end; ++k) {
    if (all_alike(counts[k], n)) continue;
    scatter_by_prefix_byte(from, to, n, k, counts[k]);
    std::swap(from, to);
  }
  return from;
}

// Orders the n entries of `a` by the low `bytes` bytes of their prefix (the higher ones
// being alike), stably, using `b` as room; returns which of the two holds the result.
SortEntry* order_low_bytes(SortEntry* a, SortEntry* b, size_t n, size_t bytes) {
  if (n < kCompareBelow) {
    std::sort(a, a + n, entry_before);
    return a;
  }
  ByteCounts counts;
  count_bytes(a, n, 0, bytes, counts);
  return radix_passes(a, b, n, 0, bytes, counts);
}

// Counts the leading bytes of the n prefixes that a radix sort needs to take so that few
// entries are left alike in them: enough bytes for four times as many combinations of the
// values they hold as there are entries (the rest is left to the ties). Returns how many.
size_t count_bytes_to_order(const SortEntry* e, size_t n, ByteCounts& counts) {
  constexpr size_t kFirst = 4;  // leading bytes counted at once; the rest only if needed
  count_bytes(e, n, 8 - kFirst, 8, counts);
  double combinations = 1;
  size_t k = 0;
  while (k < 8 && combinations < 4.0 * static_cast<double>(n)) {
    if (k == kFirst) count_bytes(e, n, 0, 8 - kFirst, counts);
    combinations *= static_cast<double>(distinct_values(counts[7 - k]));
    ++k;
  }
  return k;
}

// Orders entries by prefix, equal prefixes in the order of their places (in which they
// come), using `spare` as room. Many entries are first parted by their highest varying
// byte; each part is then ordered by the bytes below it.
void sort_by_prefix(SortEntry* entries, SortEntry* spare, size_t n) {
  if (n < kPartFrom) {
    const SortEntry* result = order_low_bytes(entries, spare, n, 8);
    if (result != entries) std::copy(result, result + n, entries);
    return;
  }
  ByteCounts counts;
  count_bytes(entries, n, 0, 8, counts);
  size_t top = 8;
  while (top > 0 && all_alike(counts[top - 1], n)) --top;
  if (top == 0) return;  // all prefixes alike: the entries are in order already
  std::array<uint32_t, 256> ends = counts[top - 1];
  scatter_by_prefix_byte(entries, spare, n, top - 1, ends);
  size_t begin = 0;
  for (const uint32_t end : ends) {
    const size_t m = end - begin;
    if (m > 0) {
      const SortEntry* result = order_low_bytes(spare + begin, entries + begin, m, top - 1);
      if (result != entries + begin) std::copy(result, result + m, entries + begin);
    }
    begin = end;
  }
}

// The items the entries stand for, laid out from `base` `size` bytes apart and compared
// over their first `compare` bytes.
struct ItemLayout {
  const char* base;
  size_t size;
  size_t compare;
};

void order_ties(SortEntry* first, SortEntry* last, const ItemLayout& items, size_t offset);

// Entries ordered by the k leading bytes of their prefixes, which stand for the key bytes
// before `offset`: orders each group alike in those by the key from `offset` on, their
// places deciding between equal keys.
void order_groups(SortEntry* e, size_t n, size_t k, const ItemLayout& items, size_t offset) {
  if (offset >= items.compare) return;
  const unsigned shift = static_cast<unsigned>(64 - 8 * k);
  for (size_t i = 0; i < n;) {
    const uint64_t lead = e[i].prefix >> shift;
    size_t j = i + 1;
    while (j < n && (e[j].prefix >> shift) == lead) ++j;
    if (j - i > 1) order_ties(e + i, e + j, items, offset);
    i = j;
  }
}

// Orders entries whose keys agree before `offset` by the next eight key bytes (then the
// next, as long as they tie), their places deciding between equal keys.
void order_ties(SortEntry* first, SortEntry* last, const ItemLayout& items, size_t offset) {
  const size_t n = static_cast<size_t>(last - first);
  for (size_t k = 0; k < n; ++k) {
    // The items of a group lie anywhere in the buffer: ask for a few ahead at once.
    if (k + 4 < n) __builtin_prefetch(items.base + first[k + 4].index * items.size + offset);
    first[k].prefix = byte_words::ordered_prefix(items.base + first[k].index * items.size + offset, items.compare - offset);
  }
  std::sort(first, last, entry_before);
  order_groups(first, n, 8, items, offset + 8);
}

// One radix pass over items of a size known when compiling, so that each move is a few
// plain loads and stores rather than a call to copy bytes: item i of `from` goes to the
// place its byte `b` gives in `to` (`places` holds the next place for each byte value).
template <size_t kSize>
void scatter_by_byte(const char* from, char* to, size_t n, size_t b, size_t* places) {
  for (size_t i = 0; i < n; ++i) {
    const char* item = from + i * kSize;
    std::memcpy(to + places[static_cast<unsigned char>(item[b])]++ * kSize, item, kSize);
  }
}

// The pass above for items of any size.
void scatter(const char* from, char* to, size_t n, size_t size, size_t b, size_t* places) {
  switch (size) {
    case 32: return scatter_by_byte<32>(from, to, n, b, places);
    case 24: return scatter_by_byte<24>(from, to, n, b, places);
    case 16: return scatter_by_byte<16>(from, to, n, b, places);
    case 15: return scatter_by_byte<15>(from, to, n, b, places);
    case 14: return scatter_by_byte<14>(from, to, n, b, places);
    case 13: return scatter_by_byte<13>(from, to, n, b, places);
    case 12: return scatter_by_byte<12>(from, to, n, b, places);
    case 11: return scatter_by_byte<11>(from, to, n, b, places);
    case 10: return scatter_by_byte<10>(from, to, n, b, places);
    case 9: return scatter_by_byte<9>(from, to, n, b, places);
    case 8: return scatter_by_byte<8>(from, to, n, b, places);
    default:
      for (size_t i = 0; i < n; ++i) {
        const char* item = from + i * size;
        byte_words::copy_exact(to + places[static_cast<unsigned char>(item[b])]++ * size, item, size);
      }
  }
}

// Sorts items of kDirectItem to kPartedItem bytes: they are parted by their first byte
// that varies, each part of more than kLeafBytes parted again by its next varying byte,
// and each part that fits the processor's caches is ordered through sort entries and
// gathered in order. Every move is stable, so equal keys keep the order they came in.
class PartedSort {
 public:
  PartedSort(size_t size, size_t compare)
      : size_(size),
        compare_(compare),
        leaf_items_(leaf_items(size)),
        entries_(new SortEntry[leaf_items_]),
        spare_(new SortEntry[leaf_items_]) {}

  // The memory a sort of items of this size takes besides the items and their room.
  static size_t memory_for(size_t size) { return 2 * sizeof(SortEntry) * leaf_items(size); }

  // Sorts the n items of `items`, the result in `items`; `room` holds as many.
  void sort(char* items, char* room, size_t n) { sort_in_place(items, room, n, 0); }

 private:
  static size_t leaf_items(size_t size) { return std::max<size_t>(1, kLeafBytes / size); }
  bool is_leaf(size_t n) const { return n <= leaf_items_; }

  // The first key byte at or after `depth` that is not the same in all n items, or
  // compare_ when there is none; `counts` gets how often each value of that byte occurs.
  // Below the first byte a part was made by, the next byte mostly varies: it is counted
  // in the same pass that looks for the first that varies.
  size_t first_varying(const char* items, size_t n, size_t depth, std::array<size_t, 256>& counts) const {
    for (size_t d = depth; d < compare_; d += 8) {
      const size_t width = std::min<size_t>(8, compare_ - d);
      const uint64_t first = byte_words::ordered_prefix(items + d, width);
      uint64_t differ = 0;
      if (d == depth) {
        counts.fill(0);
        for (size_t i = 0; i < n; ++i) {
          const uint64_t p = byte_words::ordered_prefix(items + i * size_ + d, width);
          differ |= p ^ first;
          ++counts[p >> 56];
        }
      } else {
        for (size_t i = 1; i < n; ++i) differ |= byte_words::ordered_prefix(items + i * size_ + d, width) ^ first;
      }
      if (differ == 0) continue;
      const size_t found = d + static_cast<size_t>(__builtin_clzll(differ)) / 8;
      if (found != depth) {
        counts.fill(0);
        for (size_t i = 0; i < n; ++i) ++counts[static_cast<unsigned char>(items[i * size_ + found])];
      }
      return found;
    }
    return compare_;
  }

  // Moves the items of `from` into `to` by their byte d, stably; `ends` holds the counts
  // of that byte and becomes the end of each value's part.
  void part(const char* from, char* to, size_t n, size_t d, std::array<size_t, 256>& ends) const {
    starts_from_counts(ends);
    scatter(from, to, n, size_, d, ends.data());
  }

  // The items of `from` in order into `to`; `from` may be used as room.
  void sort_into(char* from, char* to, size_t n, size_t depth) {
    if (is_leaf(n)) return leaf(from, to, n, depth);
    std::array<size_t, 256> ends;
    const size_t d = first_varying(from, n, depth, ends);
    if (d >= compare_) {
      std::memcpy(to, from, n * size_);
      return;
    }
    part(from, to, n, d, ends);
    size_t begin = 0;
    for (const size_t end : ends) {
      if (end > begin) sort_in_place(to + begin * size_, from + begin * size_, end - begin, d + 1);
      begin = end;
    }
  }

  // The items of `items` in order where they are, using `room`.
  void sort_in_place(char* items, char* room, size_t n, size_t depth) {
    if (n <= 1) return;
    if (is_leaf(n)) {
      leaf(items, room, n, depth);
      std::memcpy(items, room, n * size_);
      return;
    }
    std::array<size_t, 256> ends;
    const size_t d = first_varying(items, n, depth, ends);
    if (d >= compare_) return;
    part(items, room, n, d, ends);
    size_t begin = 0;
    for (const size_t end : ends) {
      if (end > begin) sort_into(room + begin * size_, items + begin * size_, end - begin, d + 1);
      begin = end;
    }
  }

  // Orders n items that agree before `depth` through sort entries, gathering them from
  // `from` into `to`. The entries are radix sorted by as few leading bytes as leave
  // small groups alike in them; each such group is then ordered by the bytes after.
  void leaf(const char* from, char* to, size_t n, size_t depth) {
    if (depth >= compare_) {
      std::memcpy(to, from, n * size_);
      return;
    }
    for (size_t i = 0; i < n; ++i) entries_[i] = {byte_words::ordered_prefix(from + i * size_ + depth, compare_ - depth), i};
    const ItemLayout items{from, size_, compare_};
    SortEntry* e = entries_.get();
    if (n < kCompareBelow) {
      std::sort(e, e + n, entry_before);
      order_groups(e, n, 8, items, depth + 8);
    } else {
      ByteCounts counts;
      const size_t k = count_bytes_to_order(e, n, counts);
      e = radix_passes(e, spare_.get(), n, 8 - k, 8, counts);
      order_groups(e, n, k, items, depth + k);
    }
    for (size_t i = 0; i < n; ++i) byte_words::copy_exact(to + i * size_, from + e[i].index * size_, size_);
  }

  size_t size_;
  size_t compare_;
  size_t leaf_items_;
  std::unique_ptr<SortEntry[]> entries_;
  std::unique_ptr<SortEntry[]> spare_;
};

}  // namespace

struct ExternalSorter::Run {
  std::unique_ptr<File> file;
  std::string path;
  uint64_t size = 0;      // bytes in the run file
  uint64_t read_pos = 0;  // next byte to fetch from the file
  std::vector<char> buf;
  size_t pos = 0;         // current item within buf
  size_t end = 0;         // bytes valid in buf

  const char* current() const { return buf.data() + pos; }
};

ExternalSorter::ExternalSorter(size_t item_size, size_t compare_size, size_t memory_budget, std::string temp_beside)
    : item_size_(item_size),
      compare_size_(std::min(compare_size, item_size)),
      method_(item_size <= kDirectItem   ? Method::kWhole
              : item_size <= kPartedItem ? Method::kParted
                                         : Method::kEntries),
      temp_beside_(std::move(temp_beside)) {
  // Items up to kPartedItem bytes are sorted whole (they and their copy the radix passes
  // move them through); larger ones through sort entries.
  const size_t per_item = method_ == Method::kEntries ? item_size_ + kOrderBytes : 2 * item_size_;
  const size_t fixed = method_ == Method::kParted ? PartedSort::memory_for(item_size_) : 0;
  run_items_ = std::max<size_t>(1024, (memory_budget > fixed ? memory_budget - fixed : 0) / per_item);
  run_items_ = std::min<size_t>(run_items_, 0xFFFFFFFFu);
}

ExternalSorter::~ExternalSorter() {
  for (auto& run : runs_) {
    run->file.reset();
    if (!run->path.empty()) filesystem().remove(run->path);
  }
}

char* ExternalSorter::add() {
  if (used_ == run_items_) spill();
  // One run's room, taken once and left uninitialised: the system hands out its pages
  // only as items are written, so a small sort costs little memory and a large one never
  // holds an old and a new buffer at once, as growing a buffer by copying would.
  if (!buf_) buf_.reset(new char[run_items_ * item_size_]);
  ++count_;
  return buf_.get() + (used_++) * item_size_;
}

// Orders the buffered items. Small items are radix sorted whole, byte by byte from the
// last compared byte to the first; middling ones are parted by their leading bytes and
// ordered part by part (PartedSort). Larger ones are radix sorted by their first eight
// key bytes through sort entries, then ordered by the rest of the key within each group
// of equal prefixes. Every way, items with equal keys keep the order in which they came.
void ExternalSorter::sort_buffer() {
  if (method_ == Method::kWhole) {
    sort_items();
    return;
  }
  if (method_ == Method::kParted) {
    std::unique_ptr<char[]> room(new char[used_ * item_size_]);
    PartedSort(item_size_, compare_size_).sort(buf_.get(), room.get(), used_);
    return;
  }
  entries_.reset(new Entry[used_]);
  const char* base = buf_.get();
  for (size_t i = 0; i < used_; ++i) entries_[i] = {byte_words::ordered_prefix(base + i * item_size_, compare_size_), i};
  {
    std::unique_ptr<Entry[]> spare(new Entry[used_]);
    sort_by_prefix(entries_.get(), spare.get(), used_);
  }
  order_groups(entries_.get(), used_, 8, {base, item_size_, compare_size_}, 8);
}

// The radix sort of small items in place: one pass per compared byte that is not the same
// in every item, each moving the items into the spare buffer by that byte, stably.
void ExternalSorter::sort_items() {
  const size_t n = used_;
  const size_t size = item_size_;
  std::vector<size_t> counts(compare_size_ * 256, 0);
  const char* items = buf_.get();
  for (size_t i = 0; i < n; ++i) {
    const auto* item = reinterpret_cast<const unsigned char*>(items + i * size);
    for (size_t b = 0; b < compare_size_; ++b) ++counts[b * 256 + item[b]];
  }
  std::unique_ptr<char[]> spare(new char[n * size]);
  char* from = buf_.get();
  char* to = spare.get();
  for (size_t b = compare_size_; b-- > 0;) {
    size_t* c = &counts[b * 256];
    if (std::any_of(c, c + 256, [&](size_t k) { return k == n; })) continue;
    size_t at = 0;
    for (size_t v = 0; v < 256; ++v) {
      const size_t k = c[v];
      c[v] = at;
      at += k;
    }
    scatter(from, to, n, size, b, c);
    std::swap(from, to);
  }
  if (from != buf_.get()) std::memcpy(buf_.get(), from, n * size);
}

void ExternalSorter::spill() {
  sort_buffer();
  OpenResult tmp = filesystem().create_temp(temp_beside_);
  if (!tmp.file) raise_disk_full(temp_beside_, tmp.dos_error);
  auto run = std::make_unique<Run>();
  run->path = tmp.file->path();
  run->file = std::move(tmp.file);
  runs_.push_back(std::move(run));
  Run& r = *runs_.back();
  std::vector<char> out;
  out.reserve(1 << 20);
  for (size_t i = 0; i < used_; ++i) {
    const char* item = item_in_order(i);
    out.insert(out.end(), item, item + item_size_);
    if (out.size() >= (1 << 20) || i + 1 == used_) {
      if (r.file->write_at(r.size, out.data(), out.size()) != static_cast<int64_t>(out.size())) {
        raise_disk_full(r.path, r.file->last_error());
      }
      r.size += out.size();
      out.clear();
    }
  }
  used_ = 0;
  entries_.reset();
}

// The i-th buffered item in key order. Through sort entries the items come out of the
// buffer in an order that jumps about it: asking for the item some places ahead lets the
// processor fetch many of them at once.
const char* ExternalSorter::item_in_order(size_t i) const {
  if (method_ != Method::kEntries) return buf_.get() + i * item_size_;
  constexpr size_t kAhead = 64;
  if (i + kAhead < used_) __builtin_prefetch(buf_.get() + entries_[i + kAhead].index * item_size_);
  return buf_.get() + entries_[i].index * item_size_;
}

void ExternalSorter::finish() {
  if (runs_.empty()) {
    sort_buffer();
    delivered_ = 0;
    return;
  }
  if (used_ > 0) spill();
  buf_.reset();
  entries_.reset();
  merging_ = true;
  const size_t per_run = std::max(kMinRunBuffer, (run_items_ * item_size_) / runs_.size());
  const size_t chunk = std::max<size_t>(1, per_run / item_size_) * item_size_;
  for (size_t i = 0; i < runs_.size(); ++i) {
    Run& r = *runs_[i];
    r.buf.resize(chunk);
    r.end = 0;
    r.pos = 0;
  }
  // Prime every run and build the heap of runs by their current item.
  heap_.clear();
  for (size_t i = 0; i < runs_.size(); ++i) {
    if (refill(*runs_[i])) heap_.push_back(i);
  }
  std::make_heap(heap_.begin(), heap_.end(), [this](size_t a, size_t b) { return comes_after(a, b); });
  delivered_ = 0;
}

bool ExternalSorter::refill(Run& r) {
  if (r.read_pos >= r.size) return false;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(r.buf.size(), r.size - r.read_pos));
  if (r.file->read_at(r.read_pos, r.buf.data(), want) != static_cast<int64_t>(want)) {
    raise_disk_full(r.path, r.file->last_error());
  }
  r.read_pos += want;
  r.pos = 0;
  r.end = want;
  return true;
}

bool ExternalSorter::comes_after(size_t a, size_t b) const {
  const int c = std::memcmp(runs_[a]->current(), runs_[b]->current(), compare_size_);
  return c != 0 ? c > 0 : a > b;
}

const char* ExternalSorter::next() {
  if (!merging_) {
    if (delivered_ >= used_) return nullptr;
    return item_in_order(delivered_++);
  }
  const auto greater = [this](size_t a, size_t b) { return comes_after(a, b); };
  // The item handed out last is consumed now, so the pointer stayed valid until this call.
  if (delivered_ > 0) {
    std::pop_heap(heap_.begin(), heap_.end(), greater);
    Run& r = *runs_[heap_.back()];
    r.pos += item_size_;
    if (r.pos < r.end || refill(r)) {
      std::push_heap(heap_.begin(), heap_.end(), greater);
    } else {
      heap_.pop_back();
    }
  }
  if (heap_.empty()) return nullptr;
  ++delivered_;
  return runs_[heap_.front()]->current();
}

}  // namespace zirm
