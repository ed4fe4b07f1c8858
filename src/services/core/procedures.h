// Procedures reachable by name: from expression strings ("FDBF1(dummy)"), hot keys, pick
// list and browse user functions, and the menus that call a module by its name.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "services/core/value.h"

namespace zirm {

// A procedure receives the arguments of the call (their count is PCOUNT()) and returns
// its value (the empty text when it has nothing to return).
using Procedure = std::function<Value(std::vector<Value>& args)>;

// Registers (or replaces) a procedure under its name; returns true so that it can
// initialise a static at namespace scope.
bool register_procedure(std::string_view name, Procedure proc);
// The procedure of that name (10 significant characters, any case), or nullptr.
const Procedure* find_procedure(std::string_view name);
// Removes a registration (tests).
void unregister_procedure(std::string_view name);

// Registers FN under NAME when the program starts.
#define ZIRM_PROCEDURE(NAME, FN) \
  [[maybe_unused]] static const bool zirm_registered_##NAME = ::zirm::register_procedure(#NAME, FN)

}  // namespace zirm
