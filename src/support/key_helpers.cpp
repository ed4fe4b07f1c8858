/*
 * Provides WAITKEY, PUTKEY and READS as routines and registers each one as a procedure through a
 * wrapper that unpacks its arguments. WAITKEY turns a tick count into a millisecond time-out for
 * the shared key wait. READS drives a LineEditor that works on the caller's string in place. Each
 * key comes from INKEY; Esc puts the text back, an ending key may end the edit, and every other
 * key goes to the editor. The editor never changes the string's length: typing and deleting shift
 * characters within the fixed width.
 */
#include "support/key_helpers.h"

#include <algorithm>

#include "platform/clock.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"

namespace zirm {

namespace {

// The keys that end an edit (when the procedure, if any, agrees).
constexpr int kEndKeys[] = {keys::kEnter, keys::kCtrlW, keys::kCtrlHome, keys::kPgUp,
                            keys::kPgDn,  keys::kUp,    keys::kDown};

// Linear search over the seven ending keys.
bool is_end_key(int key) { return std::find(std::begin(kEndKeys), std::end(kEndKeys), key) != std::end(kEndKeys); }

// The line editor of READS over the characters of one string.
class LineEditor {
 public:
  // undo_ keeps a copy of the text at entry for Esc and Ctrl+U. shape_ keeps the cursor shape so
  // the destructor can restore it after Ins has toggled it, however READS returns.
  LineEditor(int row, int col, std::string& text, uint8_t attr)
      : row_(row), col_(col), text_(text), undo_(text), attr_(attr), shape_(screen().cursor_shape()) {}
  ~LineEditor() { screen().set_cursor_shape(shape_); }
  // Copying is disabled because the editor holds a reference to the caller's text and restores the
  // cursor shape when destroyed.
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  void show() {
    screen().write_linear(row_, col_, text_, attr_);
    screen().set_cursor(row_, col_ + pos_);
  }

  // Applies an editing key; keys without an action are ignored.
  void apply(int key) {
    // Codes 32 to 127 are typed as characters. Every other code goes to edit(), which ignores the
    // ones it does not handle.
    if (key >= 32 && key <= 127) {
      type(static_cast<char>(key));
    } else {
      edit(key);
    }
    show();
  }

  void undo() {
    text_ = undo_;
    pos_ = 0;
  }

 private:
  // The index of the last cell, or 0 for an empty text, so pos_ never leaves the text.
  int last() const { return std::max(0, static_cast<int>(text_.size()) - 1); }
  bool blank_at(int i) const { return text_[static_cast<size_t>(i)] == ' '; }

  // An empty text has no cell to type into. In insert mode the last character falls off to keep
  // the width: "abc" with 'x' at 1 becomes "axbc", then "axb". The cursor stops on the last cell,
  // so later typing there overwrites that cell.
  void type(char c) {
    if (text_.empty()) return;
    const auto at = static_cast<size_t>(pos_);
    if (insert_) {
      text_.insert(at, 1, c);
      text_.pop_back();
    } else {
      text_[at] = c;
    }
    pos_ = std::min(pos_ + 1, last());
  }

  // Removes `count` characters at `at`; blanks enter at the end.
  void remove(int at, int count) {
    if (count <= 0 || text_.empty()) return;
    text_.erase(static_cast<size_t>(at), static_cast<size_t>(count));
    text_.resize(undo_.size(), ' ');
  }

  // Skips the blanks to the left, then the word: in "ab  cd" from 4 it passes 3 and 2, then 1 and
  // 0, and gives 0.
  int previous_word() const {
    int p = pos_;
    while (p > 0 && blank_at(p - 1)) --p;
    while (p > 0 && !blank_at(p - 1)) --p;
    return p;
  }

  // Skips the rest of the word, then the blanks. In "ab cd " from 0 the result is 3; from 3 it
  // reaches the end, so the cursor stays at 3.
  int next_word() const {
    const int n = static_cast<int>(text_.size());
    int p = pos_;
    while (p < n && !blank_at(p)) ++p;
    while (p < n && blank_at(p)) ++p;
    return p < n ? p : pos_;
  }

  // "ab  " gives 2, the cell after "b". "abcd" gives 4, clamped to the last cell 3.
  int after_last_nonblank() const {
    int p = static_cast<int>(text_.size());
    while (p > 0 && blank_at(p - 1)) --p;
    return std::min(p, last());
  }

