#include "services/data/external_sort.h"

#include <algorithm>
#include <cstring>

#include "services/core/errors.h"
#include "services/core/file_io.h"

namespace zirm {

namespace {

// Bytes read from a run file at a time while merging, per run.
constexpr size_t kMinRunBuffer = 64 * 1024;
// Bookkeeping per buffered item while a run is sorted: its sort entry and its place.
constexpr size_t kOrderBytes = 20;

uint64_t prefix_of(const char* item, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = (v << 8) | (i < n ? static_cast<unsigned char>(item[i]) : 0u);
  return v;
}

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
    : item_size_(item_size), compare_size_(std::min(compare_size, item_size)), temp_beside_(std::move(temp_beside)) {
  run_items_ = std::max<size_t>(1024, memory_budget / (item_size_ + kOrderBytes));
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
  if (buf_.size() < (used_ + 1) * item_size_) {
    // Grow geometrically up to one run.
    const size_t want = std::min(run_items_, std::max<size_t>(used_ * 2, 4096));
    buf_.resize(want * item_size_);
  }
  ++count_;
  return buf_.data() + (used_++) * item_size_;
}

void ExternalSorter::sort_buffer() {
  struct Entry {
    uint64_t prefix;
    uint32_t index;
  };
  std::vector<Entry> entries(used_);
  for (size_t i = 0; i < used_; ++i) {
    entries[i] = {prefix_of(buf_.data() + i * item_size_, compare_size_), static_cast<uint32_t>(i)};
  }
  const char* base = buf_.data();
  const size_t size = item_size_;
  const size_t cmp = compare_size_;
  std::sort(entries.begin(), entries.end(), [base, size, cmp](const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (cmp <= 8) return a.index < b.index;
    const int c = std::memcmp(base + a.index * size + 8, base + b.index * size + 8, cmp - 8);
    return c != 0 ? c < 0 : a.index < b.index;
  });
  order_.resize(used_);
  for (size_t i = 0; i < used_; ++i) order_[i] = entries[i].index;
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
    const char* item = buf_.data() + static_cast<size_t>(order_[i]) * item_size_;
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
}

void ExternalSorter::finish() {
  if (runs_.empty()) {
    sort_buffer();
    delivered_ = 0;
    return;
  }
  if (used_ > 0) spill();
  std::vector<char>().swap(buf_);
  std::vector<uint32_t>().swap(order_);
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
    return buf_.data() + static_cast<size_t>(order_[delivered_++]) * item_size_;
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
