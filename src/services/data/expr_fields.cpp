// Field access of the expression service and the built-in functions that read the work
// areas, installed in the evaluator when the program starts.
//
// A name slot remembers the area, the table and the field index where it was last found.
// The index is used again only while that area still holds a table whose field at the
// index has the slot's name, so the check stays correct whatever is opened or closed in
// between, and costs a pointer and a short name comparison per evaluation.
#include "platform/dos_paths.h"
#include "services/data/workareas.h"
#include "services/expr/expr_program.h"

namespace zirm::expr {

namespace {

std::string qualified(const NameSlot& slot) { return slot.alias + "->" + slot.name; }

// The index of the slot's field in the area, or -1.
int field_of(const NameSlot& slot, WorkArea& area) {
  const Table* table = area.table();
  if (table == nullptr) return -1;
  FieldCache& c = slot.cache;
  if (c.area == &area && c.table == table && c.index >= 0) {
    const std::vector<FieldDesc>& fields = area.fields();
    const auto i = static_cast<size_t>(c.index);
    if (i < fields.size() && fields[i].name == slot.name) return c.index;
  }
  c.area = &area;
  c.table = table;
  c.index = area.field_index(slot.name);
  return c.index;
}

WorkArea& area_or_current(Value* a, int argc, const char* fn) {
  if (argc == 0) return workareas().current();
  const int n = need_int(a[0], fn);
  if (n < 1 || n > WorkAreas::kCount) fail(ErrorKind::ExpressionError, std::string(fn) + "()", {a[0]});
  return workareas().area(n);
}

Value fn_alias(Value* a, int argc) { return Value::character(area_or_current(a, argc, "ALIAS").alias()); }
Value fn_bof(Value*, int) { return Value::logical(workareas().current().bof()); }
Value fn_eof(Value*, int) { return Value::logical(workareas().current().eof()); }
Value fn_deleted(Value*, int) { return Value::logical(workareas().current().deleted()); }
Value fn_found(Value*, int) { return Value::logical(workareas().current().found()); }
Value fn_fcount(Value*, int) { return num(workareas().current().fcount()); }
Value fn_recno(Value*, int) { return num(static_cast<double>(workareas().current().recno())); }
Value fn_lastrec(Value*, int) { return num(static_cast<double>(workareas().current().lastrec())); }
Value fn_used(Value*, int) { return Value::logical(workareas().current().used()); }
Value fn_lock(Value*, int) { return Value::logical(workareas().current().lock()); }
Value fn_flock(Value*, int) { return Value::logical(workareas().current().flock()); }

Value fn_fieldname(Value* a, int) {
  return Value::character(workareas().current().field_name(need_int(a[0], "FIELDNAME")));
}

Value fn_select(Value* a, int argc) {
  if (argc == 0) return num(workareas().selected());
  return num(workareas().area_of(alltrim(need_text(a[0], "SELECT").text())));
}

// FILE(name): whether a file (not a directory) of that name, or matching that wildcard
// pattern, exists; names are DOS paths and match whatever their case.
Value fn_file(Value* a, int) {
  const std::string name = need_text(a[0], "FILE").text();
  if (name.empty()) return Value::logical(false);
  for (const DirEntry& e : dos_find(name)) {
    if (!e.is_dir) return Value::logical(true);
  }
  return Value::logical(false);
}

const std::vector<Builtin>& workarea_builtins() {
  static const std::vector<Builtin> table = {
      {"ALIAS", 0, 1, fn_alias},     {"BOF", 0, 0, fn_bof},         {"DELETED", 0, 0, fn_deleted},
      {"EOF", 0, 0, fn_eof},         {"FCOUNT", 0, 0, fn_fcount},   {"FIELDNAME", 1, 1, fn_fieldname},
      {"FILE", 1, 1, fn_file},       {"FLOCK", 0, 0, fn_flock},     {"FOUND", 0, 0, fn_found},
      {"LASTREC", 0, 0, fn_lastrec}, {"RECCOUNT", 0, 0, fn_lastrec}, {"LOCK", 0, 0, fn_lock},
      {"RLOCK", 0, 0, fn_lock},      {"RECNO", 0, 0, fn_recno},     {"SELECT", 0, 1, fn_select},
      {"USED", 0, 0, fn_used},
  };
  return table;
}

bool plain_field(const NameSlot& slot, Value& out) {
  WorkArea& area = workareas().current();
  const int i = field_of(slot, area);
  if (i < 0) return false;
  area.read_field(i, out);
  return true;
}

Value alias_field(const NameSlot& slot) {
  WorkArea* area = workareas().resolve(slot.alias);
  if (area == nullptr) fail(ErrorKind::UndefinedIdentifier, "_1", {}, qualified(slot));
  if (!area->used()) fail(ErrorKind::DatabaseRequired, "_1", {}, qualified(slot));
  const int i = field_of(slot, *area);
  if (i < 0) fail(ErrorKind::UndefinedIdentifier, "_1", {}, qualified(slot));
  return area->get_field(i);
}

bool area_has_field(std::string_view name) { return workareas().current().field_index(name) >= 0; }
int area_of_alias(std::string_view alias) { return workareas().area_of(alias); }
int selected_area() { return workareas().selected(); }

int field_in(WorkArea& area, std::string_view name) {
  const int i = area.field_index(name);
  if (i < 0) fail(ErrorKind::UndefinedIdentifier, "_1", {}, std::string(name));
  return i;
}

Value field_in_area(int area, std::string_view name) {
  WorkArea& a = workareas().area(area);
  if (!a.used()) fail(ErrorKind::DatabaseRequired);
  return a.get_field(field_in(a, name));
}

void write_field(int area, std::string_view name, const Value& v) {
  WorkArea& a = workareas().area(area);
  if (!a.used()) fail(ErrorKind::DatabaseRequired);
  a.put_field(field_in(a, name), v);
}

[[maybe_unused]] const bool kInstalled = install_field_access({plain_field, alias_field, area_has_field, area_of_alias,
                                                               field_in_area, write_field, selected_area,
                                                               workarea_builtins});

}  // namespace

}  // namespace zirm::expr
