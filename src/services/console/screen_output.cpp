/*
 * Turns output commands into writes on the program's screen. Positioned writes go through
 * write_linear(), and the cursor follows the text. Console bytes handle carriage return, line feed
 * and backspace, wrapping at the right edge and scrolling at the bottom, and go to the printer too
 * when printer output is on. Service state is the one unnamed screen image and the clear-screen
 * hook, both forgotten by the runtime state. Screen images are two bytes per cell, character then
 * attribute.
 */
#include "services/console/screen_output.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>

#include "base/runtime_state.h"
#include "services/console/printer_output.h"
#include "services/console/screen.h"
#include "services/core/format.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"

namespace zirm {

namespace {

struct OutputState {
  // Stays empty until the first save, and restore_screen_unnamed() does nothing before then.
  std::optional<std::string> unnamed_image;
  std::function<void()> clear_screen_hook;
};

OutputState& out_state() {
  static OutputState state;
  return state;
}

Cell blank_cell() { return Cell{' ', screen().colors().standard}; }

// Advances the cursor to the start of the next row, scrolling the screen at its end.
void console_newline() {
  Screen& s = screen();
  // At the last row the whole screen scrolls up one row, filled with the standard colour, and the
  // cursor stays on that last row.
  if (s.cursor_row() >= s.max_row()) {
    s.scroll(0, 0, s.max_row(), s.max_col(), 1, blank_cell());
    s.set_cursor(s.max_row(), 0);
    return;
  }
  s.set_cursor(s.cursor_row() + 1, 0);
}

// Writes printable bytes at the cursor, wrapping at the right edge.
void console_put(char c) {
  Screen& s = screen();
  s.put(s.cursor_row(), s.cursor_col(), Cell{static_cast<uint8_t>(c), s.colors().standard});
  // A character written in the last column moves the cursor to column 0 of the next row. From (24,
  // 79) on 25 rows this scrolls the screen.
  if (s.cursor_col() >= s.max_col()) {
    console_newline();
    return;
  }
  s.set_cursor(s.cursor_row(), s.cursor_col() + 1);
}

void console_to_screen(std::string_view bytes) {
  Screen& s = screen();
  for (char c : bytes) {
    switch (c) {
      case '\r': s.set_cursor(s.cursor_row(), 0); break;
      case '\n': console_newline(); break;
      // Backspace only moves the cursor left and does not erase anything; it stops at column 0
      // instead of moving to the row above.
      case '\b': s.set_cursor(s.cursor_row(), std::max(0, s.cursor_col() - 1)); break;
      default: console_put(c); break;
    }
  }
}

std::string joined(const std::vector<Value>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ' ';
    out += display_text(values[i]);
  }
  return out;
}

Value ROW_proc(std::vector<Value>&) { return Value::number(ROW()); }
Value COL_proc(std::vector<Value>&) { return Value::number(COL()); }
Value MAXROW_proc(std::vector<Value>&) { return Value::number(MAXROW()); }
Value MAXCOL_proc(std::vector<Value>&) { return Value::number(MAXCOL()); }

}  // namespace

void say(int row, int col, const Value& value, std::string_view picture) {
  const std::string text = picture.empty() ? display_text(value) : transform(value, picture);
  // While the printer is the device, the screen and its cursor stay untouched.
  if (settings().device == OutputDevice::Printer) {
    printer_say(row, col, text);
    return;
  }
  Screen& s = screen();
  if (s.contains(row, col)) s.set_cursor(row, col);
  const int written = s.write_linear(s.cursor_row(), s.cursor_col(), text, s.colors().standard);
  // Cell numbers count row * 80 + column. Example on 25 rows: "HELLOWORLD" at (24, 75) writes 5
  // cells, so end is 2000. That is limited to the last cell, 1999, and the cursor stops at (24,
  // 79); this path never scrolls.
  const int end = s.cursor_row() * kScreenCols + s.cursor_col() + written;
  const int last = s.max_row() * kScreenCols + s.max_col();
  const int at = std::min(end, last);
  s.set_cursor(at / kScreenCols, at % kScreenCols);
}

void say(int row, int col, std::string_view text) { say(row, col, Value::character(std::string(text))); }

void clear_to_eol(int row, int col) {
  Screen& s = screen();
  if (s.contains(row, col)) s.set_cursor(row, col);
  s.fill(s.cursor_row(), s.cursor_col(), s.cursor_row(), s.max_col(), blank_cell());
}

void console_write(std::string_view bytes) {
  // Both outputs can be on at once; with neither on, the bytes go nowhere.
  if (settings().console) console_to_screen(bytes);
  if (settings().printer) printer_console(bytes);
}

void console_line(const std::vector<Value>& values) { console_write("\r\n" + joined(values)); }

