/*
 * Keeps the program's numbered work areas, each owning at most one open table, and moves each
 * area's record pointer over that table. use() opens a table, installs the area's Observer so the
 * table's write notifications reach an attached extension, and goes to the top. close() commits,
 * lets the extension finish, then closes the table; it clears the filter, extension and flags even
 * when a step throws, and rethrows afterwards. Every move goes through next_of() and prev_of(),
 * which follow the extension's order when there is one and record numbers otherwise, and stops
 * only on records visible() accepts. bof_ and eof_ are kept here beside the table's own position,
 * and RecordImageScope saves and restores them around a swapped-in image.
 */
#include "services/data/workareas.h"

#include <exception>
#include <stdexcept>

#include "base/runtime_state.h"
#include "platform/dos_paths.h"
#include "platform/files.h"
#include "services/core/errors.h"
#include "services/core/settings.h"
#include "services/data/table.h"
#include "services/data/table_swap.h"

namespace zirm {

namespace {

// A function-local static, so fields() of an empty area can hand out a reference that outlives the
// call.
const std::vector<FieldDesc>& no_fields() {
  static const std::vector<FieldDesc> none;
  return none;
}

// The name an open error reports for the file that failed.
std::string failed_name(const std::string& dos_name, const std::string& failed_path,
                        const std::string& table_path) {
  // An empty failed path, or the table's own path, names the table itself; any other failed path
  // is reported under the name memo_path_for() derives from the DOS name.
  if (failed_path.empty() || failed_path == table_path) return dos_name;
  return memo_path_for(dos_name);
}

}  // namespace

// Hands the table's write notifications to the area's extension.
class WorkArea::Observer final : public RecordObserver {
 public:
  // Each notification is passed on only while an extension is attached; listening() answers the
  // same test.
  explicit Observer(WorkArea& area) : area_(area) {}
  void record_appended(int64_t recno) override {
    if (area_.extension_) area_.extension_->record_appended(area_, recno);
  }
  void record_changed(int64_t recno, std::string_view before, std::string_view after) override {
    if (area_.extension_) area_.extension_->record_changed(area_, recno, before, after);
  }
  void record_removed(int64_t recno, std::string_view image) override {
    if (area_.extension_) area_.extension_->record_removed(area_, recno, image);
  }
  bool listening() const override { return area_.extension_ != nullptr; }

