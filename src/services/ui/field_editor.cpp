#include "services/ui/field_editor.h"

#include <algorithm>

#include "services/console/keycodes.h"

namespace zirm {

namespace {

bool is_editing_key(int key) {
  switch (key) {
    case keys::kLeft: case keys::kRight: case keys::kCtrlLeft: case keys::kCtrlRight:
    case keys::kHome: case keys::kEnd: case keys::kBackspace: case keys::kDel:
    case keys::kCtrlT: case keys::kCtrlY: case keys::kCtrlU:
      return true;
    default:
      return false;
  }
}

}  // namespace

FieldEditor::FieldEditor(EditPicture picture, std::string buffer, std::string undo)
    : picture_(std::move(picture)), buffer_(std::move(buffer)), baseline_(buffer_), undo_(std::move(undo)) {
  buffer_.resize(static_cast<size_t>(picture_.width()), ' ');
  baseline_ = buffer_;
  clear_pending_ = picture_.clear_first;
  move_to(first_slot());
}

void FieldEditor::reload(EditPicture picture, std::string buffer, std::string undo) {
  picture_ = std::move(picture);
  buffer_ = std::move(buffer);
  buffer_.resize(static_cast<size_t>(picture_.width()), ' ');
  baseline_ = buffer_;
  undo_ = std::move(undo);
  // The value put back after a refused check is cleared by the first character typed,
  // as it was on entering the field.
  clear_pending_ = picture_.clear_first;
  int pos = std::min(cursor_, picture_.width() - 1);
  if (!picture_.is_slot(pos)) pos = prev_slot(pos) >= 0 ? prev_slot(pos) : first_slot();
  move_to(pos);
}

int FieldEditor::first_slot() const { return next_slot(-1) >= 0 ? next_slot(-1) : 0; }

int FieldEditor::last_slot() const {
  const int p = prev_slot(picture_.width());
  return p >= 0 ? p : 0;
}

int FieldEditor::next_slot(int pos) const {
  for (int i = pos + 1; i < picture_.width(); ++i) {
    if (picture_.is_slot(i)) return i;
  }
  return -1;
}

int FieldEditor::prev_slot(int pos) const {
  for (int i = std::min(pos, picture_.width()) - 1; i >= 0; --i) {
    if (picture_.is_slot(i)) return i;
  }
  return -1;
}

// After the last non-blank character, or the last position when the field is full.
int FieldEditor::end_position() const {
  int last = -1;
  for (int i = 0; i < picture_.width(); ++i) {
    if (picture_.is_slot(i) && !blank_at(i)) last = i;
  }
  if (last < 0) return first_slot();
  const int after = next_slot(last);
  return after >= 0 ? after : last;
}

// The start of the word left of the cursor.
int FieldEditor::word_left() const {
  int pos = prev_slot(cursor_);
  while (pos >= 0 && blank_at(pos)) pos = prev_slot(pos);
  if (pos < 0) return first_slot();
  for (int p = prev_slot(pos); p >= 0 && !blank_at(p); p = prev_slot(p)) pos = p;
  return pos;
}

// The start of the next word right of the cursor, or the end of the text when there is none.
int FieldEditor::word_right() const {
  int pos = picture_.is_slot(cursor_) ? cursor_ : -1;
  while (pos >= 0 && !blank_at(pos)) pos = next_slot(pos);
  while (pos >= 0 && blank_at(pos)) pos = next_slot(pos);
  return pos >= 0 ? pos : end_position();
}

void FieldEditor::clear_slots(int from) {
  for (int i = std::max(from, 0); i < picture_.width(); ++i) {
    if (picture_.is_slot(i)) buffer_[static_cast<size_t>(i)] = ' ';
  }
}

// Removes the character at `pos`; the editable characters after it move one slot left.
void FieldEditor::delete_at(int pos) {
  if (!picture_.is_slot(pos)) return;
  int to = pos;
  for (int from = next_slot(pos); from >= 0; from = next_slot(from)) {
    buffer_[static_cast<size_t>(to)] = buffer_[static_cast<size_t>(from)];
    to = from;
  }
  buffer_[static_cast<size_t>(to)] = ' ';
}

// Puts `c` at `pos`; the editable characters from there move one slot right and the last
// one falls off the end.
void FieldEditor::insert_at(int pos, char c) {
  if (!picture_.is_slot(pos)) return;
  char carry = c;
  for (int i = pos; i >= 0; i = next_slot(i)) std::swap(carry, buffer_[static_cast<size_t>(i)]);
}

void FieldEditor::delete_word_right() {
  int count = 0;
  int pos = picture_.is_slot(cursor_) ? cursor_ : -1;
  while (pos >= 0 && !blank_at(pos)) {
    ++count;
    pos = next_slot(pos);
  }
  while (pos >= 0 && blank_at(pos)) {
    ++count;
    pos = next_slot(pos);
  }
  for (int i = 0; i < count; ++i) delete_at(cursor_);
}

// The decimal point key of a numeric field: the whole part typed so far is set right
// against the point and the cursor moves to the first decimal.
void FieldEditor::decimal_point() {
  const int dot = picture_.decimal_point;
  std::string whole;
  for (int i = 0; i < dot; ++i) {
    if (picture_.is_slot(i) && !blank_at(i)) whole += buffer_[static_cast<size_t>(i)];
  }
  for (int i = dot - 1; i >= 0; --i) {
    if (!picture_.is_slot(i)) continue;
    char c = ' ';
    if (!whole.empty()) {
      c = whole.back();
      whole.pop_back();
    }
    buffer_[static_cast<size_t>(i)] = c;
  }
  const int first_decimal = next_slot(dot);
  if (first_decimal >= 0) move_to(first_decimal);
}

void FieldEditor::move_to(int pos) {
  cursor_ = std::clamp(pos, 0, std::max(picture_.width(), 0));
  keep_cursor_visible();
}

void FieldEditor::keep_cursor_visible() {
  const int shown = picture_.display_width();
  if (shown <= 0) {
    offset_ = 0;
    return;
  }
  if (cursor_ < offset_) offset_ = cursor_;
  if (cursor_ >= offset_ + shown) offset_ = cursor_ - shown + 1;
  offset_ = std::clamp(offset_, 0, std::max(picture_.width() - shown, 0));
}

FieldEditor::Typed FieldEditor::type_char(unsigned char c, bool insert) {
  if (picture_.width() == 0) return Typed::Refused;
  const bool numeric = picture_.type == ValueType::Numeric;
  const bool point = numeric && c == '.' && picture_.decimal_point >= 0;
  std::optional<char> stored;
  if (!point) {
    const int at = clear_pending_ ? first_slot() : cursor_;
    stored = accept_typed(picture_, at, c);
    if (!stored) return Typed::Refused;
  }
  if (clear_pending_) {
    clear_pending_ = false;
    clear_slots(0);
    move_to(first_slot());
  }
  if (point) {
    decimal_point();
    return Typed::Stored;
  }
  if (insert) {
    insert_at(cursor_, *stored);
  } else {
    buffer_[static_cast<size_t>(cursor_)] = *stored;
  }
  const int next = next_slot(cursor_);
  if (next < 0) {
    move_to(picture_.width());
    return Typed::Full;
  }
  move_to(next);
  return Typed::Stored;
}

bool FieldEditor::edit_key(int key) {
  if (!is_editing_key(key)) return false;
  if (picture_.width() == 0) return true;
  // A cursor past the last position (a full field that was not left) stands just after
  // the last character: Left and Backspace reach that character first.
  const bool past_end = cursor_ >= picture_.width();
  if (past_end) move_to(last_slot());
  switch (key) {
    case keys::kLeft: {
      const int p = prev_slot(cursor_);
      if (p >= 0 && !past_end) move_to(p);
      break;
    }
    case keys::kRight: {
      const int n = next_slot(cursor_);
      if (n >= 0) move_to(n);
      break;
    }
    case keys::kCtrlLeft: move_to(word_left()); break;
    case keys::kCtrlRight: move_to(word_right()); break;
    case keys::kHome: move_to(first_slot()); break;
    case keys::kEnd: move_to(end_position()); break;
    case keys::kBackspace: {
      const int p = past_end ? cursor_ : prev_slot(cursor_);
      if (p < 0) break;
      delete_at(p);
      move_to(p);
      break;
    }
    case keys::kDel: delete_at(cursor_); break;
    case keys::kCtrlT: delete_word_right(); break;
    case keys::kCtrlY: clear_slots(cursor_); break;
    case keys::kCtrlU:
      buffer_ = undo_;
      buffer_.resize(static_cast<size_t>(picture_.width()), ' ');
      move_to(first_slot());
      break;
    default: break;
  }
  clear_pending_ = false;
  return true;
}

void FieldEditor::settle() {
  if (cursor_ >= picture_.width()) move_to(last_slot());
}

std::string FieldEditor::visible_text() const {
  return buffer_.substr(static_cast<size_t>(offset_), static_cast<size_t>(picture_.display_width()));
}

}  // namespace zirm
