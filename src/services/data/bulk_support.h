// Pieces shared by the record-scope commands: conditions, the reserved work areas, the
// restoring of the current area, decoding a record image, and files written under a
// temporary name and put in place only when complete. Internal to the record-scope
// commands.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "services/core/file_io.h"
#include "services/core/value.h"
#include "services/data/workareas.h"
#include "services/expr/expr.h"

namespace zirm {

class Table;

// A condition text compiled once and tested on the record of one work area.
class Condition {
 public:
  // An empty (or blank) text is no condition: test() is then always true.
  Condition(std::string_view text, int area, std::string purpose = {});
  bool empty() const { return !expr_; }
  // Evaluates with the condition's area current; a value that is not logical raises
  // "type mismatch".
  bool test() const;

 private:
  ExpressionPtr expr_;
  int area_ = 0;
  std::string purpose_;
};

// The current area, which must hold a table ("database required" otherwise).
WorkArea& current_table_area();
// The first free area of the ones reserved for the bulk commands (251-255).
int reserved_area();

// A table opened shared for reading in a free reserved area (the source of APPEND FROM
// and CREATE FROM), closed again when the guard ends, whatever happens meanwhile. The
// current area stays as it was. When the open error was given up the area stays empty.
class SourceTable {
 public:
  explicit SourceTable(std::string_view file);
  ~SourceTable();
  SourceTable(const SourceTable&) = delete;
  SourceTable& operator=(const SourceTable&) = delete;

  int number() const { return number_; }
  WorkArea& area() const { return workareas().area(number_); }

 private:
  int number_;
};

// The Linux path for a file name of a command, `extension` (".DBF", ".TXT") added when
// the name has none. Raises the open error for a drive that does not exist.
std::string command_path(std::string_view file, const char* extension, std::string& dos_name);

// A field of a record image as a value (memo fields give an empty memo: an image alone
// does not reach the memo file).
Value decode_field(const FieldDesc& field, std::string_view image);

// Walks the area's records in scope: from GO TOP with SKIP 1 to end-of-file.
void for_each_in_scope(WorkArea& area, const std::function<void()>& fn);

// Whether two field lists are identical (names, types, lengths, decimals, order) and
// free of memo fields, so that record images can be copied whole.
bool same_plain_layout(const std::vector<FieldDesc>& a, const std::vector<FieldDesc>& b);

// An existing file that a bulk command is about to replace, held with the exclusive sharing
// lock from before the new file is written until it has taken the name: a file another
// station has open is never replaced under it (the open error is raised, and the old file
// stays). Holds nothing when no file has the name.
class HeldTarget {
 public:
  HeldTarget(const std::string& target, const std::string& dos_name);
  bool existed() const { return file_ != nullptr; }

 private:
  std::unique_ptr<File> file_;
};

// A new table written under a temporary name beside its target. Record images can be
// appended raw (a table without memo fields), or the table can be filled through the
// table service (values, memos). commit() puts it in place of the target; destroying it
// uncommitted removes the temporary files. An existing target is held (HeldTarget) from
// the start; a new table with a memo file replaces an existing table and its memo file
// as a pair (swap_in_table), so that the name never leads to a table with another's memo.
class NewTableFile {
 public:
  // `language_driver` is the new header's byte 29: a table made from another keeps the
  // other's, so that its text is read in the same code page.
  NewTableFile(const std::string& target, const std::string& dos_name, const std::vector<FieldDesc>& fields,
               uint8_t language_driver = 0);
  ~NewTableFile();
  NewTableFile(const NewTableFile&) = delete;
  NewTableFile& operator=(const NewTableFile&) = delete;

  void append_image(std::string_view image);
  // The new table opened exclusive, for value-by-value filling.
  Table& table();
  void commit();

 private:
  void flush_images();
  [[noreturn]] void write_failed(int dos_error);

  std::string target_;
  std::string dos_name_;
  HeldTarget held_;
  std::string tmp_;
  std::string tmp_memo_;
  bool memo_ = false;
  std::unique_ptr<File> raw_;
  std::unique_ptr<Table> table_;
  uint64_t header_len_ = 0;
  size_t record_len_ = 0;
  int64_t count_ = 0;
  std::string pending_;
  bool committed_ = false;
};

// A new text file written under a temporary name beside its target, put in place by
// commit(); an existing target is held as by NewTableFile. The bytes are gathered in
// blocks; the disk starts taking each block as soon as it is written, so that commit()
// (which forces the whole file to the disk before the rename) waits for little more than
// the last block.
class NewTextFile {
 public:
  NewTextFile(const std::string& target, const std::string& dos_name);
  ~NewTextFile();
  NewTextFile(const NewTextFile&) = delete;
  NewTextFile& operator=(const NewTextFile&) = delete;

  void write(std::string_view bytes);
  // Room for at least n more bytes after those written so far: the caller puts its
  // bytes there and then says with wrote() how many it put.
  char* room(size_t n) {
    if (used_ + n > capacity_) make_room(n);
    return buf_.get() + used_;
  }
  void wrote(size_t n) {
    used_ += n;
    if (used_ >= kBlock) flush();
  }
  void commit();

 private:
  // Bytes gathered before they are written to the file.
  static constexpr size_t kBlock = 1 << 20;
  void make_room(size_t n);
  void flush();
  std::string target_;
  std::string dos_name_;
  HeldTarget held_;
  std::unique_ptr<File> file_;
  std::string tmp_;
  std::unique_ptr<char[]> buf_;
  size_t used_ = 0;
  size_t capacity_ = 0;
  uint64_t written_ = 0;
  bool committed_ = false;
};

}  // namespace zirm
