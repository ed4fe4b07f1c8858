// COPY TO, APPEND FROM and SORT TO.
#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>

#include "base/byte_words.h"
#include "services/core/dates.h"
#include "services/core/errors.h"
#include "services/core/settings.h"
#include "services/core/value.h"
#include "services/data/bulk_support.h"
#include "services/data/external_sort.h"
#include "services/data/index_keys.h"
#include "services/data/indexes.h"
#include "services/data/record_scope.h"
#include "services/data/table.h"
#include "services/data/text_formats.h"

namespace zirm {

namespace {

// Bytes read per call when a table is read straight through.
constexpr size_t kReadBytes = 1 << 20;
// Bytes of a text file examined per step by APPEND FROM.
constexpr size_t kTextChunk = 1 << 20;
// Memory one run of SORT TO may use.
constexpr size_t kSortBudget = 64u << 20;
// Bytes of records appended to a table in one batch.
constexpr size_t kAppendBatch = 1 << 20;
// APPEND FROM on two threads: the bytes of text read per step, the least of them that is
// split between the threads, and the part (in hundredths) of each step the first thread
// reads itself, beside writing every record (the helper reads the rest, then the next
// step's bytes from the file).
constexpr size_t kSplitChunk = 2 << 20;
constexpr size_t kSplitText = 256 << 10;
constexpr size_t kFirstThreadShare = 50;
// Attempts at appending to a shared table whose next record another station holds.
constexpr int kAppendAttempts = 1000;

constexpr char kEofMark = 26;

// Whether the whole table is in scope in record-number order: no index, no filter, the
// deleted records shown. Then it can be read in large blocks straight from the file.
bool straight_scope(WorkArea& area) {
  AreaGuard guard(area.number());
  return index_order() == 0 && area.filter_text().empty() && !settings().deleted;
}

// Calls fn with every block of record images of the table in record-number order: the
// images (fn may change them in place), the first one's record number and their count.
void for_each_block(Table& table, const std::function<void(char* images, int64_t first, int64_t n)>& fn) {
  const int64_t count = table.exclusive() ? table.count() : table.refresh_count();
  const size_t len = static_cast<size_t>(table.record_length());
  const int64_t per = static_cast<int64_t>(std::max<size_t>(1, kReadBytes / len));
  std::vector<char> block(static_cast<size_t>(per) * len);
  for (int64_t first = 1; first <= count; first += per) {
    const int64_t want = std::min(per, count - first + 1);
    const int64_t got = table.read_images(first, want, block.data());
    if (got > 0) fn(block.data(), first, got);
    if (got < want) return;
  }
}

// Calls fn with every record image of the table in record-number order, read in blocks.
void for_each_image(Table& table, const std::function<void(std::string_view image, int64_t recno)>& fn) {
  const size_t len = static_cast<size_t>(table.record_length());
  for_each_block(table, [&](char* images, int64_t first, int64_t n) {
    for (int64_t i = 0; i < n; ++i) fn(std::string_view(images + static_cast<size_t>(i) * len, len), first + i);
  });
}

// Copies field values by name from the source area's current record into the target
// table's current record, and the deleted mark; the damaged memos among them are added
// to `damaged`.
void copy_values(WorkArea& source, Table& target, const std::vector<int>& source_of, int64_t& damaged) {
  Table& from = *source.table();
  for (size_t i = 0; i < source_of.size(); ++i) {
    const int j = source_of[i];
    if (j < 0) continue;
    if (from.fields()[static_cast<size_t>(j)].type == 'M') {
      MemoFile::Text memo = from.memo_at(from.raw(j));
      if (memo.damaged) ++damaged;
      target.put(static_cast<int>(i), Value::memo(std::move(memo.text)));
      continue;
    }
    target.put(static_cast<int>(i), source.get_field(j));
  }
  if (source.deleted()) target.set_deleted(true);
}

int64_t copy_to_table(WorkArea& area, const std::string& target, const std::string& dos_name, const Condition& cond) {
  Table& source = *area.table();
  NewTableFile out(target, dos_name, source.fields(), source.language_driver());
  int64_t damaged = 0;
  if (!source.has_memo()) {
    if (cond.empty() && straight_scope(area)) {
      for_each_image(source, [&](std::string_view image, int64_t) { out.append_image(image); });
    } else {
      for_each_in_scope(area, [&] {
        if (cond.test()) out.append_image(source.buffer());
      });
    }
  } else {
    Table& t = out.table();
    std::vector<int> all;
    for (int i = 0; i < area.fcount(); ++i) all.push_back(i);
    for_each_in_scope(area, [&] {
      if (!cond.test()) return;
      t.append_blank();
      copy_values(area, t, all, damaged);
    });
  }
  out.commit();
  return damaged;
}

void copy_to_text(WorkArea& area, const std::string& target, const std::string& dos_name, CopyFormat format,
                  const Condition& cond) {
  Table& source = *area.table();
  NewTextFile out(target, dos_name);
  const TextLineWriter writer(source.fields(), format == CopyFormat::Delimited);
  const size_t room = writer.longest() + TextLineWriter::kSpill;
  const size_t len = static_cast<size_t>(source.record_length());
  const auto emit = [&](const char* image) {
    char* line = out.room(room);
    out.wrote(static_cast<size_t>(writer.write(image, line) - line));
  };
  if (cond.empty() && straight_scope(area)) {
    // The records in blocks straight from the file, with the bytes the writer may read
    // past the last one.
    const int64_t count = source.exclusive() ? source.count() : source.refresh_count();
    const int64_t per = static_cast<int64_t>(std::max<size_t>(1, kReadBytes / len));
    std::vector<char> block(static_cast<size_t>(per) * len + TextLineWriter::kSpill);
    for (int64_t first = 1; first <= count; first += per) {
      const int64_t want = std::min(per, count - first + 1);
      const int64_t got = source.read_images(first, want, block.data());
      for (int64_t i = 0; i < got; ++i) emit(block.data() + static_cast<size_t>(i) * len);
      if (got < want) break;
    }
  } else {
    std::string image;
    for_each_in_scope(area, [&] {
      if (!cond.test()) return;
      image.assign(source.buffer());
      image.append(TextLineWriter::kSpill, ' ');
      emit(image.data());
    });
  }
  out.write(std::string_view(&kEofMark, 1));
  out.commit();
}

int64_t append_records(WorkArea& source_area, WorkArea& target_area, const Condition* cond, bool write_behind = false);

int64_t append_from_table(WorkArea& target, std::string_view file, std::string_view condition) {
  const SourceTable opened(file);
  WorkArea& source = opened.area();
  if (!source.used()) return 0;
  const Condition cond(condition, opened.number());
  const int64_t damaged = append_records(source, target, cond.empty() ? nullptr : &cond);
  // The last record appended is current, as after the APPEND BLANK of each.
  if (target.lastrec() > 0) target.go_to(target.lastrec());
  return damaged;
}

// Whether a date field's text reads as a date: eight digits of a day that exists.
bool is_stored_date(std::string_view text) {
  using namespace byte_words;
  if (text.size() < 8 || digit_bytes(load_word(text.data())) != kHighs) return false;
  const auto n = [&](size_t i) { return text[i] - '0'; };
  const int year = ((n(0) * 10 + n(1)) * 10 + n(2)) * 10 + n(3);
  const int month = n(4) * 10 + n(5);
  const int day = n(6) * 10 + n(7);
  // Every month of every year has its first 28 days.
  if (year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= 28) return true;
  return is_valid_civil(year, month, day);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// store_usual_number() below for a field of at most eight bytes, all of them at once: the
// 8 bytes from the field's first can be read and written (those after the field are
// written back as they were).
bool store_usual_short_number(char* at, size_t length, size_t dec) {
  using namespace byte_words;
  const uint64_t x = load_word(at);
  const unsigned field = (1u << length) - 1;
  const unsigned digits = gathered(digit_bytes(x)) & field;
  const unsigned points = gathered(bytes_equal(x, '.')) & field;
  const unsigned blanks = gathered(bytes_equal(x, ' ')) & field;
  // Digits from the first byte, at most one point among them, then blanks to the end.
  const auto text_end = static_cast<size_t>(std::countr_zero(blanks | (1u << length)));
  const unsigned text = (1u << text_end) - 1;
  if ((digits & 1) == 0 || (digits | points) != text || (blanks | text) != field || (points & (points - 1)) != 0) {
    return false;
  }
  const size_t int_end = points != 0 ? static_cast<size_t>(std::countr_zero(points)) : text_end;
  const size_t frac_len = points != 0 ? text_end - int_end - 1 : 0;
  if (frac_len > dec) return false;
  // The digits before the point without their leading zeros, one digit at least.
  const unsigned zeros = gathered(bytes_equal(x, '0'));
  const size_t int_begin = std::min(static_cast<size_t>(std::countr_zero(~zeros)), int_end - 1);
  const size_t int_len = int_end - int_begin;
  const size_t width = int_len + (dec > 0 ? dec + 1 : 0);
  if (int_len + dec > 15 || width > length) return false;
  // The number's text from its first digit kept, a point when it has none, zeros for the
  // decimals it lacks; then moved to the field's end behind blanks.
  size_t have = text_end - int_begin;
  uint64_t number = first_bytes(x >> (8 * int_begin), have);
  if (dec > 0 && points == 0) number |= uint64_t{'.'} << (8 * have++);
  number |= repeated('0') & ~first_bytes(~uint64_t{0}, have) & first_bytes(~uint64_t{0}, width);
  const size_t lead = length - width;
  const uint64_t stored = (lead == 0 ? number : number << (8 * lead)) | first_bytes(repeated(' '), lead);
  const uint64_t own = first_bytes(~uint64_t{0}, length);
  store_word(at, (stored & own) | (x & ~own));
  return true;
}

// store_plain_number() for the usual text of a number field read from a line, in place:
// digits from the field's first byte, a point and at most `decimals` digits, then blanks.
// False, the field untouched, for any other text (store_plain_number() then decides).
bool store_usual_number(char* at, size_t length, int decimals) {
  if (length <= 8 && decimals >= 0) return store_usual_short_number(at, length, static_cast<size_t>(decimals));
  size_t i = 0;
  while (i < length && is_digit(at[i])) ++i;
  const size_t int_end = i;
  size_t frac_begin = i;
  if (i < length && at[i] == '.') frac_begin = ++i;
  while (i < length && is_digit(at[i])) ++i;
  const size_t frac_len = i - frac_begin;
  while (i < length && at[i] == ' ') ++i;
  const auto dec = static_cast<size_t>(decimals);
  if (int_end == 0 || i != length || decimals < 0 || frac_len > dec) return false;
  // The digits before the point without their leading zeros, one digit at least.
  size_t int_begin = 0;
  while (int_begin + 1 < int_end && at[int_begin] == '0') ++int_begin;
  const size_t int_len = int_end - int_begin;
  const size_t width = int_len + (dec > 0 ? dec + 1 : 0);
  if (int_len + dec > 15 || width > length) return false;
  char out[32];
  std::memcpy(out, at + int_begin, int_len);
  if (dec > 0) {
    out[int_len] = '.';
    std::memcpy(out + int_len + 1, at + frac_begin, frac_len);
    std::memset(out + int_len + 1 + frac_len, '0', dec - frac_len);
  }
  std::memset(at, ' ', length - width);
  std::memcpy(at + length - width, out, width);
  return true;
}

// Turns the image read from a text line into the record it becomes once every field is
// copied into the table, in place, when no field's stored form needs a conversion of its
// value (the usual case). False when one does: that record must take the field-by-field
// road, with its checks and errors; the fields already put in order read as before. The
// 8 bytes after the row are read and written back as they were.
bool store_row(const std::vector<FieldDesc>& fields, char* row) {
  for (const FieldDesc& f : fields) {
    char* at = row + f.offset;
    const auto length = static_cast<size_t>(f.length);
    const std::string_view text(at, length);
    switch (f.type) {
      case 'M':
        std::memset(at, ' ', length);  // a text line carries no memo
        break;
      case 'L': {
        const char c = at[0];
        at[0] = (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? 'T' : 'F';
        if (length > 1) std::memset(at + 1, ' ', length - 1);
        break;
      }
      case 'D':
        if (!is_stored_date(text)) std::memset(at, ' ', length);  // not a date: the empty date
        break;
      case 'N':
      case 'F': {
        if (store_usual_number(at, length, f.decimals)) break;
        char stored[256];
        if (length > sizeof stored || !store_plain_number(text, f.length, f.decimals, stored)) return false;
        std::memcpy(at, stored, length);
        break;
      }
      default:
        break;  // text is stored as it stands
    }
  }
  return true;
}

// Appends whole records in one batch; when a shared table's next places are held by
// another station, one record at a time with the usual retries. Every record goes in
// whole: none is written blank first and filled after.
void append_rows(WorkArea& target, const char* rows, int64_t n) {
  if (n == 0 || target.append_images(rows, n) == n) return;
  const size_t len = static_cast<size_t>(target.table()->record_length());
  for (int64_t k = 0; k < n; ++k) {
    const char* row = rows + static_cast<size_t>(k) * len;
    int attempt = 0;
    while (target.append_images(row, 1) != 1) {
      if (++attempt >= kAppendAttempts) raise_error(ErrorKind::LockRequired);
      sleep_ms(5);
    }
  }
}

// Appends the records of text lines to a table in the order of the lines: the rows that
// store as they stand in batches, each other one through the field-by-field road.
class TextAppender {
 public:
  explicit TextAppender(WorkArea& target)
      : target_(target),
        table_(*target.table()),
        len_(static_cast<size_t>(table_.record_length())),
        per_batch_(static_cast<int64_t>(std::max<size_t>(1, kAppendBatch / len_))),
        // The last field of the last row may be read and written a word at a time.
        rows_(std::make_unique_for_overwrite<char[]>(static_cast<size_t>(per_batch_) * len_ + 8)) {}

  // Every record the lines still give.
  void take_all(TextLines& lines) {
    for (;;) {
      char* row = rows_.get() + static_cast<size_t>(queued_) * len_;
      if (!lines.next(row)) return;
      if (!store_row(table_.fields(), row)) {
        take_odd(row);
      } else if (++queued_ == per_batch_) {
        append_queued();
      }
    }
  }
  // `n` rows stored as they stand, after those taken before.
  void take_stored(const char* rows, int64_t n) {
    append_queued();
    append_rows(target_, rows, n);
  }
  // A row that must take the field-by-field road, with its checks and errors: its record
  // is made whole and queued (the row may lie in the queue's next slot already), so that
  // it goes to the file in its batch like the others. When a value cannot be stored, the
  // record goes in as far as it was stored, as after APPEND BLANK and a replace of each
  // field up to the failing one, after the records before it; then the error goes on.
  void take_odd(const char* row) {
    const std::string read(row, len_);
    std::string image(len_, ' ');
    image[0] = read[0];
    const std::vector<FieldDesc>& fields = table_.fields();
    try {
      for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].type != 'M') table_.put_into_image(image, static_cast<int>(i), decode_field(fields[i], read));
      }
    } catch (...) {
      queue(image);
      append_queued();
      throw;
    }
    queue(image);
    if (queued_ == per_batch_) append_queued();
  }
  void finish() {
    append_queued();
    target_.flush();
  }

