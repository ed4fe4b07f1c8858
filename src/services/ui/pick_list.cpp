#include "services/ui/pick_list.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/expr/expr.h"

namespace zirm {

namespace {

// The number of leading elements that are non-empty strings: the list proper.
int list_length(const Value& items) {
  if (!items.is_array() || !items.arr()) return 0;
  int n = 0;
  for (const Value& v : *items.arr()) {
    if (!v.is_text() || v.text().empty()) break;
    ++n;
  }
  return n;
}

// The selectable flags, taken once at entry.
std::vector<bool> selectable_flags(const Value& selectable, int n) {
  std::vector<bool> flags(static_cast<size_t>(n), true);
  if (selectable.is_logical()) {
    std::fill(flags.begin(), flags.end(), selectable.boolean());
    return flags;
  }
  if (!selectable.is_array() || !selectable.arr()) return flags;
  // A copy: what the expressions do to the array does not change the flags being read.
  const ArrayData a = *selectable.arr();
  for (size_t i = 0; i < static_cast<size_t>(n) && i < a.size(); ++i) {
    Value flag = a[i];
    // A blank string is no expression; like any other non-logical flag it means selectable.
    if (flag.is_text() && !alltrim(flag.text()).empty()) flag = evaluate(flag.text());
    if (flag.is_logical()) flags[i] = flag.boolean();
  }
  return flags;
}

class PickList {
 public:
  PickList(const Value& items, std::vector<bool> flags, std::string_view udf)
      : items_(items.arr()), n_(static_cast<int>(flags.size())), flags_(std::move(flags)), udf_name_(alltrim(udf)) {
    for (int i = 1; i <= n_; ++i) {
      if (!selectable(i)) continue;
      if (!first_sel_) first_sel_ = i;
      last_sel_ = i;
    }
  }

  void set_watch(AchoiceWatch* watch) { watch_ = watch; }

  void set_window(int top, int left, std::optional<int> bottom, std::optional<int> right) {
    const Screen& s = screen();
    top_ = std::clamp(top, 0, s.max_row());
    left_ = std::clamp(left, 0, s.max_col());
    int b = bottom ? std::clamp(*bottom, 0, s.max_row()) : s.max_row();
    int r = right ? std::clamp(*right, 0, s.max_col()) : s.max_col();
    b = std::max(b, top_);
    r = std::max(r, left_);
    height_ = std::min(b - top_ + 1, n_);
    width_ = r - left_ + 1;
  }

  int run(int initial_item, int initial_row) {
    if (!first_sel_) {
      if (has_udf()) call_udf(kAchoiceNone, std::clamp(initial_item, 1, n_), 0);
      return 0;
    }
    place_initial(initial_item, initial_row);
    draw_all();
    int pending = -1;  // the idle or edge report owed after the last key
    int last_mode = -1;
    for (;;) {
      if (has_udf() && pending >= 0) {
        const bool new_edge = pending != kAchoiceIdle && pending != last_mode;
        if (new_edge || !keys_pending()) {
          last_mode = pending;
          pending = -1;
          if (auto result = answer(call_udf(last_mode, cur_, cur_ - first_))) return *result;
        }
      }
      const int key = wait_state_key(wait_options());
      if (key == 0 && watch_ && watch_->stopped) {
        watch_->item = cur_;
        watch_->row = cur_ - first_;
        return 0;
      }
      if (key == keys::kEnter) {
        if (const std::optional<int> item = clicked_item()) {
          if (*item == 0) continue;  // a click on the window beside every selectable item
          move_to(*item);
        }
      }
      if (const int edge = handle_move(key); edge >= 0) {
        pending = edge;
        continue;
      }
      if (!has_udf()) {
        if (auto result = plain_key(key)) return *result;
        continue;
      }
      pending = -1;
      last_mode = kAchoiceKey;
      if (auto result = answer(call_udf(kAchoiceKey, cur_, cur_ - first_))) return *result;
    }
  }

 private:
  bool selectable(int i) const { return i >= 1 && i <= n_ && flags_[static_cast<size_t>(i - 1)]; }
  bool has_udf() const { return !udf_name_.empty(); }

  // The list's waits: ended by the watch when it asks.
  WaitOptions wait_options() {
    WaitOptions wait;
    if (watch_ && watch_->stop) wait.end_when_idle = [this] { return watch_->stopped = watch_->stop(); };
    return wait;
  }

