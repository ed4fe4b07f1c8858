/*
 * Implements the system clock behind the Clock interface and picks which clock the runtime uses.
 * SystemClock reads steady_clock for waits and CLOCK_REALTIME with localtime_r for the time of
 * day, and sets the real-time clock through change_local, which records why a change was refused
 * in one shared static string. clock_source() answers the clock installed with set_clock_source(),
 * or else one static SystemClock. Clock::today() prefers the date ZIRM_TODAY fixes, parsed once,
 * over the system's local date.
 */
#include "platform/clock.h"

#include <errno.h>
#include <string.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <thread>

#include "base/runtime_state.h"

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
    // At 13:05:07.250 this gives (13*3600 + 5*60 + 7)*1000 + 250 = 47,107,250.
    return (static_cast<int64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 +
           ts.tv_nsec / 1'000'000;
  }

  void sleep_ms(int64_t ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }

  bool set_date(int year, int month, int day) override {
    // The -1 keeps the current milliseconds, so only the calendar date moves.
    return change_local([&](tm& t) {
      t.tm_year = year - 1900;
      t.tm_mon = month - 1;
      t.tm_mday = day;
    }, -1);
  }

  bool set_time(int hour, int minute, int second, int hundredths) override {
    // Hundredths become milliseconds by the factor of 10 and replace the current fraction; 45
    // hundredths give 450 ms.
    return change_local([&](tm& t) {
      t.tm_hour = hour;
      t.tm_min = minute;
      t.tm_sec = second;
    }, hundredths * 10);
  }

 private:
  // Applies a change to the local broken-down time and sets the system clock to the
  // result; `ms` replaces the milliseconds (negative keeps them). A field the change
  // leaves out of range (31 February) is refused rather than normalised.
  template <typename Change>
  static bool change_local(Change change, int ms) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    change(local);
    tm wanted = local;
    // Lets mktime work out whether daylight saving applies at the new moment instead of keeping
    // the flag of the old one.
    wanted.tm_isdst = -1;
    const time_t secs = mktime(&wanted);
    // mktime normalises out-of-range fields, so a changed year-to-minute field shows the moment
    // did not exist; 31 February comes back as early March.
    if (secs == static_cast<time_t>(-1) || wanted.tm_year != local.tm_year || wanted.tm_mon != local.tm_mon ||
        wanted.tm_mday != local.tm_mday || wanted.tm_hour != local.tm_hour || wanted.tm_min != local.tm_min) {
      failure() = "no such moment in the local time";
      return false;
    }
    timespec set{secs, ms < 0 ? ts.tv_nsec : static_cast<long>(ms) * 1'000'000};
    if (clock_settime(CLOCK_REALTIME, &set) == 0) return true;
    // EPERM gets the wording a status row shows; any other error takes the system's message.
    failure() = errno == EPERM ? "permission denied" : strerror(errno);
    return false;
  }

  std::string set_failure() const override { return failure(); }

 private:
  // The reason of the last refusal; shared by the one system clock.
  static std::string& failure() {
    static std::string text = "the clock cannot be set";
    return text;
  }
};

bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool valid_date(const LocalDate& d) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1) return false;
  // February of 2024 gets 28 + 1 = 29 days; 1900 is not a leap year (divisible by 100 but not
  // 400).
  const int last = kDays[d.month - 1] + (d.month == 2 && leap_year(d.year) ? 1 : 0);
  return d.day <= last;
}

// The date ZIRM_TODAY fixes, read once: "YYYY-MM-DD" and nothing else.
std::optional<LocalDate> fixed_today() {
  // Initialised once, so a later change of ZIRM_TODAY is not seen.
  static const std::optional<LocalDate> fixed = []() -> std::optional<LocalDate> {
    const char* text = std::getenv("ZIRM_TODAY");
    if (text == nullptr) return std::nullopt;
    LocalDate d;
    char tail = 0;
    // A fourth match means something follows the day, so "2024-03-05x" is refused.
    if (std::sscanf(text, "%4d-%2d-%2d%c", &d.year, &d.month, &d.day, &tail) != 3) return std::nullopt;
    if (!valid_date(d)) return std::nullopt;
    return d;
  }();
  return fixed;
}

Clock*& installed() {
  static Clock* clock = nullptr;
  return clock;
}

}  // namespace

LocalDate Clock::today() {
  if (const std::optional<LocalDate> fixed = fixed_today()) return *fixed;
  return system_local_date();
}

LocalDate local_date_of(int64_t unix_seconds) {
  const time_t secs = static_cast<time_t>(unix_seconds);
  tm local{};
  // A moment localtime_r cannot convert gives a default LocalDate.
  if (localtime_r(&secs, &local) == nullptr) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

LocalDate system_local_date() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return local_date_of(ts.tv_sec);
}

Clock& clock_source() {
  static SystemClock system;
  Clock* c = installed();
  // The installed clock is not owned here.
  return c ? *c : system;
}

void set_clock_source(Clock* clock) { installed() = clock; }

// Truncates: 1000 ms gives 1000*1,573,040/86,400,000 = 18.2, so 18 ticks.
int64_t ticks_of_ms(int64_t ms) { return ms * kTicksPerDay / kMsPerDay; }

// Rounds up, so 18 ticks gives 989 ms, the first millisecond that ticks_of_ms maps to 18; 988 ms
// still gives 17.
int64_t ms_of_ticks(int64_t ticks) { return (ticks * kMsPerDay + kTicksPerDay - 1) / kTicksPerDay; }

ZIRM_RUNTIME_STATE(clock_source, Platform, [] { set_clock_source(nullptr); });

}  // namespace zirm
