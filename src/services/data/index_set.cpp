// The index service's part of a work area: its open index files, the controlling order,
// and the upkeep of every open index when records are written, appended, packed or
// zapped; with the commands that work on them.
#include <cstring>
#include <memory>
#include <typeinfo>

#include "platform/dos_paths.h"
#include "services/core/errors.h"
#include "services/core/file_io.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/data/index_build.h"
#include "services/data/index_keys.h"
#include "services/data/indexes.h"
#include "services/data/ntx_file.h"
#include "services/data/record_scope.h"
#include "services/data/table.h"
#include "services/data/table_swap.h"
#include "services/data/workareas.h"

namespace zirm {

namespace {

constexpr const char* kIndexExtension = ".NTX";

struct OpenIndex {
  std::unique_ptr<NtxFile> file;
  std::unique_ptr<KeyExpression> key;
  KeyFormat format;
};

// Ties an index to the area's table: another station's change to a shared index means
// that records of the table changed too, so the table reads its records afresh; and the
// record a move is about to give is asked for while the index is still locked.
void follow_changes(NtxFile& file, WorkArea& area) {
  file.set_change_listener([&area] {
    if (Table* table = area.table()) table->forget_cached_records();
  });
  file.set_result_hint([&area](int64_t recno, NtxFile::Hint hint) {
    Table* table = area.table();
    if (!table) return;
    if (hint == NtxFile::Hint::Record) {
      table->prefetch(recno);
    } else {
      table->prefetch_place(recno);
    }
  });
}

}  // namespace

// Whether an index file lies in its table's folder: its new file can then wait beside it
// through PACK's and ZAP's swap note.
bool beside_table(WorkArea& area, const std::string& index_path) {
  const std::string& table = area.table()->path();
  const size_t cut = table.find_last_of('/');
  const std::string dir = cut == std::string::npos ? std::string() : table.substr(0, cut + 1);
  return index_path.size() > dir.size() && index_path.compare(0, dir.size(), dir) == 0 &&
         index_path.find('/', dir.size()) == std::string::npos;
}

// Opens an index again at its name after its file was replaced, first building it there
// from the area's table when `build`.
void reopen(WorkArea& area, OpenIndex& ix, bool build) {
  const std::string path = ix.file->path();
  const bool exclusive = ix.file->exclusive();
  ix.format = ix.key->blank_format();
  ix.file.reset();
  if (build) build_index_file(area, *ix.key, ix.format, path);
  int dos_error = 0;
  ix.file = NtxFile::open(path, exclusive, false, &dos_error);
  if (!ix.file) raise_open_error(path, dos_error);
  follow_changes(*ix.file, area);
}

class IndexSet final : public AreaExtension, public RecordOrder, public AreaConditions {
 public:
  std::vector<OpenIndex> indexes;
  int controlling = 0;  // 1-based; 0 = record-number order

  OpenIndex* current() { return controlling > 0 ? &indexes[static_cast<size_t>(controlling - 1)] : nullptr; }

  RecordOrder* order() override { return controlling > 0 ? this : nullptr; }

  int64_t first() override { return in_table(current()->file->first()); }
  int64_t last() override { return in_table(current()->file->last()); }
  int64_t next(int64_t recno) override {
    OpenIndex& ix = *current();
    return in_table(ix.file->next(key_to_move_from(ix, recno), recno));
  }
  int64_t prev(int64_t recno) override {
    OpenIndex& ix = *current();
    return in_table(ix.file->prev(key_to_move_from(ix, recno), recno));
  }
  // The record's key, unless the index moves from the entry its last move ended on.
  const char* key_to_move_from(OpenIndex& ix, int64_t recno) {
    return ix.file->moves_from_cursor(recno) ? nullptr : current_key(ix);
  }

  // The table the indexes belong to (set when the set is attached to its area).
  Table* table = nullptr;

  // A record number the controlling index gave: one past the records of the table (after
  // a look at a shared table's length, which another station may have grown) means the
  // index is damaged.
  int64_t in_table(int64_t recno) {
    if (recno == 0 || !table || recno <= table->count() || recno <= table->refresh_count()) return recno;
    ErrorInfo info;
    info.kind = ErrorKind::IndexCorrupted;
    info.name = current()->file->path();
    raise_error(std::move(info));
  }

  // The key of the area's current record under an index, in a buffer kept for it.
  const char* current_key(OpenIndex& ix) {
    key_buffer.resize(static_cast<size_t>(ix.format.size));
    ix.key->current_key(ix.format, key_buffer.data());
    return key_buffer.data();
  }
  std::string key_buffer;
  // The key a SEEK looks for, kept between SEEKs.
  SeekKey seek_key;

