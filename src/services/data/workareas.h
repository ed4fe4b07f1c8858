// Floor services/data/: tables, memo files, NTX indexes, memory-variable files, work areas,
// record scope, bulk copy, external sort and the text formats. It includes services/expr/,
// services/core/ and platform/.
//
// Work areas: numbered slots 1-255, each holding at most one open table with its record
// pointer, locks, and (through the index service) its indexes and filter. Every table
// operation of the procedures goes through the current area or an aliased one.
//
// This header is the interface the expression evaluator, the forms, the browse and the
// procedures use. Its implementation lives with the table service (table files, memo
// files, locks); the index service adds ordered movement and search.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_pages.h"
#include "services/core/value.h"
#include "services/data/field_desc.h"

namespace zirm {

class Table;  // an open table file with its memo file (table service)
struct AppendMark;
class WorkArea;

// An order of the records other than record-number order (a controlling index). Each
// call answers a record number, 0 when there is none.
class RecordOrder {
 public:
  virtual ~RecordOrder() = default;
  virtual int64_t first() = 0;
  virtual int64_t last() = 0;
  // The record after / before the current one (whose image is in the area's buffer).
  virtual int64_t next(int64_t recno) = 0;
  virtual int64_t prev(int64_t recno) = 0;
};

// What the index service attaches to an area: the controlling order, and the upkeep of
// the open indexes when records are written, appended, packed or zapped.
class AreaExtension {
 public:
  virtual ~AreaExtension() = default;
  // The controlling order, nullptr for record-number order.
  virtual RecordOrder* order() = 0;
  // A new record was appended; the area's buffer holds it (all blanks).
  virtual void record_appended(WorkArea& area, int64_t recno) = 0;
  // A changed record is about to be written back: `before` is the record as it was read
  // from the file (blanks for a record appended since), `after` the image being written.
  virtual void record_changed(WorkArea& area, int64_t recno, std::string_view before,
                              std::string_view after) = 0;
  // The last record, whose stored image is `image`, is about to be cut off the table:
  // its entries leave every open index.
  virtual void record_removed(WorkArea& area, int64_t recno, std::string_view image) = 0;
  // Records of a shared table were written since the last commit: the other stations are
  // to read them afresh (every open index's update counter is raised).
  virtual void announce_change(WorkArea& area) = 0;
  // The table was rewritten in place (records taken back): rebuild every open index.
  virtual void rebuild(WorkArea& area) = 0;
  // PACK or ZAP wrote the new table beside the old one and the area reads it: every open
  // index in the table's folder is built from it into its waiting file
  // (swap_index_path()), each named in `staged` before its build begins.
  virtual void stage_rebuild(WorkArea& area, std::vector<std::string>& staged) = 0;
  // The new table and the waiting index files took their names: the indexes are opened
  // again there; one outside the table's folder is rebuilt in its place.
  virtual void swapped_in(WorkArea& area) = 0;
  // The table is being closed (pending changes are already written).
  virtual void closing(WorkArea& area) = 0;
};

class WorkArea {
 public:
  explicit WorkArea(int number);
  ~WorkArea();
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;

  int number() const { return number_; }
  bool used() const;
  // The alias of the open table ("" when the area is empty).
  std::string alias() const;

  // USE: closes whatever is open here, then opens the table (".DBF" added when the name
  // has no extension). `exclusive` forces an exclusive open; otherwise the exclusive
  // setting decides. A missing or unopenable file raises the open error (after a sharing
  // conflict NETERR() is true and, when the error procedures answer false, the area is
  // simply left empty); a file that is not a table leaves the area empty without error.
  // `read_only` opens for reading only (the source of APPEND FROM).
  void use(std::string_view name, bool exclusive = false, bool read_only = false);
  // USE without a name: writes pending changes, rewrites the header when the table was
  // changed, releases the locks and closes the files.
  void close();

  // Movement (in index order when an index controls the area; the filter and the
  // deleted setting applied).
  void go_top();
  void go_bottom();
  void go_to(int64_t recno);  // out of range gives the phantom record
  void skip(int64_t n = 1);

  bool eof() const { return !table_ || eof_; }
  bool bof() const { return !table_ || bof_; }
  int64_t recno() const;
  int64_t lastrec() const;
  bool deleted() const;
  bool found() const;
  void set_found(bool f);

  // Fields of the open table (empty list when the area is empty).
  const std::vector<FieldDesc>& fields() const;
  int fcount() const;
  // The code page of the open table's text (437 when the area is empty).
  CodePage code_page() const;
  // Index (0-based) of a field by name (10 significant characters, any case), or -1.
  int field_index(std::string_view name) const;
  // FIELDNAME(n): the name of field n (1-based), "" out of range.
  std::string field_name(int n) const;
  // The type letter of a field of the open table ("C" "N" "D" "L" "M"), or "" when the
  // name is no field here (TYPE() of a field name).
  std::string field_type(std::string_view name) const;
  // AFIELDS(): fills the given arrays (nullptr or a non-array value = omitted) with the
  // names, type letters, lengths and decimals, as many as the shortest given array
  // holds and no more than FCOUNT(); returns the number filled.
  int afields(Value* names, Value* types, Value* lengths, Value* decimals) const;
  // Reads / replaces field i of the current record. Reading or replacing in an empty area
  // raises "database required"; a value of the wrong kind raises "type mismatch"; on a
  // shared table, replacing without the record or file lock raises "lock required".
  Value get_field(int i);
  void put_field(int i, const Value& v);
  // Reads field i into `out` as get_field() would give it, keeping the memory out's text
  // already has (a field read again and again into one value allocates only once).
  void read_field(int i, Value& out);