 private:
  WorkArea& area_;
};

WorkArea::WorkArea(int number) : number_(number), observer_(std::make_unique<Observer>(*this)) {}

WorkArea::~WorkArea() {
  try {
    close();
  } catch (...) {
    // Reported by close() where it is called explicitly; a destructor cannot.
  }
}

bool WorkArea::used() const { return table_ != nullptr; }

std::string WorkArea::alias() const {
  return table_ ? normalize_name(path_base_name(table_->path())) : std::string();
}

Table* WorkArea::table() { return table_.get(); }

bool WorkArea::is_shared() const { return table_ && !table_->exclusive(); }

// close() runs first, so a failed open leaves the area empty rather than still holding the earlier
// table.
void WorkArea::use(std::string_view name, bool exclusive, bool read_only) {
  close();
  if (alltrim(name).empty()) return;  // USE without a name only closes
  std::string dos_name(name);
  // E.g. CUSTOMER becomes CUSTOMER.DBF; a name that already has an extension stays as given.
  if (!path_has_extension(dos_name)) dos_name += ".DBF";
  // Retries the open for as long as the error procedures answer logical true; any other answer
  // returns with the area empty.
  for (;;) {
    const std::string linux_path = dos_to_linux(dos_name);
    Table::OpenOutcome out;
    // An empty Linux path means the DOS name could not be mapped; the open is not attempted and an
    // invalid drive is reported.
    if (linux_path.empty()) {
      out.dos_error = kDosInvalidDrive;
    } else {
      // The exclusive setting forces an exclusive open even when the caller did not ask for one.
      out = Table::open(linux_path, exclusive || settings().exclusive, read_only);
    }
    if (out.table) {
      table_ = std::move(out.table);
      break;
    }
    if (out.not_a_table) {
      set_neterr(false);
      return;  // the area stays empty without an error
    }
    set_doserror(out.dos_error);
    // Only a sharing lock that another open holds is a network error, which USE_NET
    // waits on; a file the system refuses is an open error like any other.
    set_neterr(out.share_refused);
    ErrorInfo info;
    info.kind = ErrorKind::OpenError;
    info.name = failed_name(dos_name, out.failed_path, linux_path);
    info.dos_error = out.dos_error;
    const Value answer = report_error(std::move(info));
    if (!(answer.is_logical() && answer.boolean())) return;
  }
  // Both error flags are cleared only once a table is open.
  set_neterr(false);
  set_doserror(kDosOk);
  table_->set_observer(observer_.get());
  go_top();
}

void WorkArea::close() {
  if (!table_) return;
  // The exception is held rather than let out at once, so the area is cleared whatever step
  // failed.
  std::exception_ptr failure;
  try {
    commit();
    if (extension_) extension_->closing(*this);
    table_->close();
  } catch (...) {
    failure = std::current_exception();
  }
  // The extension is dropped after its closing() and before the table object is released.
  extension_.reset();
  filter_ = nullptr;
  filter_text_.clear();
  table_.reset();
  found_ = false;
  bof_ = eof_ = true;
  if (failure) std::rethrow_exception(failure);
}

// The phantom record never counts as visible, whatever the filter says.
bool WorkArea::record_visible() { return table_ && !table_->at_phantom() && visible(); }

// Inline, as next_of(): every move asks, once per record it passes.
inline bool WorkArea::visible() {
  // With the deleted setting on, deleted records are passed over; the filter predicate runs only
  // on records that survive that test.
  if (settings().deleted && table_->deleted()) return false;
  if (filter_ && !filter_()) return false;
  return true;
}

inline int64_t WorkArea::next_of(int64_t recno) {
  // The usual step first: in record-number order to a record known to be there.
  if (!extension_ && recno < table_->count()) return recno + 1;
  RecordOrder* order = extension_ ? extension_->order() : nullptr;
  if (order) return order->next(recno);
  // Reached with recno at or past count when no extension is attached, or with any recno when an
  // extension has no order.
  if (recno + 1 <= table_->count()) return recno + 1;
  // Past the last record known: a shared table may have grown meanwhile.
  if (recno + 1 <= table_->refresh_count()) return recno + 1;
  return 0;
}

int64_t WorkArea::prev_of(int64_t recno) {
  RecordOrder* order = extension_ ? extension_->order() : nullptr;
  if (order) return order->prev(recno);
  // Record 1 has no predecessor: 0, as next_of() answers at the end.
  return recno > 1 ? recno - 1 : 0;
}

void WorkArea::to_phantom() {
  // The phantom is one past the last known record; bof_ is left for the caller to decide.
  table_->go(table_->count() + 1);
  eof_ = true;
}

// From the current record, forward to the first visible one (or the phantom).
void WorkArea::settle_forward() {
  // Callers clear eof_ before this, so the loop ends on the first visible record or once
  // to_phantom() sets eof_.
  while (!eof_ && !visible()) {
    const int64_t r = next_of(table_->recno());
    if (r == 0) {
      to_phantom();
      return;
    }
    table_->go(r);
  }
}

void WorkArea::go_top() {
  if (!table_) return;
  // Pending changes are written and cached records dropped before the first record is chosen.
  table_->flush();
  table_->forget_cached_records();
  RecordOrder* order = extension_ ? extension_->order() : nullptr;
  // Without an order the first record is 1, or 0 for an empty table.
  const int64_t r = order ? order->first() : (table_->count() > 0 ? 1 : 0);
  bof_ = eof_ = false;
  if (r == 0) {
    to_phantom();
  } else {
    table_->go(r);
    settle_forward();
  }
  // BOF ends up true exactly when settling found no visible record and landed on the phantom.
  bof_ = eof_;
}

void WorkArea::go_bottom() {
  if (!table_) return;
  table_->flush();
  table_->forget_cached_records();
  RecordOrder* order = extension_ ? extension_->order() : nullptr;
  // Only record-number order takes its last record from the count, so only it refreshes the count.
  if (!order) table_->refresh_count();
  int64_t r = order ? order->last() : table_->count();
  bof_ = eof_ = false;
  // Walks back until a visible record; when none is found the pointer sits on the phantom with BOF
  // and EOF both set.
  while (r != 0) {
    table_->go(r);
    if (visible()) return;
    r = prev_of(r);
  }
  to_phantom();
  bof_ = true;
}

void WorkArea::go_to(int64_t recno) {
  if (!table_) return;
  table_->flush();
  // Only a number past the known count refreshes it, so a record another station appended can
  // still be reached.
  if (recno > table_->count()) table_->refresh_count();
  table_->go(recno);
  // GOTO applies no filter: in a table of 5, go_to(9) gives EOF only; in an empty table, go_to(1)
  // gives EOF and BOF.
  eof_ = table_->at_phantom();
  bof_ = eof_ && table_->count() == 0;
}

void WorkArea::skip(int64_t n) {
  if (!table_) return;
  table_->flush();
  if (n == 0) {
    // SKIP 0 rereads the current record and leaves both flags as they were.
    table_->reread();
    return;
  }
  if (n > 0) {
    bof_ = false;
    // Each of the n steps moves to the next visible record; a step that reaches the phantom ends
    // the rest.
    for (int64_t i = 0; i < n && !eof_; ++i) {
      for (;;) {
        const int64_t r = next_of(table_->recno());
        if (r == 0) {
          to_phantom();
          break;
        }
        table_->go(r);
        if (visible()) break;
      }
    }
    return;
  }
  for (int64_t i = 0; i < -n; ++i) {
    if (eof_) {
      // Back from the phantom record: onto the last visible record.
      go_bottom();
      // go_bottom() found no visible record at all, so there is nothing left to step back over.
      if (eof_) return;
      continue;
    }
    // E.g. on record 3 with records 1 and 2 filtered out, SKIP -1 passes 2 and 1, finds nothing
    // before 1, returns to 3 and sets BOF.
    const int64_t start = table_->recno();
    for (;;) {
      const int64_t r = prev_of(table_->recno());
      if (r == 0) {
        // Nothing before: stay on the first visible record.
        table_->go(start);
        bof_ = true;
        return;
      }
      table_->go(r);
      if (visible()) break;
    }
  }
}

RecordImageScope::RecordImageScope(WorkArea& area, std::string& image, int64_t recno)
    : area_(area), image_(image), recno_(recno), bof_(area.bof_), eof_(area.eof_) {
  area_.table_->swap_record(image_, recno_);
  area_.bof_ = false;
  area_.eof_ = false;
}

RecordImageScope::~RecordImageScope() {
  area_.table_->swap_record(image_, recno_);
  area_.bof_ = bof_;
  area_.eof_ = eof_;
}

int64_t WorkArea::recno() const { return table_ ? table_->recno() : 0; }
int64_t WorkArea::lastrec() const { return table_ ? table_->count() : 0; }
bool WorkArea::deleted() const { return table_ && table_->deleted(); }
bool WorkArea::found() const { return found_; }
void WorkArea::set_found(bool f) { found_ = f; }

const std::vector<FieldDesc>& WorkArea::fields() const { return table_ ? table_->fields() : no_fields(); }

CodePage WorkArea::code_page() const { return table_ ? table_->code_page() : CodePage::k437; }

int WorkArea::fcount() const { return static_cast<int>(fields().size()); }

int WorkArea::field_index(std::string_view name) const {
  const std::string key = normalize_name(alltrim(name));
  const std::vector<FieldDesc>& list = fields();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].name == key) return static_cast<int>(i);
  }
  return -1;
}