  void record_appended(WorkArea& area, int64_t recno) override {
    for (OpenIndex& ix : indexes) {
      const std::string key = ix.key->current_key(ix.format);
      ix.file->insert(key.data(), recno);
    }
    (void)area;
  }

  void record_changed(WorkArea&, int64_t recno, std::string_view before, std::string_view after) override {
    for (OpenIndex& ix : indexes) {
      const size_t n = static_cast<size_t>(ix.format.size);
      std::string old_key(n, ' ');
      std::string new_key(n, ' ');
      ix.key->key_of(before, recno, ix.format, old_key.data());
      ix.key->key_of(after, recno, ix.format, new_key.data());
      if (old_key != new_key) ix.file->move(old_key.data(), new_key.data(), recno);
    }
  }

  void record_removed(WorkArea&, int64_t recno, std::string_view image) override {
    for (OpenIndex& ix : indexes) {
      std::string key(static_cast<size_t>(ix.format.size), ' ');
      ix.key->key_of(image, recno, ix.format, key.data());
      ix.file->remove(key.data(), recno);
    }
  }

  void announce_change(WorkArea&) override {
    for (OpenIndex& ix : indexes) ix.file->announce_change();
  }

  void rebuild(WorkArea& area) override {
    for (OpenIndex& ix : indexes) reopen(area, ix, true);
  }

  void stage_rebuild(WorkArea& area, std::vector<std::string>& staged) override {
    for (OpenIndex& ix : indexes) {
      const std::string path = ix.file->path();
      if (!beside_table(area, path)) continue;
      staged.push_back(path);
      build_index_file(area, *ix.key, ix.key->blank_format(), swap_index_path(path), path);
    }
  }

  void swapped_in(WorkArea& area) override {
    for (OpenIndex& ix : indexes) reopen(area, ix, !beside_table(area, ix.file->path()));
  }

