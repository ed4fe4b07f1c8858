// The edit buffer of one form field and the editing keys that work on it: typing in
// insert or overwrite mode, cursor moves that skip template literals, deleting, undo,
// numeric entry and the horizontal scrolling of narrow fields. It knows nothing of the
// screen; the form draws what visible_text() and cursor_column() say.
#pragma once

#include <string>

#include "services/ui/edit_picture.h"

namespace zirm {

class FieldEditor {
 public:
  // `buffer` is the field's value as edit_buffer_of() shows it; `undo` what Ctrl-U puts
  // back.
  FieldEditor(EditPicture picture, std::string buffer, std::string undo);

  enum class Typed {
    Stored,   // the character went into the buffer
    Refused,  // the position does not take it
    Full,     // it filled the last position: the cursor has left the field
  };
  Typed type_char(unsigned char c, bool insert);

  // Applies an editing key (cursor moves, deletes, undo); false for any other key. From
  // past the last position (after Typed::Full) the cursor first comes back onto it.
  bool edit_key(int key);

  // Replaces the picture and buffer (after a failed check reloads the stored value); the
  // cursor stays where it was as far as the new width allows. The new buffer is the one
  // changed() compares with; the first character typed clears it again where the picture
  // clears on a first character (numbers, "@K").
  void reload(EditPicture picture, std::string buffer, std::string undo);

  // Brings a cursor that typing moved past the last position back onto it (the field
  // was not left after all).
  void settle();

  const EditPicture& picture() const { return picture_; }
  const std::string& buffer() const { return buffer_; }
  int cursor() const { return cursor_; }
  // Whether the buffer differs from the one the editor was given.
  bool changed() const { return buffer_ != baseline_; }

  // The display_width() columns shown, and the cursor's column among them.
  std::string visible_text() const;
  int cursor_column() const { return cursor_ - offset_; }

 private:
  int first_slot() const;
  int last_slot() const;
  int next_slot(int pos) const;  // -1 when none
  int prev_slot(int pos) const;  // -1 when none
  bool blank_at(int pos) const { return buffer_[static_cast<size_t>(pos)] == ' '; }
  int end_position() const;
  int word_left() const;
  int word_right() const;

  void clear_slots(int from);
  void delete_at(int pos);
  void insert_at(int pos, char c);
  void delete_word_right();
  void decimal_point();
  void move_to(int pos);
  void keep_cursor_visible();

  EditPicture picture_;
  std::string buffer_;
  std::string baseline_;
  std::string undo_;
  int cursor_ = 0;
  int offset_ = 0;  // first buffer position shown
  bool clear_pending_ = false;
};

}  // namespace zirm