  void edit(int key) {
    const int n = static_cast<int>(text_.size());
    switch (key) {
      case keys::kLeft: pos_ = std::max(0, pos_ - 1); break;
      case keys::kRight: pos_ = std::min(pos_ + 1, last()); break;
      case keys::kHome: pos_ = 0; break;
      case keys::kEnd: pos_ = after_last_nonblank(); break;
      case keys::kCtrlLeft: pos_ = previous_word(); break;
      case keys::kCtrlRight: pos_ = next_word(); break;
      case keys::kBackspace:
        if (pos_ > 0) {
          remove(pos_ - 1, 1);
          --pos_;
        }
        break;
      case keys::kDel: remove(pos_, 1); break;
      // Ctrl+T deletes from the cursor through the end of the word and the blanks after it;
      // remove() then pads the text back to its width.
      case keys::kCtrlT: {
        int end = pos_;
        while (end < n && !blank_at(end)) ++end;
        while (end < n && blank_at(end)) ++end;
        remove(pos_, end - pos_);
        break;
      }
      // Ctrl+Y blanks everything from the cursor to the end, keeping the width.
      case keys::kCtrlY:
        if (pos_ < n) std::fill(text_.begin() + pos_, text_.end(), ' ');
        break;
      case keys::kCtrlU: undo(); break;
      case keys::kIns:
        insert_ = !insert_;
        screen().set_cursor_shape(insert_ ? CursorShape::Block : CursorShape::Underline);
        break;
      default: break;
    }
  }

  // text_ refers to the caller's string, so every edit is visible to the caller at once.
  int row_;
  int col_;
  std::string& text_;
  const std::string undo_;
  uint8_t attr_;
  CursorShape shape_;
  int pos_ = 0;
  bool insert_ = false;
};

// Asks the validating procedure; only a logical false keeps the edit going.
bool procedure_allows_end(std::string_view name) {
  if (name.empty()) return true;
  std::vector<Value> none;
  const Value answer = call_procedure(name, none);
  return !(answer.is_logical() && !answer.boolean());
}

Value WAITKEY_proc(std::vector<Value>& args) {
  std::optional<int> ticks;
  // A first argument that is not a number leaves ticks empty, so WAITKEY looks only once.
  if (arg_is_number(args, 0)) ticks = int_arg(args, 0, 0);
  return Value::number(WAITKEY(ticks));
}

Value PUTKEY_proc(std::vector<Value>& args) { return Value::number(PUTKEY(int_arg(args, 0, 0))); }

// The text argument is edited in place, so a caller passing its variable sees the result.
Value READS_proc(std::vector<Value>& args) {
  // Without a text third argument nothing is edited and 0 is returned. The attribute defaults to
  // -1, meaning the standard colour, and the procedure name is trimmed.
  if (!arg_is_text(args, 2)) return Value::number(0);
  return Value::number(READS(int_arg(args, 0, 0), int_arg(args, 1, 0), args[2].text_mut(), int_arg(args, 3, -1),
                             alltrim(text_arg(args, 4))));
}

}  // namespace

int WAITKEY(std::optional<int> ticks) {
  // A hot key pressed here is pressed in WAITKEY: the help shows this wait's key summary.
  ProcFrame frame("WAITKEY");
  WaitOptions options;
  options.keep_cursor = true;
  if (!ticks) {
    // A time-out of 0 with ticks absent asks the wait to look only once. Ticks of 0 or less leave
    // the options at their defaults.
    options.timeout_ms = 0;
  } else if (*ticks > 0) {
    // Until the tick counter has moved on `ticks` times.
    Clock& clk = clock_source();
    const int64_t now = clk.monotonic_ms();
    // The deadline is worked out on the tick scale: the current tick plus ticks, turned back into
    // milliseconds, minus now. The first tick of the wait may therefore be a partial one.
    options.timeout_ms = ms_of_ticks(ticks_of_ms(now) + *ticks) - now;
  }
  return wait_state_key(options);
}

int PUTKEY(int code) {
  set_lastkey(code);
  return code;
}

int READS(int row, int col, std::string& text, int attribute, std::string_view procedure) {
  // A negative attribute selects the standard colour; any other value is cast to a byte.
  const uint8_t attr = attribute < 0 ? screen().colors().standard : static_cast<uint8_t>(attribute);
  LineEditor editor(row, col, text, attr);
  editor.show();
  for (;;) {
    const int key = INKEY(0);
    // Esc restores the text at entry and redraws it before returning. The procedure is not asked.
    if (key == keys::kEsc) {
      editor.undo();
      editor.show();
      return key;
    }
    // When the procedure refuses, the ending key goes on to apply() like any other key.
    if (is_end_key(key) && procedure_allows_end(procedure)) return key;
    editor.apply(key);
  }
}

// Registers the routines as procedures.
ZIRM_PROCEDURE(WAITKEY, WAITKEY_proc);
ZIRM_PROCEDURE(PUTKEY, PUTKEY_proc);
ZIRM_PROCEDURE(READS, READS_proc);

}  // namespace zirm
