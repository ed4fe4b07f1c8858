/*
 * Implements MEMOEDIT. An Editor built from MemoeditArgs holds a memo::Text, the cursor, and the
 * window's position and scroll offsets, then runs a key loop until a save or an abandon. handle()
 * runs direct keys at once. It offers the other keys first to the optional user function, whose
 * numeric answer may swap in another key's action. call_udf repaints before each call; the user
 * function is also called at start-up to switch modes, and once per key when idle. Insert mode is
 * the one shared with forms through READINSERT.
 */
#include "services/ui/memo_editor.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/ui/forms.h"
#include "services/ui/memo_text.h"

namespace zirm {

namespace {

using memo::Cursor;

// The scoreboard place and texts of the editor.
constexpr int kScoreboardRow = 0;
constexpr int kScoreboardCol = 60;
constexpr std::string_view kInsertOn = "<insert>";
// Blanks of the same width as "<insert>", so leaving insert mode erases it.
constexpr std::string_view kInsertOff = "        ";
constexpr std::string_view kAbortQuestion = "Abort Edit? (Y/N)";

constexpr int kDefaultTabSize = 4;
constexpr int kMinDefaultLineLength = 5;

enum class Outcome { Continue, Save, Abandon };

class Editor {
 public:
  // The window is clamped to the screen, and the cursor and scroll offsets are placed from the
  // 1-based line and 0-based display column.
  explicit Editor(const MemoeditArgs& a)
      : original_(a.text),
        text_(a.text, line_length_for(a), a.tab_size.value_or(kDefaultTabSize)),
        editable_(a.editable),
        udf_(alltrim(a.user_function)),
        page_(a.page),
        attr_(screen().colors().standard) {
    const Screen& s = screen();
    top_ = std::clamp(a.top, 0, s.max_row());
    left_ = std::clamp(a.left, 0, s.max_col());
    // A bottom above top, or a right left of left, collapses the window to one row or one column,
    // never zero.
    bottom_ = std::max(a.bottom ? std::clamp(*a.bottom, 0, s.max_row()) : s.max_row(), top_);
    right_ = std::max(a.right ? std::clamp(*a.right, 0, s.max_col()) : s.max_col(), left_);
    // a.line counts from 1 and cur_.line from 0; any value is clamped into the text.
    cur_.line = std::clamp(a.line - 1, 0, text_.lines() - 1);
    cur_.col = text_.col_at(cur_.line, std::max(a.column, 0));
    want_dcol_ = text_.display_col(cur_);
    first_line_ = std::max(cur_.line - std::max(a.window_row, 0), 0);
    hscroll_ = std::max(want_dcol_ - std::max(a.window_column, 0), 0);
    keep_visible();
  }

  std::string run() {
    show_insert_state();
    if (has_udf()) start_udf();
    paint();
    // Owes the user function one idle call after start-up and after each key, made only once no
    // key is waiting.
    bool idle_owed = true;
    for (;;) {
      if (has_udf() && idle_owed && !keys_pending()) {
        idle_owed = false;
        call_udf(kMemoeditIdle);
        paint();
      }
      WaitOptions wait;
      wait.keep_cursor = true;
      const int key = wait_state_key(wait);
      idle_owed = true;
      const Outcome outcome = handle(key);
      if (outcome != Outcome::Continue) {
        paint();
        // Only a save of an editable text returns the edits; Esc, or Ctrl-W with editing off,
        // returns the text as given.
        return outcome == Outcome::Save && editable_ ? text_.str() : original_;
      }
      // Skipping the paint while keys are queued lets type-ahead be applied before the next
      // redraw.
      if (!keys_pending()) paint();
    }
  }

 private:
  using Action = Outcome (Editor::*)();
  struct KeyAction {
    int key;
    bool direct;  // handled at once; the others are offered to the user function first
    Action act;
  };

