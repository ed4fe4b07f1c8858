// An open dBASE III table (.DBF) with its memo file (.DBT): the record buffer, reads and
// write-back, appends, deleted flags, locks, PACK and ZAP. The work area (workareas.h)
// adds the order, the filter and the empty-area rules on top of it.
//
// Caching rule. An exclusive table is read through a view of its file mapped into
// memory, where the platform gives one: nobody else can change or cut the file, and the
// view costs neither a copy nor heap memory. Otherwise records are read through a cache
// of blocks of many records each, as large as the process's cache budget allows
// (cache_budget.h), so that a walk in index order, which jumps about the file, reads
// each block once rather than once per record; every write of this table updates the
// cached copy. An exclusive table's cache holds for as long as the table is open. A
// shared table's cached records are as fresh as its locks make them: LOCK(), FLOCK()
// and SKIP 0 read the current record again from the file (and put it into the cache),
// and the whole cache is forgotten when a move starts afresh (GO TOP, GO BOTTOM) and
// when an index of the table shows that another station changed it. Between those
// points a move may show a record as this station last read it; records other stations
// append are read when a move first reaches them.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/byte_words.h"
#include "base/code_pages.h"
#include "platform/files.h"
#include "services/core/value.h"
#include "services/data/cache_arena.h"
#include "services/data/field_desc.h"
#include "services/data/file_formats.h"
#include "services/data/memo_file.h"

namespace zirm {

// Told about every record the table writes, so that the indexes stay up to date.
class RecordObserver {
 public:
  virtual ~RecordObserver() = default;
  // A new record has been appended; the table's buffer holds it (all blanks after
  // APPEND BLANK, the whole record after a batch of record images).
  virtual void record_appended(int64_t recno) = 0;
  // A changed record is about to be written back: `before` is the record as it was read
  // from the file (blanks for a record appended since), `after` the image being written.
  virtual void record_changed(int64_t recno, std::string_view before, std::string_view after) = 0;
  // The last record, whose stored image is `image`, is about to be cut off the file.
  virtual void record_removed(int64_t recno, std::string_view image) = 0;
  // Whether anything listens at the moment: when nothing does, a batch of appended
  // records need not be shown to it one by one.
  virtual bool listening() const { return true; }
};

// Creates a new, empty table file (and an empty memo file when a field is a memo),
// replacing any file of that name. Field offsets are computed here; `language_driver` is
// the header's byte 29 (the code page of the text; 0 says nothing). Returns the DOS error
// (kDosOk on success); an invalid field list gives kDosGeneralFailure.
int create_table(const std::string& linux_path, const std::vector<FieldDesc>& fields, uint8_t language_driver = 0);

// The code page of the text of a table whose header has this language-driver byte: the one
// the byte names, or the setting's (ZIRM_TABLE_CODEPAGE) when it names none this program
// has a table for.
CodePage table_code_page(uint8_t language_driver);

// The number a numeric field's stored text holds (blanks, sign, digits and point);
// anything that is not a number reads as 0.
double parse_stored_number(std::string_view stored);

// Writes into `out` (`length` bytes) what storing the number a plain decimal text holds
// (blanks, an optional sign, digits with an optional point, blanks) writes into a
// numeric field of that length and decimals, when that needs no rounding: at most
// `decimals` digits after the point and at most 15 digits in all, so that the value
// converts to exactly these digits. False (out untouched) for any other text, which
// needs the full conversion.
bool store_plain_number(std::string_view text, int length, int decimals, char* out);

// Whether a numeric field's stored text is exactly what storing its own value again
// would write (every number this program stores reads so): such a text can be used as
// it is where its value would be formatted again.
bool is_canonical_number(std::string_view stored, int decimals);

// The value of a field from its stored text (its bytes in a record image). A memo field
// gives an empty memo: its text lies in the memo file, which only the open table reaches.
Value stored_field_value(const FieldDesc& field, std::string_view stored);
// The same into an existing value, keeping the memory its text already has.
void read_stored_field(const FieldDesc& field, std::string_view stored, Value& out);

// The memo file path beside a table path (extension replaced by ".DBT", upper case when
// the table's own extension is upper case).
std::string memo_path_for(const std::string& table_path);

// Why a file is no table the program can use.
enum class TableFault {
  None,
  NotATable,         // empty, a directory, or a first byte that is no table's
  DamagedHeader,     // cut short, lengths that cannot be, no fields, no terminator, a field
                     // of length 0, a record length that fits neither the fields nor the file
  UnknownFieldType,  // a field type other than C, N, F, D, L and M
  NoPermission,      // the system refuses this account the reading of it
};

// What is wrong with a file a user named as a table, told before it is opened.
struct TableExamination {
  TableFault fault = TableFault::None;
  std::string field;  // UnknownFieldType: the field's name
  char type = 0;      // UnknownFieldType: its type letter
};
// Reads the header of the file at the Linux path (shared, for reading only) and says what
// keeps the program from using it as a table. A file another station holds, or that
// cannot be found, is no fault of its own: None (the open then says what it says).
TableExamination examine_table(const std::string& linux_path);
// The reason as the status row tells it after the file's name: "is not a dBASE III
// table", "has a damaged header", ...
std::string table_fault_text(const TableExamination& e);

// Where a run of appends starts (APPEND FROM): the record count, what the table appended
// so far, whether it had been changed, and the memo file's end.
struct AppendMark {
  int64_t count = 0;
  uint64_t appended = 0;
  bool changed = false;
  MemoFile::Mark memo;
};

class Table {
 public:
  struct OpenOutcome {
    std::unique_ptr<Table> table;  // nullptr on failure
    bool not_a_table = false;      // the file is no table: no error is raised for it
    TableFault fault = TableFault::None;  // why, when not_a_table
    int dos_error = 0;             // otherwise the DOS error of the failed open
    std::string failed_path;       // the file that could not be opened (table or memo)
    bool share_refused = false;    // refused because another open holds it (NETERR())
  };
  // Opens a table by its Linux path. `exclusive` denies every other opener; `read_only`
  // opens for reading only (shared).
  static OpenOutcome open(const std::string& linux_path, bool exclusive, bool read_only = false);

  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Writes pending changes, rewrites the header when the table was changed, releases the
  // locks and closes the files. Raises "disk full" when a write fails (the files are
  // closed all the same).
  void close();

