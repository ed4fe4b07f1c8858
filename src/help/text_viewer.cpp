#include "help/text_viewer.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "support/file_handles.h"
#include "support/key_helpers.h"
#include "support/screen_helpers.h"
#include "support/string_helpers.h"

namespace zirm {

namespace {

constexpr int kLineLimit = 512;         // bytes per line read or stepped over
constexpr int kTabWidth = 8;
constexpr int kFooterTextWidth = 14;    // the file's name or size, padded
constexpr int kFooterReserve = 13;      // the narrowest window: footer text + 13 columns
constexpr int kMinHeight = 5;           // bottom - top at least
constexpr int kScrollStep = 8;          // columns per sideways step
constexpr int kIconColumns = 11;        // the icon strip and the column after it
constexpr int kSearchReserve = 17;      // the search text is this much narrower than the window
constexpr int kNotFoundTicks = 38;
constexpr int kViewTextColor = 31;      // bright white on blue
constexpr int kStripeColumn = 12;       // the footer text ends this far left of the right frame

// Window-settings slots the viewer reads and writes (M_DATA).
constexpr int kSlotActive = 2;
constexpr int kSlotOutsideCloses = 3;
constexpr int kSlotClosedOutside = 4;
constexpr int kSlotShadow = 16;
constexpr int kSlotShadowColor = 17;
constexpr int kSlotSaveScreen = 22;
constexpr int kSlotCleared = 28;
constexpr int kSlotResume = 29;
constexpr int kSlotResult = 30;
constexpr int kSlotTopOffset = 31;

constexpr std::string_view kReading = "Reading....   ";
constexpr std::string_view kTopOfFile = "Top of File...";
constexpr std::string_view kEndOfFile = "End of File...";
constexpr std::string_view kSearchPrompt = "Text: ";
constexpr std::string_view kSearching = "Searching:  ";
constexpr std::string_view kSizePrefix = "SIZE: ";
// │≡│↑│↓│←│→ in code page 437.
constexpr std::string_view kIconStrip = "\xB3\xF0\xB3\x18\xB3\x19\xB3\x1B\xB3\x1A";
constexpr char kFooterBar = '\xB3';
// Single vertical and double horizontal lines, as the window settings start.
constexpr std::string_view kDefaultFrame = "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3";

// The last row of the window the configuration screens use, by screen rows.
struct ViewTextBottom {
  int rows;
  int bottom;
};
constexpr ViewTextBottom kViewTextBottoms[] = {{25, 22}, {43, 41}, {50, 48}};

enum class Action {
  None,
  Leave,       // Esc, the close icon
  Choose,      // Enter, a click on a row
  Up,
  Down,
  Left,
  Right,
  Top,         // Ctrl-Home, a click on the top frame row
  FirstRow,    // Home
  End,         // Ctrl-End, a click on the separator row
  LastRow,     // End
  PageUp,
  PageDown,
  Search,      // Alt-S, a click on the footer text
  SearchAgain, // Alt-A
  Outside,     // a click outside the window
  Point,       // any other mouse event: the row under the mouse becomes active
};

struct KeyAction {
  int key;
  Action action;
};

constexpr KeyAction kKeyActions[] = {
    {keys::kEsc, Action::Leave},       {keys::kEnter, Action::Choose},   {keys::kUp, Action::Up},
    {keys::kDown, Action::Down},       {keys::kLeft, Action::Left},      {keys::kRight, Action::Right},
    {keys::kCtrlHome, Action::Top},    {keys::kHome, Action::FirstRow},  {keys::kCtrlEnd, Action::End},
    {keys::kEnd, Action::LastRow},     {keys::kPgUp, Action::PageUp},    {keys::kPgDn, Action::PageDown},
    {keys::kAltS, Action::Search},     {keys::kAltA, Action::SearchAgain},
};

// A button pressed on an icon of the footer: the icon's column counted from the right
// frame, the button (0 left, 1 right), what it does and the key it stands for.
struct IconGesture {
  int from_right;
  int button;
  Action action;
  int key;
};

constexpr IconGesture kIconGestures[] = {
    {10, 0, Action::Leave, keys::kEsc},   {8, 0, Action::Up, keys::kUp},       {6, 0, Action::Down, keys::kDown},
    {4, 0, Action::Left, keys::kLeft},    {2, 0, Action::Right, keys::kRight}, {8, 1, Action::PageUp, keys::kPgUp},
    {6, 1, Action::PageDown, keys::kPgDn},
};

// What a key or a mouse event asks for, and the key it counts as (0: none recorded).
struct Step {
  Action action = Action::None;
  int key = 0;
  int row = 0;  // the text row under the mouse (1-based), 0 when none
};

// The window settings and the mouse belong to the mouse routines; the viewer reaches them
// by name.
Value call_registered(std::string_view name, std::vector<Value> args = {}) {
  const Procedure* proc = find_procedure(name);
  return proc ? (*proc)(args) : Value();
}

int64_t setting(int slot, int64_t fallback = 0) {
  const Value v = call_registered("M_DATA", {Value::number(slot)});
  return v.is_number() ? static_cast<int64_t>(v.num()) : fallback;
}

void set_setting(int slot, int64_t value) {
  call_registered("M_DATA", {Value::number(slot), Value::number(static_cast<double>(value))});
}

std::string registered_text(std::string_view name) {
  const Value v = call_registered(name);
  return v.is_text() ? v.text() : std::string();
}

void squeak() { call_registered("M_SQUEAK"); }

bool mouse_present() {
  const Value row = call_registered("M_ROW");
  return row.is_number() && row.num() >= 0;
}

bool left_button_held() {
  const Value held = call_registered("_ISBUTTON", {Value::number(0)});
  return held.is_logical() && held.boolean();
}

// The sides of the window that carry a shadow, from the shadow position: a digit laid out
// like the numeric keypad (1 below and left, 9 above and right, 5 none).
struct Shadow {
  int top = 0, right = 0, bottom = 0, left = 0;
  explicit Shadow(int64_t digit) {
    top = digit >= 7 && digit <= 9;
    right = digit == 9 || digit == 6 || digit == 3;
    bottom = digit >= 1 && digit <= 3;
    left = digit == 7 || digit == 4 || digit == 1;
  }
};

struct Window {
  int top, left, bottom, right;
  int width() const { return right - left - 1; }
  int rows() const { return bottom - top - 3; }
};

// Widens a window too narrow for its footer and makes a low one taller, then keeps it and
// its shadow on the screen.
Window fit_window(Window w, int footer_width, const Shadow& shadow) {
  const int narrowest = footer_width + kFooterReserve;
  const int last_row = screen().max_row();
  const int last_col = screen().max_col();
  while (w.width() < narrowest) {
    --w.left;
    ++w.right;
  }
  while (w.bottom - w.top < kMinHeight) {
    ++w.bottom;
    if (w.bottom - w.top < kMinHeight) --w.top;
  }
  if (w.left - shadow.left < 0) {
    const int span = w.right - w.left;
    w.left = shadow.left;
    w.right = w.left + span;
  }
  if (w.right + shadow.right > last_col) w.right = last_col - shadow.right;
  if (w.top - shadow.top < 1) w.top = 1;
  if (w.bottom > last_row) w.bottom = last_row - shadow.bottom;
  // A window larger than the screen keeps its last row and column and the least size.
  if (w.bottom - w.top < kMinHeight) w.top = std::max(0, w.bottom - kMinHeight);
  if (w.width() < narrowest) w.left = std::max(0, w.right - 1 - narrowest);
  return w;
}

// The file's name without its path, in upper case.
std::string footer_name(std::string_view name) {
  const size_t cut = name.find_last_of("\\/:");
  return upper(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

// Takes the mouse for the viewer while it runs: a press or a drag reaches the viewer as an
// event, a middle click is F1 (the help), and movement without a button and releases mean
// nothing, so that moving the pointer over the window moves nothing. A press that opened
// the viewer is not taken for a gesture: events are dropped until the left button is up.
class MouseCapture {
 public:
  explicit MouseCapture(bool present) : present_(present), previous_(key_translator()) {
    if (!present_) return;
    awaiting_release_ = left_button_held();
    set_key_translator([this](int raw) { return translate(raw); });
    display().set_mouse_reporting(true);
  }
  ~MouseCapture() {
    if (!present_) return;
    set_key_translator(previous_);
    // The mouse routines' translator is the only other reader of the reports: they stay
    // on exactly while it is installed.
    display().set_mouse_reporting(static_cast<bool>(previous_));
  }
  MouseCapture(const MouseCapture&) = delete;
  MouseCapture& operator=(const MouseCapture&) = delete;

  // The event behind the last kMouseEventKey a wait returned.
  const MouseEvent& event() const { return event_; }

 private:
  int translate(int raw) {
    if (raw != kMouseEventKey) return raw;
    MouseEvent e;
    if (!display().take_mouse_event(&e)) return 0;
    if (awaiting_release_) {
      awaiting_release_ = (e.held & 1) != 0;
      return 0;
    }
    if (e.pressed == 2) return keys::kF1;
    const bool gesture = e.pressed == 0 || e.pressed == 1 || (e.moved && e.held != 0);
    if (!gesture) return 0;
    event_ = e;
    return kMouseEventKey;
  }

  bool present_;
  std::function<int(int)> previous_;
  bool awaiting_release_ = false;
  MouseEvent event_;
};

class Viewer {
 public:
  Viewer(Window window, const Shadow& shadow, int handle, std::string footer_text, int color)
      : w_(window), shadow_(shadow), handle_(handle), footer_text_(std::move(footer_text)) {
    const ColorSetting& c = screen().colors();
    normal_ = color >= 0 ? static_cast<uint8_t>(color) : c.standard;
    highlight_ = color >= 0 ? static_cast<uint8_t>(ROLOC(color)) : c.enhanced;
    footer_ = static_cast<uint8_t>(ROLOC(normal_));
    lines_.assign(static_cast<size_t>(w_.rows()), std::string());
    offsets_.assign(static_cast<size_t>(w_.rows()), 0);
  }

  // Runs the viewer until it is left; the chosen line, or "" with the result in `code`.
  std::string run(MouseCapture& mouse, int* code);

  // The screen area under the window and its shadow.
  int area_top() const { return std::max(0, w_.top - shadow_.top); }
  int area_left() const { return std::max(0, w_.left - shadow_.left); }
  int area_bottom() const { return std::min(screen().max_row(), w_.bottom + shadow_.bottom); }
  int area_right() const { return std::min(screen().max_col(), w_.right + shadow_.right); }

  void draw_window();
  void resume(int64_t offset, int64_t active);
  int64_t top_offset() const { return offsets_.front(); }
  int active() const { return active_; }

 private:
  enum class After { Stay, Repaint, Leave };

  int rows() const { return w_.rows(); }
  int row_of(int text_row) const { return w_.top + text_row; }
  int footer_row() const { return w_.bottom - 1; }
  int separator_row() const { return w_.bottom - 2; }
  int footer_text_width() const { return w_.width() - kIconColumns; }

  Step next_step(MouseCapture& mouse);
  Step mouse_step(const MouseEvent& e) const;
  After act(const Step& step, int* code, std::string* chosen);

  void paint_all();
  void paint_row(int text_row);
  void paint_footer();
  void show_in_footer(std::string_view text, int width);
  void position_at(int text_row) { FSEEK(handle_, offsets_[static_cast<size_t>(text_row - 1)]); }
  void refuse(std::string_view message);
  void pause_one_tick();
  bool prompt_search();
  void search();

  void READARRAY();
  void READBACK();
  void READFORE();
  void FINDER();

  Window w_;
  Shadow shadow_;
  int handle_;
  std::string footer_text_;
  uint8_t normal_ = 0x07;
  uint8_t highlight_ = 0x70;
  uint8_t footer_ = 0x70;
  std::vector<std::string> lines_;
  std::vector<int64_t> offsets_;
  int active_ = 1;
  int shown_active_ = 1;
  int left_offset_ = 1;
  std::string find_text_;
  std::string message_;  // shown in place of the footer text until the next key
};

void Viewer::draw_window() {
  std::string frame = registered_text("M_FRAME");
  if (frame.size() < kDefaultFrame.size()) frame = kDefaultFrame;
  ColorSetting& colors = screen().colors();
  const uint8_t standard = colors.standard;
  colors.standard = normal_;
  clear_region(w_.top, w_.left, w_.bottom, w_.right);
  draw_frame(w_.top, w_.left, w_.bottom, w_.right, frame);
  colors.standard = standard;
  screen().fill(separator_row(), w_.left + 1, separator_row(), w_.right - 1,
                Cell{static_cast<uint8_t>(frame[5]), normal_});
  // The shadow: the window moved one cell towards each shadow side, outside the window.
  const auto shadow_color = static_cast<uint8_t>(setting(kSlotShadowColor, 8));
  const int dy = shadow_.bottom - shadow_.top;
  const int dx = shadow_.right - shadow_.left;
  for (int r = w_.top + dy; r <= w_.bottom + dy; ++r) {
    for (int c = w_.left + dx; c <= w_.right + dx; ++c) {
      const bool inside = r >= w_.top && r <= w_.bottom && c >= w_.left && c <= w_.right;
      if (inside || !screen().contains(r, c)) continue;
      Cell cell = screen().cell(r, c);
      cell.attr = shadow_color;
      screen().put(r, c, cell);
    }
  }
  paint_footer();
}

void Viewer::resume(int64_t offset, int64_t active) {
  FSEEK(handle_, offset);
  active_ = static_cast<int>(std::clamp<int64_t>(active, 1, rows()));
  shown_active_ = active_;
}

void Viewer::paint_row(int text_row) {
  const std::string& line = lines_[static_cast<size_t>(text_row - 1)];
  const auto from = static_cast<size_t>(left_offset_ - 1);
  std::string shown = from < line.size() ? line.substr(from, static_cast<size_t>(w_.width())) : std::string();
  shown.resize(static_cast<size_t>(w_.width()), ' ');
  screen().put_text(row_of(text_row), w_.left + 1, shown, text_row == active_ ? highlight_ : normal_);
}

void Viewer::paint_all() {
  for (int r = 1; r <= rows(); ++r) paint_row(r);
  shown_active_ = active_;
  paint_footer();
}

// The footer row: the footer text (or a message in its place), a bar and the window title
// in the columns left of the icon strip, then the strip.
void Viewer::paint_footer() {
  const std::string field = message_.empty() ? footer_text_ : PAD(message_, static_cast<int>(footer_text_.size()));
  const std::string text = PAD(field + kFooterBar + registered_text("M_TITLE"), footer_text_width());
  screen().put_text(footer_row(), w_.left + 1, text, footer_);
  screen().put_text(footer_row(), w_.right - kIconColumns, kIconStrip, footer_);
  screen().put_text(footer_row(), w_.right - 1, " ", footer_);
}

// Writes a text over the footer's text columns, cut or padded to `width` (never past them).
void Viewer::show_in_footer(std::string_view text, int width) {
  screen().put_text(footer_row(), w_.left + 1, PAD(text, std::min(width, footer_text_width())), footer_);
}

void Viewer::refuse(std::string_view message) {
  message_ = std::string(message);
  paint_footer();
  squeak();
}

// Slows sideways scrolling down to one step per clock tick while a key is held; a key
// that arrives meanwhile is kept for the next step.
void Viewer::pause_one_tick() {
  if (keys_pending()) return;
  const int last = LASTKEY();
  const int key = WAITKEY(1);
  if (key != 0) typeahead_push(key);
  set_lastkey(last);
}

void Viewer::READARRAY() {
  show_in_footer(kReading, static_cast<int>(kReading.size()));
  for (int r = 0; r < rows(); ++r) {
    offsets_[static_cast<size_t>(r)] = FTELL(handle_);
    lines_[static_cast<size_t>(r)] = TABEXPAND(FREADLINE(handle_, kLineLimit), kTabWidth);
  }
}

void Viewer::READBACK() {
  position_at(1);
  if (offsets_.front() == 0) {
    refuse(kTopOfFile);
    return;
  }
  const int64_t start = FREWIND(handle_, kLineLimit);
  lines_.pop_back();
  offsets_.pop_back();
  offsets_.insert(offsets_.begin(), start);
  lines_.insert(lines_.begin(), TABEXPAND(FREADLINE(handle_, kLineLimit), kTabWidth));
}

void Viewer::READFORE() {
  position_at(rows());
  FREADLINE(handle_, kLineLimit);
  if (FEOF(handle_)) {
    refuse(kEndOfFile);
    return;
  }
  lines_.erase(lines_.begin());
  offsets_.erase(offsets_.begin());
  offsets_.push_back(FTELL(handle_));
  lines_.push_back(TABEXPAND(FREADLINE(handle_, kLineLimit), kTabWidth));
}

// Searches from the line after the active row for the find text, ignoring the case of
// letters; a line that holds it becomes the top row.
void Viewer::FINDER() {
  const std::string wanted = upper(alltrim(find_text_));
  if (wanted.empty()) return;
  position_at(active_);
  FADVANCE(handle_, kLineLimit);
  if (FLOCATE(handle_, wanted, true) < 0) {
    position_at(active_);
    squeak();
    show_in_footer("TEXT \"" + wanted + "\" Not Found", w_.width() - kSearchReserve);
    WAITKEY(kNotFoundTicks);
    return;
  }
  show_in_footer("", footer_text_width());
  FBOL(handle_, kLineLimit);
  active_ = 1;
  READARRAY();
}

// Shows what is searched for while the search runs (Esc stops it), then searches.
void Viewer::search() {
  show_in_footer(std::string(kSearching) + alltrim(find_text_), footer_text_width());
  screen().present();
  FINDER();
}

// Asks for the text to find in the footer; false when the input was left with Esc or is
// blank.
bool Viewer::prompt_search() {
  show_in_footer(kSearchPrompt, footer_text_width());
  std::string text(static_cast<size_t>(std::max(1, w_.width() - kSearchReserve)), ' ');
  int key = 0;
  {
    settings().cursor = true;
    key = READS(footer_row(), w_.left + 1 + static_cast<int>(kSearchPrompt.size()), text, footer_);
    settings().cursor = false;
  }
  if (key == keys::kEsc || alltrim(text).empty()) return false;
  find_text_ = text;
  return true;
}

Step Viewer::mouse_step(const MouseEvent& e) const {
  Step step;
  const int r = e.row;
  const int c = e.col;
  if (r >= w_.top + 1 && r <= w_.top + rows() && c >= w_.left && c <= w_.left + w_.width()) step.row = r - w_.top;
  const bool inside = r >= w_.top && r <= w_.bottom && c >= w_.left && c <= w_.right;
  if (e.pressed == 0 && !inside) return {Action::Outside, 0, 0};
  if (e.pressed == 0 || e.pressed == 1) {
    if (r == footer_row()) {
      for (const IconGesture& g : kIconGestures) {
        if (c == w_.right - g.from_right && e.pressed == g.button) return {g.action, g.key, 0};
      }
    }
  }
  if (e.pressed == 0) {
    if (step.row > 0) return {Action::Choose, keys::kEnter, step.row};
    if (r == w_.top) return {Action::Top, keys::kCtrlHome, 0};
    if (r == separator_row()) return {Action::End, keys::kCtrlEnd, 0};
    if (r == footer_row() && c >= w_.left + 1 && c <= w_.right - kStripeColumn) return {Action::Search, keys::kAltS, 0};
  }
  step.action = Action::Point;
  return step;
}

Step Viewer::next_step(MouseCapture& mouse) {
  const int last = LASTKEY();
  const int key = WAITKEY(0);
  if (key == kMouseEventKey) {
    const Step step = mouse_step(mouse.event());
    // A gesture counts as the key it stands for; the others leave the last key alone.
    set_lastkey(step.key != 0 ? step.key : last);
    return step;
  }
  for (const KeyAction& k : kKeyActions) {
    if (k.key == key) return {k.action, key, 0};
  }
  return {Action::None, key, 0};
}

Viewer::After Viewer::act(const Step& step, int* code, std::string* chosen) {
  switch (step.action) {
    case Action::None: return After::Stay;
    case Action::Point:
      if (step.row > 0) {
        active_ = step.row;
        position_at(active_);
      }
      return After::Stay;
    case Action::Outside:
      if (setting(kSlotOutsideCloses) == 1) {
        *code = kViewClickedOutside;
        return After::Leave;
      }
      squeak();
      return After::Stay;
    case Action::Leave:
      *code = kViewClosed;
      return After::Leave;
    case Action::Choose:
      if (step.row > 0) active_ = step.row;
      *code = kViewChosen;
      *chosen = lines_[static_cast<size_t>(active_ - 1)];
      return After::Leave;
    case Action::Up:
      if (active_ > 1) {
        position_at(--active_);
        return After::Stay;
      }
      READBACK();
      return After::Repaint;
    case Action::Down:
      if (active_ < rows()) {
        position_at(++active_);
        return After::Stay;
      }
      READFORE();
      return After::Repaint;
    case Action::Left:
      if (left_offset_ == 1) {
        squeak();
        return After::Stay;
      }
      pause_one_tick();
      left_offset_ -= kScrollStep;
      return After::Repaint;
    case Action::Right: {
      size_t longest = 0;
      for (const std::string& line : lines_) longest = std::max(longest, line.size());
      if (static_cast<size_t>(left_offset_) >= longest) {
        squeak();
        return After::Stay;
      }
      pause_one_tick();
      left_offset_ += kScrollStep;
      return After::Repaint;
    }
    case Action::Top:
      FTOP(handle_);
      active_ = 1;
      READARRAY();
      return After::Repaint;
    case Action::FirstRow:
      active_ = 1;
      return After::Stay;
    case Action::End:
      FBOT(handle_);
      for (int r = 0; r < rows(); ++r) FREWIND(handle_, kLineLimit);
      active_ = rows();
      READARRAY();
      return After::Repaint;
    case Action::LastRow:
      active_ = rows();
      return After::Stay;
    case Action::PageUp:
      position_at(1);
      if (offsets_.front() == 0) {
        refuse(kTopOfFile);
        active_ = 1;
        return After::Repaint;
      }
      for (int r = 0; r < rows(); ++r) FREWIND(handle_, kLineLimit);
      READARRAY();
      return After::Repaint;
    case Action::PageDown:
      position_at(rows());
      FADVANCE(handle_, kLineLimit);
      if (FEOF(handle_)) {
        refuse(kEndOfFile);
        active_ = rows();
        return After::Repaint;
      }
      READARRAY();
      return After::Repaint;
    case Action::Search:
      if (prompt_search()) search();
      return After::Repaint;
    case Action::SearchAgain:
      search();
      return After::Repaint;
  }
  return After::Stay;
}

std::string Viewer::run(MouseCapture& mouse, int* code) {
  READARRAY();
  std::string chosen;
  for (;;) {
    paint_all();
    for (After after = After::Stay; after == After::Stay;) {
      if (active_ != shown_active_) {
        const int before = shown_active_;
        shown_active_ = active_;
        paint_row(before);
        paint_row(active_);
        paint_footer();
      }
      const Step step = next_step(mouse);
      const bool had_message = !message_.empty();
      message_.clear();
      if (had_message) paint_footer();
      after = act(step, code, &chosen);
      if (after == After::Leave) return chosen;
    }
  }
}

Value M_VIEW_proc(std::vector<Value>& args) {
  args.resize(std::max<size_t>(args.size(), 5));
  return Value::character(M_VIEW(int_arg(args, 0, 0), int_arg(args, 1, 0), int_arg(args, 2, 0), int_arg(args, 3, 0),
                                 args[4], int_arg(args, 5, -1)));
}

Value VIEWTEXT_proc(std::vector<Value>& args) { return Value::character(VIEWTEXT(text_arg(args, 0))); }

}  // namespace

std::string M_VIEW(int top, int left, int bottom, int right, const Value& file, int color) {
  ProcFrame frame("M_VIEW");
  int handle = -1;
  bool owned = false;
  std::string footer_text;
  if (file.is_text()) {
    // Opened for reading only, so that a file the user may not change can still be shown.
    handle = FOPEN(alltrim(file.text()), kFileRead);
    owned = true;
    footer_text = footer_name(alltrim(file.text()));
  } else if (file.is_number() && FTELL(static_cast<int>(file.num())) >= 0) {
    handle = static_cast<int>(file.num());
    footer_text = std::string(kSizePrefix) + std::to_string(FTELL(handle));
  }
  if (handle < 0) {
    set_setting(kSlotResult, kViewNotOpened);
    return "";
  }
  footer_text = PAD(footer_text, std::max<int>(kFooterTextWidth, static_cast<int>(footer_text.size())));

  const Shadow shadow(setting(kSlotShadow, 1));
  const Window window = fit_window({top, left, bottom, right}, static_cast<int>(footer_text.size()), shadow);
  footer_text = footer_text.substr(0, static_cast<size_t>(std::max(kFooterTextWidth, window.width() - kFooterReserve)));
  Viewer viewer(window, shadow, handle, footer_text, color);

  CursorHidden cursor;
  const bool save = setting(kSlotSaveScreen) == 1;
  const std::string saved =
      save ? SAVESCREEN(viewer.area_top(), viewer.area_left(), viewer.area_bottom(), viewer.area_right()) : "";
  MouseCapture mouse(mouse_present());
  viewer.draw_window();
  if (setting(kSlotResume) == 1) viewer.resume(setting(kSlotTopOffset), setting(kSlotActive, 1));

  int code = kViewClosed;
  const std::string chosen = viewer.run(mouse, &code);

  // VIEW_RET: the screen, the place to resume at, and the file.
  if (save) RESTSCREEN(viewer.area_top(), viewer.area_left(), viewer.area_bottom(), viewer.area_right(), saved);
  set_setting(kSlotTopOffset, viewer.top_offset());
  set_setting(kSlotActive, viewer.active());
  set_setting(kSlotClosedOutside, code == kViewClickedOutside ? 1 : 0);
  set_setting(kSlotCleared, 0);
  set_setting(kSlotResult, code);
  if (owned) FCLOSE(handle);
  if (code == kViewClosed) PUTKEY(keys::kEsc);
  if (code == kViewChosen) PUTKEY(keys::kEnter);
  return chosen;
}

std::string VIEWTEXT(std::string_view name) {
  ProcFrame frame("VIEWTEXT");
  int bottom = screen().max_row() - 2;
  for (const ViewTextBottom& b : kViewTextBottoms) {
    if (b.rows == screen().rows()) bottom = b.bottom;
  }
  const std::string image = save_screen_image();
  call_registered("M_TITLE", {Value::character(alltrim(name))});
  const std::string chosen = M_VIEW(1, 1, bottom, screen().max_col(), Value::character(std::string(name)), kViewTextColor);
  restore_screen_image(image);
  return chosen;
}

ZIRM_PROCEDURE(M_VIEW, M_VIEW_proc);
ZIRM_PROCEDURE(VIEWTEXT, VIEWTEXT_proc);

}  // namespace zirm