std::string WorkArea::field_name(int n) const {
  // n is 1-based here, unlike the 0-based index field_index() returns.
  if (n < 1 || n > fcount()) return "";
  return fields()[static_cast<size_t>(n - 1)].name;
}

std::string WorkArea::field_type(std::string_view name) const {
  const int i = field_index(name);
  if (i < 0) return "";
  return std::string(1, fields()[static_cast<size_t>(i)].type);
}

int WorkArea::afields(Value* names, Value* types, Value* lengths, Value* decimals) const {
  Value* arrays[] = {names, types, lengths, decimals};
  // room starts at FCOUNT() and shrinks to the shortest given array: 5 fields with arrays of 3 and
  // 8 fill 3 entries of each.
  size_t room = static_cast<size_t>(fcount());
  bool any = false;
  for (Value* a : arrays) {
    if (!a || !a->is_array() || !a->arr()) continue;
    room = std::min(room, a->arr()->size());
    any = true;
  }
  if (!any) return 0;
  const std::vector<FieldDesc>& list = fields();
  for (size_t i = 0; i < room; ++i) {
    const FieldDesc& f = list[i];
    if (names && names->is_array()) (*names->arr())[i] = Value::character(f.name);
    if (types && types->is_array()) (*types->arr())[i] = Value::character(std::string(1, f.type));
    if (lengths && lengths->is_array()) (*lengths->arr())[i] = Value::number(f.length);
    if (decimals && decimals->is_array()) (*decimals->arr())[i] = Value::number(f.decimals);
  }
  return static_cast<int>(room);
}