 private:
  void append_queued() {
    append_rows(target_, rows_.get(), queued_);
    queued_ = 0;
  }
  void queue(const std::string& image) {
    std::memcpy(rows_.get() + static_cast<size_t>(queued_) * len_, image.data(), len_);
    ++queued_;
  }

  WorkArea& target_;
  Table& table_;
  size_t len_;
  int64_t per_batch_;
  std::unique_ptr<char[]> rows_;
  int64_t queued_ = 0;
};

// The second part of a piece of lines, read on the helper thread while the first thread
// appends what comes before it: the rows that store as they stand, up to a limit, stop
// at the first row that must take the field-by-field road; the rest of the part is left
// to the first thread.
class PartAhead {
 public:
  PartAhead(const std::vector<FieldDesc>& fields, size_t len)
      : fields_(fields),
        len_(len),
        capacity_(static_cast<int64_t>(std::max<size_t>(1, kRowsAhead / len))),
        rows_(std::make_unique_for_overwrite<char[]>(static_cast<size_t>(capacity_) * len_ + 8)) {}

  void set(const TextLines& lines) { lines_ = lines; }

  // Runs on the helper thread. Everything it uses at every line is kept in this frame,
  // and what it tells is stored once at the end: a line of memory the first thread
  // writes meanwhile would otherwise pass between the processors at every record.
  void read() {
    TextLines lines = *lines_;
    const std::vector<FieldDesc> fields = fields_;
    char* const rows = rows_.get();
    const size_t len = len_;
    const int64_t capacity = capacity_;
    int64_t count = 0;
    bool odd = false;
    bool all = false;
    failure_ = nullptr;
    try {
      while (count < capacity) {
        char* row = rows + static_cast<size_t>(count) * len;
        if (!lines.next(row)) {
          all = true;
          break;
        }
        if (!store_row(fields, row)) {
          odd = true;
          break;
        }
        ++count;
      }
    } catch (...) {
      failure_ = std::current_exception();
    }
    lines_ = lines;
    count_ = count;
    odd_ = odd;
    all_ = all;
  }
  // Once read: whether every line of the part was read (up to a byte 26 that ends the
  // file, when it holds one), so that its text is no longer needed.
  bool whole() const { return all_ && !odd_ && !failure_; }
  bool ended_file() const { return lines_->ended_file(); }
  // Appends the part's records, as reading its lines on the first thread would have: the
  // rows read, then the row the helper stopped at and the lines it left (whose text must
  // still be in place when the part is not whole).
  void take_into(TextAppender& appender) {
    appender.take_stored(rows_.get(), count_);
    if (failure_) std::rethrow_exception(failure_);
    if (odd_) appender.take_odd(rows_.get() + static_cast<size_t>(count_) * len_);
    appender.take_all(*lines_);
  }

