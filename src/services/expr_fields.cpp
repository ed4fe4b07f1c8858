// Field access of the expression service. The table service does not provide work areas
// to this build yet: no area holds a table, so plain names are memory variables, aliased
// names are undefined and the work-area built-ins are not available.
#include "services/expr_program.h"

namespace zirm::expr {

const std::vector<Builtin>& workarea_builtins() {
  static const std::vector<Builtin> none;
  return none;
}

bool read_plain_field(const NameSlot&, Value&) { return false; }

Value read_alias_field(const NameSlot& slot) {
  fail(ErrorKind::UndefinedIdentifier, "_1", {}, slot.alias + "->" + slot.name);
}

bool current_area_has_field(std::string_view) { return false; }
int area_number_of(std::string_view) { return 0; }
int current_area_number() { return 1; }

Value read_field_in(int, std::string_view) { fail(ErrorKind::DatabaseRequired); }
void write_field_in(int, std::string_view, const Value&) { fail(ErrorKind::DatabaseRequired); }

}  // namespace zirm::expr