  // A given positive length is capped at memo::Text::kMaxLineLength. Otherwise it is one less than
  // the window width, and at least 5: left 10 and right 49 give width 40 and line length 39.
  // Without a right edge, column kScreenCols - 1 is used.
  static int line_length_for(const MemoeditArgs& a) {
    if (a.line_length && *a.line_length > 0) return std::min(*a.line_length, memo::Text::kMaxLineLength);
    const int width = (a.right ? *a.right : kScreenCols - 1) - a.left + 1;
    return std::max(width - 1, kMinDefaultLineLength);
  }

  // The action of each key code, and of the answers that name no key.
  static const KeyAction* find_action(int key) {
    // The moves, Del, Backspace, Tab and Enter are direct. Ctrl-Right, Ctrl-W, Esc, Ctrl-Y,
    // Ctrl-T, Ctrl-N, Ins and the two toggles go to the user function first.
    static const KeyAction kActions[] = {
        {keys::kUp, true, &Editor::up},
        {keys::kDown, true, &Editor::down},
        {keys::kLeft, true, &Editor::left},
        {keys::kRight, true, &Editor::right},
        {keys::kHome, true, &Editor::home},
        {keys::kEnd, true, &Editor::end},
        {keys::kPgUp, true, &Editor::page_up},
        {keys::kPgDn, true, &Editor::page_down},
        {keys::kCtrlPgUp, true, &Editor::text_start},
        {keys::kCtrlPgDn, true, &Editor::text_end},
        {keys::kCtrlHome, true, &Editor::window_start},
        {keys::kCtrlLeft, true, &Editor::word_left},
        {keys::kDel, true, &Editor::del},
        {keys::kBackspace, true, &Editor::backspace},
        {keys::kTab, true, &Editor::tab},
        {keys::kEnter, true, &Editor::enter},
        {keys::kCtrlRight, false, &Editor::word_right},
        {keys::kCtrlW, false, &Editor::save},
        {keys::kEsc, false, &Editor::abandon},
        {keys::kCtrlY, false, &Editor::delete_line},
        {keys::kCtrlT, false, &Editor::delete_word},
        {keys::kCtrlN, false, &Editor::insert_line},
        {keys::kIns, false, &Editor::toggle_insert},
        {kMemoeditToggleWrap, false, &Editor::toggle_wrap},
        {kMemoeditToggleScroll, false, &Editor::toggle_scroll},
    };
    for (const KeyAction& a : kActions) {
      if (a.key == key) return &a;
    }
    return nullptr;
  }


  bool has_udf() const { return !udf_.empty(); }

  // A key: direct keys act at once; the others go to the user function first, whose
  // number other than 0 names the key whose action to perform instead.
  Outcome handle(int key) {
    const KeyAction* a = find_action(key);
    if (a && a->direct) return (this->*a->act)();
    if (has_udf()) {
      // Once the text has changes, the user function is called in kMemoeditKeyChanged mode instead
      // of kMemoeditKey.
      const Value answer = call_udf(text_.changed() ? kMemoeditKeyChanged : kMemoeditKey);
      // An answer that is not a number counts as kMemoeditDefault. A code that has no action does
      // nothing, so the user function can swallow the key.
      const int code = answer.is_number() ? static_cast<int>(answer.num()) : kMemoeditDefault;
      if (code != kMemoeditDefault) {
        const KeyAction* instead = find_action(code);
        return instead ? (this->*instead->act)() : Outcome::Continue;
      }
    }
    if (a) return (this->*a->act)();
    // A key with no action is typed when char_of_key gives a character for it; any other key is
    // dropped.
    if (const char32_t c = char_of_key(key)) type_char(c);
    return Outcome::Continue;
  }

  // The user function ---------------------------------------------------------------------

  Value call_udf(int mode) {
    // Painting first lets the user function see the current text and cursor. It is passed the
    // mode, the line counted from 1 and the display column counted from 0.
    paint();
    std::vector<Value> args{Value::number(mode), Value::number(cur_.line + 1), Value::number(text_.display_col(cur_))};
    return call_procedure(udf_, args);
  }

