// Floor services/ui/: the widgets (forms and pictures, the field editor, pick list,
// light-bar menu, browse, memo editor). It includes services/console/ and every floor below
// it.
//
// Forms: edit fields placed on the screen and then read together. Fields wait in one
// process-wide pending list until read_form() edits them in order or discard_fields()
// drops them (clearing the screen drops them too). A field's target is named by text: a
// memory variable, a field of the current work area, an aliased field ("A->NAME") or an
// array element ("ARR[2]").
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "base/code_pages.h"

namespace zirm {

// Whether a field shows what it holds. A hidden field (a password) shows blanks in its
// place, a masked one (a password being set) one "*" for each character up to its last
// one that is not blank; either way its characters never reach the screen or the
// terminal. Typing never runs on into a field that does not show what it holds: a
// character that fills the field before one stays there, with a tone, and the cursor
// stays at its end (each further character is refused with a tone) until a key moves it.
enum class FieldVisibility { Shown, Hidden, Masked };

// Place-field: adds a field to the pending list and shows the target's value, formatted by
// the picture, in the unselected colour (the standard one when the intensity setting is
// off). `valid` is an expression evaluated when the cursor leaves the field; "&name" in it
// is substituted now. An undefined variable raises the undefined-identifier error. With the
// output device set to the printer nothing happens.
//
// The field's text is in the code page of the table it belongs to: a field of a work area
// takes its table's; any other target takes `page` (a working copy of a table's field
// passes the table's). It is shown in that code page, and a typed character is stored as
// that code page's byte; one the code page lacks is refused with a tone.
void place_field(int row, int col, std::string_view target, std::string_view picture = {},
                 std::string_view valid = {}, FieldVisibility visibility = FieldVisibility::Shown,
                 CodePage page = CodePage::k437);

// The tone of a typed character that goes nowhere (one the text's code page lacks, one
// typed at the end of a field before a secret one): through the program's TONE, which
// shows the screen first.
void refuse_typing();

// A positioned write of `label` at (row, col) followed by a field one column after its end.
void say_and_place(int row, int col, std::string_view label, std::string_view target,
                   std::string_view picture = {}, std::string_view valid = {});

// Read-form: edits the pending fields, starting with the first, until the form ends, then
// empties the list. LASTKEY() is then the key that ended it (27 after Esc).
void read_form();

// Discard-fields: empties the pending list. From a hot-key procedure or a validation that
// runs inside a form, it also ends that form as soon as the procedure returns.
void discard_fields();

// Holds the form being read aside while a procedure it called (the help) shows screens of
// its own: the pending fields, the count of discards the form watches and UPDATED() are
// taken out on construction and put back on destruction, so that the called screens'
// clears and forms neither discard nor read the caller's fields.
class HeldForm {
 public:
  HeldForm();
  ~HeldForm();
  HeldForm(const HeldForm&) = delete;
  HeldForm& operator=(const HeldForm&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// The number of fields waiting in the pending list.
size_t pending_field_count();

// READINSERT: the insert mode in force before the call; sets it when given a value. Insert
// mode (off at start-up) is shared by every form and editor.
bool READINSERT(std::optional<bool> on = std::nullopt);
bool insert_mode();

// UPDATED(): whether the last form stored a changed value into any of its fields.
bool UPDATED();

// Shows the insert mode on the scoreboard (row 0, column 60) when the scoreboard setting is
// on: "Ins" in insert mode, blanks otherwise.
void show_insert_scoreboard();

// Forgets the pending fields, insert mode and the changed flag (tests, and the restart
// after an error).
void reset_forms();

}  // namespace zirm
