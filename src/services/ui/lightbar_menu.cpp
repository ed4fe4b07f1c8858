/*
 * Keeps one process-wide list of prompts and a message row, and runs a light-bar choice over them.
 * add_prompt draws each prompt in the standard colour and queues it, up to kMaxPrompts. menu_to
 * moves the queue out, which empties it, and hands it to a LightBar. The LightBar's store callback
 * writes each newly highlighted prompt's number into the named variable, so the variable follows
 * the bar. ask_yes_no builds its own two prompts and ignores the store. On each move the LightBar
 * redraws the old prompt in the standard colour and the new one in the enhanced colour, then shows
 * the new prompt's message.
 */
#include "services/ui/lightbar_menu.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/runtime_state.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/core/settings.h"
#include "services/expr/expr.h"

namespace zirm {

namespace {

struct Prompt {
  int row = 0;
  int col = 0;
  std::string text;
  std::string message;
};

// Shared by set_message_row, add_prompt and every LightBar's show_message, and reset to its
// defaults by the runtime-state hook at the end.
struct MenuState {
  std::vector<Prompt> prompts;
  int message_row = 0;
  bool centre = false;
};

MenuState& menus() {
  static MenuState state;
  return state;
}

// Case folds only below 128, so a prompt starting with a byte of 128 or more matches only that
// exact key code.
int upper_key(int c) { return c < 128 ? std::toupper(c) : c; }

class LightBar {
 public:
  LightBar(std::vector<Prompt> prompts, std::function<void(int)> store)
      : prompts_(std::move(prompts)), store_(std::move(store)) {}

  // Runs the menu from prompt `initial` (from 1); returns the chosen prompt or 0 after Esc.
  int run(int initial) {
    const int n = count();
    // An empty list stores 0, as Esc does, without drawing anything or waiting for a key.
    if (n == 0) {
      store_(0);
      return 0;
    }
    CursorHidden hidden;
    // A start outside 1..n falls back to the first prompt; for example, 5 with three prompts
    // starts on 1. highlight() also stores it, so the variable holds the start before any key.
    current_ = initial >= 1 && initial <= n ? initial : 1;
    highlight();
    for (;;) {
      WaitOptions wait;
      wait.keep_cursor = true;
      const int key = wait_state_key(wait);
      switch (key) {
        case keys::kLeft:
        case keys::kUp: step(-1); break;
        case keys::kRight:
        case keys::kDown: step(1); break;
        case keys::kHome: move_to(1); break;
        case keys::kEnd: move_to(n); break;
        case keys::kEnter:
          // A left click on a prompt chooses that prompt; elsewhere it is Enter.
          if (const int clicked = clicked_prompt()) move_to(clicked);
          return current_;
        // PgUp, PgDn and Ctrl-W choose the highlighted prompt as Enter does, but never check for a
        // click.
        case keys::kPgUp:
        case keys::kPgDn:
        case keys::kCtrlW: return current_;
        case keys::kEsc:
          store_(0);
          return 0;
        default:
          // A character key moves to the first prompt it begins and chooses that prompt at once; a
          // key that begins no prompt is ignored.
          if (const int match = prompt_starting_with(key)) {
            move_to(match);
            return current_;
          }
          break;
      }
    }
  }

 private:
  int count() const { return static_cast<int>(prompts_.size()); }
  const Prompt& prompt(int i) const { return prompts_[static_cast<size_t>(i - 1)]; }

  void draw(int i, uint8_t attr) {
    const Prompt& p = prompt(i);
    screen().write_linear(p.row, p.col, p.text, attr);
  }

  void highlight() {
    draw(current_, screen().colors().enhanced);
    show_message();
    store_(current_);
  }

  void move_to(int i) {
    // Moving onto the current prompt draws, stores and shows nothing.
    if (i == current_) return;
    draw(current_, screen().colors().standard);
    current_ = i;
    highlight();
  }

  // With menu_wrap on, stepping before the first prompt goes to the last and past the last goes to
  // the first. Without it the bar stops at the ends: with three prompts on 3, Down gives 1 when
  // wrapping, else 3, and move_to then does nothing.
  void step(int delta) {
    int i = current_ + delta;
    if (i < 1) i = settings().menu_wrap ? count() : 1;
    if (i > count()) i = settings().menu_wrap ? 1 : count();
    move_to(i);
  }

