// Sorting more fixed-size items than memory should hold: items are gathered into runs of
// bounded size, each run sorted in memory and, when more than one run is needed, written
// to a temporary file beside the output; the runs are then merged. Used by the index
// build and by SORT TO.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

namespace zirm {

struct SortEntry;

class ExternalSorter {
 public:
  // Items of `item_size` bytes ordered by their first `compare_size` bytes (as unsigned
  // bytes). Memory for one run is about `memory_budget` bytes. Temporary run files are
  // made in the directory of `temp_beside`.
  ExternalSorter(size_t item_size, size_t compare_size, size_t memory_budget, std::string temp_beside);
  ~ExternalSorter();
  ExternalSorter(const ExternalSorter&) = delete;
  ExternalSorter& operator=(const ExternalSorter&) = delete;

  // Space for the next item; the caller writes item_size bytes there.
  char* add();
  int64_t count() const { return count_; }

  // Ends the input. Raises "disk full" (or the open error) when a run cannot be written.
  void finish();
  // The next item in order, or nullptr at the end. Valid until the following call.
  const char* next();

 private:
  struct Run;
  using Entry = SortEntry;
  void sort_buffer();
  void sort_items();
  const char* item_in_order(size_t i) const;
  void spill();
  // Reads the run's next chunk into its buffer; false when the run is used up.
  bool refill(Run& r);
  // Heap order of the merge: run a's current item comes after run b's (ties by run, so
  // equal keys keep the order in which they were added).
  bool comes_after(size_t a, size_t b) const;

  size_t item_size_;
  size_t compare_size_;
  // How a run is ordered in memory, by the size of the items.
  enum class Method { kWhole, kParted, kEntries };
  Method method_;
  size_t run_items_;
  std::string temp_beside_;
  std::unique_ptr<char[]> buf_;
  size_t used_ = 0;
  std::unique_ptr<Entry[]> entries_;
  size_t delivered_ = 0;
  int64_t count_ = 0;
  std::vector<std::unique_ptr<Run>> runs_;
  std::vector<size_t> heap_;
  bool merging_ = false;
};

}  // namespace zirm