 private:
  // Bytes of rows read ahead before the rest is left to the first thread.
  static constexpr size_t kRowsAhead = 8 << 20;
  const std::vector<FieldDesc>& fields_;
  size_t len_;
  int64_t capacity_;
  std::unique_ptr<char[]> rows_;
  std::optional<TextLines> lines_;
  int64_t count_ = 0;
  bool odd_ = false;
  bool all_ = false;
  std::exception_ptr failure_;
};

// A second thread kept for the whole of one APPEND FROM: handed one job at a time, which
// the first thread waits for before it goes on.
class HelperThread {
 public:
  HelperThread() : thread_([this](const std::stop_token& stop) { serve(stop); }) {}
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;
  ~HelperThread() {
    thread_.request_stop();
    thread_.join();
  }
  void start(std::function<void()> job) {
    const std::scoped_lock lock(mutex_);
    job_ = std::move(job);
    busy_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
  }

 private:
  void serve(const std::stop_token& stop) {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        if (!changed_.wait(lock, stop, [this] { return busy_; })) return;
        job = std::move(job_);
      }
      job();  // a job catches its own errors
      const std::scoped_lock lock(mutex_);
      busy_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::function<void()> job_;
  bool busy_ = false;
  std::jthread thread_;  // last: started once the members it uses are made
};

// A text file read chunk by chunk into one of two buffers: the lines of the current
// buffer are read while the next chunk may be read into the other one (on the helper
// thread), behind the bytes of the current one that its lines did not take.
class TextChunks {
 public:
  TextChunks(File& file, const std::string& dos_name, size_t chunk)
      : file_(file), dos_name_(dos_name), chunk_(chunk) {
    for (Buffer& b : buffers_) b.make_room(0, 2 * chunk);
  }

