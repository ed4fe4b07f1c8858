// The speaker.
#pragma once

namespace zirm {

// TONE: sounds `frequency` hertz (20 at least) for `duration` timer ticks (18.2 a second;
// less than one tick counts as one) through the sound sink, and takes that long. The
// screen is shown first, so that what the tone marks is visible while it sounds.
void TONE(double frequency, double duration);

}  // namespace zirm
