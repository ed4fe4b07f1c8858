#include "services/console/screen.h"

#include <algorithm>

#include "base/runtime_state.h"
#include "platform/clock.h"
#include "platform/headless_display.h"
#include "services/core/settings.h"

namespace zirm {

namespace {

// The blank that reset() and set_rows() fill the screen with: a space in the same attribute as the
// default standard colour.
constexpr Cell kBlankCell{' ', 0x07};

Display*& attached_display() {
  static Display* d = nullptr;
  return d;
}

SoundSink*& attached_sink() {
  static SoundSink* s = nullptr;
  return s;
}

}  // namespace

Screen::Screen() { reset(); }

// The text page and the generation are not touched here; touch() raises the generation so that the
// blank screen counts as a change.
void Screen::reset() {
  rows_ = 25;
  cells_.assign(static_cast<size_t>(rows_ * kScreenCols), kBlankCell);
  cursor_row_ = 0;
  cursor_col_ = 0;
  cursor_shape_ = CursorShape::Underline;
  colors_ = ColorSetting{};
  presented_ms_ = 0;
  touch();
}

void Screen::put(int row, int col, Cell c) {
  if (!contains(row, col)) return;
  cells_[index(row, col)] = c;
  touch();
}

void Screen::fill(int top, int left, int bottom, int right, Cell c) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, max_row());
  right = std::min(right, max_col());
  if (bottom < top || right < left) return;
  for (int r = top; r <= bottom; ++r) {
    std::fill_n(cells_.begin() + static_cast<ptrdiff_t>(index(r, left)), right - left + 1, c);
  }
  touch();
}

void Screen::put_text(int row, int col, std::string_view text, uint8_t attr) {
  if (row < 0 || row > max_row()) return;
  const int first = std::max(col, 0);
  // The sum is computed in long so that a large text cannot overflow int. Example: col -3 with
  // "ABCDE" gives first 0 and last 1, so cells 0 and 1 receive 'D' and 'E' (text[c - col]).
  const int last = static_cast<int>(std::min<long>(static_cast<long>(col) + static_cast<long>(text.size()) - 1, max_col()));
  if (last < first) return;
  for (int c = first; c <= last; ++c) {
    cells_[index(row, c)] = Cell{static_cast<uint8_t>(text[static_cast<size_t>(c - col)]), attr, text_page_};
  }
  touch();
}

// The column is not limited to 79, only rejected when negative, so (0, 85) starts at row 1, column
// 5. Example on 25 rows: (24, 78) with 5 bytes starts at cell 1998, has room for 2 cells and
// returns 2.
int Screen::write_linear(int row, int col, std::string_view bytes, uint8_t attr) {
  const long start = static_cast<long>(row) * kScreenCols + col;
  if (row < 0 || col < 0 || start >= static_cast<long>(cells_.size())) return 0;
  const size_t room = cells_.size() - static_cast<size_t>(start);
  const size_t n = std::min(room, bytes.size());
  for (size_t i = 0; i < n; ++i) {
    cells_[static_cast<size_t>(start) + i] = Cell{static_cast<uint8_t>(bytes[i]), attr, text_page_};
  }
  if (n > 0) touch();
  return static_cast<int>(n);
}

void Screen::scroll(int top, int left, int bottom, int right, int lines, Cell blank) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, max_row());
  right = std::min(right, max_col());
  if (bottom < top || right < left) return;
  const int height = bottom - top + 1;
  const int width = right - left + 1;
  // A count of zero clears the rectangle, the same as a count at least as large as its height.
  if (lines == 0 || lines >= height || -lines >= height) {
    fill(top, left, bottom, right, blank);
    return;
  }
  auto copy_row = [&](int from, int to) {
    std::copy_n(cells_.begin() + static_cast<ptrdiff_t>(index(from, left)), width,
                cells_.begin() + static_cast<ptrdiff_t>(index(to, left)));
  };
  if (lines > 0) {
    for (int r = top; r + lines <= bottom; ++r) copy_row(r + lines, r);
    fill(bottom - lines + 1, left, bottom, right, blank);
  } else {
    const int down = -lines;
    for (int r = bottom; r - down >= top; --r) copy_row(r - down, r);
    fill(top, left, top + down - 1, right, blank);
  }
  touch();
}

