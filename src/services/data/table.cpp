#include "services/data/table.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <optional>

#include "platform/dos_paths.h"
#include "services/core/dates.h"
#include "services/core/errors.h"
#include "services/core/settings.h"
#include "services/data/cache_budget.h"
#include "services/data/table_swap.h"

namespace zirm {

namespace {

// Room for growth mapped beyond an exclusive table's length (address space only).
constexpr uint64_t kViewRoom = uint64_t{64} << 20;
// Bytes of records per cache block, and per read of a pass through the table.
constexpr size_t kCacheBytes = 16 * 1024;
constexpr size_t kReadAheadBytes = 64 * 1024;
// Bytes streamed per call by PACK.
constexpr size_t kCopyBytes = 256 * 1024;

// Moves the records of a block of n images of `len` bytes that are not marked deleted to
// its start, in their order, each run of them in one move; returns the bytes they take.
size_t keep_undeleted(char* images, int64_t n, size_t len) {
  size_t kept = 0;
  int64_t r = 0;
  while (r < n) {
    while (r < n && images[static_cast<size_t>(r) * len] == dbf::kDeletedFlag) ++r;
    const int64_t run = r;
    while (r < n && images[static_cast<size_t>(r) * len] != dbf::kDeletedFlag) ++r;
    const size_t bytes = static_cast<size_t>(r - run) * len;
    const size_t from = static_cast<size_t>(run) * len;
    if (bytes != 0 && kept != from) std::memmove(images + kept, images + from, bytes);
    kept += bytes;
  }
  return kept;
}

bool is_numeric_type(char t) { return t == 'N' || t == 'F'; }

uint32_t parse_block(std::string_view s) {
  uint32_t block = 0;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      block = block * 10 + static_cast<uint32_t>(c - '0');
      if (block > 0x7FFFFFF) return 0;  // no block lies 64 GB into a memo file
    } else if (c != ' ') {
      return 0;
    }
  }
  return block;
}

// Today's date as the header's three bytes.
void today_bytes(unsigned char* out) {
  const CivilDate today = civil_from_julian(today_julian());
  out[0] = static_cast<unsigned char>(today.year % 100);
  out[1] = static_cast<unsigned char>(today.month);
  out[2] = static_cast<unsigned char>(today.day);
}

void put_padded(std::string& buf, const FieldDesc& f, std::string_view text) {
  const size_t n = std::min(text.size(), static_cast<size_t>(f.length));
  std::memcpy(&buf[static_cast<size_t>(f.offset)], text.data(), n);
  std::memset(&buf[static_cast<size_t>(f.offset) + n], ' ', static_cast<size_t>(f.length) - n);
}

bool kind_fits(char type, const Value& v) {
  switch (type) {
    case 'N':
    case 'F': return v.is_number();
    case 'D': return v.is_date();
    case 'L': return v.is_logical();
    default: return v.is_text();
  }
}

[[noreturn]] void raise_with(ErrorKind kind, const Value& operand) {
  ErrorInfo info;
  info.kind = kind;
  info.model = "_1";
  info.operands = {operand};
  raise_error(std::move(info));
}

bool valid_new_field(const FieldDesc& f) {
  if (f.name.empty() || f.name.size() > 10) return false;
  switch (f.type) {
    case 'C': return f.length >= 1 && f.length <= 65535;
    case 'N': return f.length >= 1 && f.length <= 255 && f.decimals >= 0 && f.decimals < 255;
    case 'D': return f.length == dbf::kDateFieldLen;
    case 'L': return f.length == dbf::kLogicalFieldLen;
    case 'M': return f.length == dbf::kMemoFieldLen;
    default: return false;
  }
}

// The first byte of a file, 0 when it has none.
unsigned char first_byte_of(File& file) {
  unsigned char b = 0;
  return file.read_at(0, &b, 1) == 1 ? b : 0;
}

bool known_field_type(char type) {
  static constexpr std::string_view kKnown = "CNFDLM";
  return kKnown.find(type) != std::string_view::npos;
}

}  // namespace

TableExamination examine_table(const std::string& linux_path) {
  TableExamination e;
  FileSystem& fs = filesystem();
  if (fs.is_dir(linux_path)) {
    e.fault = TableFault::NotATable;
    return e;
  }
  OpenResult r = fs.open(linux_path, FileAccess::Read, FileShare::Shared);
  if (!r.file) {
    if (r.dos_error == kDosAccessDenied && !r.share_refused) e.fault = TableFault::NoPermission;
    return e;
  }
  const int64_t size = r.file->size();
  if (size < static_cast<int64_t>(dbf::kHeaderSize)) {
    e.fault = size > 0 && (first_byte_of(*r.file) & dbf::kVersionMask) == dbf::kVersionPlain ? TableFault::DamagedHeader
                                                                                           : TableFault::NotATable;
    return e;
  }
  unsigned char first[dbf::kHeaderSize];
  if (r.file->read_at(0, first, sizeof first) != static_cast<int64_t>(sizeof first)) {
    e.fault = r.file->last_error() == kDosAccessDenied ? TableFault::NoPermission : TableFault::DamagedHeader;
    return e;
  }
  std::vector<unsigned char> head(std::max<size_t>(dbf::get_u16(first + dbf::kHeaderLenOffset), dbf::kHeaderSize));
  const int64_t got = r.file->read_at(0, head.data(), head.size());
  Table t;
  e.fault = got < 0 ? TableFault::DamagedHeader : t.parse_header(head.data(), static_cast<size_t>(got), size);
  if (e.fault != TableFault::None) return e;
  for (const FieldDesc& f : t.fields_) {
    if (known_field_type(f.type)) continue;
    e.fault = TableFault::UnknownFieldType;
    e.field = f.name;
    e.type = f.type;
    break;
  }
  return e;
}

std::string table_fault_text(const TableExamination& e) {
  switch (e.fault) {
    case TableFault::None: return {};
    case TableFault::NotATable: return "is not a dBASE III table";
    case TableFault::DamagedHeader: return "has a damaged header";
    case TableFault::NoPermission: return "cannot be read: no permission to read";
    case TableFault::UnknownFieldType: {
      const unsigned char c = static_cast<unsigned char>(e.type);
      const std::string type = c >= 32 && c < 127 ? std::string(1, e.type) : "code " + std::to_string(c);
      return "has a field of unknown type " + type + " (" + e.field + ")";
    }
  }
  return {};
}

std::string memo_path_for(const std::string& table_path) {
  const size_t slash = table_path.find_last_of('/');
  const size_t dot = table_path.find_last_of('.');
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  if (!has_ext) return table_path + ".DBT";
  const bool lower_ext = dot + 1 < table_path.size() && table_path[dot + 1] >= 'a' && table_path[dot + 1] <= 'z';
  return table_path.substr(0, dot) + (lower_ext ? ".dbt" : ".DBT");
}