  char* data() { return buffers_[current_].bytes.get(); }
  size_t size() const { return have_; }
  bool file_done() const { return file_done_; }

  // Keeps the bytes from `used` on and reads the next chunk behind them, on this thread.
  void read_next(size_t used) {
    Buffer& text = buffers_[current_];
    std::memmove(text.bytes.get(), text.bytes.get() + used, have_ - used);
    have_ -= used;
    if (file_done_) return;
    text.make_room(have_, have_ + chunk_);  // a line longer than a chunk
    took(file_.read_at(offset_, text.bytes.get() + have_, chunk_));
  }
  // Copies the bytes from `used` on to the other buffer, behind which read_ahead() then
  // reads the next chunk; nothing to read when the file is done.
  bool prepare_ahead(size_t used) {
    if (file_done_) return false;
    Buffer& other = buffers_[1 - current_];
    kept_ = have_ - used;
    other.make_room(0, kept_ + chunk_);
    std::memcpy(other.bytes.get(), data() + used, kept_);
    return true;
  }
  // Runs on the helper thread: only the other buffer and what the step tells change.
  void read_ahead() { got_ahead_ = file_.read_at(offset_, buffers_[1 - current_].bytes.get() + kept_, chunk_); }
  // Once the helper has ended: the other buffer, with the chunk read, becomes the current
  // one.
  void take_ahead() {
    current_ = 1 - current_;
    have_ = kept_;
    took(got_ahead_);
  }