  void closing(WorkArea&) override {}
};

namespace {

WorkArea& used_area() {
  WorkArea& area = workareas().current();
  if (!area.used()) raise_error(ErrorKind::DatabaseRequired);
  return area;
}

// The area's index set, the one kind of extension an area has: a check of the object's
// type, which costs a comparison where a cast through the class tree costs a search.
IndexSet* set_of(WorkArea& area) {
  AreaExtension* extension = area.extension();
  return extension && typeid(*extension) == typeid(IndexSet) ? static_cast<IndexSet*>(extension) : nullptr;
}

IndexSet& ensure_set(WorkArea& area) {
  IndexSet* set = set_of(area);
  if (set) return *set;
  auto fresh = std::make_unique<IndexSet>();
  fresh->table = area.table();
  IndexSet& ref = *fresh;
  area.attach(std::move(fresh));
  return ref;
}

// The Linux path of an index file name, ".NTX" added when it has no extension.
std::string index_path(std::string_view file, std::string& dos_name) {
  dos_name = alltrim(file);
  if (!path_has_extension(dos_name)) dos_name += kIndexExtension;
  return dos_to_linux(dos_name);
}

// Opens an index file for the area; false when the error procedures gave it up.
bool open_into(WorkArea& area, IndexSet& set, std::string_view file) {
  if (static_cast<int>(set.indexes.size()) >= kMaxIndexes) return false;
  std::string dos_name;
  for (;;) {
    const std::string path = index_path(file, dos_name);
    int dos_error = kDosInvalidDrive;
    std::unique_ptr<NtxFile> ntx;
    if (!path.empty()) ntx = NtxFile::open(match_existing(path), !area.is_shared(), area.table()->read_only(), &dos_error);
    if (ntx) {
      follow_changes(*ntx, area);
      OpenIndex ix;
      {
        // The key comes with the index file, which any user may have written.
        const UserTextScope user;
        ix.key = std::make_unique<KeyExpression>(ntx->expression(), area);
      }
      ix.format.type = ix.key->key_type();
      ix.format.size = ntx->key_size();
      ix.format.decimals = ntx->key_decimals();
      ix.file = std::move(ntx);
      set.indexes.push_back(std::move(ix));
      if (set.controlling == 0) set.controlling = 1;
      set_doserror(kDosOk);
      return true;
    }
    set_doserror(dos_error);
    ErrorInfo info;
    info.kind = ErrorKind::OpenError;
    info.name = dos_name;
    info.dos_error = dos_error;
    const Value answer = report_error(std::move(info));
    if (!(answer.is_logical() && answer.boolean())) return false;
  }
}

void drop_indexes(WorkArea& area) {
  IndexSet* set = set_of(area);
  if (!set) return;
  set->indexes.clear();
  set->controlling = 0;
}

Value indexkey_procedure(std::vector<Value>& args) {
  const int n = !args.empty() && args[0].is_number() ? static_cast<int>(args[0].num()) : 0;
  return Value::character(indexkey(n));
}

Value indexext_procedure(std::vector<Value>&) { return Value::character(indexext()); }

}  // namespace

ZIRM_PROCEDURE(INDEXKEY, indexkey_procedure);
ZIRM_PROCEDURE(INDEXEXT, indexext_procedure);

AreaConditions* area_conditions(WorkArea& area) { return area.used() ? &ensure_set(area) : nullptr; }

void index_on(std::string_view key, std::string_view file) {
  WorkArea& area = used_area();
  area.flush();
  drop_indexes(area);
  std::string dos_name;
  const std::string path = index_path(file, dos_name);
  if (path.empty()) raise_open_error(dos_name, kDosInvalidDrive);
  auto expression = std::make_unique<KeyExpression>(alltrim(key), area);
  const KeyFormat format = expression->blank_format();
  const std::string target = match_existing(path);
  build_index_file(area, *expression, format, target, dos_name);
  int dos_error = 0;
  std::unique_ptr<NtxFile> ntx = NtxFile::open(target, !area.is_shared(), area.table()->read_only(), &dos_error);
  if (!ntx) raise_open_error(dos_name, dos_error);
  follow_changes(*ntx, area);
  IndexSet& set = ensure_set(area);
  OpenIndex ix;
  ix.file = std::move(ntx);
  ix.key = std::move(expression);
  ix.format = format;
  set.indexes.push_back(std::move(ix));
  set.controlling = 1;
  area.go_top();
}

void set_index(std::string_view file) {
  WorkArea& area = used_area();
  area.flush();
  drop_indexes(area);
  if (alltrim(file).empty()) return;
  open_into(area, ensure_set(area), file);
  area.go_top();
}

void add_index(std::string_view file) {
  WorkArea& area = used_area();
  area.flush();
  IndexSet& set = ensure_set(area);
  const bool was_empty = set.indexes.empty();
  if (open_into(area, set, file) && was_empty) area.go_top();
}

void close_indexes() {
  WorkArea& area = workareas().current();
  if (!area.used()) return;
  area.flush();
  drop_indexes(area);
}

void set_order(int n) {
  WorkArea& area = workareas().current();
  IndexSet* set = set_of(area);
  if (!set) return;
  if (n < 0 || n > static_cast<int>(set->indexes.size())) return;
  area.flush();
  set->controlling = n;
}

int index_count() {
  IndexSet* set = set_of(workareas().current());
  return set ? static_cast<int>(set->indexes.size()) : 0;
}

int index_order() {
  IndexSet* set = set_of(workareas().current());
  return set ? set->controlling : 0;
}

std::string indexkey(int n) {
  IndexSet* set = set_of(workareas().current());
  if (!set) return "";
  if (n == 0) n = set->controlling;
  if (n < 1 || n > static_cast<int>(set->indexes.size())) return "";
  return set->indexes[static_cast<size_t>(n - 1)].file->expression();
}

std::string indexext() { return kIndexExtension; }

bool seek(const Value& value) {
  WorkArea& area = used_area();
  area.flush();
  IndexSet* set = set_of(area);
  OpenIndex* ix = set ? set->current() : nullptr;
  if (ix) {
    SeekKey& wanted = set->seek_key;
    make_seek_key(value, ix->format, settings().exact, wanted);
    int64_t r = wanted.usable ? set->in_table(ix->file->seek(wanted.bytes.data(), wanted.length)) : 0;
    while (r != 0) {
      area.go_to(r);
      const char* key = set->current_key(*ix);
      if (std::memcmp(key, wanted.bytes.data(), wanted.length) != 0) break;
      if (area.record_visible()) {
        area.set_found(true);
        return true;
      }
      r = set->in_table(ix->file->next(key, r));
    }
  }
  area.go_to(area.lastrec() + 1);
  area.set_found(false);
  return false;
}

std::vector<NtxFile*> open_indexes(WorkArea& area) {
  std::vector<NtxFile*> out;
  IndexSet* set = set_of(area);
  if (!set) return out;
  for (OpenIndex& ix : set->indexes) out.push_back(ix.file.get());
  return out;
}

}  // namespace zirm