  // The item under the left click that gave the Enter just taken: none when the Enter was
  // typed or the click fell outside the window (an Enter like any other), 0 on a row of
  // the window that holds no selectable item.
  std::optional<int> clicked_item() const {
    const std::optional<ClickCell> click = key_click();
    if (!click) return std::nullopt;
    if (click->row < top_ || click->row >= top_ + height_ || click->col < left_ || click->col >= left_ + width_) {
      return std::nullopt;
    }
    const int item = first_ + click->row - top_;
    return selectable(item) ? item : 0;
  }

  int next_sel(int i) const {
    for (int j = i + 1; j <= n_; ++j) {
      if (selectable(j)) return j;
    }
    return 0;
  }

  int prev_sel(int i) const {
    for (int j = i - 1; j >= 1; --j) {
      if (selectable(j)) return j;
    }
    return 0;
  }

  void place_initial(int item, int row) {
    if (item > last_sel_) {
      cur_ = last_sel_;
    } else if (!selectable(item)) {
      cur_ = first_sel_;
    } else {
      cur_ = item;
    }
    row = std::clamp(row, 0, height_ - 1);
    first_ = cur_ - row;
    first_ = std::min(first_, n_ - height_ + 1);
    first_ = std::max(first_, 1);
  }

  unsigned char first_char(int i) const {
    const size_t at = static_cast<size_t>(i - 1);
    if (!items_ || at >= items_->size() || !(*items_)[at].is_text() || (*items_)[at].text().empty()) return ' ';
    return static_cast<unsigned char>((*items_)[at].text()[0]);
  }

  std::string item_text(int i) const {
    std::string text;
    const size_t at = static_cast<size_t>(i - 1);
    if (items_ && at < items_->size() && (*items_)[at].is_text()) text = (*items_)[at].text();
    text.resize(static_cast<size_t>(width_), ' ');
    return text;
  }

  void draw_row(int row) {
    const int item = first_ + row;
    const ColorSetting& c = screen().colors();
    const uint8_t attr = item == cur_ ? c.enhanced : (selectable(item) ? c.standard : c.unselected);
    screen().put_text(top_ + row, left_, item_text(item), attr);
  }

  void draw_all() {
    for (int r = 0; r < height_; ++r) draw_row(r);
  }

  // Moves the light bar to `item`, scrolling the window just enough to show it.
  void move_to(int item) {
    if (item == cur_) return;
    const int old = cur_;
    cur_ = item;
    if (cur_ < first_ || cur_ >= first_ + height_) {
      first_ = cur_ < first_ ? cur_ : cur_ - height_ + 1;
      draw_all();
      return;
    }
    draw_row(old - first_);
    draw_row(cur_ - first_);
  }

  // Pages the window by `shift` items (negative: up), the light bar staying on its row,
  // then settles the bar on a selectable item nearby.
  void page(int shift) {
    first_ = std::clamp(first_ + shift, 1, n_ - height_ + 1);
    int target = std::clamp(cur_ + shift, 1, n_);
    if (!selectable(target)) {
      const int forward = shift > 0 ? next_sel(target) : prev_sel(target);
      target = forward ? forward : (shift > 0 ? prev_sel(target) : next_sel(target));
    }
    cur_ = target;
    if (cur_ < first_) first_ = cur_;
    if (cur_ >= first_ + height_) first_ = cur_ - height_ + 1;
    draw_all();
  }

  int page_step() const { return std::max(1, height_ - 1); }