  // Start-up: the user function may switch insert mode, word wrap or scrolling, each time
  // being asked again.
  void start_udf() {
    // Any answer other than Ins or the two toggles ends start-up. After each toggle the function
    // is asked again, so it can set several modes.
    for (;;) {
      const Value answer = call_udf(kMemoeditInit);
      const int code = answer.is_number() ? static_cast<int>(answer.num()) : kMemoeditDefault;
      if (code == keys::kIns) {
        toggle_insert();
      } else if (code == kMemoeditToggleWrap) {
        toggle_wrap();
      } else if (code == kMemoeditToggleScroll) {
        toggle_scroll();
      } else {
        return;
      }
    }
  }

  // Drawing -------------------------------------------------------------------------------

  int rows() const { return bottom_ - top_ + 1; }
  int cols() const { return right_ - left_ + 1; }

  void keep_visible() {
    if (cur_.line < first_line_) first_line_ = cur_.line;
    if (cur_.line >= first_line_ + rows()) first_line_ = cur_.line - rows() + 1;
    const int dcol = text_.display_col(cur_);
    if (dcol < hscroll_) hscroll_ = dcol;
    if (dcol >= hscroll_ + cols()) hscroll_ = dcol - cols() + 1;
  }

  void paint() {
    for (int r = 0; r < rows(); ++r) {
      const int i = first_line_ + r;
      std::string shown;
      if (i < text_.lines()) {
        // Each row shows the tab-expanded line, starting at hscroll_ and cut to the window width,
        // then padded with blanks. Rows past the end of the text are all blanks.
        const std::string full = text_.expanded(i);
        if (static_cast<int>(full.size()) > hscroll_) shown = full.substr(static_cast<size_t>(hscroll_), static_cast<size_t>(cols()));
      }
      shown.resize(static_cast<size_t>(cols()), ' ');
      const TableText table_text(page_);
      screen().put_text(top_ + r, left_, shown, attr_);
    }
    screen().set_cursor(top_ + cur_.line - first_line_, left_ + text_.display_col(cur_) - hscroll_);
  }

  void show_insert_state() {
    // Only an editable text shows the insert state, and only with the scoreboard on.
    if (!editable_ || !settings().scoreboard) return;
    screen().put_text(kScoreboardRow, kScoreboardCol, insert_mode() ? kInsertOn : kInsertOff, attr_);
  }

  // Moving --------------------------------------------------------------------------------

  // Puts the cursor somewhere new; `sticky` keeps the display column that vertical moves
  // aim for.
  Outcome go(Cursor c, bool sticky = false) {
    cur_ = c;
    if (!sticky) want_dcol_ = text_.display_col(cur_);
    keep_visible();
    return Outcome::Continue;
  }

  // Vertical moves aim at want_dcol_ and keep it, so after crossing a short line the cursor
  // returns to its old display column on a long one.
  Outcome go_line(int line) {
    line = std::clamp(line, 0, text_.lines() - 1);
    return go({line, text_.col_at(line, want_dcol_)}, true);
  }