void console_append(const std::vector<Value>& values) { console_write(joined(values)); }

void clear_screen() {
  Screen& s = screen();
  s.fill(0, 0, s.max_row(), s.max_col(), blank_cell());
  s.set_cursor(0, 0);
  // The hook runs after the screen is blank and the cursor is at (0, 0).
  if (out_state().clear_screen_hook) out_state().clear_screen_hook();
}

void set_clear_screen_hook(std::function<void()> hook) { out_state().clear_screen_hook = std::move(hook); }

void clear_region(int top, int left, int bottom, int right) {
  screen().fill(top, left, bottom, right, blank_cell());
}

void draw_frame(int top, int left, int bottom, int right, std::string_view frame) {
  Screen& s = screen();
  top = std::clamp(top, 0, s.max_row());
  left = std::clamp(left, 0, s.max_col());
  bottom = std::clamp(bottom, 0, s.max_row());
  right = std::clamp(right, 0, s.max_col());
  if (bottom < top || right < left) return;
  // Characters past the ninth are ignored, and a frame string shorter than 8 is padded with
  // blanks.
  std::string chars(frame.substr(0, 9));
  if (chars.size() < 8) chars.resize(8, ' ');
  const uint8_t attr = s.colors().standard;
  auto put = [&](int r, int c, size_t which) { s.put(r, c, Cell{static_cast<uint8_t>(chars[which]), attr}); };
  // Sides are drawn before corners, so corners win where they meet. Example: with top equal to
  // bottom only the top row is drawn, and a one-cell frame shows only the top-left character,
  // which is written last.
  for (int c = left + 1; c < right; ++c) {
    put(top, c, 1);
    if (bottom > top) put(bottom, c, 5);
  }
  for (int r = top + 1; r < bottom; ++r) {
    put(r, left, 7);
    if (right > left) put(r, right, 3);
  }
  if (bottom > top) {
    put(bottom, left, 6);
    if (right > left) put(bottom, right, 4);
  }
  if (right > left) put(top, right, 2);
  put(top, left, 0);
  // The inside is filled only when there is at least one cell between the sides in each direction.
  if (chars.size() == 9 && bottom - top >= 2 && right - left >= 2) {
    s.fill(top + 1, left + 1, bottom - 1, right - 1, Cell{static_cast<uint8_t>(chars[8]), attr});
  }
}

void draw_single_frame(int top, int left, int bottom, int right) {
  draw_frame(top, left, bottom, right, kSingleFrame);
}

void draw_double_frame(int top, int left, int bottom, int right) {
  draw_frame(top, left, bottom, right, kDoubleFrame);
}

std::string save_screen_image() {
  const auto& cells = screen().cells();
  // A cell is its character byte then its attribute byte, as the image holds them.
  std::string image(cells.size() * 2, '\0');
  // A 25-row screen gives 2000 cells, so a 4000-byte image.
  for (size_t i = 0; i < cells.size(); ++i) {
    image[2 * i] = static_cast<char>(cells[i].ch);
    image[2 * i + 1] = static_cast<char>(cells[i].attr);
  }
  return image;
}

void restore_screen_image(std::string_view image) {
  Screen& s = screen();
  // A shorter image restores only the leading cells, and an odd last byte is ignored. A longer
  // image, such as one from a 50-row screen, is cut at the screen's end. Each cell goes through
  // put(), which raises the generation.
  const size_t cells = std::min(image.size() / 2, s.cells().size());
  for (size_t i = 0; i < cells; ++i) {
    const int at = static_cast<int>(i);
    s.put(at / kScreenCols, at % kScreenCols,
          Cell{static_cast<uint8_t>(image[2 * i]), static_cast<uint8_t>(image[2 * i + 1])});
  }
}

// Each save replaces the image kept before.
void save_screen_unnamed() { out_state().unnamed_image = save_screen_image(); }

void restore_screen_unnamed() {
  if (out_state().unnamed_image) restore_screen_image(*out_state().unnamed_image);
}

int ROW() { return screen().cursor_row(); }
int COL() { return screen().cursor_col(); }
// These are the last row and column numbers, one less than the row count and 80.
int MAXROW() { return screen().max_row(); }
int MAXCOL() { return screen().max_col(); }

ZIRM_PROCEDURE(ROW, ROW_proc);
ZIRM_PROCEDURE(COL, COL_proc);
ZIRM_PROCEDURE(MAXROW, MAXROW_proc);
ZIRM_PROCEDURE(MAXCOL, MAXCOL_proc);

// The unnamed image and the clear-screen hook forgotten.
ZIRM_RUNTIME_STATE(screen_output, Console, [] { out_state() = OutputState{}; });

}  // namespace zirm