  // Handles the keys of the movement table. Returns the report owed (idle, or the edge
  // that refused the move), or -1 for a key the table does not hold.
  int handle_move(int key) {
    switch (key) {
      case keys::kUp: {
        const int p = prev_sel(cur_);
        if (!p) return kAchoiceTop;
        move_to(p);
        return kAchoiceIdle;
      }
      case keys::kDown: {
        const int nx = next_sel(cur_);
        if (!nx) return kAchoiceBottom;
        move_to(nx);
        return kAchoiceIdle;
      }
      case keys::kPgUp:
        if (cur_ == first_sel_) return kAchoiceTop;
        if (first_ == 1) {
          move_to(first_sel_);
        } else {
          page(std::max(-page_step(), 1 - first_));
        }
        return kAchoiceIdle;
      case keys::kPgDn:
        if (cur_ == last_sel_) return kAchoiceBottom;
        if (first_ + height_ - 1 >= n_) {
          move_to(last_sel_);
        } else {
          page(std::min(page_step(), n_ - height_ + 1 - first_));
        }
        return kAchoiceIdle;
      case keys::kCtrlPgUp: move_to(first_sel_); return kAchoiceIdle;
      case keys::kCtrlPgDn: move_to(last_sel_); return kAchoiceIdle;
      case keys::kCtrlHome: {
        const int t = selectable(first_) ? first_ : next_sel(first_);
        if (t && t < first_ + height_) move_to(t);
        return kAchoiceIdle;
      }
      case keys::kCtrlEnd: {
        const int bottom = first_ + height_ - 1;
        const int t = selectable(bottom) ? bottom : prev_sel(bottom);
        if (t >= first_) move_to(t);
        return kAchoiceIdle;
      }
      case keys::kHome:
        if (has_udf()) return -1;
        move_to(first_sel_);
        return kAchoiceIdle;
      case keys::kEnd:
        if (has_udf()) return -1;
        move_to(last_sel_);
        return kAchoiceIdle;
      default: return -1;
    }
  }

  // Moves to the next selectable item after the current one (wrapping to the first) whose
  // first character is the key's, ignoring case. Keys outside 32..127 move nothing.
  void letter_search(int key) {
    if (key < 32 || key > 127) return;
    const int want = std::toupper(key);
    for (int step = 1; step <= n_; ++step) {
      const int j = (cur_ - 1 + step) % n_ + 1;
      if (selectable(j) && std::toupper(first_char(j)) == want) {
        move_to(j);
        return;
      }
    }
  }

  // The keys of a list without user function that end it or search.
  std::optional<int> plain_key(int key) {
    switch (key) {
      case keys::kEnter: return cur_;
      case keys::kEsc:
      case keys::kLeft:
      case keys::kRight: return 0;
      default: letter_search(key); return std::nullopt;
    }
  }

  Value call_udf(int mode, int item, int row) {
    std::vector<Value> args{Value::number(mode), Value::number(item), Value::number(row)};
    return call_procedure(udf_name_, args);
  }

  // Acts on the user function's answer; a value when the list ends. Anything but a
  // number ends the list as 0 does.
  std::optional<int> answer(const Value& result) {
    const int code = result.is_number() ? static_cast<int>(result.num()) : kAchoiceAbort;
    switch (code) {
      case kAchoiceAbort: return 0;
      case kAchoiceSelect: return cur_;
      case kAchoiceGoto: letter_search(LASTKEY()); return std::nullopt;
      default: return std::nullopt;
    }
  }

  ArrayRef items_;
  int n_;
  std::vector<bool> flags_;
  std::string udf_name_;
  int first_sel_ = 0;
  int last_sel_ = 0;
  int top_ = 0;
  int left_ = 0;
  int height_ = 1;
  int width_ = 1;
  int cur_ = 1;
  int first_ = 1;
  AchoiceWatch* watch_ = nullptr;
};

Value ACHOICE_proc(std::vector<Value>& args) {
  std::optional<int> bottom;
  std::optional<int> right;
  if (arg_is_number(args, 2)) bottom = int_arg(args, 2, 0);
  if (arg_is_number(args, 3)) right = int_arg(args, 3, 0);
  const Value items = args.size() > 4 ? args[4] : Value();
  const Value selectable = args.size() > 5 ? args[5] : Value();
  return Value::number(ACHOICE(int_arg(args, 0, 0), int_arg(args, 1, 0), bottom, right, items, selectable,
                               text_arg(args, 6), int_arg(args, 7, 0), int_arg(args, 8, 0)));
}

}  // namespace

int ACHOICE(int top, int left, std::optional<int> bottom, std::optional<int> right, const Value& items,
            const Value& selectable, std::string_view user_function, int initial_item, int initial_row,
            AchoiceWatch* watch) {
  // A hot key pressed in the list is pressed in ACHOICE: the help shows the list's keys.
  ProcFrame frame("ACHOICE");
  const int n = list_length(items);
  if (n == 0) return 0;
  CursorHidden hidden;
  PickList list(items, selectable_flags(selectable, n), user_function);
  list.set_window(top, left, bottom, right);
  list.set_watch(watch);
  return list.run(initial_item, initial_row);
}

ZIRM_PROCEDURE(ACHOICE, ACHOICE_proc);

}  // namespace zirm
