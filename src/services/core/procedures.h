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

// Text a user typed (a condition, a key, a printer sequence) or that came with a user's
// file (an index key, a field name): while a scope is active, the expressions compiled are
// the user's, and a user's expression reaches only the procedures user_callable() names.
// Every other procedure of the shell is reached only from the expressions the program
// holds itself (its validation strings and the like). Scopes nest.
class UserTextScope {
 public:
  UserTextScope();
  ~UserTextScope();
  UserTextScope(const UserTextScope&) = delete;
  UserTextScope& operator=(const UserTextScope&) = delete;
};
// The program's own code again for as long as it lasts, inside a user's expression (the
// error procedures called while one is evaluated).
class ProgramTextScope {
 public:
  ProgramTextScope();
  ~ProgramTextScope();
  ProgramTextScope(const ProgramTextScope&) = delete;
  ProgramTextScope& operator=(const ProgramTextScope&) = delete;

 private:
  int saved_;
};
// Whether a UserTextScope is active.
bool in_user_text();
// Whether a user's expression may call the procedure of that name: those that stand for
// built-in functions (ROW(), INKEY(), INDEXKEY() ...), ALLTRIM, INDEXEXT and the string
// and screen helpers that change nothing outside the screen.
bool user_callable(std::string_view name);

// Registers FN under NAME when the program starts.
#define ZIRM_PROCEDURE(NAME, FN) \
  [[maybe_unused]] static const bool zirm_registered_##NAME = ::zirm::register_procedure(#NAME, FN)

}  // namespace zirm
