// The field access of the evaluator until the data floor installs its own: no work
// areas at all.
#include "services/expr/expr_program.h"

namespace zirm::expr {

namespace {

// Reports that no plain name is a field and leaves the value untouched.
bool no_plain_field(const NameSlot&, Value&) { return false; }

// An aliased name is always undefined here; the error names it as "alias->name".
Value no_alias_field(const NameSlot& slot) {
  fail(ErrorKind::UndefinedIdentifier, "_1", {}, slot.alias + "->" + slot.name);
}

bool no_field(std::string_view) { return false; }
int no_area(std::string_view) { return 0; }
// With no work areas, reading or writing a field of a numbered area fails with DatabaseRequired.
Value no_field_in(int, std::string_view) { fail(ErrorKind::DatabaseRequired); }
void no_write_in(int, std::string_view, const Value&) { fail(ErrorKind::DatabaseRequired); }
int no_current_area() { return 0; }

const std::vector<Builtin>& no_builtins() {
  static const std::vector<Builtin> none;
  return none;
}

// A function-local static, so these defaults exist before any install; installing overwrites this
// one object, and references from field_access() then see the new functions.
FieldAccess& installed() {
  static FieldAccess access{no_plain_field, no_alias_field, no_field,        no_area,
                            no_field_in,    no_write_in,    no_current_area, no_builtins};
  return access;
}

}  // namespace

// Copies the given set over the installed one and always returns true.
bool install_field_access(const FieldAccess& access) {
  installed() = access;
  return true;
}

const FieldAccess& field_access() { return installed(); }

}  // namespace zirm::expr