 private:
  // Bytes that are not cleared when made: a chunk is read over them.
  struct Buffer {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    // At least n bytes, the first `keep` kept.
    void make_room(size_t keep, size_t n) {
      if (n <= size) return;
      auto more = std::make_unique_for_overwrite<char[]>(n);
      if (keep > 0) std::memcpy(more.get(), bytes.get(), keep);
      bytes = std::move(more);
      size = n;
    }
  };

  void took(int64_t got) {
    if (got < 0) raise_open_error(dos_name_, file_.last_error());
    offset_ += static_cast<uint64_t>(got);
    have_ += static_cast<size_t>(got);
    if (got < static_cast<int64_t>(chunk_)) file_done_ = true;
  }

  File& file_;
  const std::string& dos_name_;
  size_t chunk_;
  std::array<Buffer, 2> buffers_;
  int current_ = 0;
  size_t have_ = 0;
  uint64_t offset_ = 0;
  bool file_done_ = false;
  size_t kept_ = 0;
  int64_t got_ahead_ = 0;
};

// APPEND FROM a text file, read in chunks, each up to its last whole line. With a helper
// thread, the second part of each chunk is read there, and then the next chunk from the
// file, while this thread appends the records of what comes before that part: the part
// of the chunk before (its rows now read), then the first part of this chunk.
void append_from_text(WorkArea& target, const std::string& path, const std::string& dos_name, CopyFormat format) {
  OpenResult in = filesystem().open(path, FileAccess::Read, FileShare::Shared);
  if (!in.file) raise_open_error(dos_name, in.dos_error);
  const std::vector<FieldDesc>& fields = target.table()->fields();
  const size_t len = static_cast<size_t>(target.table()->record_length());
  TextAppender appender(target);
  // A second thread where the machine has a second processor and the file is large.
  std::optional<HelperThread> helper;
  std::array<std::optional<PartAhead>, 2> parts;
  if (std::thread::hardware_concurrency() > 1 && in.file->size() >= static_cast<int64_t>(2 * kSplitText)) {
    try {
      helper.emplace();
      for (auto& part : parts) part.emplace(fields, len);
    } catch (const std::system_error&) {
      helper.reset();  // no thread to be had: all on this one
    } catch (const std::bad_alloc&) {
      helper.reset();
    }
  }
  TextChunks text(*in.file, dos_name, helper ? kSplitChunk : kTextChunk);
  TextLines reader(format == CopyFormat::Delimited, fields, len);
  size_t used = 0;               // the bytes of the current buffer read as lines
  bool read_ahead = false;       // the helper reads the next chunk too
  PartAhead* pending = nullptr;  // the part on the helper, whose records come next
  // The helper reads the text and writes into a part and a buffer: it has ended before
  // they go, also on an error.
  struct Joined {
    std::optional<HelperThread>& helper;
    ~Joined() {
      if (helper) helper->wait();
    }
  } joined{helper};
  for (;;) {
    if (pending != nullptr) {
      helper->wait();
      if (!pending->whole() || pending->ended_file()) {
        // The helper stopped early: the rest of its lines are read here before their
        // text goes.
        pending->take_into(appender);
        const bool ended = pending->ended_file();
        pending = nullptr;
        if (ended) break;
      }
    }
    if (read_ahead) {
      text.take_ahead();
      read_ahead = false;
    } else {
      text.read_next(used);
    }
    used = 0;
    if (text.file_done() && text.size() == 0) break;
    used = text.file_done() ? text.size() : whole_lines(std::string_view(text.data(), text.size()));
    if (used == 0) continue;
    reader.start(text.data(), used);
    PartAhead* next = nullptr;
    if (helper && used >= kSplitText) {
      if (const std::optional<TextLines> tail = reader.split_off(used * kFirstThreadShare / 100)) {
        next = &*parts[pending == &*parts[0] ? 1 : 0];
        next->set(*tail);
        read_ahead = text.prepare_ahead(used);
        helper->start([next, read_ahead, &text] {
          next->read();
          if (read_ahead) text.read_ahead();
        });
      }
    }
    if (pending != nullptr) {
      pending->take_into(appender);
      pending = nullptr;
    }
    appender.take_all(reader);
    if (reader.ended_file()) break;  // the lines after the byte 26 are not read
    pending = next;
  }
  if (pending != nullptr) {
    helper->wait();
    pending->take_into(appender);
  }
  appender.finish();
}

// How one target field of APPEND FROM an open table is filled from a source image.
enum class FieldFill { Blank, Same, Text, Number, Memo, TextToMemo, MemoToText, Mismatch };

struct FieldPlan {
  FieldFill fill = FieldFill::Blank;
  const FieldDesc* from = nullptr;
  const FieldDesc* to = nullptr;
};

FieldFill fill_for(const FieldDesc& from, const FieldDesc& to) {
  const bool from_text = from.type == 'C';
  const bool to_text = to.type == 'C';
  if (from.type == 'M' && to.type == 'M') return FieldFill::Memo;
  if (from_text && to.type == 'M') return FieldFill::TextToMemo;
  if (from.type == 'M' && to_text) return FieldFill::MemoToText;
  const bool numeric = (from.type == 'N' || from.type == 'F') && (to.type == 'N' || to.type == 'F');
  if (from.type != to.type && !numeric) return FieldFill::Mismatch;
  if (from.length == to.length && from.decimals == to.decimals) return FieldFill::Same;
  if (from_text) return FieldFill::Text;
  if (from.type == 'N' || from.type == 'F') return FieldFill::Number;
  return FieldFill::Same;  // dates and logicals have one length
}

std::vector<FieldPlan> plan_fields(const std::vector<FieldDesc>& target, WorkArea& source) {
  std::vector<FieldPlan> plan;
  for (const FieldDesc& to : target) {
    FieldPlan p;
    p.to = &to;
    const int j = source.field_index(to.name);
    if (j >= 0) {
      p.from = &source.fields()[static_cast<size_t>(j)];
      p.fill = fill_for(*p.from, to);
    }
    plan.push_back(p);
  }
  return plan;
}

// Writes text into a field of an image, cut or padded with blanks.
void put_text(char* image, const FieldDesc& to, std::string_view text) {
  const size_t width = static_cast<size_t>(to.length);
  const size_t n = std::min(width, text.size());
  std::memcpy(image + to.offset, text.data(), n);
  std::memset(image + to.offset + n, ' ', width - n);
}

// Fills the fields of the plan in the target image `out` (blank there on entry) from the
// source image; the damaged memos among them are added to `damaged`.
void fill_image(const std::vector<FieldPlan>& plan, std::string_view in, char* out, Table& source, Table& target,
                int64_t& damaged) {
  for (const FieldPlan& p : plan) {
    if (p.fill == FieldFill::Blank) continue;
    const std::string_view stored = in.substr(static_cast<size_t>(p.from->offset), static_cast<size_t>(p.from->length));
    switch (p.fill) {
      case FieldFill::Same:
      case FieldFill::Text: put_text(out, *p.to, stored); break;
      case FieldFill::Number: {
        if (stored.find_first_not_of(' ') == std::string_view::npos) break;  // a blank number stays blank
        const double v = parse_stored_number(stored);
        const std::string text = format_fixed(v, p.to->length, p.to->decimals);
        if (text.empty()) {
          ErrorInfo info;
          info.kind = ErrorKind::FieldNumericOverflow;
          info.operands = {Value::number(v, p.from->length, p.from->decimals)};
          raise_error(std::move(info));
        }
        put_text(out, *p.to, text);
        break;
      }
      case FieldFill::Memo:
      case FieldFill::MemoToText: {
        const MemoFile::Text memo = source.memo_at(stored);
        if (memo.damaged) ++damaged;
        const std::string& text = memo.text;
        if (p.fill == FieldFill::MemoToText) {
          put_text(out, *p.to, text);
        } else {
          put_text(out, *p.to, target.new_memo(text, p.to->length));
        }
        break;
      }
      case FieldFill::TextToMemo: put_text(out, *p.to, target.new_memo(stored, p.to->length)); break;
      case FieldFill::Mismatch: {
        ErrorInfo info;
        info.kind = ErrorKind::TypeMismatch;
        info.operands = {decode_field(*p.from, in)};
        raise_error(std::move(info));
      }
      case FieldFill::Blank: break;
    }
  }
}

// How a target image is made from a source image: the bytes that come over as they are
// (the deleted mark, fields of the same type and width, the part of a text that fits)
// and the blanks (fields no source field fills, the rest of a wider text) as a few
// copies and fills of whole runs of bytes, each run as long as the two layouts allow;
// the fields that need more (numbers of another width or number of decimals, memos,
// mismatches) go field by field.
class ImagePlan {
 public:
  explicit ImagePlan(const std::vector<FieldPlan>& fields) {
    add(0, 0, 1);  // the deleted mark
    for (const FieldPlan& p : fields) {
      const auto to = static_cast<uint32_t>(p.to->offset);
      const auto width = static_cast<uint32_t>(p.to->length);
      if (p.fill == FieldFill::Blank) {
        add_blank(to, width);
      } else if (p.fill == FieldFill::Same && p.from->length == p.to->length) {
        add(static_cast<uint32_t>(p.from->offset), to, width);
      } else if (p.fill == FieldFill::Text) {
        const auto kept = std::min(width, static_cast<uint32_t>(p.from->length));
        add(static_cast<uint32_t>(p.from->offset), to, kept);
        add_blank(to + kept, width - kept);
      } else {
        add_blank(to, width);
        by_field_.push_back(p);
      }
    }
  }

