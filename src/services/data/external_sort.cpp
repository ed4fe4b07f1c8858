#include "services/data/external_sort.h"

#include <algorithm>
#include <cstring>

#include "services/core/errors.h"
#include "services/core/file_io.h"

namespace zirm {

namespace {

// Bytes read from a run file at a time while merging, per run.
constexpr size_t kMinRunBuffer = 64 * 1024;
// Bookkeeping per buffered item while a run is sorted: its sort entry, and the entry's
// copy the radix passes move it through.
constexpr size_t kOrderBytes = 2 * sizeof(uint64_t) * 2;
// Items up to this size are sorted where they lie rather than through sort entries.
constexpr size_t kDirectItem = 16;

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

// The pass above for items of any size up to kDirectItem.
void scatter(const char* from, char* to, size_t n, size_t size, size_t b, size_t* places) {
  switch (size) {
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
        std::memcpy(to + places[static_cast<unsigned char>(item[b])]++ * size, item, size);
      }
  }
}

uint64_t prefix_of(const char* item, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = (v << 8) | (i < n ? static_cast<unsigned char>(item[i]) : 0u);
  return v;
}

}  // namespace

// One item of a run being sorted: its first eight key bytes as a number, and its place.
struct ExternalSorter::Entry {
  uint64_t prefix;
  uint64_t index;
};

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
      direct_(item_size <= kDirectItem),
      temp_beside_(std::move(temp_beside)) {
  // Small items are sorted where they lie (they and their copy for the radix passes);
  // larger ones through sort entries.
  const size_t per_item = direct_ ? 2 * item_size_ : item_size_ + kOrderBytes;
  run_items_ = std::max<size_t>(1024, memory_budget / per_item);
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
// last compared byte to the first. Larger ones are radix sorted by their first eight key
// bytes through sort entries, then ordered by the rest of the key within each group of
// equal prefixes. Either way items with equal keys keep the order in which they came.
void ExternalSorter::sort_buffer() {
  if (direct_) {
    sort_items();
    return;
  }
  entries_.reset(new Entry[used_]);
  const char* base = buf_.get();
  for (size_t i = 0; i < used_; ++i) entries_[i] = {prefix_of(base + i * item_size_, compare_size_), i};
  {
    std::unique_ptr<Entry[]> spare(new Entry[used_]);
    Entry* from = entries_.get();
    Entry* to = spare.get();
    size_t counts[256];
    for (int shift = 0; shift < 64; shift += 8) {
      std::fill(std::begin(counts), std::end(counts), size_t{0});
      for (size_t i = 0; i < used_; ++i) ++counts[(from[i].prefix >> shift) & 0xFF];
      // A byte that is the same in every item orders nothing.
      if (std::any_of(std::begin(counts), std::end(counts), [&](size_t c) { return c == used_; })) continue;
      size_t at = 0;
      for (size_t& c : counts) {
        const size_t n = c;
        c = at;
        at += n;
      }
      for (size_t i = 0; i < used_; ++i) to[counts[(from[i].prefix >> shift) & 0xFF]++] = from[i];
      std::swap(from, to);
    }
    if (from != entries_.get()) std::copy(from, from + used_, entries_.get());
  }
  if (compare_size_ <= 8) return;
  Entry* e = entries_.get();
  for (size_t i = 0; i < used_;) {
    size_t j = i + 1;
    while (j < used_ && e[j].prefix == e[i].prefix) ++j;
    if (j - i > 1) order_ties(e + i, e + j, 8);
    i = j;
  }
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

// Orders entries whose keys agree before `offset` by the next eight key bytes (then the
// next, as long as they tie), their places deciding between equal keys.
void ExternalSorter::order_ties(Entry* first, Entry* last, size_t offset) {
  const char* base = buf_.get();
  const size_t n = static_cast<size_t>(last - first);
  for (size_t k = 0; k < n; ++k) {
    // The items of a group lie anywhere in the buffer: ask for a few ahead at once.
    if (k + 4 < n) __builtin_prefetch(base + first[k + 4].index * item_size_ + offset);
    first[k].prefix = prefix_of(base + first[k].index * item_size_ + offset, compare_size_ - offset);
  }
  std::sort(first, last, [](const Entry& a, const Entry& b) {
    return a.prefix != b.prefix ? a.prefix < b.prefix : a.index < b.index;
  });
  if (compare_size_ <= offset + 8) return;
  for (Entry* i = first; i < last;) {
    Entry* j = i + 1;
    while (j < last && j->prefix == i->prefix) ++j;
    if (j - i > 1) order_ties(i, j, offset + 8);
    i = j;
  }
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
  if (direct_) return buf_.get() + i * item_size_;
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
