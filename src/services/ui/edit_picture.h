// Edit pictures: what a picture string ("@KS10", "@!S30 ", "999.99", "XXXXX-XXXXXX", "Y")
// makes of one form field. The picture fixes the edit buffer's width, which positions take
// which characters, the literals shown between them, and how the buffer turns back into a
// value of the field's type.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/core/value.h"

namespace zirm {

struct EditPicture {
  // The type being edited; memo text is edited as character text.
  ValueType type = ValueType::Character;
  // One template character per buffer position ("9", "X", "!", "/" ...).
  std::string mask;
  // Editable positions; every other position holds the literal of the mask.
  std::vector<bool> slot;
  bool upper = false;              // "@!": letters typed become upper case
  bool clear_first = false;        // "@K", and every numeric field: the first character typed clears
  bool literals_inserted = false;  // "@R": literals are shown but not part of the value
  bool british_date = false;       // "@E": dates as dd/mm/yy
  bool zero_blank = false;         // "@Z": a zero shows as blanks
  bool letters_only = false;       // "@A": only letters are taken
  int scroll = 0;                  // "@S n": columns shown (0: the whole buffer)
  int decimal_point = -1;          // position of "." in a numeric template, -1 when none

  int width() const { return static_cast<int>(mask.size()); }
  // The number of columns the field occupies on the screen.
  int display_width() const { return scroll > 0 && scroll < width() ? scroll : width(); }
  bool is_slot(int pos) const { return pos >= 0 && pos < width() && slot[static_cast<size_t>(pos)]; }
};

// The picture of a field holding `value`. Without a template the width is the length of
// the text, the display width of the number, 8 for a date (mm/dd/yy) or 1 for a logical.
EditPicture make_edit_picture(const Value& value, std::string_view picture);

// The edit buffer showing `value`: exactly picture.width() characters.
std::string edit_buffer_of(const Value& value, const EditPicture& picture);

// The character position `pos` stores when `c` is typed there (converted to upper case
// where the picture says so), or nothing when the position refuses it.
std::optional<char> accept_typed(const EditPicture& picture, int pos, unsigned char c);

// The value an edit buffer stands for, given the value the field held before; nothing
// when the buffer holds no valid value (an impossible date, a malformed number). Text
// beyond a template shorter than the original value is kept. A two-digit year becomes the
// year with those digits nearest the edited date's year (today's year for an empty date).
std::optional<Value> value_of_edit_buffer(std::string_view buffer, const EditPicture& picture,
                                          const Value& original);

}  // namespace zirm
