/*
 * Implements the screen routines on the shared screen object and registers each as a procedure.
 * The _proc wrappers turn procedure arguments into typed calls and put in the screen's last row
 * and column where bounds are missing. SAVESCREEN and RESTSCREEN share one image layout: a
 * character byte, then an attribute byte, for each cell, row by row. An image therefore comes back
 * in its shape only in a rectangle of the same width. CLS, SCROLL and PRINT all take a negative
 * attribute as the standard color.
 */
#include "support/screen_helpers.h"

#include <algorithm>

#include "services/console/screen.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"

namespace zirm {

namespace {

// A rectangle after lowering its bounds to the screen; empty when bottom < top or
// right < left.
struct Rect {
  int top, left, bottom, right;
  bool empty() const { return bottom < top || right < left; }
  size_t cells() const { return empty() ? 0 : static_cast<size_t>((bottom - top + 1) * (right - left + 1)); }
};

// Top and left are clamped into the screen from both sides, while bottom and right are only
// lowered. With max row 24, (-3, 0, 100, 79) becomes (0, 0, 24, 79), and a negative bottom leaves
// the rectangle empty. A missing bottom or right takes the last row or column.
Rect screen_rect(int top, int left, std::optional<int> bottom, std::optional<int> right) {
  const Screen& s = screen();
  Rect r{top, left, bottom.value_or(s.max_row()), right.value_or(s.max_col())};
  r.top = std::clamp(r.top, 0, s.max_row());
  r.left = std::clamp(r.left, 0, s.max_col());
  r.bottom = std::min(r.bottom, s.max_row());
  r.right = std::min(r.right, s.max_col());
  return r;
}

// The cast keeps only the low byte of attributes above 255.
uint8_t attribute_or_standard(int attribute) {
  return attribute < 0 ? screen().colors().standard : static_cast<uint8_t>(attribute);
}

// Only the first byte of the fill text is used; an empty fill gives a blank.
uint8_t fill_char(std::string_view fill) { return fill.empty() ? ' ' : static_cast<uint8_t>(fill[0]); }

// nullopt when the argument is missing or not a number, so SAVESCREEN and PRINT fall back to their
// defaults (the whole screen, no fixed length).
std::optional<int> optional_int(const std::vector<Value>& args, size_t i) {
  if (!arg_is_number(args, i)) return std::nullopt;
  return int_arg(args, i, 0);
}

Value SAVESCREEN_proc(std::vector<Value>& args) {
  return Value::character(
      SAVESCREEN(int_arg(args, 0, 0), int_arg(args, 1, 0), optional_int(args, 2), optional_int(args, 3)));
}

Value RESTSCREEN_proc(std::vector<Value>& args) {
  // A text first argument selects the whole-screen form. Otherwise missing bounds default to the
  // full screen, as in SAVESCREEN.
  if (arg_is_text(args, 0)) {
    RESTSCREEN(args[0].text());
  } else {
    const Screen& s = screen();
    RESTSCREEN(int_arg(args, 0, 0), int_arg(args, 1, 0), int_arg(args, 2, s.max_row()),
               int_arg(args, 3, s.max_col()), text_arg(args, 4));
  }
  // Routines without a result still give the procedure caller an empty character value.
  return Value::character("");
}

Value CLS_proc(std::vector<Value>& args) {
  CLS(int_arg(args, 0, -1), text_arg(args, 1));
  return Value::character("");
}

Value SCROLL_proc(std::vector<Value>& args) {
  const Screen& s = screen();
  SCROLL(int_arg(args, 0, 0), int_arg(args, 1, 0), int_arg(args, 2, s.max_row()), int_arg(args, 3, s.max_col()),
         int_arg(args, 4, 0), int_arg(args, 5, -1), text_arg(args, 6));
  return Value::character("");
}

Value PRINT_proc(std::vector<Value>& args) {
  PRINT(int_arg(args, 0, 0), int_arg(args, 1, 0), text_arg(args, 2), int_arg(args, 3, -1), optional_int(args, 4));
  return Value::character("");
}

Value CSRON_proc(std::vector<Value>&) {
  CSRON();
  return Value::character("");
}

Value CSROFF_proc(std::vector<Value>&) {
  CSROFF();
  return Value::character("");
}

}  // namespace

std::string SAVESCREEN(int top, int left, std::optional<int> bottom, std::optional<int> right) {
  const Rect r = screen_rect(top, left, bottom, right);
  std::string image;
  // Two bytes for each cell; an empty rectangle reserves nothing.
  image.reserve(r.cells() * 2);
  const Screen& s = screen();
  // The empty() test in the row condition makes an empty rectangle give "" without visiting any
  // cell.
  for (int row = r.top; row <= r.bottom && !r.empty(); ++row) {
    for (int col = r.left; col <= r.right; ++col) {
      const Cell& c = s.cell(row, col);
      image += static_cast<char>(c.ch);
      image += static_cast<char>(c.attr);
    }
  }
  return image;
}

void RESTSCREEN(int top, int left, int bottom, int right, std::string_view image) {
  const Rect r = screen_rect(top, left, bottom, right);
  if (r.empty()) return;
  Screen& s = screen();
  size_t at = 0;
  // The image is read linearly. An image saved from a wider rectangle therefore wraps its rows
  // here instead of being cut at the right edge.
  for (int row = r.top; row <= r.bottom; ++row) {
    for (int col = r.left; col <= r.right; ++col, at += 2) {
      // Stops at the first cell whose character/attribute pair is incomplete, so a short image
      // leaves the remaining cells as they were and a trailing odd byte is ignored.
      if (at + 1 >= image.size()) return;
      s.put(row, col, Cell{static_cast<uint8_t>(image[at]), static_cast<uint8_t>(image[at + 1])});
    }
  }
}

void RESTSCREEN(std::string_view image) {
  const Screen& s = screen();
  RESTSCREEN(0, 0, s.max_row(), s.max_col(), image);
}

void CLS(int attribute, std::string_view fill) {
  Screen& s = screen();
  // The fill covers every cell; the cursor position is not touched.
  s.fill(0, 0, s.max_row(), s.max_col(), Cell{fill_char(fill), attribute_or_standard(attribute)});
}

void SCROLL(int top, int left, int bottom, int right, int lines, int attribute, std::string_view fill) {
  screen().scroll(top, left, bottom, right, lines, Cell{fill_char(fill), attribute_or_standard(attribute)});
}

void PRINT(int row, int col, std::string_view text, int attribute, std::optional<int> length) {
  // The text is copied so that a given length can cut or pad it. "ab" with length 5 becomes "ab
  // ", and a negative length becomes "" so nothing is written.
  std::string cells(text);
  // Cells past the end of the screen are never written.
  if (length) cells.resize(std::min(static_cast<size_t>(std::max(*length, 0)), screen().cells().size()), ' ');
  screen().write_linear(row, col, cells, attribute_or_standard(attribute));
}

// Cursor visibility is only a setting flag here; these routines touch no screen cell.
void CSRON() { settings().cursor = true; }
void CSROFF() { settings().cursor = false; }

ZIRM_PROCEDURE(SAVESCREEN, SAVESCREEN_proc);
ZIRM_PROCEDURE(RESTSCREEN, RESTSCREEN_proc);
ZIRM_PROCEDURE(CLS, CLS_proc);
ZIRM_PROCEDURE(SCROLL, SCROLL_proc);
ZIRM_PROCEDURE(PRINT, PRINT_proc);
ZIRM_PROCEDURE(CSRON, CSRON_proc);
ZIRM_PROCEDURE(CSROFF, CSROFF_proc);

}  // namespace zirm
