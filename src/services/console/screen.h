// Floor services/console/: the screen's cell array, colours, keyboard, console and printer
// output and the file commands that write to them. It includes services/data/ and the
// floors below it, never the widgets above.
//
// The text screen: the cell array that every screen of the program draws into (the
// "video memory"), its cursor and the colour setting, and the devices it is shown on.
// Drawing never touches a terminal; the cell array is handed to the attached display as
// a frame whenever the program waits for a key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"

namespace zirm {

constexpr int kScreenCols = 80;

// The five positions of the colour setting as attribute bytes. Border and background are
// single colours (colour bits 0-2, intensity bit 3).
struct ColorSetting {
  uint8_t standard = 0x07;
  uint8_t enhanced = 0x70;
  uint8_t border = 0x00;
  uint8_t background = 0x00;
  uint8_t unselected = 0x70;
  bool operator==(const ColorSetting&) const = default;
};

class Screen {
 public:
  Screen();

  int rows() const { return rows_; }
  int max_row() const { return rows_ - 1; }
  int max_col() const { return kScreenCols - 1; }
  bool contains(int row, int col) const {
    return row >= 0 && row < rows_ && col >= 0 && col < kScreenCols;
  }

  // The cell at (row, col); the position must be on the screen.
  const Cell& cell(int row, int col) const { return cells_[index(row, col)]; }
  // Writes one cell; a position off the screen is ignored.
  void put(int row, int col, Cell c);
  // Fills a rectangle, clamped to the screen; nothing when it is empty after clamping.
  void fill(int top, int left, int bottom, int right, Cell c);
  // The code page of the text put_text() and write_linear() draw: 437, the program's own,
  // unless a TableText is drawing a table's text.
  CodePage text_page() const { return text_page_; }
  void set_text_page(CodePage page) { text_page_ = page; }
  // Writes text from (row, col) on that row only: characters that fall off the screen
  // (left of column 0, right of the last column) are dropped.
  void put_text(int row, int col, std::string_view text, uint8_t attr);
  // Writes bytes from (row, col) onwards as video memory holds them: past column 79 the
  // text continues on the next row, and it stops at the end of the screen. Returns the
  // number of cells written.
  int write_linear(int row, int col, std::string_view bytes, uint8_t attr);
  // Moves the rectangle's rows up (lines > 0) or down (lines < 0), filling the opened
  // rows with `blank`; |lines| >= the rectangle's height clears it. Clamped to the screen.
  void scroll(int top, int left, int bottom, int right, int lines, Cell blank);

  // The characters from (row, col), `len` cells long (cut at the end of the screen).
  std::string text(int row, int col, int len) const;
  uint8_t attr(int row, int col) const { return contains(row, col) ? cell(row, col).attr : 0; }
  const std::vector<Cell>& cells() const { return cells_; }

  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  // Moves the cursor; positions are clamped to the screen.
  void set_cursor(int row, int col);
  CursorShape cursor_shape() const { return cursor_shape_; }
  void set_cursor_shape(CursorShape shape) { cursor_shape_ = shape; }

  ColorSetting& colors() { return colors_; }

  // Switches to 25, 43 or 50 rows when the display can show them; the new screen is
  // blank with the cursor at (0, 0). Returns false (and changes nothing) otherwise.
  bool set_rows(int rows);

  // Hands the cell array to the display when anything changed since the last frame, or
  // always when `force` is set (after a resize of the terminal).
  void present(bool force = false);
  // Presents what changed when the last frame is at least kPresentIntervalMs old. Loops of
  // long work call it on each step, so that their texts reach the terminal while they run
  // at no more than one frame per interval.
  void present_if_due();
  static constexpr int64_t kPresentIntervalMs = 100;
  // Makes the next present() send a frame (a new display has seen nothing yet).
  void invalidate() { presented_generation_ = 0; }
  // Counts every change of the cell array.
  uint64_t generation() const { return generation_; }

  // Back to a blank 25-row screen with the start-up colours.
  void reset();

 private:
  size_t index(int row, int col) const { return static_cast<size_t>(row * kScreenCols + col); }
  void touch() { ++generation_; }

  int rows_ = 25;
  std::vector<Cell> cells_;
  CodePage text_page_ = CodePage::k437;
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  CursorShape cursor_shape_ = CursorShape::Underline;
  ColorSetting colors_;
  uint64_t generation_ = 1;
  uint64_t presented_generation_ = 0;
  // When the last frame was presented (the clock's monotonic milliseconds).
  int64_t presented_ms_ = 0;
  int presented_cursor_row_ = -1;
  int presented_cursor_col_ = -1;
  bool presented_visible_ = false;
  CursorShape presented_shape_ = CursorShape::Underline;
};

// The program's screen.
Screen& screen();

// While it lives, the text drawn is a table's text in the table's code page (the browse's
// cells, the memo window, a record form's fields, listings of records): its cells keep that
// code page, and the renderers show its characters. Frames, titles and key help drawn in
// the same place stay code page 437, so the scope is kept to the table's text.
class TableText {
 public:
  explicit TableText(CodePage page) : saved_(screen().text_page()) { screen().set_text_page(page); }
  ~TableText() { screen().set_text_page(saved_); }
  TableText(const TableText&) = delete;
  TableText& operator=(const TableText&) = delete;

 private:
  CodePage saved_;
};

// The display frames go to and keys come from. Until one is attached a headless display
// with an empty key script stands in, so that a wait without keys ends instead of hanging.
Display& display();
// Attaches a display (not owned); nullptr puts the stand-in back.
void attach_display(Display* d);
// Where TONE sends its tones; nullptr (the default) plays nothing.
SoundSink* sound_sink();
void attach_sound_sink(SoundSink* sink);

// Hands the display to a child program for the guard's lifetime (RUN, the swap-and-run
// routine): what was drawn before is shown, then the display is suspended when the guard
// is made, and taken back when it ends,
// also by an exception: resumed, the cursor put back where it stood and the whole screen
// shown again. What each caller does after the command follows the take-back.
class TerminalHandOver {
 public:
  TerminalHandOver();
  ~TerminalHandOver();
  TerminalHandOver(const TerminalHandOver&) = delete;
  TerminalHandOver& operator=(const TerminalHandOver&) = delete;

  // Takes the display back now; the guard's end then does nothing.
  void take_back();
  // The terminal could not be taken back from the child: the display stays suspended,
  // for the program ends.
  void terminal_lost() { handed_over_ = false; }

 private:
  bool handed_over_ = true;
  int cursor_row_;
  int cursor_col_;
};

}  // namespace zirm
