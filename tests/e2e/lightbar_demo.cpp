// A small full-screen program for the end-to-end tests and the benchmarks: the runtime's
// pick list (ACHOICE) on the terminal display, in a framed window in colour. The pick list
// moves the light bar (Up, Down, PgUp, PgDn, Ctrl-PgUp, Ctrl-PgDn ...); its user function
// shows the current item and the last key on the last row and acts on the keys the list
// leaves to it: Enter ends with the chosen item, Esc ends with none, F5 switches between
// 25 and 50 rows, "c" cycles the cursor (hidden, underline, block), "b" sounds two tones,
// "r" hands the terminal to a child shell command that reports the terminal's line mode,
// "x" throws an exception nobody catches.
//
// Usage: zirm_lightbar_demo [items] [--quiet] [--rows50]
//   --quiet   the last row stays the same whatever happens (for byte counts)
//   --rows50  start in the 50-row mode
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo_terminal.h"
#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/ui/pick_list.h"
#include "support/tone.h"

namespace {

using namespace zirm;

constexpr const char* kTitleColor = "W+/B";
constexpr const char* kDataColor = "W/N";
constexpr const char* kFrameColor = "BG+/B";
constexpr const char* kListColor = "GR+/B,N/W";  // items yellow on blue, the bar black on white
constexpr const char* kStatusColor = "N/BG";
constexpr const char* kUserFunction = "DEMOKEYS";

// What the user function asks the main loop to do once the pick list has ended.
enum class After { Finish, SwitchRows };

struct DemoState {
  Value items;
  int count = 0;
  bool quiet = false;
  int item = 1;  // the item under the light bar and its window row, kept across restarts
  int row = 0;
  int cursor = 0;  // 0 hidden, 1 underline, 2 block
  After after = After::Finish;
};

DemoState& demo() {
  static DemoState state;
  return state;
}

void write_row(int row, const std::string& text, const char* color) {
  std::string line = text.substr(0, kScreenCols);
  line.resize(kScreenCols, ' ');
  set_color(color);
  say(row, 0, line);
}

void draw_status(int last_key) {
  const DemoState& d = demo();
  char status[kScreenCols + 1];
  if (d.quiet) {
    std::snprintf(status, sizeof status, " %d items", d.count);
  } else {
    std::snprintf(status, sizeof status, " Item %d of %d   key %d   rows %d", d.item, d.count, last_key,
                  screen().rows());
  }
  write_row(screen().max_row(), status, kStatusColor);
}

// The screen around the list: title, a data row, the frame and the status row.
void draw_frame_and_rows() {
  const int bottom = screen().max_row() - 1;
  write_row(0, " ZIRM light-bar demo  \x18\x19 move  \x11\xD9 choose  Esc leave", kTitleColor);
  // Table data holding control bytes: shown as glyphs, never sent to the terminal raw.
  write_row(1, "Data: \x01\x1b[2J\x07\x0e\x7f end", kDataColor);
  set_color(kFrameColor);
  clear_region(2, 0, bottom, kScreenCols - 1);
  draw_double_frame(2, 0, bottom, kScreenCols - 1);
  draw_status(LASTKEY());
}

void run_child() {
  display().suspend();
  const int rc = std::system(
      "if stty -a | grep -q ' icanon'; then echo child-saw-line-mode; "
      "else echo child-saw-raw-mode; fi");
  (void)rc;
  display().resume();
  screen().invalidate();
}

void show_cursor(int window_row) {
  const DemoState& d = demo();
  settings().cursor = d.cursor != 0;
  screen().set_cursor_shape(d.cursor == 2 ? CursorShape::Block : CursorShape::Underline);
  screen().set_cursor(3 + window_row, 2);
}

// The pick list's user function: (mode, item, window row).
Value demo_keys(std::vector<Value>& args) {
  DemoState& d = demo();
  const int mode = int_arg(args, 0, 0);
  d.item = int_arg(args, 1, 1);
  d.row = int_arg(args, 2, 0);
  const int key = LASTKEY();
  if (mode == kAchoiceKey) {
    switch (key) {
      case keys::kEnter: return Value::number(kAchoiceSelect);
      case keys::kEsc: return Value::number(kAchoiceAbort);
      case keys::function_key(5):
        d.after = After::SwitchRows;
        return Value::number(kAchoiceAbort);
      case 'c': d.cursor = (d.cursor + 1) % 3; break;
      case 'b':
        TONE(2323, 1);
        TONE(4242, 1);
        break;
      case 'r': run_child(); break;
      case 'x': throw std::runtime_error("uncaught on purpose");
      default: break;
    }
  }
  draw_status(key);
  show_cursor(d.row);
  set_color(kListColor);
  return Value::number(kAchoiceContinue);
}

// Shows the list until an item is chosen or the list is left; 0 for none.
int run_demo() {
  DemoState& d = demo();
  for (;;) {
    draw_frame_and_rows();
    set_color(kListColor);
    d.after = After::Finish;
    const int chosen = ACHOICE(3, 1, screen().max_row() - 2, kScreenCols - 2, d.items, Value::logical(true), kUserFunction,
                               d.item, d.row);
    if (d.after == After::Finish) return chosen;
    screen().set_rows(screen().rows() == 25 ? 50 : 25);
  }
}

}  // namespace

int main(int argc, char** argv) {
  DemoState& d = demo();
  int count = 20;
  bool rows50 = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quiet") {
      d.quiet = true;
    } else if (arg == "--rows50") {
      rows50 = true;
    } else if (!arg.empty()) {
      count = std::max(1, std::atoi(arg.c_str()));
    }
  }
  d.count = count;
  d.items = Value::array(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) (*d.items.arr())[static_cast<size_t>(i)] = Value::character(" Item " + std::to_string(i + 1));

  int chosen = 0;
  {
    const e2e::DemoTerminal terminal;
    register_procedure(kUserFunction, demo_keys);
    settings().cursor = false;
    if (rows50) screen().set_rows(50);
    chosen = run_demo();
  }
  if (chosen > 0) {
    std::printf("chosen: Item %d\n", chosen);
  } else {
    std::printf("chosen: none\n");
  }
  return 0;
}