std::string Screen::text(int row, int col, int len) const {
  std::string out;
  if (!contains(row, col)) return out;
  const size_t start = index(row, col);
  // The text runs past the end of the row into the following rows. A negative len gives an empty
  // string.
  for (size_t i = start; i < cells_.size() && out.size() < static_cast<size_t>(std::max(len, 0)); ++i) {
    out += static_cast<char>(cells_[i].ch);
  }
  return out;
}

void Screen::set_cursor(int row, int col) {
  cursor_row_ = std::clamp(row, 0, max_row());
  cursor_col_ = std::clamp(col, 0, max_col());
}

bool Screen::set_rows(int rows) {
  // 25 rows are always accepted. 43 and 50 rows also need a display that reports at least that
  // many device rows.
  if (rows != 25 && rows != 43 && rows != 50) return false;
  if (rows > 25 && display().device_rows() < rows) return false;
  rows_ = rows;
  cells_.assign(static_cast<size_t>(rows_ * kScreenCols), kBlankCell);
  cursor_row_ = 0;
  cursor_col_ = 0;
  touch();
  return true;
}

void Screen::present_if_due() {
  // Only changes to the cells count here; a cursor moved on its own waits for the next present().
  if (generation_ == presented_generation_) return;
  const int64_t now = clock_source().monotonic_ms();
  // A clock put back (a test's) counts as due, so that no frame waits for it to catch up.
  if (now >= presented_ms_ && now - presented_ms_ < kPresentIntervalMs) return;
  present();
}

void Screen::present(bool force) {
  const bool visible = settings().cursor;
  // Cursor visibility comes from the settings at each call, so switching the cursor setting alone
  // also sends a frame.
  const bool unchanged = generation_ == presented_generation_ && cursor_row_ == presented_cursor_row_ &&
                         cursor_col_ == presented_cursor_col_ && visible == presented_visible_ &&
                         cursor_shape_ == presented_shape_;
  if (unchanged && !force) return;
  ScreenFrame frame;
  frame.rows = rows_;
  frame.cols = kScreenCols;
  // The frame points into cells_ itself; no copy of the cells is made here.
  frame.cells = cells_.data();
  frame.cursor_row = cursor_row_;
  frame.cursor_col = cursor_col_;
  frame.cursor_visible = visible;
  frame.cursor_shape = cursor_shape_;
  display().present(frame);
  presented_ms_ = clock_source().monotonic_ms();
  presented_generation_ = generation_;
  presented_cursor_row_ = cursor_row_;
  presented_cursor_col_ = cursor_col_;
  presented_visible_ = visible;
  presented_shape_ = cursor_shape_;
}

Screen& screen() {
  static Screen s;
  return s;
}

Display& display() {
  // Lives for the whole program, so the reference display() returns stays valid after a display is
  // detached.
  static HeadlessDisplay stand_in;
  Display* d = attached_display();
  return d ? *d : stand_in;
}

void attach_display(Display* d) {
  attached_display() = d;
  // The new display receives a full frame on the next present().
  screen().invalidate();
}

SoundSink* sound_sink() { return attached_sink(); }
void attach_sound_sink(SoundSink* sink) { attached_sink() = sink; }

TerminalHandOver::TerminalHandOver() : cursor_row_(screen().cursor_row()), cursor_col_(screen().cursor_col()) {
  // Presents before suspending, so that whatever was drawn last is on the terminal when the child
  // program takes it over.
  screen().present();
  display().suspend();
}

TerminalHandOver::~TerminalHandOver() { take_back(); }

void TerminalHandOver::take_back() {
  // Guards against resuming twice when take_back() was called before the destructor.
  if (!handed_over_) return;
  handed_over_ = false;
  display().resume();
  screen().set_cursor(cursor_row_, cursor_col_);
  // Forced, because the cells may not have changed while the child program used the terminal.
  screen().present(true);
}

// The cell array back to its start, the attached display and sound sink taken away.
ZIRM_RUNTIME_STATE(screen, Console, [] {
  screen().reset();
  // Detaching also invalidates the screen, so the next display attached receives a frame.
  attach_display(nullptr);
  attach_sound_sink(nullptr);
});

}  // namespace zirm