  Outcome up() {
    // With scroll on, the window moves one line along with the cursor, so the cursor keeps its
    // screen row. With scroll off, only keep_visible moves the window.
    if (scroll_ && first_line_ > 0) --first_line_;
    return go_line(cur_.line - 1);
  }
  Outcome down() {
    if (scroll_ && first_line_ + rows() < text_.lines()) ++first_line_;
    return go_line(cur_.line + 1);
  }
  Outcome left() {
    if (scroll_ && hscroll_ > 0) --hscroll_;
    if (cur_.col > 0) return go({cur_.line, cur_.col - 1});
    if (cur_.line > 0) return go({cur_.line - 1, text_.length(cur_.line - 1)});
    return Outcome::Continue;
  }
  Outcome right() {
    if (scroll_) ++hscroll_;
    if (cur_.col < text_.length(cur_.line)) return go({cur_.line, cur_.col + 1});
    if (cur_.line + 1 < text_.lines()) return go({cur_.line + 1, 0});
    return Outcome::Continue;
  }
  Outcome home() { return go({cur_.line, 0}); }
  Outcome end() { return go({cur_.line, text_.length(cur_.line)}); }
  // The window and the cursor both move back a page, each stopping at the start of the text.
  Outcome page_up() {
    first_line_ = std::max(first_line_ - rows(), 0);
    return go_line(cur_.line - rows());
  }
  Outcome page_down() {
    // The window stops where the last page fills it; std::max keeps the limit at 0 for a text
    // shorter than the window.
    first_line_ = std::clamp(first_line_ + rows(), 0, std::max(text_.lines() - rows(), 0));
    return go_line(cur_.line + rows());
  }
  Outcome text_start() { return go({0, 0}); }
  Outcome text_end() {
    const int last = text_.lines() - 1;
    return go({last, text_.length(last)});
  }
  Outcome window_start() {
    // The min keeps the line inside the text when the window starts past its end.
    const int line = std::min(first_line_, text_.lines() - 1);
    return go({line, text_.col_at(line, hscroll_)});
  }
  Outcome word_left() { return go(text_.prev_word(cur_)); }
  Outcome word_right() { return go(text_.next_word(cur_)); }

  // Editing -------------------------------------------------------------------------------

  // A typed character: its byte in the text's code page, or a tone when it has none.
  void type_char(char32_t c) {
    if (!editable_) return;
    const int byte = code_page_byte(page_, c);
    if (byte < 0) {
      refuse_typing();
      return;
    }
    type(static_cast<char>(byte));
  }

  void type(char ch) {
    if (!editable_) return;
    // insert and overwrite each return the cursor after the typed character.
    go(insert_mode() ? text_.insert(cur_, std::string_view(&ch, 1)) : text_.overwrite(cur_, ch));
  }

  Outcome del() { return editable_ ? go(text_.erase(cur_)) : Outcome::Continue; }

  Outcome backspace() {
    // On a read-only text Backspace only moves left.
    if (!editable_) return left();
    return go(text_.erase_back(cur_));
  }

  // Tab: blanks up to the next tab stop in insert mode; otherwise a move to it, the line
  // lengthened with blanks when it ends before.
  Outcome tab() {
    const int tab = text_.tab_size();
    const int dcol = text_.display_col(cur_);
    // The next tab stop after the cursor: tab size 4 at display column 6 gives 8. Insert mode
    // inserts 2 blanks there. Otherwise a line ending at display column 5 gets 3 blanks added at
    // its end when editable, and the cursor lands at 8.
    const int target = (dcol / tab + 1) * tab;
    if (editable_ && insert_mode()) return go(text_.insert(cur_, std::string(static_cast<size_t>(target - dcol), ' ')));
    const int line_end = text_.display_col({cur_.line, text_.length(cur_.line)});
    if (target > line_end && editable_) {
      return go(text_.insert({cur_.line, text_.length(cur_.line)}, std::string(static_cast<size_t>(target - line_end), ' ')));
    }
    return go({cur_.line, text_.col_at(cur_.line, target)});
  }

  // Enter: in insert mode the line is split; otherwise the cursor goes to the start of the
  // next line (a new one after the last line).
  Outcome enter() {
    if (editable_ && insert_mode()) return go(text_.split(cur_));
    if (cur_.line + 1 < text_.lines()) return go({cur_.line + 1, 0});
    // Past the last line, splitting at the line's end adds an empty line and moves the cursor onto
    // it.
    if (editable_) return go(text_.split({cur_.line, text_.length(cur_.line)}));
    return Outcome::Continue;
  }

  Outcome delete_line() { return editable_ ? go(text_.delete_line(cur_)) : Outcome::Continue; }
  Outcome delete_word() { return editable_ ? go(text_.delete_word(cur_)) : Outcome::Continue; }

