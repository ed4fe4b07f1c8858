/*
 * Builds an index file from a table by reading its records in blocks of about a megabyte,
 * computing each record's key and handing key plus record number to an external sorter. Once the
 * sorter has finished, the sorted items stream into write_ntx inside write_replacement, which
 * writes the new file and puts it in place. Each sort item is the key's format.size bytes followed
 * by the record number in four bytes, most significant byte first.
 */
#include "services/data/index_build.h"

#include <cstring>

#include "services/core/errors.h"
#include "services/core/file_io.h"
#include "services/data/external_sort.h"
#include "services/data/ntx_file.h"
#include "services/data/table.h"
#include "services/data/workareas.h"

namespace zirm {

namespace {

// Records read from the table per call while keys are computed.
constexpr size_t kReadBytes = 1 << 20;

// Stores v most significant byte first, so 258 becomes 00 00 01 02 and the bytes compare in the
// same order as the numbers.
void put_be32(char* p, uint32_t v) {
  p[0] = static_cast<char>(v >> 24);
  p[1] = static_cast<char>(v >> 16);
  p[2] = static_cast<char>(v >> 8);
  p[3] = static_cast<char>(v);
}

// Reads through unsigned char so that bytes above 0x7F are not sign-extended before shifting.
uint32_t get_be32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return (static_cast<uint32_t>(u[0]) << 24) | (static_cast<uint32_t>(u[1]) << 16) |
         (static_cast<uint32_t>(u[2]) << 8) | static_cast<uint32_t>(u[3]);
}

}  // namespace

void build_index_file(WorkArea& area, KeyExpression& key, const KeyFormat& format, const std::string& linux_path,
                      const std::string& name) {
  Table& table = *area.table();
  // Flushed first so the record images read below hold the area's pending changes.
  table.flush();
  // A shared table's length is looked at again, since another station may have grown it.
  const int64_t count = table.exclusive() ? table.count() : table.refresh_count();
  const size_t ks = static_cast<size_t>(format.size);
  ExternalSorter sorter(ks + 4, ks + 4, kIndexSortBudget, linux_path);

  const size_t rec_len = static_cast<size_t>(table.record_length());
  // Records per read, at least one: a record length of 100 gives 10485 records per block.
  const int64_t per_read = static_cast<int64_t>(std::max<size_t>(1, kReadBytes / rec_len));
  std::vector<char> block(static_cast<size_t>(per_read) * rec_len);
  // Each read asks for at most the records left: with 25000 records and 10485 per read, the reads
  // ask for 10485, 10485 and 4030.
  for (int64_t first = 1; first <= count; first += per_read) {
    const int64_t got = table.read_images(first, std::min(per_read, count - first + 1), block.data());
    for (int64_t i = 0; i < got; ++i) {
      char* item = sorter.add();
      const int64_t recno = first + i;
      key.key_of(std::string_view(block.data() + static_cast<size_t>(i) * rec_len, rec_len), recno, format, item);
      put_be32(item + ks, static_cast<uint32_t>(recno));
    }
    if (got < std::min(per_read, count - first + 1)) break;  // the file ends early: index what it holds
  }
  // The sorter must be finished before next() can hand back items in order.
  sorter.finish();

  write_replacement(linux_path, [&](File& file) {
    // Decimals are written only for numeric keys; other key types record 0.
    const NtxLayout layout{format.size, format.type == KeyType::Numeric ? format.decimals : 0, key.text()};
    // The callback is asked for one entry at a time and returns false once the sorter has no items
    // left.
    const bool written = write_ntx(file, layout, sorter.count(), [&](char* out, int64_t& recno) {
      const char* item = sorter.next();
      if (!item) return false;
      std::memcpy(out, item, ks);
      recno = get_be32(item + ks);
      return true;
    });
    // A write that did not complete raises an I/O failure carrying the file's last error.
    if (!written) throw io_failure(linux_path, file.last_error());
  }, name);
}

}  // namespace zirm
