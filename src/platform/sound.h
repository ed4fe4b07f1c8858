// Sound sinks of the platform (the terminal's is made by make_sound_sink in terminal.h).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/display.h"

namespace zirm {

// Decides which tones ring the terminal bell: the first tone of a group does; a tone that
// starts less than `gap_ms` after the previous tone ended belongs to its group.
class ToneGroups {
 public:
  explicit ToneGroups(int64_t gap_ms = 250) : gap_ms_(gap_ms) {}
  // A tone starting at `now_ms` (a monotonic clock) lasting `duration_ms`; true when it
  // starts a new group.
  bool starts_group(int64_t now_ms, int duration_ms);

 private:
  int64_t gap_ms_;
  bool any_ = false;
  int64_t last_end_ms_ = 0;
};

// A sink that makes no sound.
std::unique_ptr<SoundSink> make_silent_sound_sink();

}  // namespace zirm