  // Ctrl-N: a new line at the cursor; the cursor stays where it is.
  Outcome insert_line() {
    if (!editable_) return Outcome::Continue;
    // split returns the cursor on the new line; that cursor is dropped so the cursor stays put.
    const Cursor stay = cur_;
    text_.split(cur_);
    return go(stay);
  }

  Outcome toggle_insert() {
    READINSERT(!insert_mode());
    show_insert_state();
    return Outcome::Continue;
  }
  Outcome toggle_wrap() {
    text_.set_wrap(!text_.wrap());
    return Outcome::Continue;
  }
  Outcome toggle_scroll() {
    scroll_ = !scroll_;
    return Outcome::Continue;
  }

  Outcome save() { return Outcome::Save; }

  // Esc: leaves without the changes; with changes made, the scoreboard on and no user
  // function, only after "Abort Edit? (Y/N)" is answered Y.
  Outcome abandon() {
    if (!text_.changed() || !settings().scoreboard || has_udf()) return Outcome::Abandon;
    const int width = static_cast<int>(kAbortQuestion.size());
    // The cells under the question are saved so they can be put back after any answer.
    std::vector<Cell> under;
    for (int i = 0; i < width; ++i) under.push_back(screen().cell(kScoreboardRow, kScoreboardCol + i));
    screen().put_text(kScoreboardRow, kScoreboardCol, kAbortQuestion, attr_);
    WaitOptions wait;
    wait.keep_cursor = true;
    const int answer = wait_state_key(wait);
    for (int i = 0; i < width; ++i) screen().put(kScoreboardRow, kScoreboardCol + i, under[static_cast<size_t>(i)]);
    // Any key other than Y or y counts as No and is consumed.
    if (answer != 'Y' && answer != 'y') return Outcome::Continue;
    // Callers tell an abandoned edit by the last key.
    set_lastkey(keys::kEsc);
    return Outcome::Abandon;
  }

  std::string original_;
  memo::Text text_;
  bool editable_;
  std::string udf_;
  CodePage page_;
  uint8_t attr_;
  int top_ = 0;
  int left_ = 0;
  int bottom_ = 0;
  int right_ = 0;
  Cursor cur_;
  int want_dcol_ = 0;
  // The text line shown on the window's top row, and the number of display columns scrolled off to
  // the left.
  int first_line_ = 0;
  int hscroll_ = 0;
  // When set, the cursor keys also scroll the window; it starts off.
  bool scroll_ = false;
};

// A missing or non-numeric argument gives nullopt, so the window edge defaults to the screen's
// edge and the line length and tab size take their defaults.
std::optional<int> optional_int(const std::vector<Value>& args, size_t i) {
  if (!arg_is_number(args, i)) return std::nullopt;
  return int_arg(args, i, 0);
}

// MEMOEDIT(text, top, left, bottom, right, editable, userfunction, linelength, tabsize,
// line, column, windowrow, windowcolumn)
Value MEMOEDIT_proc(std::vector<Value>& args) {
  MemoeditArgs a;
  a.text = text_arg(args, 0);
  a.top = int_arg(args, 1, 0);
  a.left = int_arg(args, 2, 0);
  a.bottom = optional_int(args, 3);
  a.right = optional_int(args, 4);
  a.editable = logical_arg(args, 5, true);
  a.user_function = text_arg(args, 6);
  a.line_length = optional_int(args, 7);
  a.tab_size = optional_int(args, 8);
  a.line = int_arg(args, 9, 1);
  a.column = int_arg(args, 10, 0);
  a.window_row = int_arg(args, 11, 0);
  a.window_column = int_arg(args, 12, 0);
  return Value::character(MEMOEDIT(a));
}

}  // namespace

std::string MEMOEDIT(const MemoeditArgs& args) {
  ProcFrame frame("MEMOEDIT");
  Editor editor(args);
  return editor.run();
}

ZIRM_PROCEDURE(MEMOEDIT, MEMOEDIT_proc);

}  // namespace zirm
