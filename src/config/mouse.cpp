/*
 * Emulates a mouse driver on the terminal, keeping everything in one lazily created MouseState:
 * enable flag, translator switch, last reported position, held buttons, motion counters and the
 * viewer's parameters, title and frame. M_SET_ON installs mouse_translate as the key translator
 * and turns on the display's mouse reporting; each kMouseEventKey code then consumes one mouse
 * event, updates position and buttons, and becomes a wheel arrow, a button key, a counted arrow
 * key or 0. The query routines go through present(), which settles an unchecked enable flag by
 * asking the display. VINIT calls mouse_rerange after a mode change, and the runtime reset removes
 * the translator and restores defaults.
 */
#include "config/mouse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/runtime_state.h"
#include "config/screen_modes.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "support/tone.h"

namespace zirm {

namespace {

// Neither on nor off: present() replaces it by asking the display.
constexpr int kFlagUnchecked = 255;
constexpr int kMotionCount = 10;  // small movements per arrow key
constexpr int kDataCount = 31;
// Returned for parameter numbers outside 1 to 31 and also stored as the start value of parameters
// 19 and 30.
constexpr int kDataMissing = -999;
constexpr size_t kTitleMax = 70;
constexpr size_t kFrameLength = 8;
// Single vertical, double horizontal lines, code page 437.
constexpr char kStartFrame[] = "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3";

// The key each button's press puts in: left Enter, right Esc, middle F1.
constexpr int kButtonKeys[3] = {keys::kEnter, keys::kEsc, keys::kF1};

// held is a bit mask of pressed buttons (bit 0 left, 1 right, 2 middle); data stays zero until
// state_with_data first fills it.
struct MouseState {
  int enabled = kFlagUnchecked;
  bool translator = false;
  bool cursor_shown = false;
  int count_h = kMotionCount;
  int count_v = kMotionCount;
  int row = -1;  // -1: no report yet (the driver's reset puts the mouse mid-screen)
  int col = -1;
  int held = 0;
  std::array<int64_t, kDataCount> data{};
  std::string title;
  std::string frame = kStartFrame;
  bool data_set = false;
};

MouseState& ms() {
  static MouseState s;
  return s;
}

// Slots are indexed from 0, so data[9] is parameter 10; the screen size is read at the time of
// first use, and slot 16 is 0 on a monochrome monitor type, 8 otherwise.
void set_start_data(MouseState& s) {
  s.data.fill(0);
  s.data[0] = 1;
  s.data[1] = 1;
  s.data[9] = screen().max_row();
  s.data[10] = screen().max_col();
  s.data[11] = 1;
  s.data[15] = 1;
  s.data[16] = MONTYPE() == 1 ? 0 : 8;
  s.data[17] = 1;
  s.data[18] = kDataMissing;
  s.data[19] = 1;
  s.data[20] = 1;
  s.data[22] = 1;
  s.data[29] = kDataMissing;
  s.data_set = true;
}

// Fills the parameters once; the runtime reset assigns a fresh MouseState with data_set false, so
// the next access fills them again.
MouseState& state_with_data() {
  MouseState& s = ms();
  if (!s.data_set) set_start_data(s);
  return s;
}

// Whether the query routines see a mouse; an unchecked flag is settled by looking.
bool present() {
  MouseState& s = ms();
  if (s.enabled == kFlagUnchecked) s.enabled = display().mouse_available() ? 1 : 0;
  return s.enabled == 1;
}

// Before any report the position is mid-screen: 25 rows give row 12, and the column is half of
// kScreenCols.
int current_row() { return ms().row >= 0 ? ms().row : screen().rows() / 2; }
int current_col() { return ms().col >= 0 ? ms().col : kScreenCols / 2; }

// Counts a movement on its larger axis (horizontal when equal) and gives the arrow key
// when ten have been counted on that axis; 0 otherwise.
int count_motion(int dx, int dy) {
  MouseState& s = ms();
  if (dx == 0 && dy == 0) return 0;
  const bool horizontal = std::abs(dx) >= std::abs(dy);
  int& counter = horizontal ? s.count_h : s.count_v;
  if (--counter > 0) return 0;
  s.count_h = s.count_v = kMotionCount;
  if (horizontal) return dx > 0 ? keys::kRight : keys::kLeft;
  return dy > 0 ? keys::kDown : keys::kUp;
}

// Anything missing or not a number reads as -1; since positions are never negative, a -1 bottom or
// right never matches in M_AREGION.
double element(const Value& arr, size_t i) {
  if (!arr.is_array() || !arr.arr() || i >= arr.arr()->size()) return -1;
  const Value& v = (*arr.arr())[i];
  return v.is_number() ? v.num() : -1;
}

size_t array_size(const Value& v) { return v.is_array() && v.arr() ? v.arr()->size() : 0; }

Value M_SET_ON_proc(std::vector<Value>&) { return Value::logical(M_SET_ON()); }
Value M_SET_OFF_proc(std::vector<Value>&) { return Value::logical(M_SET_OFF()); }
Value MOUSE_proc(std::vector<Value>& args) { return Value::logical(MOUSE(logical_arg(args, 0, false))); }
Value M_ROW_proc(std::vector<Value>&) { return Value::number(M_ROW()); }
Value M_COL_proc(std::vector<Value>&) { return Value::number(M_COL()); }
Value M_REGION_proc(std::vector<Value>& args) {
  return Value::logical(M_REGION(int_arg(args, 0, 0), int_arg(args, 1, 0), int_arg(args, 2, 0), int_arg(args, 3, 0)));
}
Value M_AREGION_proc(std::vector<Value>& args) {
  // Pads to four arguments so the indexing below stays in range; an argument that is not an array
  // gives size 0 and so no region.
  args.resize(std::max<size_t>(args.size(), 4));
  return Value::number(M_AREGION(args[0], args[1], args[2], args[3]));
}
Value ISBUTTON_proc(std::vector<Value>& args) { return Value::logical(ISBUTTON(int_arg(args, 0, 0))); }
Value M_CSRON_proc(std::vector<Value>&) {
  M_CSRON();
  return Value::character("");
}
Value M_CSROFF_proc(std::vector<Value>&) {
  M_CSROFF();
  return Value::character("");
}
Value M_DATA_proc(std::vector<Value>& args) {
  std::optional<double> value;
  // Without a numeric second argument the parameter is only read.
  if (arg_is_number(args, 1)) value = args[1].num();
  return Value::number(static_cast<double>(M_DATA(int_arg(args, 0, 0), value)));
}
Value M_TITLE_proc(std::vector<Value>& args) {
  std::optional<std::string_view> title;
  if (arg_is_text(args, 0)) title = args[0].text();
  return Value::character(M_TITLE(title));
}
Value M_FRAME_proc(std::vector<Value>& args) {
  std::optional<std::string_view> frame;
  if (arg_is_text(args, 0)) frame = args[0].text();
  return Value::character(M_FRAME(frame));
}
Value M_SQUEAK_proc(std::vector<Value>&) { return Value::number(M_SQUEAK()); }
// Answers the empty string and plays nothing.
Value C_SQUEAK_proc(std::vector<Value>&) { return Value::character(""); }

}  // namespace

// Asks the display directly rather than present(), so MOUSE(false) does not stop the translator
// from being switched on.
bool M_SET_ON() {
  MouseState& s = ms();
  // The driver's reset: the buttons count as up and the motion counters start again.
  s.held = 0;
  s.count_h = s.count_v = kMotionCount;
  if (!display().mouse_available()) {
    // Removes any translator this module installed earlier before reporting failure.
    M_SET_OFF();
    return false;
  }
  s.translator = true;
  set_key_translator(mouse_translate);
  display().set_mouse_reporting(true);
  return true;
}

bool M_SET_OFF() {
  MouseState& s = ms();
  // Clears the translator only when this module set it.
  if (s.translator) set_key_translator(nullptr);
  s.translator = false;
  s.cursor_shown = false;
  s.held = 0;
  display().set_mouse_reporting(false);
  return true;
}

bool mouse_translator_on() { return ms().translator; }

int mouse_translate(int raw) {
  if (raw != kMouseEventKey) return raw;
  MouseEvent e;
  // The event code with no event waiting becomes 0, which callers receive as no key.
  if (!display().take_mouse_event(&e)) return 0;
  MouseState& s = ms();
  // The first report gives no movement, because there is no earlier position to subtract.
  const int dx = s.col >= 0 ? e.col - s.col : 0;
  const int dy = s.row >= 0 ? e.row - s.row : 0;
  s.row = e.row;
  s.col = e.col;
  s.held = e.held;
  // A wheel turn wins over a press in the same event: negative scrolls up, positive down.
  if (e.wheel != 0) return e.wheel < 0 ? keys::kUp : keys::kDown;
  // Only a left press marks the key as a click at the reported cell, before Enter is returned.
  if (e.pressed == 0) mark_key_as_click(e.row, e.col);
  // Press indices other than 0 to 2 fall through to the motion test.
  if (e.pressed >= 0 && e.pressed < 3) return kButtonKeys[e.pressed];
  // Only a pointer moved with a button held moves the bar.
  if (e.moved && e.held != 0) return count_motion(dx, dy);
  return 0;
}

bool MOUSE(bool enable) {
  MouseState& s = ms();
  if (!enable) {
    s.enabled = 0;
    return false;
  }
  // Re-enabling forgets any earlier answer so the display is asked again.
  s.enabled = kFlagUnchecked;
  return present();
}

int M_ROW() { return present() ? current_row() : -1; }
int M_COL() { return present() ? current_col() : -1; }

// Bounds are inclusive: with top 5, bottom 10, left 0, right 79, a pointer at row 12 is outside.
bool M_REGION(int top, int left, int bottom, int right) {
  if (!present()) return false;
  const int r = current_row();
  const int c = current_col();
  return r >= top && r <= bottom && c >= left && c <= right;
}

// Only the first n rectangles are tested, n being the shortest of the four arrays; the answer is
// the 1-based index of the first hit, so regions 2 and 3 both containing the pointer give 2.
int M_AREGION(const Value& tops, const Value& lefts, const Value& bottoms, const Value& rights) {
  if (!present()) return 0;
  const size_t n = std::min({array_size(tops), array_size(lefts), array_size(bottoms), array_size(rights)});
  const double r = current_row();
  const double c = current_col();
  for (size_t i = 0; i < n; ++i) {
    if (r >= element(tops, i) && r <= element(bottoms, i) && c >= element(lefts, i) && c <= element(rights, i)) {
      return static_cast<int>(i + 1);
    }
  }
  return 0;
}

bool ISBUTTON(int button) {
  if (!present() || button < 0 || button > 2) return false;
  // Button 1 tests bit value 2, button 2 bit value 4.
  return (ms().held & (1 << button)) != 0;
}

void M_CSRON() {
  // Only records the flag; without a mouse the earlier value stays.
  if (present()) ms().cursor_shown = true;
}

void M_CSROFF() {
  if (present()) ms().cursor_shown = false;
}

bool mouse_cursor_shown() { return ms().cursor_shown; }

int64_t M_DATA(int number, std::optional<double> value) {
  if (number < 1 || number > kDataCount) return kDataMissing;
  int64_t& slot = state_with_data().data[static_cast<size_t>(number - 1)];
  if (value && std::isfinite(*value)) {
    // Parameters 1 to 30 are 16-bit numbers; 31 is a file offset, 64-bit like the file
    // routines' positions.
    constexpr double kOffsetMax = 9.0e18;
    // Clamping before the cast keeps the conversion in range; fractions truncate, so 3.7 stores 3,
    // and NaN or infinity leaves the slot unchanged.
    const auto v = static_cast<int64_t>(std::clamp(*value, -kOffsetMax, kOffsetMax));
    // The 16-bit conversion wraps modulo 65536, so 70000 is stored as 4464 and 40000 as -25536.
    slot = number == kDataCount ? v : static_cast<int16_t>(v);
  }
  return slot;
}

std::string M_TITLE(std::optional<std::string_view> title) {
  MouseState& s = ms();
  // Longer titles keep their first 70 characters; shorter ones are kept whole.
  if (title) s.title = std::string(title->substr(0, kTitleMax));
  return s.title;
}

std::string M_FRAME(std::optional<std::string_view> frame) {
  MouseState& s = ms();
  if (frame) s.frame = std::string(frame->substr(0, kFrameLength));
  return s.frame;
}

int M_SQUEAK() {
  TONE(1100, 1);
  TONE(1500, 1);
  return 0;
}

// Clamps only from above, so a -1 meaning no report yet stays -1.
void mouse_rerange() {
  MouseState& s = ms();
  if (s.row > screen().max_row()) s.row = screen().max_row();
  if (s.col > screen().max_col()) s.col = screen().max_col();
}


ZIRM_PROCEDURE(M_SET_ON, M_SET_ON_proc);
ZIRM_PROCEDURE(M_SET_OFF, M_SET_OFF_proc);
ZIRM_PROCEDURE(MOUSE, MOUSE_proc);
ZIRM_PROCEDURE(M_ROW, M_ROW_proc);
ZIRM_PROCEDURE(M_COL, M_COL_proc);
ZIRM_PROCEDURE(M_REGION, M_REGION_proc);
ZIRM_PROCEDURE(M_AREGION, M_AREGION_proc);
// Registered under the leading-underscore name.
ZIRM_PROCEDURE(_ISBUTTON, ISBUTTON_proc);
ZIRM_PROCEDURE(M_CSRON, M_CSRON_proc);
ZIRM_PROCEDURE(M_CSROFF, M_CSROFF_proc);
ZIRM_PROCEDURE(M_DATA, M_DATA_proc);
ZIRM_PROCEDURE(M_TITLE, M_TITLE_proc);
ZIRM_PROCEDURE(M_FRAME, M_FRAME_proc);
ZIRM_PROCEDURE(M_SQUEAK, M_SQUEAK_proc);
ZIRM_PROCEDURE(C_SQUEAK, C_SQUEAK_proc);

// Translator off, nothing checked, the parameters as at start.
ZIRM_RUNTIME_STATE(mouse, Modules, [] {
  if (ms().translator) set_key_translator(nullptr);
  display().set_mouse_reporting(false);
  ms() = MouseState{};
});

}  // namespace zirm