Value WorkArea::get_field(int i) {
  Value v;
  read_field(i, v);
  return v;
}

void WorkArea::read_field(int i, Value& out) {
  if (!table_) raise_error(ErrorKind::DatabaseRequired);
  // An index out of range yields an empty value rather than an error.
  if (i < 0 || i >= static_cast<int>(table_->fields().size())) {
    out = Value();
    return;
  }
  table_->get_into(i, out);
}

void WorkArea::put_field(int i, const Value& v) {
  if (!table_) raise_error(ErrorKind::DatabaseRequired);
  // An index out of range is ignored without an error.
  if (i < 0 || i >= fcount()) return;
  table_->put(i, v);
}

void WorkArea::append_blank() {
  if (!table_) raise_error(ErrorKind::DatabaseRequired);
  // The flags change only when the table reports that a record was appended.
  if (table_->append_blank()) bof_ = eof_ = false;
}

int64_t WorkArea::append_images(const char* images, int64_t n) {
  if (!table_) raise_error(ErrorKind::DatabaseRequired);
  const int64_t added = table_->append_images(images, n);
  if (added > 0) bof_ = eof_ = false;
  return added;
}

void WorkArea::take_back_appends(const AppendMark& mark) {
  if (!table_) return;
  // Only runtime errors and abandoned operations are caught, so this can run while another failure
  // is unwinding.
  try {
    table_->take_back_appends(mark);
    bof_ = eof_ = true;
    return;
  } catch (const RuntimeError&) {
  } catch (const OperationAbandoned&) {
  }
  // The records are gone, or the table is as the failed write left it; the indexes are
  // made from what the table holds.
  try {
    if (extension_) extension_->rebuild(*this);
  } catch (const RuntimeError&) {
  } catch (const OperationAbandoned&) {
  }
}

bool WorkArea::remove_last_appended() {
  if (!table_ || !table_->remove_last_appended()) return false;
  eof_ = true;
  return true;
}

void WorkArea::delete_record() {
  if (table_) table_->set_deleted(true);
}

void WorkArea::recall() {
  if (table_) table_->set_deleted(false);
}

void WorkArea::pack() {
  if (!table_) return;
  table_->stage_pack();
  swap_in_rewritten();
}

void WorkArea::zap() {
  if (!table_) return;
  table_->stage_zap();
  swap_in_rewritten();
}

// The new table PACK or ZAP wrote beside the old one takes its place together with the
// indexes built from it, through one swap note: a stop at any moment leaves the old table
// and indexes or the new ones (the next open finishes or undoes the swap).
void WorkArea::swap_in_rewritten() {
  // staged collects each index file as its build begins, so a failure removes every waiting index
  // file along with the staged table.
  std::vector<std::string> staged;
  try {
    if (extension_) extension_->stage_rebuild(*this, staged);
    table_->commit_staged(staged);
  } catch (...) {
    table_->abandon_staged();
    for (const std::string& index : staged) filesystem().remove(swap_index_path(index));
    throw;
  }
  // Indexes are reopened only after the swap succeeded; the pointer then goes to the top of the
  // new table.
  if (extension_) extension_->swapped_in(*this);
  go_top();
}

