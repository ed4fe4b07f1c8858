// The time sources of the runtime: a monotonic clock for waits (INKEY, WAITKEY, TONE),
// the time of day for the BIOS tick count the on-screen clock shows, and sleeping. The
// program uses the system's clocks; tests install a ManualClock, so that no test sleeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zirm {

constexpr int64_t kMsPerDay = 86'400'000;
// The PC timer ticks 1,573,040 times a day (about 18.2 times a second).
constexpr int64_t kTicksPerDay = 1'573'040;

// A calendar date of the local time zone.
struct LocalDate {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  bool operator==(const LocalDate&) const = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds from an arbitrary origin; never goes back.
  virtual int64_t monotonic_ms() = 0;
  // Milliseconds since local midnight, 0 .. kMsPerDay - 1.
  virtual int64_t ms_since_midnight() = 0;
  // Waits `ms` milliseconds (nothing for 0 or less).
  virtual void sleep_ms(int64_t ms) = 0;
  // Sets the date, keeping the time of day, or the time of day, keeping the date (local
  // time). False when the moment does not exist or the change is not permitted; a clock
  // that cannot be set answers false.
  virtual bool set_date(int /*year*/, int /*month*/, int /*day*/) { return false; }
  virtual bool set_time(int /*hour*/, int /*minute*/, int /*second*/, int /*hundredths*/) { return false; }
  // Why the last set_date or set_time answered false, in words a status row can show:
  // "permission denied" when the process may not set the clock.
  virtual std::string set_failure() const { return "the clock cannot be set"; }
  // Today's local date. When the environment variable ZIRM_TODAY holds a valid date as
  // "YYYY-MM-DD", that date is today whatever the system's clock says: a test aid that
  // lets a whole run of the program see one fixed day.
  virtual LocalDate today();
};

// The clock the runtime uses: the system's unless a test installed another.
Clock& clock_source();
// Installs a clock (not owned); nullptr puts the system's back.
void set_clock_source(Clock* clock);

// The local date of a moment in seconds since 1970 (a file's time), and the system's own
// local date now, whatever ZIRM_TODAY says: what file dates are compared with.
LocalDate local_date_of(int64_t unix_seconds);
LocalDate system_local_date();

// Timer ticks since midnight for a time of day, as the BIOS tick counter holds them.
int64_t ticks_of_ms(int64_t ms);
// The first millisecond at which the tick count reaches `ticks`.
int64_t ms_of_ticks(int64_t ticks);

// A clock that moves only when told to, or when something sleeps on it. The time of day
// wraps at midnight; the monotonic time keeps growing.
class ManualClock : public Clock {
 public:
  explicit ManualClock(int64_t ms_since_midnight = 12 * 3'600'000) : day_ms_(ms_since_midnight) {}
  int64_t monotonic_ms() override { return mono_ms_; }
  int64_t ms_since_midnight() override { return day_ms_; }
  void sleep_ms(int64_t ms) override { advance(ms); }
  // Keeps the date it is given (the manual clock has no calendar) and moves the time of
  // day; neither touches the system's clock.
  bool set_date(int year, int month, int day) override {
    if (!refusal.empty()) return false;
    date_set = {year, month, day};
    return true;
  }
  bool set_time(int hour, int minute, int second, int hundredths) override {
    if (!refusal.empty()) return false;
    set_time_of_day(((hour * 60 + minute) * 60 + second) * 1000 + hundredths * 10);
    return true;
  }
  std::string set_failure() const override { return refusal; }
  // When not empty, every change of the date or time is refused with this reason.
  std::string refusal;

  void advance(int64_t ms) {
    if (ms <= 0) return;
    mono_ms_ += ms;
    day_ms_ = (day_ms_ + ms) % kMsPerDay;
  }
  void set_time_of_day(int64_t ms) { day_ms_ = ((ms % kMsPerDay) + kMsPerDay) % kMsPerDay; }
  // Total time slept on this clock (tones and waits), for tests.
  int64_t elapsed_ms() const { return mono_ms_; }

  struct Date {
    int year = 0, month = 0, day = 0;
  };
  // The last date set_date() was given.
  Date date_set;
  // The date today() answers; unset, the date of the base clock.
  std::optional<LocalDate> calendar;
  LocalDate today() override { return calendar ? *calendar : Clock::today(); }

 private:
  int64_t mono_ms_ = 0;
  int64_t day_ms_;
};

}  // namespace zirm
