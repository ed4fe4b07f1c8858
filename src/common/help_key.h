// F1 and the context help. Every screen with a wait of its own (a pick list, a form, a
// browse, a memo edit, a wait for any key) gets the help for the place it waits at by
// binding F1 before its loop: the wait calls the help with the name of the procedure that
// was waiting and the form field being read, and the help looks the note up under the
// module's name, that procedure's name and that field's name (the upper-case names of the
// procedures, 10 characters at most).
#pragma once

#include <string>
#include <string_view>

#include "services/core/memvars.h"

namespace zirm {

// The key code of F1.
inline constexpr int kHelpKey = 28;
// The procedure F1 calls.
inline constexpr std::string_view kHelpProcedure = "ZIRMHELP";

// Binds F1 to the context help (when the program holds it), as start-up and the screens
// with a loop of their own do before they wait.
void bind_help_key();
// Removes F1's binding (screens whose own F1 must not open the help).
void unbind_help_key();

// Opens the context help for a place named outright: a screen that reads its keys with
// INKEY (which calls no hot key) and takes F1 itself calls this with its procedure's name
// and, in a field, the field's variable name. Does nothing when the program has no help.
void show_help_for(std::string_view procedure, std::string_view field = {});

// Names the help place of a screen for as long as it lives: F1 in the screen's own waits
// finds the note of this procedure and, when a field is given, of this field (a form
// names the field it reads itself). The standard widgets the screen opens (pick list,
// browse, memo editor, key wait) name their own places. Declared first in the screen's
// function: HelpPlaceScope place("F_PDRIVER");
class HelpPlaceScope {
 public:
  explicit HelpPlaceScope(std::string_view procedure, std::string_view field = {});
  ~HelpPlaceScope();
  HelpPlaceScope(const HelpPlaceScope&) = delete;
  HelpPlaceScope& operator=(const HelpPlaceScope&) = delete;

 private:
  ProcFrame frame_;
  bool field_set_ = false;
  std::string saved_field_;
};

}  // namespace zirm
