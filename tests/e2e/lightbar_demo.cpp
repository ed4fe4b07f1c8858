// A small full-screen program on the terminal display, for the end-to-end tests and the
// benchmarks: a framed light-bar list in colour. Up/Down/PgUp/PgDn/Home/End move the bar,
// Enter prints the chosen item and ends, Esc ends with none, F5 switches between 25 and
// 50 rows, "c" cycles the cursor (hidden, underline, block), "b" sounds two tones, "r"
// hands the terminal to a child shell command that reports the terminal's line mode, "x"
// throws an exception nobody catches. The last row shows the code of the last key.
//
// Usage: zirm_lightbar_demo [items] [--quiet] [--rows50]
//   --quiet   the last row stays the same whatever happens (for byte counts)
//   --rows50  start in the 50-row mode
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/terminal.h"

namespace {

using zirm::Cell;

constexpr uint8_t kTitle = 0x1F;     // bright white on blue
constexpr uint8_t kFrame = 0x1B;     // bright cyan on blue
constexpr uint8_t kItem = 0x1E;      // yellow on blue
constexpr uint8_t kBar = 0x70;       // black on white
constexpr uint8_t kStatus = 0x30;    // black on cyan
constexpr uint8_t kData = 0x07;

class Demo {
 public:
  Demo(zirm::Display& display, zirm::SoundSink& sound, int items, bool quiet, int rows)
      : display_(display), sound_(sound), items_(items), quiet_(quiet) {
    set_rows(rows);
  }

  int run() {
    for (;;) {
      draw();
      int key = display_.read_key(-1);
      if (key == 0) continue;  // resize: draw again
      last_key_ = key;
      switch (key) {
        case 5: move(-1); break;
        case 24: move(1); break;
        case 18: move(-(list_rows() - 1)); break;
        case 3: move(list_rows() - 1); break;
        case 1: move(-items_); break;
        case 6: move(items_); break;
        case 13: return current_ + 1;
        case 27: return 0;
        case -4: set_rows(rows_ == 25 && display_.device_rows() >= 50 ? 50 : 25); break;
        case 'c': cursor_ = (cursor_ + 1) % 3; break;
        case 'x':
          throw std::runtime_error("uncaught on purpose");
        case 'r':
          display_.suspend();
          run_child();
          display_.resume();
          break;
        case 'b':
          sound_.tone(2323, 55);
          sound_.tone(4242, 55);
          break;
        default: break;
      }
    }
  }

 private:
  static void run_child() {
    int rc = std::system(
        "if stty -a | grep -q ' icanon'; then echo child-saw-line-mode; "
        "else echo child-saw-raw-mode; fi");
    (void)rc;
  }

  void set_rows(int rows) {
    rows_ = rows;
    cells_.assign(static_cast<size_t>(rows_) * 80, Cell{' ', 0x07});
    move(0);
  }
  int list_rows() const { return rows_ - 5; }  // inside the frame: rows 3 .. rows - 3

  void move(int delta) {
    current_ = std::max(0, std::min(items_ - 1, current_ + delta));
    if (current_ < top_) top_ = current_;
    if (current_ >= top_ + list_rows()) top_ = current_ - list_rows() + 1;
  }

  void put(int row, int col, const std::string& text, uint8_t attr, int width = -1) {
    if (width < 0) width = static_cast<int>(text.size());
    for (int i = 0; i < width && col + i < 80; ++i) {
      unsigned char ch = i < static_cast<int>(text.size()) ? static_cast<unsigned char>(text[i]) : ' ';
      cells_[static_cast<size_t>(row) * 80 + static_cast<size_t>(col + i)] = Cell{ch, attr};
    }
  }

  void draw() {
    put(0, 0, " ZIRM light-bar demo  \x18\x19 move  \x11\xD9 choose  Esc leave", kTitle, 80);
    // Table data holding control bytes: shown as glyphs, never sent to the terminal raw.
    put(1, 0, "Data: \x01\x1b[2J\x07\x0e\x7f end", kData, 80);
    int bottom = rows_ - 2;
    put(2, 0, "\xC9" + std::string(78, '\xCD') + "\xBB", kFrame);
    for (int r = 3; r < bottom; ++r) {
      put(r, 0, "\xBA", kFrame);
      put(r, 79, "\xBA", kFrame);
    }
    put(bottom, 0, "\xC8" + std::string(78, '\xCD') + "\xBC", kFrame);
    for (int i = 0; i < list_rows(); ++i) {
      int item = top_ + i;
      std::string text = item < items_ ? " Item " + std::to_string(item + 1) : "";
      put(3 + i, 1, text, item == current_ ? kBar : kItem, 78);
    }
    char status[80];
    if (quiet_) {
      std::snprintf(status, sizeof status, " %d items", items_);
    } else {
      std::snprintf(status, sizeof status, " Item %d of %d   key %d   rows %d", current_ + 1,
                    items_, last_key_, rows_);
    }
    put(rows_ - 1, 0, status, kStatus, 80);

    zirm::ScreenFrame frame;
    frame.rows = rows_;
    frame.cols = 80;
    frame.cells = cells_.data();
    frame.cursor_visible = cursor_ != 0;
    frame.cursor_shape = cursor_ == 2 ? zirm::CursorShape::Block : zirm::CursorShape::Underline;
    frame.cursor_row = 3 + current_ - top_;
    frame.cursor_col = 2;
    display_.present(frame);
  }

  zirm::Display& display_;
  zirm::SoundSink& sound_;
  int items_;
  bool quiet_;
  int rows_ = 25;
  int current_ = 0;
  int top_ = 0;
  int last_key_ = 0;
  int cursor_ = 0;
  std::vector<Cell> cells_;
};

}  // namespace

int main(int argc, char** argv) {
  int items = 20;
  bool quiet = false;
  int rows = 25;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--rows50") {
      rows = 50;
    } else {
      items = std::max(1, std::atoi(arg.c_str()));
    }
  }
  std::string error;
  std::unique_ptr<zirm::Display> display = zirm::open_terminal_display({}, &error);
  if (!display) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  std::unique_ptr<zirm::SoundSink> sound = zirm::make_sound_sink(1);
  int chosen = Demo(*display, *sound, items, quiet, rows).run();
  display.reset();
  if (chosen > 0) {
    std::printf("chosen: Item %d\n", chosen);
  } else {
    std::printf("chosen: none\n");
  }
  return 0;
}