  // Whether a target image is the source image (records of `source_len` bytes) with only
  // some runs of it made blank: every byte that comes over stays where it was, and no
  // field needs more than a copy.
  bool blanks_in_place(size_t source_len, size_t target_len) const {
    if (!by_field_.empty() || source_len != target_len) return false;
    return std::all_of(runs_.begin(), runs_.end(), [](const Run& r) { return r.blank || r.from == r.to; });
  }

  // Makes a source image a target image in place (see blanks_in_place()).
  void blank(char* image) const {
    for (const Run& r : runs_) {
      if (r.blank) std::memset(image + r.to, ' ', r.length);
    }
  }

  // Makes the target image `out` from the source image `in`; the damaged memos met are
  // added to `damaged`.
  void make(std::string_view in, char* out, Table& source, Table& target, int64_t& damaged) const {
    for (const Run& r : runs_) {
      if (r.blank) {
        std::memset(out + r.to, ' ', r.length);
      } else {
        std::memcpy(out + r.to, in.data() + r.from, r.length);
      }
    }
    if (!by_field_.empty()) fill_image(by_field_, in, out, source, target, damaged);
  }

 private:
  struct Run {
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t length = 0;
    bool blank = false;
  };

  void add(uint32_t from, uint32_t to, uint32_t length) {
    if (length == 0) return;
    if (!runs_.empty()) {
      Run& last = runs_.back();
      if (!last.blank && last.from + last.length == from && last.to + last.length == to) {
        last.length += length;
        return;
      }
    }
    runs_.push_back({from, to, length, false});
  }

