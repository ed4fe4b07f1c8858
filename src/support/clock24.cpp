#include "support/clock24.h"

#include <array>
#include <functional>
#include <vector>

#include "base/runtime_state.h"
#include "platform/clock.h"
#include "services/console/keyboard.h"
#include "services/console/screen.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"

namespace zirm {

namespace {

// Ticks per half hour-unit of the arithmetic: an hour is 65,544 ticks, counted as 32,772
// after halving; a minute is 1,092 ticks and a second 18.
constexpr int64_t kHalfTicksPerHour = 32772;
constexpr int64_t kTicksPerMinute = 1092;
constexpr int64_t kTicksPerSecond = 18;

struct ClockState {
  bool installed = false;
  int row = 0;
  int col = 0;
  uint8_t attr = 0x07;
  std::function<void()> previous;  // the idle hook the clock chains to
};

ClockState& state() {
  static ClockState s;
  return s;
}

// The clock's idle hook; a type of its own, so that the hook in place can be recognised.
struct ClockTick {
  void operator()() const {
    const ClockState& s = state();
    const std::string text = clock_text_of_ticks(ticks_of_ms(clock_source().ms_since_midnight()));
    screen().write_linear(s.row, s.col, text, s.attr);
    if (s.previous) s.previous();
  }
};

bool clock_hook_in_place() { return idle_hook().target<ClockTick>() != nullptr; }

// A clock whose hook is gone with every other (the keyboard was reset for a restart) is
// no longer installed.
void forget_lost_hook() {
  ClockState& s = state();
  if (s.installed && !idle_hook()) {
    s.installed = false;
    s.previous = nullptr;
  }
}

// Two decimal digits, tens first.
using Digits = std::array<int, 2>;

Digits digits_of(int64_t v) { return {static_cast<int>(v / 10), static_cast<int>(v % 10)}; }

// Adds one to a two-digit value: units 9 become 0 with a carry into the tens.
void increment(Digits& d) {
  if (d[1] == 9) {
    d[1] = 0;
    ++d[0];
    return;
  }
  ++d[1];
}

Value CLOCK24_proc(std::vector<Value>& args) {
  if (!has_arg(args, 0) && !has_arg(args, 1) && !has_arg(args, 2)) return Value::logical(CLOCK24());
  std::optional<int> attribute;
  if (arg_is_number(args, 2)) attribute = int_arg(args, 2, 0);
  return Value::logical(CLOCK24(int_arg(args, 0, 0), int_arg(args, 1, 0), attribute));
}

Value UNCLOCK24_proc(std::vector<Value>&) {
  UNCLOCK24();
  return Value::character("");
}

}  // namespace

std::string clock_text_of_ticks(int64_t ticks) {
  const int64_t half = ticks >> 1;
  const int64_t hours = half / kHalfTicksPerHour;
  const int64_t rest = (half % kHalfTicksPerHour) * 2;
  const int64_t minutes = rest / kTicksPerMinute;
  const int64_t seconds = (rest % kTicksPerMinute) / kTicksPerSecond;

  Digits h = digits_of(hours);
  Digits m = digits_of(minutes);
  Digits s = digits_of(seconds);
  if (s[0] >= 6) {
    s = {0, 0};
    increment(m);
  }
  if (m[0] >= 6) {
    m = {0, 0};
    increment(h);
  }
  if (h[0] == 2 && h[1] == 4) h = {0, 0};

  std::string text = "00:00:00";
  const std::array<Digits, 3> parts{h, m, s};
  for (size_t i = 0; i < parts.size(); ++i) {
    text[i * 3] = static_cast<char>('0' + parts[i][0]);
    text[i * 3 + 1] = static_cast<char>('0' + parts[i][1]);
  }
  return text;
}

bool CLOCK24() {
  forget_lost_hook();
  return state().installed;
}

bool CLOCK24(int row, int col, std::optional<int> attribute) {
  ClockState& s = state();
  s.row = row;
  s.col = col;
  s.attr = attribute ? static_cast<uint8_t>(*attribute & 0xFF) : screen().colors().standard;
  forget_lost_hook();
  // The hook is installed unless it is in place or chained behind a later hook.
  if (!s.installed) {
    s.previous = idle_hook();
    set_idle_hook(ClockTick{});
    s.installed = true;
  }
  return s.installed;
}

void UNCLOCK24() {
  forget_lost_hook();
  ClockState& s = state();
  if (!s.installed) return;
  // Another hook in front of the clock keeps it installed.
  if (!clock_hook_in_place()) return;
  set_idle_hook(std::move(s.previous));
  s.previous = nullptr;
  s.installed = false;
}

ZIRM_PROCEDURE(CLOCK24, CLOCK24_proc);
ZIRM_PROCEDURE(UNCLOCK24, UNCLOCK24_proc);

ZIRM_RUNTIME_STATE(on_screen_clock, Support, [] { state() = ClockState{}; });

}  // namespace zirm