  // The prompt (from 1) under the left click that gave the Enter just taken; 0 when the
  // Enter was typed or the click hit no prompt.
  int clicked_prompt() const {
    const std::optional<ClickCell> click = key_click();
    if (!click) return 0;
    for (int i = 1; i <= count(); ++i) {
      const Prompt& p = prompt(i);
      const int end = p.col + static_cast<int>(p.text.size());
      if (click->row == p.row && click->col >= p.col && click->col < end) return i;
    }
    return 0;
  }

  // The first prompt (from 1) whose text begins with the key's character, ignoring case;
  // 0 for none and for keys that are no characters.
  int prompt_starting_with(int key) const {
    // Control codes below 32 and extended keys above 255 never match a prompt.
    if (key < 32 || key > 255) return 0;
    for (int i = 1; i <= count(); ++i) {
      const std::string& t = prompt(i).text;
      if (!t.empty() && upper_key(static_cast<unsigned char>(t[0])) == upper_key(key)) return i;
    }
    return 0;
  }

  // Shows the current prompt's message on the message row, blanking first what a longer
  // previous message left there.
  void show_message() {
    const MenuState& m = menus();
    if (m.message_row <= 0) return;
    Screen& s = screen();
    // A message row beyond the screen is clamped to the last row.
    const int row = std::min(m.message_row, s.max_row());
    const uint8_t attr = s.colors().standard;
    std::string text = prompt(current_).message;
    // The message is cut to the screen width, so the centred column is never negative: a
    // 30-character message in 80 columns starts at column 25.
    if (text.size() > static_cast<size_t>(kScreenCols)) text.resize(kScreenCols);
    const int len = static_cast<int>(text.size());
    // When the previous message was longer, its whole old span is blanked before the new one is
    // written.
    if (shown_len_ > len) screen().put_text(shown_row_, shown_col_, std::string(static_cast<size_t>(shown_len_), ' '), attr);
    const int col = m.centre ? (kScreenCols - len) / 2 : 0;
    s.put_text(row, col, text, attr);
    shown_row_ = row;
    shown_col_ = col;
    shown_len_ = len;
  }

  std::vector<Prompt> prompts_;
  std::function<void(int)> store_;
  int current_ = 1;
  // Where the last message went and how long it was; a length of 0 means there is nothing to
  // blank.
  int shown_row_ = 0;
  int shown_col_ = 0;
  int shown_len_ = 0;
};

}  // namespace

void set_message_row(int row, bool centre) {
  menus().message_row = row;
  menus().centre = centre;
}

void add_prompt(int row, int col, std::string_view text, std::string_view message) {
  // Prompts beyond kMaxPrompts are neither drawn nor kept.
  if (static_cast<int>(menus().prompts.size()) >= kMaxPrompts) return;
  Prompt p{row, col, std::string(text), std::string(message)};
  screen().write_linear(row, col, p.text, screen().colors().standard);
  menus().prompts.push_back(std::move(p));
}

int menu_to(std::string_view variable) {
  // The shared list is emptied before the menu runs, so prompts added while it runs start a new
  // list. clear() is needed because a moved-from vector's state is unspecified.
  std::vector<Prompt> prompts = std::move(menus().prompts);
  menus().prompts.clear();
  const Reference target(variable);
  int initial = 1;
  // Only a numeric variable picks the start, and the value is truncated: 2.7 with three prompts
  // starts on 2. Any other type, or a number outside 1..n, starts on 1.
  if (type_of(variable) == "N") {
    const double v = evaluate(variable).num();
    if (v >= 1 && v <= static_cast<double>(prompts.size())) initial = static_cast<int>(v);
  }
  // The lambda holds `target` by reference, which stays valid because bar.run finishes inside this
  // call.
  LightBar bar(std::move(prompts), [&target](int choice) { target.set(Value::number(choice)); });
  return bar.run(initial);
}

YesNo ask_yes_no(int row, int col, bool start_on_yes) {
  // "N" is placed two columns after "Y", leaving one blank between them.
  std::vector<Prompt> prompts{{row, col, "Y", ""}, {row, col + 2, "N", ""}};
  for (const Prompt& p : prompts) screen().write_linear(p.row, p.col, p.text, screen().colors().standard);
  LightBar bar(std::move(prompts), [](int) {});
  // run returns 0, 1 or 2, which match Escaped, Yes and No; typing Y or N picks a prompt through
  // its first letter.
  return static_cast<YesNo>(bar.run(start_on_yes ? 1 : 2));
}

// The prompt list and the message row forgotten.
ZIRM_RUNTIME_STATE(menus, Ui, [] { menus() = MenuState{}; });

}  // namespace zirm
