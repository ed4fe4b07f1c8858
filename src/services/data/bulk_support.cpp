/*
 * Implements the helpers shared by the record-scope commands: a condition compiled once and tested
 * with its own area current, a free reserved area with a source table opened in it, command path
 * building, and two writers that build a file under a temporary name and rename it over the target
 * in commit(). A NewTableFile is filled either through append_image, which buffers raw records and
 * writes them straight into the temporary file, or through table(). Its commit() then writes the
 * record count and end mark, syncs, and replaces the target, or swaps table and memo in as a pair.
 * Destroying either writer before commit() removes its temporary files.
 */
#include "services/data/bulk_support.h"

#include <cstring>

#include "platform/dos_paths.h"
#include "services/core/errors.h"
#include "services/core/file_io.h"
#include "services/core/settings.h"
#include "services/data/file_formats.h"
#include "services/data/table.h"
#include "services/data/table_swap.h"

namespace zirm {

namespace {

// Bytes of records gathered before a new table is written to.
constexpr size_t kWriteBuffer = 1 << 20;

}  // namespace

Condition::Condition(std::string_view text, int area, std::string purpose) : area_(area), purpose_(std::move(purpose)) {
  // A blank text leaves expr_ null, so test() returns true without evaluating anything.
  if (alltrim(text).empty()) return;
  expr_ = compile_expression(text, purpose_);
}

bool Condition::test() const {
  if (!expr_) return true;
  // The guard makes area_ current for the evaluation, so field names resolve against that area and
  // not the caller's.
  AreaGuard guard(area_);
  const Value v = expr_->evaluate(purpose_);
  if (v.is_logical()) return v.boolean();
  ErrorInfo info;
  info.kind = ErrorKind::TypeMismatch;
  if (!purpose_.empty()) info.purposes = {purpose_};
  info.model = "_1";
  info.operands = {v};
  raise_error(std::move(info));
}

WorkArea& current_table_area() {
  WorkArea& area = workareas().current();
  if (!area.used()) raise_error(ErrorKind::DatabaseRequired);
  return area;
}

int reserved_area() {
  // Only the areas above the user areas, kUserAreas+1 through kCount, are searched.
  for (int n = WorkAreas::kUserAreas + 1; n <= WorkAreas::kCount; ++n) {
    if (!workareas().area(n).used()) return n;
  }
  // When every reserved area is in use, the first reserved one is returned anyway.
  return WorkAreas::kUserAreas + 1;
}

SourceTable::SourceTable(std::string_view file) : number_(reserved_area()) {
  // The guard restores the caller's current area once the open returns or throws.
  AreaGuard guard(number_);
  area().use(file, false, true);
}

SourceTable::~SourceTable() {
  // A failure while closing a table only read from must not replace the one in flight.
  try {
    area().close();
  } catch (...) {
  }
}

std::string command_path(std::string_view file, const char* extension, std::string& dos_name) {
  dos_name = alltrim(file);
  // Example: "CUST" with ".DBF" becomes "CUST.DBF", while "CUST.BAK" is kept as given.
  if (!path_has_extension(dos_name)) dos_name += extension;
  const std::string path = dos_to_linux(dos_name);
  // An empty Linux path means the DOS drive letter maps to nothing.
  if (path.empty()) raise_open_error(dos_name, kDosInvalidDrive);
  return match_existing(path);
}

Value decode_field(const FieldDesc& f, std::string_view image) {
  // string_view::substr clamps a field that runs past the image's end and throws std::out_of_range
  // when the offset itself lies past it.
  return stored_field_value(f, image.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.length)));
}

void for_each_in_scope(WorkArea& area, const std::function<void()>& fn) {
  // fn runs with each record current; if fn moves the record pointer, the walk continues from
  // wherever fn left it.
  for (area.go_top(); !area.eof(); area.skip(1)) fn();
}

bool same_plain_layout(const std::vector<FieldDesc>& a, const std::vector<FieldDesc>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Testing only a's type for 'M' is enough, because the types must also match pairwise.
    if (a[i].type == 'M' || a[i].name != b[i].name || a[i].type != b[i].type || a[i].length != b[i].length ||
        a[i].decimals != b[i].decimals) {
      return false;
    }
  }
  return true;
}

