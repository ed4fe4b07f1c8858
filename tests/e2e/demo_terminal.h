// The terminal of a small demo program: the terminal display and its sound sink attached
// to the runtime for the life of the object, detached again (and the terminal put back)
// when it ends, so that what the program prints afterwards reaches the plain terminal.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/terminal.h"
#include "services/console/screen.h"

namespace zirm::e2e {

class DemoTerminal {
 public:
  // Ends the program with status 2 and the reason when there is no terminal.
  DemoTerminal() {
    std::string error;
    terminal_ = open_terminal_display({}, &error);
    if (!terminal_) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(2);
    }
    sound_ = make_sound_sink(1);
    attach_display(terminal_.get());
    attach_sound_sink(sound_.get());
  }
  ~DemoTerminal() {
    attach_sound_sink(nullptr);
    attach_display(nullptr);
  }
  DemoTerminal(const DemoTerminal&) = delete;
  DemoTerminal& operator=(const DemoTerminal&) = delete;

 private:
  std::unique_ptr<Display> terminal_;
  std::unique_ptr<SoundSink> sound_;
};

}  // namespace zirm::e2e