  void add_blank(uint32_t to, uint32_t length) {
    if (length == 0) return;
    if (!runs_.empty()) {
      Run& last = runs_.back();
      if (last.blank && last.to + last.length == to) {
        last.length += length;
        return;
      }
    }
    runs_.push_back({0, to, length, true});
  }

  std::vector<Run> runs_;
  std::vector<FieldPlan> by_field_;
};

// Appends the records of the source area (record-number order; with a condition, those
// it passes) to the target area in batches of whole record images: the indexes learn
// each record, the header's count follows each batch, and no record is ever written
// blank first and filled after, so that a stop at any moment leaves only whole records.
// Returns the number of damaged memos copied.
int64_t append_records(WorkArea& source_area, WorkArea& target_area, const Condition* cond, bool write_behind) {
  target_area.flush();
  source_area.flush();
  Table& source = *source_area.table();
  Table& target = *target_area.table();
  const std::vector<FieldPlan> plan = plan_fields(target.fields(), source_area);
  const size_t len = static_cast<size_t>(target.record_length());
  const ImagePlan image_plan(plan);
  if (cond == nullptr && image_plan.blanks_in_place(static_cast<size_t>(source.record_length()), len)) {
    // The same layout, at most with fields renamed (those of a new name left blank):
    // each block read becomes the records to append where it lies.
    for_each_block(source, [&](char* images, int64_t, int64_t n) {
      for (int64_t i = 0; i < n; ++i) image_plan.blank(images + static_cast<size_t>(i) * len);
      append_rows(target_area, images, n);
      if (write_behind) target.start_writeback();
    });
    target_area.flush();
    return 0;  // no memo comes this way
  }
  const int64_t per_batch = static_cast<int64_t>(std::max<size_t>(1, kAppendBatch / len));
  const auto rows = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(per_batch) * len);
  int64_t queued = 0;
  const auto append_queued = [&] {
    append_rows(target_area, rows.get(), queued);
    queued = 0;
  };
  std::string tested;
  int64_t damaged = 0;
  for_each_image(source, [&](std::string_view in, int64_t recno) {
    if (cond) {
      tested.assign(in);
      const RecordImageScope scope(source_area, tested, recno);
      if (!cond->test()) return;
    }
    // Made in place in the batch's next slot; queued only once whole.
    image_plan.make(in, rows.get() + static_cast<size_t>(queued) * len, source, target, damaged);
    if (++queued < per_batch) return;
    append_queued();
    if (write_behind) target.start_writeback();
  });
  append_queued();
  target_area.flush();
  return damaged;
}

}  // namespace