bool WorkArea::lock() { return table_ && table_->lock_record(); }
bool WorkArea::flock() { return table_ && table_->lock_file(); }

void WorkArea::unlock() {
  if (table_) table_->unlock();
}

void WorkArea::flush() {
  if (table_) table_->flush();
}

void WorkArea::commit() {
  if (!table_) return;
  table_->flush();
  // The extension is told only when the table reports writes not yet announced.
  if (table_->take_unannounced_writes() && extension_) extension_->announce_change(*this);
}

void WorkArea::set_filter(std::string text, std::function<bool()> predicate) {
  // A blank text such as "   " removes the filter: text and predicate are always set or cleared
  // together.
  filter_text_ = alltrim(text).empty() ? std::string() : std::move(text);
  filter_ = filter_text_.empty() ? nullptr : std::move(predicate);
}

void WorkArea::attach(std::unique_ptr<AreaExtension> extension) { extension_ = std::move(extension); }

WorkAreas::WorkAreas() {
  areas_.reserve(kCount);
  // Every area is created up front and lives as long as WorkAreas, so references from area() stay
  // valid.
  for (int n = 1; n <= kCount; ++n) areas_.push_back(std::make_unique<WorkArea>(n));
}

WorkAreas::~WorkAreas() = default;

void WorkAreas::select(int n) {
  if (n == 0) {
    // SELECT 0: the lowest free area.
    for (int i = 1; i <= kUserAreas; ++i) {
      if (!area(i).used()) {
        current_ = i;
        return;
      }
    }
    return;
  }
  // Any other number outside 1-255 is ignored.
  if (n >= 1 && n <= kCount) current_ = n;
}

WorkArea& WorkAreas::area(int n) {
  if (n < 1 || n > kCount) throw std::out_of_range("work area number");
  return *areas_[static_cast<size_t>(n - 1)];
}

int WorkAreas::area_of(std::string_view alias) const {
  const std::string a = upper(alltrim(alias));
  if (a.empty()) return 0;
  // Digits alone: "12" gives 12, while "0" and "256" give 0; more than three digits are refused
  // before stoi() sees them.
  if (a.find_first_not_of("0123456789") == std::string::npos) {
    if (a.size() > 3) return 0;
    const int n = std::stoi(a);
    return n >= 1 && n <= kCount ? n : 0;
  }
  // The letters A-J name areas 1-10.
  if (a.size() == 1 && a[0] >= 'A' && a[0] <= 'J') return a[0] - 'A' + 1;
  if (a == "M") return 0;  // the memory variables
  const std::string key = normalize_name(a);
  // Otherwise the first open area whose alias matches the normalised name.
  for (const auto& wa : areas_) {
    if (wa->used() && wa->alias() == key) return wa->number();
  }
  return 0;
}

WorkArea* WorkAreas::resolve(std::string_view alias) {
  const int n = area_of(alias);
  return n == 0 ? nullptr : &area(n);
}

void WorkAreas::close_all() {
  std::exception_ptr failure;
  // Every area is closed even after one fails; only the first failure is rethrown, after area 1 is
  // made current.
  for (auto& wa : areas_) {
    try {
      wa->close();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  current_ = 1;
  if (failure) std::rethrow_exception(failure);
}

void WorkAreas::unlock_all() {
  for (auto& wa : areas_) wa->unlock();
}

void WorkAreas::commit_all() {
  for (auto& wa : areas_) {
    if (wa->used()) wa->commit();
  }
}

WorkAreas& workareas() {
  static WorkAreas areas;
  return areas;
}

// Every table closed, area 1 current. A table that cannot be written back while it closes
// is passed over without the error procedures: a reset shows no error screens.
ZIRM_RUNTIME_STATE(work_areas, Data, [] {
  // The handler is removed so close failures reach no error procedure, and it is put back even
  // though those failures are dropped.
  ErrorHandler installed = set_error_handler(nullptr);
  try {
    workareas().close_all();
  } catch (...) {
  }
  set_error_handler(std::move(installed));
  workareas().select(1);
});

}  // namespace zirm