  const std::string& path() const { return path_; }
  const std::vector<FieldDesc>& fields() const { return fields_; }
  int record_length() const { return record_len_; }
  int header_length() const { return header_len_; }
  bool exclusive() const { return exclusive_; }
  bool read_only() const { return read_only_; }
  bool has_memo() const { return memo_ != nullptr; }
  // The header's language-driver byte, and the code page of the text it stands for (taken
  // when the table was opened).
  uint8_t language_driver() const { return language_driver_; }
  CodePage code_page() const { return code_page_; }

  // The record count as last known; refresh_count() re-reads it from the file length.
  int64_t count() const { return count_; }
  int64_t refresh_count();

  // The current record: 1..count, or count + 1 for the phantom record.
  int64_t recno() const { return recno_; }
  bool at_phantom() const { return recno_ > count_; }
  // Writes pending changes, then makes record n current (out of range: the phantom).
  void go(int64_t n) {
    flush();
    recno_ = (n < 1 || n > count_) ? count_ + 1 : n;
    read_record(recno_);
  }
  // Asks the processor for record n's bytes where this table holds them already (its
  // view, a cached block), so that moving to it soon waits less for memory.
  void prefetch(int64_t n) const;
  // The same a step earlier: asks only for the note of where record n's cached copy lies,
  // which prefetch() must read before it can ask for the record.
  void prefetch_place(int64_t n) const;
  // Reads the current record again from the file (after a lock, SKIP 0).
  void reread();
  // Forgets the cached records of a shared table, so that the next moves read what the
  // file holds now (nothing to forget on an exclusive table).
  void forget_cached_records();