void append_from_area(WorkArea& source_area) {
  WorkArea& target_area = current_table_area();
  if (!source_area.used()) raise_error(ErrorKind::DatabaseRequired);
  AreaGuard restore;
  // The new table is forced to the disk when whole: the disk starts on it batch by batch.
  append_records(source_area, target_area, nullptr, true);
  target_area.go_to(target_area.lastrec() + 1);
}

int64_t copy_to(std::string_view file, CopyFormat format, std::string_view condition) {
  WorkArea& area = current_table_area();
  AreaGuard restore;
  area.flush();
  std::string dos_name;
  const std::string target = command_path(file, format == CopyFormat::Table ? ".DBF" : ".TXT", dos_name);
  const Condition cond(condition, area.number());
  if (format == CopyFormat::Table) return copy_to_table(area, target, dos_name, cond);
  copy_to_text(area, target, dos_name, format, cond);
  return 0;
}

int64_t append_from(std::string_view file, CopyFormat format, std::string_view condition) {
  WorkArea& target = current_table_area();
  AreaGuard restore;
  target.flush();
  const AppendMark mark = target.table()->mark_appends();
  try {
    if (format == CopyFormat::Table) return append_from_table(target, file, condition);
    std::string dos_name;
    const std::string path = command_path(file, ".TXT", dos_name);
    append_from_text(target, path, dos_name, format);
    return 0;
  } catch (const OperationAbandoned&) {
    // The user would not go on on a full disk: the table as it was before the command.
    target.take_back_appends(mark);
    throw;
  }
}

void sort_to(std::string_view file, std::string_view field) {
  WorkArea& area = current_table_area();
  AreaGuard restore;
  area.flush();
  const int key_field = area.field_index(field);
  if (key_field < 0) {
    ErrorInfo info;
    info.kind = ErrorKind::UndefinedIdentifier;
    info.model = "_1";
    info.name = upper(alltrim(field));
    raise_error(std::move(info));
  }
  const FieldDesc& kf = area.fields()[static_cast<size_t>(key_field)];
  if (kf.type == 'M') raise_error(ErrorKind::TypeMismatch);
  std::string dos_name;
  const std::string target = command_path(file, ".DBF", dos_name);
  Table& source = *area.table();
  const size_t len = static_cast<size_t>(source.record_length());
  const size_t ks = static_cast<size_t>(kf.type == 'L' ? 1 : kf.length);
  // Each item: the sort key, the record number (big-endian, so equal keys keep record
  // order) and the whole record image.
  ExternalSorter sorter(ks + 4 + len, ks + 4, kSortBudget, target);
  const auto add = [&](std::string_view image, int64_t recno) {
    char* item = sorter.add();
    const std::string_view text = image.substr(static_cast<size_t>(kf.offset), static_cast<size_t>(kf.length));
    if (kf.type == 'N' || kf.type == 'F') {
      encode_stored_numeric_key(text, kf.length, kf.decimals, item);
    } else if (kf.type == 'L') {
      item[0] = decode_field(kf, image).boolean() ? 'T' : 'F';
    } else {
      std::memcpy(item, text.data(), ks);
    }
    const auto r = static_cast<uint32_t>(recno);
    const char be[4] = {static_cast<char>(r >> 24), static_cast<char>(r >> 16), static_cast<char>(r >> 8),
                        static_cast<char>(r)};
    std::memcpy(item + ks, be, 4);
    std::memcpy(item + ks + 4, image.data(), len);
  };
  const int64_t saved = area.recno();
  if (straight_scope(area)) {
    for_each_image(source, add);
  } else {
    for_each_in_scope(area, [&] { add(source.buffer(), area.recno()); });
  }
  sorter.finish();

  NewTableFile out(target, dos_name, source.fields(), source.language_driver());
  if (!source.has_memo()) {
    while (const char* item = sorter.next()) out.append_image(std::string_view(item + ks + 4, len));
  } else {
    // Memos are read from the source's memo file record by record.
    Table& t = out.table();
    std::vector<int> all;
    for (int i = 0; i < area.fcount(); ++i) all.push_back(i);
    int64_t damaged = 0;  // a sort tells no count
    while (const char* item = sorter.next()) {
      const auto* u = reinterpret_cast<const unsigned char*>(item + ks);
      const int64_t recno = (int64_t{u[0]} << 24) | (int64_t{u[1]} << 16) | (int64_t{u[2]} << 8) | int64_t{u[3]};
      area.go_to(recno);
      t.append_blank();
      copy_values(area, t, all, damaged);
    }
  }
  out.commit();
  area.go_to(saved);
}

}  // namespace zirm
