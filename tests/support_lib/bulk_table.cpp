/*
 * Builds a large test table quickly. The table service creates an empty table so that its header
 * is right, the header is read back with its record count patched, and the records are then
 * written straight after it in large blocks. with_offsets lays out the fields, and put_raw fills
 * the record images that write_bulk_table hands to its callback.
 */
#include "support_lib/bulk_table.h"

#include <fstream>

#include "services/data/file_formats.h"
#include "services/data/table.h"
#include "support_lib/scratch_dir.h"

namespace zirm::testing {

bool write_bulk_table(const std::string& path, const std::vector<FieldDesc>& fields, int64_t count,
                      const std::function<void(int64_t recno, std::string& record)>& fill) {
  if (create_table(path, fields) != 0) return false;
  std::string head = read_file(path);
  if (head.size() < dbf::kHeaderSize) return false;
  // The created file may end with an end mark after the header. Dropping it lets the records
  // follow the header directly, and a single mark is written after the last record.
  if (static_cast<unsigned char>(head.back()) == dbf::kEofMark) head.pop_back();
  const int record_len = dbf::get_u16(reinterpret_cast<const unsigned char*>(head.data()) + dbf::kRecordLenOffset);
  // The header holds the count in 32 bits, so only the low 32 bits of count are stored.
  dbf::put_u32(reinterpret_cast<unsigned char*>(head.data()) + dbf::kCountOffset, static_cast<uint32_t>(count));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  std::string block;
  std::string record;
  for (int64_t n = 1; n <= count; ++n) {
    // Each record starts as all blanks, the flag byte included, so fields that fill leaves
    // untouched stay blank.
    record.assign(static_cast<size_t>(record_len), ' ');
    fill(n, record);
    block += record;
    // Flushing at 1 MiB (1 << 20 bytes) keeps memory bounded for a million records while each
    // write stays large.
    if (block.size() >= (1u << 20)) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
  block += static_cast<char>(dbf::kEofMark);
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
  // The result is false when any write failed. With a count of 0, only the header and the end mark
  // are written.
  return static_cast<bool>(out);
}

std::vector<FieldDesc> with_offsets(std::vector<FieldDesc> fields) {
  // Offsets start at 1 because byte 0 of a record is the flag byte: fields of lengths 10 and 6 get
  // offsets 1 and 11.
  int offset = 1;
  for (FieldDesc& f : fields) {
    f.offset = offset;
    offset += f.length;
  }
  return fields;
}

void put_raw(std::string& record, const FieldDesc& field, const std::string& text) {
  const size_t len = static_cast<size_t>(field.length);
  std::string cell = text.substr(0, len);
  if (field.type == 'N') {
    // Numeric fields are padded on the left: in a width-6 field, "12" becomes four blanks followed
    // by "12". Text longer than the field loses its tail.
    cell.insert(0, len - cell.size(), ' ');
  } else {
    cell.resize(len, ' ');
  }
  // This needs field.offset to be set (as with_offsets does) and a record long enough to hold the
  // field.
  record.replace(static_cast<size_t>(field.offset), len, cell);
}

}  // namespace zirm::testing
