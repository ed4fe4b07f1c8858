// Turns the bytes a terminal sends into the runtime's key codes. Pure code: it knows the
// sequences of xterm and its descendants, the Linux console, screen and tmux, and takes
// further sequences from the terminal's terminfo entry.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"

namespace zirm {

// A mouse report of the xterm protocols (X10 and SGR). Rows and columns count from 0.
struct MouseReport {
  int button = 0;  // 0 left, 1 middle, 2 right, 3 none (release in X10), 64.. wheel
  int row = 0;
  int col = 0;
  bool pressed = false;
  bool released = false;
  bool motion = false;
};

struct DecodedInput {
  enum class Kind {
    Key,         // `key` holds the key code
    Mouse,       // `mouse` holds the report
    Ignored,     // a sequence that means no key (focus reports, unknown sequences)
    Incomplete,  // the bytes may be the start of a longer sequence: wait for more
  };
  Kind kind = Kind::Ignored;
  int key = 0;
  MouseReport mouse;
  size_t consumed = 0;  // bytes taken from the front of the input
};

// One key sequence of a terminfo entry with the key code it stands for.
struct KeySequence {
  std::string bytes;
  int key = 0;
};

class KeyDecoder {
 public:
  // `terminal_keys` are consulted for sequences the built-in knowledge does not decode.
  explicit KeyDecoder(std::vector<KeySequence> terminal_keys = {});
  // A terminal whose locale is not UTF-8 sends a typed character as one byte of the
  // locale's character set: `locale_char` gives its character (0 for none). Without it,
  // bytes above 127 are read as UTF-8.
  KeyDecoder(std::vector<KeySequence> terminal_keys, std::function<char32_t(unsigned char)> locale_char);

  // Decodes the first key at the front of `input` (which must not be empty). When the
  // input may be the beginning of a longer sequence and `more_may_follow` is true, the
  // result is Incomplete; the caller waits briefly for more bytes and, when none come,
  // decodes again with `more_may_follow` false (a lone Esc is then the Esc key).
  DecodedInput decode(std::string_view input, bool more_may_follow) const;

 private:
  std::vector<KeySequence> terminal_keys_;
  std::function<char32_t(unsigned char)> locale_char_;
};

// Turns the terminal's mouse reports into mouse events, following which buttons are held
// and where the mouse was. A step of the wheel is an event of its own; reports that
// change nothing give none.
class MouseTracker {
 public:
  bool event_of(const MouseReport& report, MouseEvent* event);

 private:
  int held_ = 0;
  int row_ = -1;
  int col_ = -1;
};

// The key code a terminfo key capability stands for ("kf13" is Shift-F1, -10), or 0 for
// capabilities that are not keys of the runtime. Linux console function keys past F12 are
// the console's own shifted keys and are decoded by the built-in knowledge instead.
int key_code_of_capability(std::string_view capname);

// The names of every key capability key_code_of_capability() knows.
const std::vector<std::string>& key_capability_names();
// Their key codes, in the same order.
const std::vector<int>& key_capability_codes();

}  // namespace zirm
