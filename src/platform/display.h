// The device the screen service draws on and reads keys from: the terminal when the
// program runs, a headless stand-in in the tests. The screen service keeps the cell array
// ("video memory"); a display only shows it and delivers key codes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/code_pages.h"

namespace zirm {

// One character cell: a byte of text, the code page it is in (437 for the program's own
// screens; a table's text keeps its table's code page) and an attribute byte (foreground
// bits 0-2, intensity bit 3, background bits 4-6, blink bit 7).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  CodePage page = CodePage::k437;
  bool operator==(const Cell&) const = default;
};

// The character a cell shows.
inline char32_t cell_char(const Cell& c) { return code_page_char(c.page, c.ch); }

enum class CursorShape : uint8_t { Underline, Block };

// A mouse event as the display received it. Rows and columns count from 0.
struct MouseEvent {
  int row = 0;
  int col = 0;
  int pressed = -1;    // the button just pressed: 0 left, 1 right, 2 middle; -1 none
  bool moved = false;  // the mouse reached another cell
  int held = 0;        // buttons held after the event: bit 0 left, bit 1 right, bit 2 middle
  int wheel = 0;       // the wheel turned one step: -1 up (away from the user), 1 down
};

// The code read_key() returns when a mouse event waits to be taken with
// take_mouse_event(); no key has it.
constexpr int kMouseEventKey = 0x40000000;

// The code read_key() returns when the user asks to leave the program from the notice
// shown while the terminal is too small for the screen (Esc, where the notice offers it);
// no key has it.
constexpr int kLeaveKey = 0x40000001;

// A typed character that code page 437 lacks ("€", "Œ") comes as this code plus its
// Unicode value; one that code page 437 has comes as its code page 437 byte (32-255).
constexpr int kUnicodeKeyBase = 0x20000000;
constexpr int kUnicodeKeyEnd = kUnicodeKeyBase + 0x110000;
// The key code of a typed printable character.
int key_of_char(char32_t c);
// The character a key code types, or 0 for a key that types none (control keys, function
// keys, the mouse).
char32_t char_of_key(int key);

// A complete picture of the screen to show.
struct ScreenFrame {
  int rows = 25;
  int cols = 80;
  const Cell* cells = nullptr;  // rows * cols, row by row
  int cursor_row = 0;
  int cursor_col = 0;
  bool cursor_visible = false;
  CursorShape cursor_shape = CursorShape::Underline;
};

class Display {
 public:
  virtual ~Display() = default;

  // Shows the frame. Implementations send only what changed since the last frame (and
  // everything after a resize or resume).
  virtual void present(const ScreenFrame& frame) = 0;

  // Waits up to `timeout_ms` milliseconds (negative: without limit) for one key and
  // returns its key code (the runtime's codes: Enter 13, F1 28, F2 -1, Up 5 ...), or 0
  // when the time ran out. Returns early with 0 after a resize, so the caller can
  // present again.
  virtual int read_key(int timeout_ms) = 0;

  // True when a key is waiting to be read without blocking.
  virtual bool key_waiting() = 0;

  // Whether the device shows colours (ISCOLOR()).
  virtual bool has_colors() const = 0;
  // The number of rows the device can show (decides 43- and 50-row modes).
  virtual int device_rows() const = 0;

  // Hands the device back to the system (before a child program runs) and takes it
  // again afterwards; after resume() the next present() redraws everything. Between the
  // two the terminal is in the modes the program was started in, and SIGINT and SIGQUIT
  // are ignored by this process (as system() does), so Ctrl-C in the child does not end
  // the waiting program.
  virtual void suspend() = 0;
  virtual void resume() = 0;

  // While suspended, for what the program shows beside a child's output: clears the
  // terminal (cursor at the top left), and writes ASCII text in the style of an attribute
  // byte, the terminal's normal style following it.
  virtual void clear_while_suspended() {}
  virtual void write_while_suspended(const std::string& text, uint8_t attr) {
    (void)text;
    (void)attr;
  }

  // Whether the notice of a terminal too small for the screen offers Esc to leave (then
  // read_key() gives kLeaveKey for it); keys typed while the notice is up are dropped.
  virtual void set_leave_offered(bool offered) { (void)offered; }

  // Whether the device can report the mouse at all.
  virtual bool mouse_available() const { return false; }
  // Switches the device's mouse reports (clicks and movement) on or off. While they are
  // on, read_key() returns kMouseEventKey for each event received.
  virtual void set_mouse_reporting(bool on) { (void)on; }
  // Takes the oldest event received; false when none waits.
  virtual bool take_mouse_event(MouseEvent* event) {
    (void)event;
    return false;
  }
};

// Where TONE sends its tones: the console's own tone on a Linux virtual console, the
// terminal bell in a terminal emulator, nothing when sound is off or in the tests.
class SoundSink {
 public:
  virtual ~SoundSink() = default;
  // Starts one tone and returns at once; the caller waits out the duration itself.
  virtual void tone(int frequency_hz, int duration_ms) = 0;
};

}  // namespace zirm