double parse_stored_number(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i < s.size() && s[i] == '+') ++i;
  // Fast path for the usual "-123.45": up to 15 digits make an exact integer, and one
  // division by an exact power of ten rounds exactly as a full conversion would.
  {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = s.data() + i;
    const char* const end = s.data() + s.size();
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    // Digits and at most one point, counted when they end; the loop only tells digits
    // from the rest.
    const char* const start = p;
    const char* point = nullptr;
    uint64_t mantissa = 0;
    for (; p < end; ++p) {
      const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
      if (digit <= 9) {
        mantissa = mantissa * 10 + digit;
        continue;
      }
      if (*p != '.' || point != nullptr) break;
      point = p;
    }
    const ptrdiff_t digits = (p - start) - (point != nullptr ? 1 : 0);
    const ptrdiff_t decimals = point != nullptr ? p - point - 1 : 0;
    while (p < end && *p == ' ') ++p;
    if (p == end && digits > 0 && digits <= 15) {
      const double v = static_cast<double>(mantissa) / kPow10[decimals];
      return negative ? -v : v;
    }
  }
  double v = 0;
  const char* first = s.data() + i;
  const char* last = s.data() + s.size();
  const auto res = std::from_chars(first, last, v);
  if (res.ec != std::errc()) return 0;
  return v;
}

