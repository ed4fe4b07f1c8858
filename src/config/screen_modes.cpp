/*
 * Derives an emulated display adapter from the terminal's colours and row count and keeps it, with
 * the video mode, character height and cursor scan lines, in one static VideoStore. Each state()
 * access re-runs detection so the class follows the terminal's current size, while video_mode
 * takes the class default only on the very first detection. SETMODE changes rows through
 * switch_rows, which also forgets any loaded font height, and finishes with VINIT, which
 * recomputes character height and cursor lines, homes and turns on the cursor, clamps the mouse
 * position and hides the mouse cursor. set_text_mode_for_font is the font loaders' path into 25
 * rows, recording a height that VINIT reports while 25 rows are shown.
 */
#include "config/screen_modes.h"

#include "base/runtime_state.h"
#include "config/mouse.h"
#include "services/console/screen.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"

namespace zirm {

namespace {

struct VideoStore {
  VideoState state;
  bool detected = false;
  int font_height = 0;  // a loaded font's character height; 0: the adapter's own
};

VideoStore& store() {
  static VideoStore s;
  return s;
}

// The display code of each class as the display-combination service reports it.
constexpr struct {
  int adapter_class;
  int display_code;
} kDisplayCodes[] = {
    {kAdapterMda, 1}, {kAdapterCga, 2}, {kAdapterEga, 4}, {kAdapterVga, 8},
};

// Colour decides first: a terminal without colours is MDA whatever its rows; 50 or more rows give
// VGA, 43 to 49 EGA, fewer CGA. MCGA, PGA and unknown never come out of here.
int detect_class() {
  Display& d = display();
  if (!d.has_colors()) return kAdapterMda;
  if (d.device_rows() >= 50) return kAdapterVga;
  if (d.device_rows() >= 43) return kAdapterEga;
  return kAdapterCga;
}

// Scan lines per character: the adapter's own font, or the 8-line font of 43 and 50 rows.
int char_height(int adapter_class, int rows) {
  if (adapter_class == kAdapterMda) return 14;
  if (adapter_class == kAdapterCga || rows > 25) return 8;
  return adapter_class == kAdapterEga ? 14 : 16;
}

void detect(VideoState& v) {
  v.adapter_class = detect_class();
  v.display_code = 0;
  for (const auto& c : kDisplayCodes) {
    if (c.adapter_class == v.adapter_class) v.display_code = c.display_code;
  }
  // Only on first detection, so a mode later set by SETMODE survives every re-detection.
  if (!store().detected) v.video_mode = v.adapter_class == kAdapterMda ? 7 : 3;
  store().detected = true;
}

// The adapter class follows the terminal as it is when asked: a window enlarged to 50 rows
// after the start is a VGA screen from then on, one shrunk to 30 rows a CGA screen.
VideoState& state() {
  detect(store().state);
  return store().state;
}

void switch_rows(int rows, int video_mode) {
  screen().set_rows(rows);
  store().font_height = 0;
  state().video_mode = video_mode;
}

Value GETMODE_proc(std::vector<Value>&) { return Value::number(GETMODE()); }

Value SETMODE_proc(std::vector<Value>& args) {
  SETMODE(int_arg(args, 0, 3));
  return Value::character("");
}

Value VINIT_proc(std::vector<Value>&) {
  VINIT();
  return Value::character("");
}

Value MONTYPE_proc(std::vector<Value>&) { return Value::number(MONTYPE()); }

std::optional<int> optional_attribute(const std::vector<Value>& args) {
  if (!arg_is_number(args, 0)) return std::nullopt;
  return int_arg(args, 0, 0);
}

Value STANDARD_proc(std::vector<Value>& args) { return Value::number(STANDARD(optional_attribute(args))); }
Value ENHANCED_proc(std::vector<Value>& args) { return Value::number(ENHANCED(optional_attribute(args))); }

}  // namespace

const VideoState& video_state() { return state(); }

// Only the 43-row screen reports 43; a 50-row screen reports its stored mode, 3.
int GETMODE() { return screen().max_row() == 42 ? 43 : state().video_mode; }

void SETMODE(int mode) {
  const int cls = state().adapter_class;
  if (cls == kAdapterMda) return;
  // Only the low byte counts, so 299 (256 + 43) asks for 43 rows.
  const int n = mode & 0xFF;
  if (n == 43) {
    // A refused 43 or 50 returns without VINIT, leaving the screen untouched.
    if (cls < kAdapterEga) return;
    switch_rows(43, 3);
  } else if (n == 50) {
    if (cls < kAdapterVga) return;
    switch_rows(50, 3);
  } else {
    // Any other number is stored as the mode with 25 rows, for example 7 on a CGA-class terminal.
    switch_rows(25, n);
  }
  VINIT();
}

// For D_SMODE 3 on an EGA-class terminal the 50-row request is refused, rows stay at 25, and the
// 43-row request follows; on VGA class 50 rows succeed and the 43-row step is skipped.
void set_fitted_mode(int d_smode, int start_mode) {
  SETMODE(start_mode);
  if (d_smode == 3) SETMODE(50);
  if ((d_smode == 3 || d_smode == 2) && screen().rows() < 43) SETMODE(43);
}

void VINIT() {
  VideoState& v = state();
  detect(v);
  v.char_height = char_height(v.adapter_class, screen().rows());
  // A loaded font's height counts only while 25 rows are shown.
  if (store().font_height > 0 && screen().rows() == 25) v.char_height = store().font_height;
  v.cursor_start = v.adapter_class == kAdapterMda ? 0x12 : 6;
  v.cursor_end = v.adapter_class == kAdapterMda ? 0x13 : 7;
  if (v.adapter_class == kAdapterEga && screen().rows() > 25) v.cursor_end = 0;
  screen().set_cursor_shape(CursorShape::Underline);
  screen().set_cursor(0, 0);
  settings().cursor = true;
  // Runs after the row count has changed, so the mouse position is clamped to the new screen.
  mouse_rerange();
  M_CSROFF();
}

int MONTYPE() {
  const VideoState& v = state();
  switch (v.adapter_class) {
    case kAdapterMda: return 1;
    case kAdapterCga: return 2;
    case kAdapterPga: return 6;
    case kAdapterUnknown: return -1;
    // EGA gives 4, VGA 8, and MCGA 0 from the display-code table.
    default: return v.display_code;
  }
}

int STANDARD(std::optional<int> attribute) {
  // Only the low byte is kept, so 0x11F stores 0x1F.
  if (attribute) screen().colors().standard = static_cast<uint8_t>(*attribute & 0xFF);
  return screen().colors().standard;
}

int ENHANCED(std::optional<int> attribute) {
  if (attribute) screen().colors().enhanced = static_cast<uint8_t>(*attribute & 0xFF);
  return screen().colors().enhanced;
}

void set_text_mode_for_font(int char_height_lines) {
  // At 25 rows nothing on the screen changes; only the mode and font height are recorded.
  if (screen().rows() != 25) {
    // Mode 3 set without clearing: the top 25 rows stay.
    std::vector<Cell> keep(screen().cells().begin(), screen().cells().begin() + 25 * kScreenCols);
    screen().set_rows(25);
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < kScreenCols; ++c) screen().put(r, c, keep[static_cast<size_t>(r * kScreenCols + c)]);
    }
  }
  state().video_mode = 3;
  store().font_height = char_height_lines;
}

void reset_video_state() { store() = VideoStore{}; }

ZIRM_PROCEDURE(GETMODE, GETMODE_proc);
ZIRM_PROCEDURE(SETMODE, SETMODE_proc);
ZIRM_PROCEDURE(__VINIT, VINIT_proc);
ZIRM_PROCEDURE(MONTYPE, MONTYPE_proc);
ZIRM_PROCEDURE(STANDARD, STANDARD_proc);
ZIRM_PROCEDURE(ENHANCED, ENHANCED_proc);

ZIRM_RUNTIME_STATE(video_state, Modules, reset_video_state);

}  // namespace zirm
