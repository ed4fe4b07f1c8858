// The terminal the program runs in: the Display on the terminal's terminfo entry and the sound sink
// that suits it.
#pragma once

#include <memory>
#include <string>

#include "platform/display.h"

namespace zirm {

struct TerminalOptions {
  int in_fd = 0;   // where keys come from
  int out_fd = 1;  // where the screen goes
  std::string term;  // the terminfo entry; empty: $TERM
  int esc_delay_ms = 25;  // how long an Esc waits for the rest of a key sequence
};

// Takes over the terminal: alternate screen, raw keys, hidden cursor. Only one terminal
// display exists at a time. The terminal is restored when the display is destroyed, when
// the program ends through exit(), an uncaught exception, abort() or a terminating signal
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT and the crash signals), whichever comes first.
// Returns nullptr, with the reason in *error, when the descriptors are not a terminal or
// the terminal type is unknown.
std::unique_ptr<Display> open_terminal_display(const TerminalOptions& options,
                                               std::string* error);

// The sound sink for the program's terminal, chosen by the environment variable
// ZIRM_SOUND: "off" is silence, "bell" one terminal bell per group of tones, "console"
// the Linux console's own tone; unset (or "auto") the console tone on a Linux virtual
// console that permits it, the terminal bell elsewhere. `tty_fd` is the terminal's
// output descriptor.
std::unique_ptr<SoundSink> make_sound_sink(int tty_fd);

}  // namespace zirm