bool store_plain_number(std::string_view s, int length, int decimals, char* out) {
  const size_t n = s.size();
  size_t i = 0;
  while (i < n && s[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  size_t int_begin = i;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
  const size_t int_end = i;
  size_t frac_begin = i;
  if (i < n && s[i] == '.') frac_begin = ++i;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
  const size_t frac_end = std::max(i, frac_begin);
  while (i < n && s[i] == ' ') ++i;
  const size_t frac_len = frac_end - frac_begin;
  if (i != n || decimals < 0 || (int_end == int_begin && frac_len == 0) || frac_len > static_cast<size_t>(decimals)) {
    return false;
  }
  while (int_begin < int_end && s[int_begin] == '0') ++int_begin;
  const size_t int_len = int_end - int_begin;
  const auto dec = static_cast<size_t>(decimals);
  if (int_len + dec > 15) return false;
  // No "-0.00": a number that is zero is stored without its sign.
  const bool zero = int_len == 0 && s.substr(frac_begin, frac_len).find_first_not_of('0') == std::string_view::npos;
  negative = negative && !zero;
  const size_t width = (negative ? 1 : 0) + std::max<size_t>(int_len, 1) + (dec > 0 ? dec + 1 : 0);
  if (length < 0 || width > static_cast<size_t>(length)) return false;
  char* p = out;
  std::memset(p, ' ', static_cast<size_t>(length) - width);
  p += static_cast<size_t>(length) - width;
  if (negative) *p++ = '-';
  if (int_len == 0) {
    *p++ = '0';
  } else {
    std::memcpy(p, s.data() + int_begin, int_len);
    p += int_len;
  }
  if (dec > 0) {
    *p++ = '.';
    std::memcpy(p, s.data() + frac_begin, frac_len);
    std::memset(p + frac_len, '0', dec - frac_len);
  }
  return true;
}

// The text store_plain_number() writes at the text's own length: spaces, a minus sign,
// the whole part without leading zeros ("0" when it is none), and exactly `decimals`
// decimals after a point; at most 15 digits besides a lone "0"; zero has no sign.
bool is_canonical_number(std::string_view s, int decimals) {
  if (decimals < 0) return false;
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const size_t dec = static_cast<size_t>(decimals);
  const size_t n = s.size();
  if (n < (dec > 0 ? dec + 2 : 1)) return false;
  const size_t point = dec > 0 ? n - dec - 1 : n;
  if (dec > 0 && (s[point] != '.' || !std::all_of(s.begin() + static_cast<ptrdiff_t>(point) + 1, s.end(), is_digit))) {
    return false;
  }
  size_t i = 0;
  while (i < point && s[i] == ' ') ++i;
  const bool negative = i < point && s[i] == '-';
  if (negative) ++i;
  const std::string_view whole = s.substr(i, point - i);
  if (whole.empty() || !std::all_of(whole.begin(), whole.end(), is_digit)) return false;
  if (whole.size() > 1 && whole[0] == '0') return false;
  const bool no_whole = whole == "0";
  if ((no_whole ? 0 : whole.size()) + dec > 15) return false;
  const bool zero = no_whole && s.find_first_not_of('0', point + 1) == std::string_view::npos;
  return !(negative && zero);
}

void read_stored_field(const FieldDesc& f, std::string_view text, Value& out) {
  switch (f.type) {
    case 'N':
    case 'F': out.set_number(parse_stored_number(text), f.length, f.decimals); return;
    case 'D': out.set_date(date_from_dtos(text)); return;
    case 'L': {
      const char c = text.empty() ? ' ' : text[0];
      out.set_logical(c == 'T' || c == 't' || c == 'Y' || c == 'y');
      return;
    }
    case 'M': out = Value::memo(""); return;
    default: out.set_character(text); return;
  }
}

Value stored_field_value(const FieldDesc& f, std::string_view text) {
  Value v;
  read_stored_field(f, text, v);
  return v;
}

CodePage table_code_page(uint8_t language_driver) {
  const int number = dbf::language_driver_code_page(language_driver);
  if (const std::optional<CodePage> page = code_page_of_number(number)) return *page;
  return settings().table_code_page;
}

int create_table(const std::string& linux_path, const std::vector<FieldDesc>& in_fields, uint8_t language_driver) {
  if (in_fields.empty() || in_fields.size() > 2046) return kDosGeneralFailure;
  std::vector<unsigned char> head(dbf::kHeaderSize + dbf::kDescriptorSize * in_fields.size() + 2, 0);
  int record_len = 1;
  bool memo = false;
  for (size_t i = 0; i < in_fields.size(); ++i) {
    FieldDesc f = in_fields[i];
    f.name = upper(f.name);
    f.type = upper(std::string(1, f.type))[0];
    if (!valid_new_field(f)) return kDosGeneralFailure;
    memo = memo || f.type == 'M';
    unsigned char* d = &head[dbf::kHeaderSize + dbf::kDescriptorSize * i];
    std::memcpy(d, f.name.data(), f.name.size());
    d[dbf::kFieldTypeOffset] = static_cast<unsigned char>(f.type);
    d[dbf::kFieldLenOffset] = static_cast<unsigned char>(f.length & 0xFF);
    d[dbf::kFieldDecOffset] = static_cast<unsigned char>(f.type == 'C' ? f.length >> 8 : (f.type == 'N' ? f.decimals : 0));
    record_len += f.length;
  }
  if (record_len > 65535) return kDosGeneralFailure;
  head[dbf::kVersionOffset] = memo ? dbf::kVersionMemo : dbf::kVersionPlain;
  head[dbf::kLanguageDriverOffset] = language_driver;
  today_bytes(&head[dbf::kDateOffset]);
  dbf::put_u16(&head[dbf::kHeaderLenOffset], static_cast<uint16_t>(head.size()));
  dbf::put_u16(&head[dbf::kRecordLenOffset], static_cast<uint16_t>(record_len));
  head[head.size() - 2] = dbf::kTerminator;
  head.push_back(dbf::kEofMark);

  OpenResult r = filesystem().create(linux_path, FileShare::Exclusive);
  if (!r.file) return r.dos_error;
  write_whole(*r.file, 0, head.data(), head.size());
  if (memo) return MemoFile::create(match_existing(memo_path_for(linux_path)));
  return kDosOk;
}

Table::OpenOutcome Table::open(const std::string& linux_path, bool exclusive, bool read_only) {
  OpenOutcome out;
  // A structure change cut short leaves its note beside the table: mended first.
  mend_table_swap(linux_path);
  const FileAccess access = read_only ? FileAccess::Read : FileAccess::ReadWrite;
  const FileShare share = exclusive ? FileShare::Exclusive : FileShare::Shared;
  OpenResult r = filesystem().open(linux_path, access, share);
  if (!r.file) {
    out.dos_error = r.dos_error;
    out.failed_path = linux_path;
    out.share_refused = r.share_refused;
    return out;
  }
  std::unique_ptr<Table> t(new Table());
  t->path_ = linux_path;
  t->exclusive_ = exclusive;
  t->read_only_ = read_only;
  t->file_ = std::move(r.file);

  const int64_t size = t->file_->size();
  unsigned char first[dbf::kHeaderSize];
  if (size < static_cast<int64_t>(dbf::kHeaderSize) ||
      t->file_->read_at(0, first, sizeof first) != static_cast<int64_t>(sizeof first)) {
    out.not_a_table = true;
    out.fault = size > 0 && (first_byte_of(*t->file_) & dbf::kVersionMask) == dbf::kVersionPlain
                    ? TableFault::DamagedHeader
                    : TableFault::NotATable;
    return out;
  }
  const size_t header_len = dbf::get_u16(first + dbf::kHeaderLenOffset);
  std::vector<unsigned char> head(std::max(header_len, dbf::kHeaderSize));
  const int64_t got = t->file_->read_at(0, head.data(), head.size());
  const TableFault fault = got < 0 ? TableFault::DamagedHeader
                                   : t->parse_header(head.data(), static_cast<size_t>(got), size);
  if (fault != TableFault::None) {
    out.not_a_table = true;
    out.fault = fault;
    return out;
  }
  t->header_ = std::move(head);
  // A writer stopped short (a kill) leaves the header's count behind the records, part of
  // a record after the last whole one, or no end mark: a table held alone is put right at
  // once, so that every reader finds the records the file holds, and only those.
  if (exclusive && !read_only) t->mend_end(size);
  t->per_block_ = std::max<int64_t>(1, static_cast<int64_t>(kCacheBytes) / t->record_len_);
  t->arena_ = std::make_unique<CacheArena>(static_cast<size_t>(t->per_block_ * t->record_len_));
  t->map_file();

  const bool wants_memo = std::any_of(t->fields_.begin(), t->fields_.end(),
                                      [](const FieldDesc& f) { return f.type == 'M'; });
  if (wants_memo) {
    const std::string memo_path = match_existing(memo_path_for(linux_path));
    OpenResult m = filesystem().open(memo_path, access, share);
    if (!m.file) {
      out.dos_error = m.dos_error;
      out.failed_path = memo_path;
      out.share_refused = m.share_refused;
      return out;
    }
    t->memo_ = std::make_unique<MemoFile>(std::move(m.file));
  }
  t->buf_.assign(static_cast<size_t>(t->record_len_), ' ');
  t->go(1);
  out.table = std::move(t);
  return out;
}

TableFault Table::parse_header(const unsigned char* head, size_t n, int64_t file_size) {
  if (n < dbf::kHeaderSize) return TableFault::DamagedHeader;
  if ((head[dbf::kVersionOffset] & dbf::kVersionMask) != dbf::kVersionPlain) return TableFault::NotATable;
  header_len_ = dbf::get_u16(head + dbf::kHeaderLenOffset);
  record_len_ = dbf::get_u16(head + dbf::kRecordLenOffset);
  language_driver_ = head[dbf::kLanguageDriverOffset];
  code_page_ = table_code_page(language_driver_);
  if (static_cast<size_t>(header_len_) > n) return TableFault::DamagedHeader;  // the header is cut short

  // Descriptors up to the terminator, which must lie inside the header.
  int offset = 1;
  size_t pos = dbf::kHeaderSize;
  for (;;) {
    if (pos >= static_cast<size_t>(header_len_)) return TableFault::DamagedHeader;
    if (head[pos] == dbf::kTerminator) break;
    if (pos + dbf::kDescriptorSize > static_cast<size_t>(header_len_)) return TableFault::DamagedHeader;
    const unsigned char* d = head + pos;
    FieldDesc f;
    size_t name_len = 0;
    while (name_len < dbf::kFieldNameSize && d[name_len] != 0) ++name_len;
    f.name = upper(std::string_view(reinterpret_cast<const char*>(d), std::min<size_t>(name_len, 10)));
    f.type = upper(std::string(1, static_cast<char>(d[dbf::kFieldTypeOffset])))[0];
    f.length = d[dbf::kFieldLenOffset];
    if (f.type == 'C') f.length += 256 * d[dbf::kFieldDecOffset];
    if (is_numeric_type(f.type)) f.decimals = d[dbf::kFieldDecOffset];
    if (f.length == 0) return TableFault::DamagedHeader;
    f.offset = offset;
    offset += f.length;
    fields_.push_back(std::move(f));
    pos += dbf::kDescriptorSize;
  }
  if (fields_.empty() || record_len_ < offset) return TableFault::DamagedHeader;
  // A record length above the fields' is taken as it stands, unless the file then holds
  // no record at all where it has room for records of the fields' length: that length
  // is damage (a record length of 65535 over a few short fields).
  const int64_t data = file_size - header_len_;
  if (record_len_ > offset && data < record_len_ && data > offset) return TableFault::DamagedHeader;

  // The count comes from the file's length, as in a shared table. A header that claims
  // more records than the file holds (a writer that crashed) opens with the records the
  // file really holds. One that claims fewer was left by a writer stopped after appending
  // (shared appends leave the header's count to the close): those records were written
  // whole, so they are kept. An exclusive open mends the header (mend_end()).
  count_ = file_size > header_len_ ? (file_size - header_len_) / record_len_ : 0;
  return TableFault::None;
}

Table::~Table() {
  try {
    close();
  } catch (...) {
    // A destructor cannot report; close() is called explicitly wherever a failure must
    // be reported.
  }
}

void Table::close() {
  if (!file_) return;
  std::exception_ptr failure;
  try {
    flush();
    rewrite_header();
  } catch (...) {
    failure = std::current_exception();
  }
  release_locks();
  clear_cache();
  memo_.reset();
  file_.reset();
  if (failure) std::rethrow_exception(failure);
}

int64_t Table::refresh_count() {
  // An exclusive table's count is ours alone (its last appended record may not be
  // written yet); a shared table's is what the file length says.
  if (exclusive_ || !file_) return count_;
  const int64_t size = file_->size();
  if (size < 0) return count_;
  const int64_t now = size > header_len_ ? (size - header_len_) / record_len_ : 0;
  // A file cut behind this station's back: what it read beyond the cut is gone.
  if (now < count_) forget_cached_records();
  count_ = now;
  return count_;
}

void Table::blank_buffer() { buf_.assign(static_cast<size_t>(record_len_), ' '); }

void Table::remember_block(const char* data, int64_t first, int64_t n) {
  last_data_ = data;
  last_first_ = first;
  last_end_ = first + n;
}

// A slot for one more block: a new one while the cache budget allows, else the first
// one the clock hand finds unused since it last passed; -1 when the budget allows none.
int64_t Table::free_slot() {
  if (cache_take(kCacheBytes)) {
    cache_bytes_ += kCacheBytes;
    slots_.push_back({-1, static_cast<char*>(arena_->take())});
    return static_cast<int64_t>(slots_.size() - 1);
  }
  if (slots_.empty()) return -1;
  const auto entry_of = [this](size_t slot) -> BlockEntry* {
    const int64_t block = slots_[slot].block;
    return block >= 0 ? &blocks_[static_cast<size_t>(block)] : nullptr;
  };
  if (cache_hand_ >= slots_.size()) cache_hand_ = 0;
  for (BlockEntry* e = entry_of(cache_hand_); e && e->referenced; e = entry_of(cache_hand_)) {
    e->referenced = false;
    cache_hand_ = (cache_hand_ + 1) % slots_.size();
  }
  const size_t slot = cache_hand_;
  cache_hand_ = (cache_hand_ + 1) % slots_.size();
  if (BlockEntry* e = entry_of(slot)) *e = BlockEntry{};
  if (last_data_ == slots_[slot].data) last_first_ = last_end_ = 0;
  slots_[slot].block = -1;
  return static_cast<int64_t>(slot);
}

// Reads the records of a block from the file into b; the first of them, or nullptr
// when the file holds none.
const char* Table::read_block(BlockEntry& b, int64_t block) {
  const int64_t first = block * per_block_ + 1;
  const int64_t want = std::min(per_block_, count_ - first + 1);
  const uint64_t offset = static_cast<uint64_t>(header_len_) + static_cast<uint64_t>(first - 1) * record_len_;
  const int64_t got = want > 0 ? file_->read_at(offset, b.data, static_cast<size_t>(want * record_len_)) : 0;
  b.n = got > 0 ? got / record_len_ : 0;
  b.epoch = epoch_;
  b.referenced = true;
  remember_block(b.data, first, b.n);
  return b.n > 0 ? b.data : nullptr;
}

void Table::map_file() {
  if (view_ && last_data_ >= view_->data() && last_data_ < view_->data() + view_->size()) {
    last_data_ = nullptr;
    last_first_ = last_end_ = 0;
  }
  view_.reset();
  view_known_ = 0;
  if (!exclusive_ || read_only_ || !file_) return;
  const int64_t size = file_->size();
  if (size <= 0) return;
  view_ = file_->map(static_cast<uint64_t>(size) * 2 + kViewRoom);
  if (view_) view_known_ = static_cast<uint64_t>(size);
}

// Record n of an exclusive table in the view of its file, or nullptr when the view does
// not reach it (records this table appended since, or no view at all).
const char* Table::viewed_record(int64_t n) {
  const uint64_t end = static_cast<uint64_t>(header_len_) + static_cast<uint64_t>(n) * record_len_;
  if (end > view_known_) {
    // Records this table appended since the file was mapped: the view shows them once
    // the file holds them, as far as the mapped room reaches; beyond it, a new view.
    if (end > view_->size()) map_file();
    const int64_t size = view_ ? file_->size() : -1;
    if (size < 0) return nullptr;
    view_known_ = std::min(static_cast<uint64_t>(size), view_->size());
    if (end > view_known_) return nullptr;
  }
  const uint64_t bytes = view_known_ > static_cast<uint64_t>(header_len_) ? view_known_ - header_len_ : 0;
  const int64_t held = std::min<int64_t>(count_, static_cast<int64_t>(bytes / record_len_));
  remember_block(view_->data() + header_len_, 1, held);
  return view_->data() + header_len_ + (n - 1) * record_len_;
}

const char* Table::cached_record(int64_t n) {
  if (n >= last_first_ && n < last_end_) return last_data_ + (n - last_first_) * record_len_;
  if (view_) {
    if (const char* rec = viewed_record(n)) return rec;
  }
  const int64_t block = (n - 1) / per_block_;
  const int64_t first = block * per_block_ + 1;
  const int64_t i = n - first;
  if (block >= static_cast<int64_t>(blocks_.size())) blocks_.resize(static_cast<size_t>(block) + 1);
  BlockEntry& b = blocks_[static_cast<size_t>(block)];
  if (b.data) {
    // A block read in an earlier epoch, or before the record existed, is read again.
    if (b.epoch != epoch_ || i >= b.n) read_block(b, block);
    b.referenced = true;
    remember_block(b.data, first, b.n);
    return i < b.n ? b.data + i * record_len_ : nullptr;
  }
  // A pass that goes on from where the last lookup ended reads ahead through one buffer
  // of its own, which stays in the processor's cache and leaves the cached blocks alone;
  // so does any read when the budget leaves no room for a block.
  if (n == last_end_ && last_data_ != nullptr) return read_ahead(n);
  const int64_t slot = free_slot();
  if (slot < 0) return read_ahead(n);
  slots_[static_cast<size_t>(slot)].block = block;
  b.data = slots_[static_cast<size_t>(slot)].data;
  read_block(b, block);
  return i < b.n ? b.data + i * record_len_ : nullptr;
}

const char* Table::read_ahead(int64_t n) {
  const int64_t want = std::min(std::max<int64_t>(1, static_cast<int64_t>(kReadAheadBytes) / record_len_), count_ - n + 1);
  const uint64_t offset = static_cast<uint64_t>(header_len_) + static_cast<uint64_t>(n - 1) * record_len_;
  stream_.resize(static_cast<size_t>(want * record_len_));
  const int64_t got = file_->read_at(offset, stream_.data(), stream_.size());
  stream_first_ = n;
  stream_n_ = got > 0 ? got / record_len_ : 0;
  remember_block(stream_.data(), n, stream_n_);
  return stream_n_ > 0 ? stream_.data() : nullptr;
}

void Table::prefetch(int64_t n) const {
  const char* at = nullptr;
  const uint64_t end = static_cast<uint64_t>(header_len_) + static_cast<uint64_t>(n) * record_len_;
  if (n >= last_first_ && n < last_end_) {
    at = last_data_ + (n - last_first_) * record_len_;
  } else if (view_ && n >= 1 && end <= view_known_) {
    at = view_->data() + end - record_len_;
  } else {
    at = cached_copy(n);
  }
  if (!at) return;
  // Every processor cache line the record lies in (up to kPrefetchLines of them): most
  // records cross from one line into the next, and only the lines asked for come ahead.
  // A record asked for ahead is read once, soon: it is asked for as passing data, which
  // leaves the processor's outer caches to what is used again (the pages of the index,
  // what the system calls of a shared table use).
  constexpr uintptr_t kLine = 64;
  constexpr uintptr_t kPrefetchLines = 8;
  const uintptr_t first_line = reinterpret_cast<uintptr_t>(at) & ~(kLine - 1);
  const uintptr_t last_byte = reinterpret_cast<uintptr_t>(at) + static_cast<uintptr_t>(record_len_) - 1;
  const uintptr_t last_line = std::min(last_byte, first_line + (kPrefetchLines - 1) * kLine);
  for (uintptr_t line = first_line; line <= last_line; line += kLine) {
    __builtin_prefetch(reinterpret_cast<const void*>(line), 0, 0);
  }
}

void Table::prefetch_place(int64_t n) const {
  if (view_) return;  // a view's record lies where its number says
  if (const BlockEntry* b = block_entry(n)) __builtin_prefetch(b);
}

void Table::clear_cache() {
  view_.reset();
  view_known_ = 0;
  slots_.clear();
  if (arena_) arena_->clear();
  blocks_.clear();
  cache_give_back(cache_bytes_);
  cache_bytes_ = 0;
  cache_hand_ = 0;
  last_data_ = nullptr;
  last_first_ = last_end_ = 0;
  stream_first_ = stream_n_ = 0;
}

void Table::forget_cached_records() {
  if (exclusive_) return;
  ++epoch_;
  last_first_ = last_end_ = 0;
  stream_first_ = stream_n_ = 0;
}

void Table::read_record_slow(int64_t n) {
  if (n < 1 || n > count_) {
    blank_buffer();
    return;
  }
  if (const char* rec = cached_record(n)) {
    take_image(rec);
    return;
  }
  // A record the file cannot deliver reads as blanks.
  blank_buffer();
}

// Reads record n straight from the file into the buffer, and the cached copy with it.
void Table::read_fresh(int64_t n) {
  if (n < 1 || n > count_) {
    blank_buffer();
    return;
  }
  const uint64_t offset = static_cast<uint64_t>(header_len_) + static_cast<uint64_t>(n - 1) * record_len_;
  if (file_->read_at(offset, buf_.data(), buf_.size()) != static_cast<int64_t>(buf_.size())) {
    blank_buffer();
    return;
  }
  patch_cache(n, buf_.data());
}

// Puts the image of record n into its cached copies (the cached block, the stream).
void Table::patch_cache(int64_t n, const char* image) {
  const size_t len = static_cast<size_t>(record_len_);
  if (n >= stream_first_ && n < stream_first_ + stream_n_) {
    std::memcpy(&stream_[static_cast<size_t>(n - stream_first_) * len], image, len);
  }
  if (char* copy = cached_copy(n)) std::memcpy(copy, image, len);
}

// Where record n lies in a cached block read in this epoch; nullptr when it is not there
// (a block of an earlier epoch is read again before it is used).
char* Table::cached_copy(int64_t n) const {
  const BlockEntry* b = block_entry(n);
  if (!b) return nullptr;
  const int64_t i = (n - 1) % per_block_;
  return b->data && b->epoch == epoch_ && i < b->n ? b->data + i * record_len_ : nullptr;
}

// The cache's entry for the block record n lies in; nullptr past the entries made so far.
const Table::BlockEntry* Table::block_entry(int64_t n) const {
  if (n < 1) return nullptr;
  const size_t block = static_cast<size_t>((n - 1) / per_block_);
  return block < blocks_.size() ? &blocks_[block] : nullptr;
}

void Table::reread() {
  if (dirty_) return;  // a pending change is never thrown away
  if (exclusive_) {
    read_record(recno_);
  } else {
    read_fresh(recno_);
  }
}

void Table::swap_record(std::string& image, int64_t& recno) {
  if (image.size() != buf_.size()) return;
  buf_.swap(image);
  std::swap(recno_, recno);
}

Value Table::get(int i) {
  Value v;
  get_into(i, v);
  return v;
}

void Table::get_into(int i, Value& out) {
  const FieldDesc& f = fields_[static_cast<size_t>(i)];
  const std::string_view text = raw(i);
  if (f.type == 'M') {
    out = Value::memo(memo_at(text).text);
    return;
  }
  read_stored_field(f, text, out);
}

MemoFile::Text Table::memo_at(std::string_view stored) {
  MemoFile::Text out;
  if (stored.find_first_not_of(' ') == std::string_view::npos) return out;
  const uint32_t block = parse_block(stored);
  if (stored.find_first_not_of(" 0123456789") != std::string_view::npos ||
      (block == 0 && stored.find_first_not_of(" 0") != std::string_view::npos)) {
    out.damaged = true;
    return out;
  }
  if (block == 0) return out;
  if (!memo_) {
    out.damaged = true;
    return out;
  }
  return memo_->read(block, [this](uint32_t from) { return next_memo_start(from); });
}

uint32_t Table::next_memo_start(uint32_t block) {
  const int64_t memo_size = memo_ ? memo_->file().size() : -1;
  if (memo_starts_count_ != count_ || memo_starts_size_ != memo_size) {
    memo_starts_.clear();
    std::vector<const FieldDesc*> memos;
    for (const FieldDesc& f : fields_) {
      if (f.type == 'M') memos.push_back(&f);
    }
    // Straight from the file, so that a pass of the caller through the records keeps its
    // place.
    const int64_t per = std::max<int64_t>(1, static_cast<int64_t>(kReadAheadBytes) / record_len_);
    std::vector<char> images(static_cast<size_t>(per * record_len_));
    for (int64_t first = 1; first <= count_; first += per) {
      const int64_t n = std::min(per, count_ - first + 1);
      const uint64_t at = static_cast<uint64_t>(header_len_) + static_cast<uint64_t>(first - 1) * record_len_;
      const int64_t got = file_->read_at(at, images.data(), static_cast<size_t>(n * record_len_)) / record_len_;
      for (int64_t r = 0; r < got; ++r) {
        for (const FieldDesc* f : memos) {
          const char* text = images.data() + r * record_len_ + f->offset;
          const uint32_t b = parse_block(std::string_view(text, static_cast<size_t>(f->length)));
          if (b != 0) memo_starts_.push_back(b);
        }
      }
      if (got < n) break;
    }
    std::sort(memo_starts_.begin(), memo_starts_.end());
    memo_starts_.erase(std::unique(memo_starts_.begin(), memo_starts_.end()), memo_starts_.end());
    memo_starts_count_ = count_;
    memo_starts_size_ = memo_size;
  }
  const auto next = std::upper_bound(memo_starts_.begin(), memo_starts_.end(), block);
  return next == memo_starts_.end() ? 0 : *next;
}

std::string Table::new_memo(std::string_view text, int width) {
  if (!memo_ || text.empty()) return std::string(static_cast<size_t>(width), ' ');
  const uint32_t block = memo_->write(0, text, [this](const std::function<void()>& fn) { with_header_lock(fn); });
  std::string out = std::to_string(block);
  out.insert(0, static_cast<size_t>(std::max(0, width - static_cast<int>(out.size()))), ' ');
  return out;
}

void Table::append_images(std::string_view images) {
  if (!exclusive_ || read_only_) raise_error(ErrorKind::ExclusiveRequired);
  const size_t len = static_cast<size_t>(record_len_);
  if (images.empty() || images.size() % len != 0) return;
  append_images(images.data(), static_cast<int64_t>(images.size() / len));
  go(count_ + 1);
}

bool Table::memo_intact(int i) { return !memo_at(raw(i)).damaged; }

bool Table::may_change() const {
  return exclusive_ || file_locked_ || (locked_record_ != 0 && locked_record_ == recno_);
}

void Table::check_may_change() {
  // A table opened read-only can hold no lock, so it can never be changed.
  if (read_only_ || !may_change()) raise_error(ErrorKind::LockRequired);
}

void Table::put(int i, const Value& v) {
  check_may_change();
  const FieldDesc& f = fields_[static_cast<size_t>(i)];
  if (!kind_fits(f.type, v)) raise_with(ErrorKind::TypeMismatch, v);
  if (at_phantom()) return;
  if (!dirty_) before_ = buf_;
  dirty_ = true;
  store_field(buf_, i, v);
}

void Table::put_into_image(std::string& image, int i, const Value& v) {
  const FieldDesc& f = fields_[static_cast<size_t>(i)];
  if (!kind_fits(f.type, v)) raise_with(ErrorKind::TypeMismatch, v);
  if (image.size() != buf_.size()) return;
  store_field(image, i, v);
}

void Table::store_field(std::string& image, int i, const Value& v) {
  const FieldDesc& f = fields_[static_cast<size_t>(i)];
  switch (f.type) {
    case 'N':
    case 'F': {
      const std::string text = format_fixed(v.num(), f.length, f.decimals);
      if (text.empty()) {
        put_padded(image, f, std::string(static_cast<size_t>(f.length), '*'));
        raise_with(ErrorKind::FieldNumericOverflow, v);
      }
      put_padded(image, f, text);
      return;
    }
    case 'D': put_padded(image, f, date_to_dtos(v.julian())); return;
    case 'L': put_padded(image, f, v.boolean() ? "T" : "F"); return;
    case 'M': {
      if (!memo_) return;
      if (v.text().empty()) {
        put_padded(image, f, "");
        return;
      }
      const std::string_view stored(image.data() + f.offset, static_cast<size_t>(f.length));
      const uint32_t block = memo_->write(parse_block(stored), v.text(), [this](const std::function<void()>& fn) {
        with_header_lock(fn);
      });
      std::string text = std::to_string(block);
      text.insert(0, static_cast<size_t>(std::max(0, f.length - static_cast<int>(text.size()))), ' ');
      put_padded(image, f, text);
      return;
    }
    default: put_padded(image, f, v.text()); return;
  }
}

void Table::set_deleted(bool on) {
  check_may_change();
  if (at_phantom()) return;
  if (!dirty_) before_ = buf_;
  dirty_ = true;
  buf_[0] = on ? dbf::kDeletedFlag : dbf::kLiveFlag;
}

void Table::put_image(std::string_view image) {
  check_may_change();
  if (at_phantom() || image.size() != buf_.size()) return;
  if (!dirty_) before_ = buf_;
  dirty_ = true;
  std::memcpy(buf_.data(), image.data(), buf_.size());
}

void Table::write_record(int64_t n, const std::string& image) {
  const uint64_t offset = static_cast<uint64_t>(header_len_) + static_cast<uint64_t>(n - 1) * record_len_;
  write_whole(*file_, offset, image.data(), image.size());
  table_changed_ = true;
  unannounced_writes_ = !exclusive_;
  patch_cache(n, image.data());
}

void Table::write_back() {
  if (!file_) return;
  // The change is dropped whether or not the write succeeds: a failed write has been
  // reported (or accepted through the "disk full" question) and is not retried on every
  // later move.
  dirty_ = false;
  if (observer_) observer_->record_changed(recno_, before_, buf_);
  write_record(recno_, buf_);
}

void Table::start_writeback() {
  if (!file_) return;
  const int64_t size = file_->size();
  if (size > 0) file_->start_writeback(0, static_cast<uint64_t>(size));
}

int64_t Table::read_images(int64_t first, int64_t n, char* out) {
  flush();
  if (!file_ || first < 1 || first > count_ || n <= 0) return 0;
  n = std::min(n, count_ - first + 1);
  const uint64_t offset = static_cast<uint64_t>(header_len_) + static_cast<uint64_t>(first - 1) * record_len_;
  const int64_t got = file_->read_at(offset, out, static_cast<size_t>(n * record_len_));
  return got > 0 ? got / record_len_ : 0;
}

void Table::with_header_lock(const std::function<void()>& fn) {
  if (exclusive_) {
    fn();
    return;
  }
  file_->wait_lock(dbf::kLockBase, 1);
  try {
    fn();
  } catch (...) {
    file_->unlock(dbf::kLockBase, 1);
    throw;
  }
  file_->unlock(dbf::kLockBase, 1);
}

bool Table::append_blank() {
  if (read_only_) raise_error(ErrorKind::LockRequired);
  flush();
  set_neterr(false);
  if (exclusive_) {
    // Written when the pointer next moves, like any other change.
    ++count_;
    ++appended_;
    recno_ = count_;
    blank_buffer();
    before_ = buf_;
    dirty_ = true;
    table_changed_ = true;
    if (observer_) observer_->record_appended(recno_);
    return true;
  }
  bool added = false;
  with_header_lock([&] {
    const int64_t n = refresh_count();
    if (locked_record_ != 0 && locked_record_ != n + 1) {
      file_->unlock(dbf::kLockBase + static_cast<uint64_t>(locked_record_), 1);
      locked_record_ = 0;
    }
    if (!file_locked_ && locked_record_ != n + 1) {
      if (!file_->try_lock(dbf::kLockBase + static_cast<uint64_t>(n + 1), 1)) {
        set_neterr(true);
        return;
      }
      locked_record_ = n + 1;
    }
    blank_buffer();
    recno_ = n + 1;
    // The record and an end-of-file mark behind it, so the file stays a complete table
    // for any reader while the header still holds the old count.
    std::string image = buf_;
    image.push_back(static_cast<char>(dbf::kEofMark));
    write_record(recno_, image);
    count_ = n + 1;
    ++appended_;
    added = true;
  });
  if (added && observer_) observer_->record_appended(recno_);
  return added;
}

bool Table::remove_last_appended() {
  if (read_only_ || at_phantom()) return false;
  if (!exclusive_ && !file_locked_ && locked_record_ != recno_) return false;
  // The indexes hold the record as it was last written (blanks when only appended).
  const std::string stored = dirty_ ? before_ : buf_;
  bool removed = false;
  with_header_lock([&] {
    const int64_t n = refresh_count();
    if (recno_ != n) return;
    if (observer_) observer_->record_removed(recno_, stored);
    dirty_ = false;
    const uint64_t end = static_cast<uint64_t>(header_len_) + static_cast<uint64_t>(n - 1) * record_len_;
    const char eof = static_cast<char>(dbf::kEofMark);
    write_whole(*file_, end, &eof, 1);
    file_->truncate(end + 1);
    count_ = n - 1;
    table_changed_ = true;
    removed = true;
  });
  if (!removed) return false;
  if (locked_record_ == recno_) {
    file_->unlock(dbf::kLockBase + static_cast<uint64_t>(locked_record_), 1);
    locked_record_ = 0;
  }
  // Nothing of the cut record may be read from a cached copy again.
  if (exclusive_) {
    clear_cache();
    map_file();
  } else {
    forget_cached_records();
  }
  recno_ = count_ + 1;
  blank_buffer();
  return true;
}

int64_t Table::append_images(const char* images, int64_t n) {
  if (read_only_) raise_error(ErrorKind::LockRequired);
  flush();
  set_neterr(false);
  if (n <= 0) return 0;
  const size_t len = static_cast<size_t>(record_len_);
  const auto bytes = static_cast<size_t>(n) * len;
  int64_t first = count_ + 1;
  if (exclusive_) {
    const uint64_t at = static_cast<uint64_t>(header_len_) + static_cast<uint64_t>(count_) * len;
    write_whole(*file_, at, images, bytes);
    const char eof = static_cast<char>(dbf::kEofMark);
    write_whole(*file_, at + bytes, &eof, 1);
    count_ += n;
    appended_ += n;
    table_changed_ = true;
    write_count_header(count_);
  } else {
    bool added = false;
    with_header_lock([&] {
      const int64_t before = refresh_count();
      first = before + 1;
      if (locked_record_ != 0) {
        file_->unlock(dbf::kLockBase + static_cast<uint64_t>(locked_record_), 1);
        locked_record_ = 0;
      }
      // Every new record is locked while it is written, as one append at a time would
      // lock it; a station holding any of their places refuses the whole batch.
      const uint64_t range = dbf::kLockBase + static_cast<uint64_t>(first);
      if (!file_locked_ && !file_->try_lock(range, static_cast<uint64_t>(n))) {
        set_neterr(true);
        return;
      }
      const uint64_t at = static_cast<uint64_t>(header_len_) + static_cast<uint64_t>(before) * len;
      const char eof = static_cast<char>(dbf::kEofMark);
      try {
        write_whole(*file_, at, images, bytes);
        write_whole(*file_, at + bytes, &eof, 1);
      } catch (const OperationAbandoned&) {
        // The batch never counted: what of it reached the file goes again, under the
        // header lock, so that the file ends where the header's count says.
        file_->truncate(at);
        file_->write_at(at, &eof, 1);
        if (!file_locked_) file_->unlock(range, static_cast<uint64_t>(n));
        throw;
      }
      table_changed_ = true;
      count_ = before + n;
      appended_ += n;
      // The header follows each batch: a reader never finds it more than one batch
      // behind the records, whatever stops this station after.
      write_count_header(count_);
      if (!file_locked_) {
        // The last new record stays locked, as after APPEND BLANK.
        if (n > 1) file_->unlock(range, static_cast<uint64_t>(n - 1));
        locked_record_ = before + n;
      }
      added = true;
    });
    if (!added) return 0;
  }
  // The indexes learn each record's key; the last record is current.
  for (int64_t k = observer_ && observer_->listening() ? 0 : n - 1; k < n; ++k) {
    buf_.assign(images + static_cast<size_t>(k) * len, len);
    recno_ = first + k;
    if (observer_) observer_->record_appended(recno_);
  }
  return n;
}

AppendMark Table::mark_appends() {
  flush();
  AppendMark mark;
  mark.count = exclusive_ ? count_ : refresh_count();
  mark.appended = appended_;
  mark.changed = table_changed_;
  if (memo_) mark.memo = memo_->mark();
  return mark;
}

bool Table::take_back_appends(const AppendMark& mark) {
  if (read_only_ || !file_) return false;
  // What the buffer holds of an appended record is dropped with it.
  dirty_ = false;
  bool taken = false;
  with_header_lock([&] {
    const int64_t n = refresh_count();
    const int64_t ours = static_cast<int64_t>(appended_ - mark.appended);
    // Only records this station appended, with nothing appended behind them by another.
    if (n < mark.count || n - mark.count != ours) return;
    if (observer_ && n > mark.count) {
      std::string image(static_cast<size_t>(record_len_), ' ');
      for (int64_t r = n; r > mark.count; --r) {
        const uint64_t at = static_cast<uint64_t>(header_len_) + static_cast<uint64_t>(r - 1) * record_len_;
        if (file_->read_at(at, image.data(), image.size()) != static_cast<int64_t>(image.size())) continue;
        observer_->record_removed(r, image);
      }
    }
    // The header as it was before the appends (its date too, unless the table had been
    // changed before them), the end mark after the records kept, the rest cut off.
    unsigned char head[dbf::kHeaderSize];
    std::memcpy(head, header_.data(), sizeof head);
    if (mark.changed) today_bytes(head + dbf::kDateOffset);
    dbf::put_u32(head + dbf::kCountOffset, static_cast<uint32_t>(mark.count));
    write_whole(*file_, 0, head, sizeof head);
    const uint64_t end = static_cast<uint64_t>(header_len_) + static_cast<uint64_t>(mark.count) * record_len_;
    const char eof = static_cast<char>(dbf::kEofMark);
    write_whole(*file_, end, &eof, 1);
    file_->truncate(end + 1);
    count_ = mark.count;
    appended_ = mark.appended;
    table_changed_ = mark.changed;
    taken = true;
  });
  if (!taken) return false;
  if (memo_) memo_->take_back(mark.memo);
  if (locked_record_ > count_) {
    file_->unlock(dbf::kLockBase + static_cast<uint64_t>(locked_record_), 1);
    locked_record_ = 0;
  }
  if (exclusive_) {
    clear_cache();
    map_file();
  } else {
    forget_cached_records();
  }
  recno_ = count_ + 1;
  blank_buffer();
  return true;
}

void Table::release_locks() {
  if (!file_) return;
  if (locked_record_ != 0) file_->unlock(dbf::kLockBase + static_cast<uint64_t>(locked_record_), 1);
  if (file_locked_) file_->unlock(dbf::kFileLockOffset, dbf::kFileLockLength);
  locked_record_ = 0;
  file_locked_ = false;
}

bool Table::lock_record() {
  if (exclusive_) return true;
  if (locked_record_ == recno_ && !file_locked_) return true;
  flush();
  release_locks();
  const bool ok = !read_only_ && file_->try_lock(dbf::kLockBase + static_cast<uint64_t>(recno_), 1);
  if (ok) locked_record_ = recno_;
  reread();
  return ok;
}

bool Table::lock_file() {
  if (exclusive_ || file_locked_) return true;
  flush();
  release_locks();
  const bool ok = !read_only_ && file_->try_lock(dbf::kFileLockOffset, dbf::kFileLockLength);
  file_locked_ = ok;
  // Under the file lock every record is read as the file holds it: a copy cached before
  // may predate another station's change made under its record lock.
  if (ok) forget_cached_records();
  reread();
  return ok;
}

void Table::unlock() {
  flush();
  release_locks();
}

void Table::header_bytes(unsigned char* out, int64_t count) const {
  std::memcpy(out, header_.data(), dbf::kHeaderSize);
  today_bytes(out + dbf::kDateOffset);
  dbf::put_u32(out + dbf::kCountOffset, static_cast<uint32_t>(count));
}

void Table::write_count_header(int64_t count) {
  unsigned char head[dbf::kHeaderSize];
  header_bytes(head, count);
  write_whole(*file_, 0, head, sizeof head);
}

void Table::mend_end(int64_t file_size) {
  const int64_t stored = dbf::get_u32(header_.data() + dbf::kCountOffset);
  const uint64_t end = static_cast<uint64_t>(header_len_) + static_cast<uint64_t>(count_) * record_len_;
  const auto size = static_cast<uint64_t>(std::max<int64_t>(file_size, 0));
  char last = 0;
  const bool marked = size == end + 1 && file_->read_at(end, &last, 1) == 1 && last == static_cast<char>(dbf::kEofMark);
  // A whole table, with its end mark or without one (as some writers leave it), is left
  // as it is.
  if (stored == count_ && (marked || size == end)) return;
  write_count_header(count_);
  const char eof = static_cast<char>(dbf::kEofMark);
  write_whole(*file_, end, &eof, 1);
  file_->truncate(end + 1);
  dbf::put_u32(header_.data() + dbf::kCountOffset, static_cast<uint32_t>(count_));
}

void Table::rewrite_header() {
  if (!table_changed_ || read_only_) return;
  with_header_lock([&] {
    const int64_t n = refresh_count();
    unsigned char head[dbf::kHeaderSize];
    header_bytes(head, n);
    write_whole(*file_, 0, head, sizeof head);
    const uint64_t end = static_cast<uint64_t>(header_len_) + static_cast<uint64_t>(n) * record_len_;
    const char eof = static_cast<char>(dbf::kEofMark);
    write_whole(*file_, end, &eof, 1);
    file_->truncate(end + 1);
  });
  table_changed_ = false;
}

void Table::pack() {
  stage_pack();
  try {
    commit_staged({});
  } catch (...) {
    abandon_staged();
    throw;
  }
}

void Table::zap() {
  stage_zap();
  try {
    commit_staged({});
  } catch (...) {
    abandon_staged();
    throw;
  }
}

void Table::stage_pack() {
  if (!exclusive_) raise_error(ErrorKind::ExclusiveRequired);
  flush();
  int64_t kept = 0;
  std::unique_ptr<File> fresh = write_staged(path_, [&](File& out) {
    write_exact(out, 0, header_.data(), header_.size());
    const int64_t per = std::max<int64_t>(1, static_cast<int64_t>(kCopyBytes) / record_len_);
    std::vector<char> in(static_cast<size_t>(per * record_len_));
    uint64_t out_pos = static_cast<uint64_t>(header_len_);
    for (int64_t first = 1; first <= count_; first += per) {
      const int64_t want = std::min(per, count_ - first + 1);
      const uint64_t offset = static_cast<uint64_t>(header_len_) + static_cast<uint64_t>(first - 1) * record_len_;
      const int64_t got = file_->read_at(offset, in.data(), static_cast<size_t>(want * record_len_));
      if (got != want * record_len_) {
        throw io_failure(path_, file_->last_error() ? file_->last_error() : kDosReadFault);
      }
      const size_t kept_bytes = keep_undeleted(in.data(), want, static_cast<size_t>(record_len_));
      kept += static_cast<int64_t>(kept_bytes) / record_len_;
      write_exact(out, out_pos, in.data(), kept_bytes);
      // The disk starts on each block at once: the sync before the new file takes the
      // name then waits for little more than the last one.
      out.start_writeback(out_pos, kept_bytes);
      out_pos += kept_bytes;
    }
    const char eof = static_cast<char>(dbf::kEofMark);
    write_exact(out, out_pos, &eof, 1);
    unsigned char head[dbf::kHeaderSize];
    header_bytes(head, kept);
    write_exact(out, 0, head, sizeof head);
  });
  use_staged(std::move(fresh), kept);
}

void Table::stage_zap() {
  if (!exclusive_) raise_error(ErrorKind::ExclusiveRequired);
  flush();
  dirty_ = false;
  std::unique_ptr<File> fresh = write_staged(path_, [&](File& out) {
    std::vector<unsigned char> head = header_;
    header_bytes(head.data(), 0);
    head.push_back(dbf::kEofMark);
    write_exact(out, 0, head.data(), head.size());
  });
  if (memo_) {
    // The new memo file waits under the name the swap note gives it.
    try {
      staged_memo_ = write_replacement(swap_memo_path(path_), [](File& out) {
        unsigned char block[dbf::kMemoBlock] = {};
        dbf::put_u32(block, 1);
        write_exact(out, 0, block, sizeof block);
      });
    } catch (...) {
      const std::string staged = fresh->path();
      fresh.reset();
      filesystem().remove(staged);
      throw;
    }
  }
  use_staged(std::move(fresh), 0);
}

void Table::use_staged(std::unique_ptr<File> fresh, int64_t count) {
  replaced_file_ = std::move(file_);
  replaced_count_ = count_;
  file_ = std::move(fresh);
  count_ = count;
  clear_cache();
  map_file();
  recno_ = count_ + 1;
  blank_buffer();
}

void Table::commit_staged(const std::vector<std::string>& indexes) {
  if (!replaced_file_) return;
  StagedSwap what;
  what.new_memo = staged_memo_ != nullptr;
  what.indexes = indexes;
  swap_in_staged(*file_, path_, what);
  replaced_file_.reset();
  if (staged_memo_) memo_->replace_file(std::move(staged_memo_));
}

void Table::abandon_staged() {
  if (!replaced_file_) return;
  const std::string staged = file_->path();
  file_ = std::move(replaced_file_);
  count_ = replaced_count_;
  filesystem().remove(staged);
  if (staged_memo_) {
    staged_memo_.reset();
    filesystem().remove(swap_memo_path(path_));
  }
  clear_cache();
  map_file();
  recno_ = count_ + 1;
  blank_buffer();
}

}  // namespace zirm