  bool deleted() const { return buf_[0] == dbf::kDeletedFlag; }
  // The current record image: the flag byte, then the fields.
  const std::string& buffer() const { return buf_; }
  // Exchanges the record buffer and the record number with another record's image of
  // the same length and its number (the index service evaluates the keys of records other
  // than the current one this way); the file is not touched. An image of another length
  // exchanges nothing.
  void swap_record(std::string& image, int64_t& recno);
  bool changed() const { return dirty_; }
  // Whether this station wrote records of a shared table since the last call (which
  // forgets them): what a COMMIT still has to make known to the other stations.
  bool take_unannounced_writes() { return std::exchange(unannounced_writes_, false); }

  // Field i of the current record as a value; get_into() makes `out` that value, keeping
  // the memory its text already has.
  Value get(int i);
  void get_into(int i, Value& out);
  // Whether memo field i of the current record can be read whole: no memo at all, or a
  // block number that points into the memo file at a memo that ends before the file does
  // and before the next memo in use starts. Anything else is damage (memo_at(); get()
  // then gives what it can read).
  bool memo_intact(int i);
  // Field i's stored text. The record buffer always holds a whole record, so every
  // field's bytes lie inside it.
  std::string_view raw(int i) const {
    const FieldDesc& f = fields_[static_cast<size_t>(i)];
    return {buf_.data() + f.offset, static_cast<size_t>(f.length)};
  }
  // Replaces field i: checks the lock and the kind, rounds numbers, writes memos. Raises
  // "lock required", "type mismatch" or (after storing asterisks) "field numeric
  // overflow". On the phantom record nothing changes.
  void put(int i, const Value& v);
  // Stores a value into field i of a record image of this table (record_length() bytes)
  // as put() stores it into the current record: the same kinds, rounding and errors (a
  // memo text goes into the memo file at once). The image then goes in whole through
  // append_images(), so that no record is ever written blank first.
  void put_into_image(std::string& image, int i, const Value& v);
  // DELETE / RECALL (the lock rule as for put).
  void set_deleted(bool on);
  // Replaces the whole current record (flag byte included) by an image of the record
  // length, as copying between tables of the same structure does (the lock rule as for
  // put; memo fields are copied as block numbers, so only between tables without memos).
  void put_image(std::string_view image);

  // Writes the buffer back when it was changed (the "disk full" question on a short
  // write).
  void flush() {
    if (dirty_) write_back();
  }

  // The memo a memo field's stored text points to ("" when it points to none). A stored
  // text that is no block number (a sign, a letter), a block past the end of the memo
  // file, a memo without its end byte and a number with no memo file to point into are
  // damage: the text is then what can be read (MemoFile::read()).
  MemoFile::Text memo_at(std::string_view stored);
  // Stores a text as a new memo at the end of the memo file and returns what a memo
  // field of `width` then holds (the block number right-aligned); blanks for an empty
  // text or a table without memo file.
  std::string new_memo(std::string_view text, int width);
  // Appends whole record images (flag byte and fields, record_length() bytes each) at
  // the end of an exclusive table in one write, as the batch below does; the pointer then
  // goes to the phantom record. The bulk copies of a rebuilt table write through this.
  void append_images(std::string_view images);

  // Asks the system to start writing what this table's file holds to the disk now,
  // without waiting: for a table that is forced to the disk when whole, so that the
  // force then waits for little more than the last writes. Makes nothing durable itself.
  void start_writeback();

  // Reads up to n record images (flag byte and fields) from record `first` on into
  // `out`, which holds n * record_length() bytes, straight from the file after writing
  // pending changes: the bulk commands and the index build read through this. Returns the
  // number of whole records read.
  int64_t read_images(int64_t first, int64_t n, char* out);

