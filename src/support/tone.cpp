/*
 * Sounds a tone through the optional sound sink and holds the caller for its length on the clock
 * source. The length is reckoned in timer ticks, with the end placed on a tick boundary.
 */
#include "support/tone.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "services/console/screen.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"

namespace zirm {

namespace {

Value TONE_proc(std::vector<Value>& args) {
  TONE(num_arg(args, 0, 0), num_arg(args, 1, 0));
  return Value::character("");
}

}  // namespace

void TONE(double frequency, double duration) {
  // A non-finite frequency or duration falls back to the lowest value (20 Hz, one tick); others
  // are clamped before truncation.
  const int hz = std::isfinite(frequency) ? static_cast<int>(std::clamp(frequency, 20.0, 1e6)) : 20;
  const int ticks = std::isfinite(duration) ? static_cast<int>(std::clamp(duration, 1.0, 1e6)) : 1;
  screen().present();
  // The tone lasts until the tick counter has moved on `ticks` times.
  Clock& clk = clock_source();
  const int64_t now = clk.monotonic_ms();
  const int64_t ms = ms_of_ticks(ticks_of_ms(now) + ticks) - now;
  // Without a sink nothing sounds, but the sleep below still keeps the timing.
  if (SoundSink* sink = sound_sink()) sink->tone(hz, static_cast<int>(ms));
  clk.sleep_ms(ms);
}

ZIRM_PROCEDURE(TONE, TONE_proc);

}  // namespace zirm
