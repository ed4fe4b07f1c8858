/*
 * Binds and unbinds F1 to the help procedure, calls the help directly, and holds a help place for
 * a scope: the ProcFrame member names the procedure, and a field, when one is given, replaces
 * READVAR for the scope's life.
 */
#include "common/help_key.h"

#include <string>
#include <vector>

#include "services/console/keyboard.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/value.h"

namespace zirm {

void bind_help_key() {
  // F1 is bound only when a procedure of that name is registered, so the key never calls a missing
  // one.
  if (find_procedure(kHelpProcedure) != nullptr) set_hot_key(kHelpKey, kHelpProcedure);
}

void unbind_help_key() { set_hot_key(kHelpKey, ""); }

void show_help_for(std::string_view procedure, std::string_view field) {
  call_procedure_if_registered(kHelpProcedure, {Value::character(std::string(procedure)), Value::number(0),
                                                Value::character(std::string(field))});
}

HelpPlaceScope::HelpPlaceScope(std::string_view procedure, std::string_view field) : frame_(procedure) {
  if (field.empty()) return;
  field_set_ = true;
  saved_field_ = READVAR();
  set_readvar(field);
}

HelpPlaceScope::~HelpPlaceScope() {
  // Only a scope that set a field puts the saved READVAR back; a scope without a field leaves
  // READVAR alone.
  if (field_set_) set_readvar(saved_field_);
}

}  // namespace zirm