  // APPEND BLANK. Returns false when a shared table's new record could not be locked
  // (NETERR()); the pointer then has not moved.
  bool append_blank();
  // Appends n whole record images (flag byte and fields, record_length() bytes each,
  // memo fields blank) in one go, as n APPEND BLANKs each followed by the replacement of
  // every field would: the indexes learn each record's key, and the last record is
  // current (and, on a shared table, locked) afterwards. A shared table appends them
  // under one header lock with every new record locked meanwhile. Returns the number
  // appended: 0 when a shared table's next records are locked by another station, the
  // pointer then not moved.
  int64_t append_images(const char* images, int64_t n);
  // Takes back the current record when it is the last of the file and this station holds
  // its lock (or the file lock, or the table exclusively): the record an APPEND BLANK of
  // this station added and nobody has appended behind since. The indexes forget its
  // entries, then the file ends before it (a shared table does both under its header
  // lock, so that no other station appends meanwhile); its lock is released and the
  // pointer goes to the phantom record. False, nothing changed, when it is not the last
  // record any more or not locked here.
  bool remove_last_appended();

  AppendMark mark_appends();
  // Takes back every record appended since the mark, when they are still the last of the
  // file and this station appended them all (nobody appended behind them): the indexes
  // forget them, the file ends after the marked count again with the header as it was,
  // and the memos written for them go from the memo file's end. False, nothing changed,
  // when another station appended meanwhile. The operation a refused "disk full" question
  // abandons calls it on the way out.
  bool take_back_appends(const AppendMark& mark);

  // Record and file locks; on an exclusive table every request succeeds.
  bool lock_record();
  bool lock_file();
  void unlock();
  int64_t locked_record() const { return locked_record_; }
  bool file_locked() const { return file_locked_; }
  // Whether the current record may be changed (exclusive, file lock, or its record lock).
  bool may_change() const;

  // PACK and ZAP on an exclusive table: the new file is written beside the old one and
  // replaces it through the swap note (table_swap.h), so an interruption leaves either the
  // old or the new table, with the memo file and indexes that go with it. The current
  // record afterwards is the phantom; the caller positions.
  void pack();
  void zap();
  // The same in steps, for a caller that builds the indexes from the new records before
  // anything takes a name: stage_pack()/stage_zap() write the new table (and ZAP's new
  // memo file) beside the old, which stay untouched, and the table reads the new records
  // from then on; commit_staged() puts them in place with the indexes whose new files
  // wait at swap_index_path(); abandon_staged() removes the new files and goes back to the
  // old ones (the waiting indexes are the caller's).
  void stage_pack();
  void stage_zap();
  void commit_staged(const std::vector<std::string>& indexes);
  void abandon_staged();

  void set_observer(RecordObserver* observer) { observer_ = observer; }

 private:
  friend TableExamination examine_table(const std::string& linux_path);
  // Reads from the staged new file from now on, keeping the old one (see stage_pack()).
  void use_staged(std::unique_ptr<File> fresh, int64_t count);
  Table() = default;
  TableFault parse_header(const unsigned char* head, size_t n, int64_t file_size);
  // Record n into the buffer: straight from the block the last lookup found while the
  // moves stay in it, else through the cache.
  void read_record(int64_t n) {
    if (n >= last_first_ && n < last_end_) {
      const char* record = last_data_ + (n - last_first_) * record_len_;
      // A pass goes on through the block: the bytes a page further on are asked for now,
      // so that crossing into the next page of memory waits less (asking never faults).
      __builtin_prefetch(record + kPassAhead);
      take_image(record);
      return;
    }
    read_record_slow(n);
  }
  // A record's image into the buffer: a short one in words rather than by a call.
  void take_image(const char* record) {
    if (buf_.size() <= 256) {
      byte_words::copy_exact(buf_.data(), record, buf_.size());
    } else {
      std::memcpy(buf_.data(), record, buf_.size());
    }
  }
  static constexpr int64_t kPassAhead = 4096;
  void read_record_slow(int64_t n);
  void write_back();
  // The image of record n from the view or the cache (read into the cache when
  // missing), or nullptr when the file cannot deliver it.
  const char* cached_record(int64_t n);
  void remember_block(const char* data, int64_t first, int64_t n);
  void clear_cache();
  void write_record(int64_t n, const std::string& image);
  void read_fresh(int64_t n);
  void check_may_change();
  void blank_buffer();
  void release_locks();
  void rewrite_header();
  // Writes the header with the given record count (and today's date).
  void write_count_header(int64_t count);
  // On an exclusive open: the header's count, a part-written last record and the end mark
  // put right when a writer stopped short left them wrong.
  void mend_end(int64_t file_size);
  void store_field(std::string& image, int i, const Value& v);
  void header_bytes(unsigned char* out, int64_t count) const;
  std::unique_ptr<File> replacement(const std::function<void(File&)>& fill);
  void with_header_lock(const std::function<void()>& fn);

