#include "platform/clock.h"

#include <time.h>

#include <chrono>
#include <thread>

namespace zirm {

namespace {

class SystemClock : public Clock {
 public:
  int64_t monotonic_ms() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }

  int64_t ms_since_midnight() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    return (static_cast<int64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 +
           ts.tv_nsec / 1'000'000;
  }

  void sleep_ms(int64_t ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

Clock*& installed() {
  static Clock* clock = nullptr;
  return clock;
}

}  // namespace

Clock& clock_source() {
  static SystemClock system;
  Clock* c = installed();
  return c ? *c : system;
}

void set_clock_source(Clock* clock) { installed() = clock; }

int64_t ticks_of_ms(int64_t ms) { return ms * kTicksPerDay / kMsPerDay; }

int64_t ms_of_ticks(int64_t ticks) { return (ticks * kMsPerDay + kTicksPerDay - 1) / kTicksPerDay; }

}  // namespace zirm