  void append_blank();
  // Appends n whole record images in one go (see Table::append_images): the last one
  // becomes current. Returns the number appended, 0 when a shared table's next records
  // are locked by another station (NETERR()).
  int64_t append_images(const char* images, int64_t n);
  // Takes back the record this station appended last while it is still the last one
  // and locked here (see Table::remove_last_appended); the pointer is then on the
  // phantom record. False, nothing changed, otherwise.
  bool remove_last_appended();
  // Takes back the records appended since the mark (see Table::take_back_appends). The
  // indexes forget them; an index that cannot (a write to it was refused half-way) is
  // built again. Never raises: it runs on the way out of an abandoned operation.
  void take_back_appends(const AppendMark& mark);
  void delete_record();
  void recall();
  void pack();
  void zap();

  bool lock();   // LOCK() / RLOCK()
  bool flock();  // FLOCK()
  void unlock();
  // Writes a changed record buffer back (before bulk commands).
  void flush();
  // COMMIT: flush(), and when this station wrote records of the shared table since the
  // last commit, tells the other stations so through the open indexes, so that their next
  // move reads the records afresh. Closing the table commits too.
  void commit();

  bool is_shared() const;

  // Whether the current record passes the filter and the deleted setting (what every
  // move but GOTO requires of the record it stops on).
  bool record_visible();

  // The filter: moves (GO TOP, GO BOTTOM, SKIP) pass over records for which the
  // predicate is false. An empty text removes it; closing the table removes it too.
  void set_filter(std::string text, std::function<bool()> predicate);
  const std::string& filter_text() const { return filter_text_; }

  // The index service's part of the area (nullptr when none). Attaching replaces the
  // previous one; closing the table drops it after calling its closing().
  void attach(std::unique_ptr<AreaExtension> extension);
  AreaExtension* extension() { return extension_.get(); }

  // The table service object (nullptr when the area is empty); for the index service,
  // the bulk commands and the tests.
  Table* table();

 private:
  // PACK's and ZAP's last step: the new table and its indexes take their names together.
  void swap_in_rewritten();
  class Observer;
  friend class RecordImageScope;
  bool visible();
  void settle_forward();
  void settle_backward();
  void to_phantom();
  int64_t next_of(int64_t recno);
  int64_t prev_of(int64_t recno);

  int number_;
  std::unique_ptr<Table> table_;
  std::unique_ptr<Observer> observer_;
  std::unique_ptr<AreaExtension> extension_;
  std::string filter_text_;
  std::function<bool()> filter_;
  bool found_ = false;
  bool bof_ = true;
  bool eof_ = true;
};

// Makes another image of a record the area's current record for as long as it lives,
// without reading or writing the file: the index service computes the keys of records
// other than the current one this way (every record of INDEX ON, the image a record had
// before a change). The fields, RECNO(), DELETED(), EOF() and BOF() then describe that
// record; the area's own record and position come back when the scope ends. `image` (the
// flag byte and the fields) is exchanged with the table's buffer meanwhile.
class RecordImageScope {
 public:
  RecordImageScope(WorkArea& area, std::string& image, int64_t recno);
  ~RecordImageScope();
  RecordImageScope(const RecordImageScope&) = delete;
  RecordImageScope& operator=(const RecordImageScope&) = delete;

 private:
  WorkArea& area_;
  std::string& image_;
  int64_t recno_;
  bool bof_;
  bool eof_;
};

class WorkAreas {
 public:
  static constexpr int kCount = 255;
  static constexpr int kUserAreas = 250;  // 251-255 belong to the bulk commands

  WorkAreas();
  ~WorkAreas();

  // SELECT n / SELECT(): the current area number (1 at start-up).
  int selected() const { return current_; }
  void select(int n);
  WorkArea& current() { return area(current_); }
  WorkArea& area(int n);

  // SELECT(alias): the area number named by an alias, a letter A-J, or a number as
  // text; 0 when none.
  int area_of(std::string_view alias) const;
  // The area an "alias->" prefix names, or nullptr when no such area or alias exists.
  WorkArea* resolve(std::string_view alias);

  // CLOSE DATABASES: closes every area, then makes area 1 current.
  void close_all();
  // UNLOCK ALL.
  void unlock_all();
  // COMMIT: writes the pending changes of every open table, so that other stations see
  // them.
  void commit_all();

 private:
  std::vector<std::unique_ptr<WorkArea>> areas_;
  int current_ = 1;
};

// The program's work areas.
WorkAreas& workareas();

// Makes an area current for as long as the guard lives, then the earlier one again.
class AreaGuard {
 public:
  explicit AreaGuard(int area) : saved_(workareas().selected()) { workareas().select(area); }
  AreaGuard() : saved_(workareas().selected()) {}
  ~AreaGuard() { workareas().select(saved_); }
  AreaGuard(const AreaGuard&) = delete;
  AreaGuard& operator=(const AreaGuard&) = delete;

 private:
  int saved_;
};

}  // namespace zirm