  std::string path_;
  std::unique_ptr<File> file_;
  // While a PACK or ZAP is staged: the table file and record count it replaces, and ZAP's
  // new memo file.
  std::unique_ptr<File> replaced_file_;
  int64_t replaced_count_ = 0;
  std::unique_ptr<File> staged_memo_;
  std::unique_ptr<MemoFile> memo_;
  // The first block of a memo in use after `block` (0 for none): where a memo without its
  // end byte ends at the latest. The blocks the records point to are gathered once per
  // record count and memo file size.
  uint32_t next_memo_start(uint32_t block);
  std::vector<uint32_t> memo_starts_;
  int64_t memo_starts_count_ = -1;
  int64_t memo_starts_size_ = -1;
  std::vector<FieldDesc> fields_;
  std::vector<unsigned char> header_;  // the header as read (kept for PACK and ZAP)
  int header_len_ = 0;
  int record_len_ = 0;
  uint8_t language_driver_ = 0;
  CodePage code_page_ = CodePage::k437;
  bool exclusive_ = false;
  bool read_only_ = false;

  int64_t count_ = 0;
  int64_t recno_ = 1;
  std::string buf_;
  std::string before_;  // the record as read, kept while the buffer is changed
  bool dirty_ = false;
  bool table_changed_ = false;
  bool unannounced_writes_ = false;
  uint64_t appended_ = 0;  // records this table appended since it was opened

  int64_t locked_record_ = 0;
  bool file_locked_ = false;

  // Read cache: block b holds records b * per_block_ + 1 onwards. blocks_[b] holds all a
  // lookup needs: where its records lie (a slot of arena_; nullptr when it is not
  // cached), how many were read, and in which epoch; a block read in an earlier epoch
  // (before the cached records were last forgotten) counts as not cached. slots_ lists
  // the block each slot holds, for the clock that picks a slot to use again.
  struct BlockEntry {
    char* data = nullptr;
    int64_t n = 0;  // records held
    uint64_t epoch = 0;
    bool referenced = false;
  };
  struct CacheSlot {
    int64_t block = -1;
    char* data = nullptr;  // room for a whole block
  };
  const char* read_block(BlockEntry& b, int64_t block);
  int64_t free_slot();
  const char* read_ahead(int64_t n);
  void map_file();
  const char* viewed_record(int64_t n);
  // The view of an exclusive table's file, and how many of its bytes the file is known
  // to hold (only those are ever read through it).
  std::unique_ptr<FileView> view_;
  uint64_t view_known_ = 0;
  void patch_cache(int64_t n, const char* image);
  char* cached_copy(int64_t n) const;
  const BlockEntry* block_entry(int64_t n) const;
  std::unique_ptr<CacheArena> arena_;
  std::vector<CacheSlot> slots_;
  std::vector<BlockEntry> blocks_;
  size_t cache_hand_ = 0;
  size_t cache_bytes_ = 0;  // taken from the cache budget
  int64_t per_block_ = 1;
  uint64_t epoch_ = 1;
  // The records [last_first_, last_end_) of the block the last lookup found, at
  // last_data_: a pass through the table stays in one block for many records, and those
  // need neither a division nor a look at blocks_.
  const char* last_data_ = nullptr;
  int64_t last_first_ = 0;
  int64_t last_end_ = 0;
  // The records a pass read ahead last, kept apart from the cached blocks.
  std::vector<char> stream_;
  int64_t stream_first_ = 0;
  int64_t stream_n_ = 0;

  RecordObserver* observer_ = nullptr;
};

}  // namespace zirm