HeldTarget::HeldTarget(const std::string& target, const std::string& dos_name) {
  // With no target, or a directory of that name, nothing is held and existed() stays false.
  if (!filesystem().exists(target) || filesystem().is_dir(target)) return;
  OpenResult held = filesystem().open(target, FileAccess::ReadWrite, FileShare::Exclusive);
  if (!held.file) raise_open_error(dos_name, held.dos_error);
  file_ = std::move(held.file);
}

NewTableFile::NewTableFile(const std::string& target, const std::string& dos_name, const std::vector<FieldDesc>& fields,
                           uint8_t language_driver)
    : target_(target), dos_name_(dos_name), held_(target, dos_name) {
  OpenResult tmp = filesystem().create_temp(target);
  if (!tmp.file) raise_open_error(dos_name, tmp.dos_error);
  tmp_ = tmp.file->path();
  // Only the path is kept; the handle is closed so create_table can write the file itself.
  tmp.file.reset();
  for (const FieldDesc& f : fields) memo_ = memo_ || f.type == 'M';
  if (memo_) tmp_memo_ = memo_path_for(tmp_);
  const int rc = create_table(tmp_, fields, language_driver);
  // The temporary files are removed here because a throwing constructor never runs the destructor.
  if (rc != kDosOk) {
    filesystem().remove(tmp_);
    if (memo_) filesystem().remove(tmp_memo_);
    raise_open_error(dos_name, rc);
  }
}

NewTableFile::~NewTableFile() {
  // After commit the temporary names have already been renamed into place, so nothing is left to
  // remove.
  if (committed_) return;
  try {
    // A failing close is swallowed so the files are still removed and no exception leaves the
    // destructor during unwinding.
    table_.reset();
  } catch (...) {
  }
  raw_.reset();
  filesystem().remove(tmp_);
  if (memo_) filesystem().remove(tmp_memo_);
}

void NewTableFile::write_failed(int dos_error) { raise_disk_full(dos_name_, dos_error); }

void NewTableFile::append_image(std::string_view image) {
  // The first raw append opens the temporary file and reads the header and record lengths that
  // create_table wrote.
  if (!raw_) {
    OpenResult r = filesystem().open(tmp_, FileAccess::ReadWrite, FileShare::Private);
    if (!r.file) raise_open_error(dos_name_, r.dos_error);
    raw_ = std::move(r.file);
    unsigned char head[dbf::kHeaderSize];
    if (raw_->read_at(0, head, sizeof head) != static_cast<int64_t>(sizeof head)) write_failed(raw_->last_error());
    header_len_ = dbf::get_u16(head + dbf::kHeaderLenOffset);
    record_len_ = dbf::get_u16(head + dbf::kRecordLenOffset);
    // A flush happens only once pending_ reaches kWriteBuffer, so reserving one extra record
    // avoids any reallocation.
    pending_.reserve(kWriteBuffer + record_len_);
  }
  pending_.append(image.data(), std::min(image.size(), record_len_));
  // Each image is cut or space-padded to exactly record_len_. Example: with a record length of 10,
  // a 7-byte image gets 3 spaces.
  if (image.size() < record_len_) pending_.append(record_len_ - image.size(), ' ');
  ++count_;
  if (pending_.size() >= kWriteBuffer) flush_images();
}

void NewTableFile::flush_images() {
  if (pending_.empty()) return;
  // count_ already includes the pending records. Example: header 100, record 10, count 5, 20 bytes
  // pending gives offset 130, where records 4 and 5 start.
  const uint64_t at = header_len_ + static_cast<uint64_t>(count_) * record_len_ - pending_.size();
  if (raw_->write_at(at, pending_.data(), pending_.size()) != static_cast<int64_t>(pending_.size())) {
    write_failed(raw_->last_error());
  }
  pending_.clear();
}

Table& NewTableFile::table() {
  if (!table_) {
    Table::OpenOutcome out = Table::open(tmp_, true);
    // A zero dos_error becomes kDosGeneralFailure, so the raised error always carries a code.
    if (!out.table) raise_open_error(dos_name_, out.dos_error ? out.dos_error : kDosGeneralFailure);
    table_ = std::move(out.table);
  }
  return *table_;
}

void NewTableFile::commit() {
  if (raw_) {
    flush_images();
    unsigned char count[4];
    dbf::put_u32(count, static_cast<uint32_t>(count_));
    const char eof = static_cast<char>(dbf::kEofMark);
    // The end-of-file mark goes right after the last record.
    const uint64_t end = header_len_ + static_cast<uint64_t>(count_) * record_len_;
    if (raw_->write_at(dbf::kCountOffset, count, 4) != 4 || raw_->write_at(end, &eof, 1) != 1 || !raw_->sync()) {
      write_failed(raw_->last_error());
    }
    // The raw handle is closed before the rename.
    raw_.reset();
  }
  if (table_) {
    table_->close();
    table_.reset();
    // The table service does not force its writes to the disk; the new files are synced
    // here before they take the target's place.
    for (const std::string& path : {tmp_, tmp_memo_}) {
      // tmp_memo_ stays empty when the table has no memo field.
      if (path.empty()) continue;
      OpenResult r = filesystem().open(path, FileAccess::ReadWrite, FileShare::Private);
      if (!r.file || !r.file->sync()) write_failed(r.file ? r.file->last_error() : r.dos_error);
    }
  }
  // An existing target may have its own memo file, so the table and memo are swapped in together.
  if (memo_ && held_.existed()) {
    swap_in_table(tmp_, tmp_memo_, target_);
    committed_ = true;
    return;
  }
  if (memo_) {
    // Here no target existed when it was held, so the new memo file is moved in first and then the
    // table.
    const int rc = filesystem().replace(tmp_memo_, match_existing(memo_path_for(target_)));
    if (rc != kDosOk) raise_open_error(dos_name_, rc);
  }
  const int rc = filesystem().replace(tmp_, target_);
  if (rc != kDosOk) raise_open_error(dos_name_, rc);
  committed_ = true;
}

NewTextFile::NewTextFile(const std::string& target, const std::string& dos_name)
    : target_(target), dos_name_(dos_name), held_(target, dos_name) {
  // Unlike NewTableFile, the temporary file stays open for all the writes.
  OpenResult tmp = filesystem().create_temp(target);
  if (!tmp.file) raise_open_error(dos_name, tmp.dos_error);
  file_ = std::move(tmp.file);
  tmp_ = file_->path();
}

NewTextFile::~NewTextFile() {
  if (committed_) return;
  file_.reset();
  filesystem().remove(tmp_);
}

void NewTextFile::write(std::string_view bytes) {
  if (bytes.empty()) return;
  // room() may flush and reallocate the buffer, so the pointer it returns is used at once.
  std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
  wrote(bytes.size());
}

void NewTextFile::make_room(size_t n) {
  // Flushing first empties the buffer, so a reallocation loses nothing. Example: at the first call
  // capacity_ is 0, so n of 10 gives kBlock+10.
  flush();
  if (n <= capacity_) return;
  // A block and the longest piece asked for so far: a piece never has to be split.
  capacity_ = kBlock + n;
  buf_ = std::make_unique_for_overwrite<char[]>(capacity_);
}

void NewTextFile::flush() {
  if (used_ == 0) return;
  // Blocks are written one after another at offset written_.
  if (file_->write_at(written_, buf_.get(), used_) != static_cast<int64_t>(used_)) {
    raise_disk_full(dos_name_, file_->last_error());
  }
  file_->start_writeback(written_, used_);
  written_ += used_;
  used_ = 0;
}

void NewTextFile::commit() {
  flush();
  // The data is synced before the rename, so the target name never leads to a file that is not yet
  // on the disk.
  if (!file_->sync()) raise_disk_full(dos_name_, file_->last_error());
  file_.reset();
  const int rc = filesystem().replace(tmp_, target_);
  if (rc != kDosOk) raise_open_error(dos_name_, rc);
  committed_ = true;
}

}  // namespace zirm
