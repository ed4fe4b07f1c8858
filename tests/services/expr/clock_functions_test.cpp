#include <gtest/gtest.h>

#include "platform/clock.h"
#include "services/core/dates.h"
#include "services/expr/expr.h"

namespace zirm {
namespace {

// DATE(), TIME() and SECONDS() all read the installed clock, so a test fixes all three.
TEST(ClockFunctions, FollowTheInstalledClock) {
  ManualClock clock(((13 * 60 + 45) * 60 + 7) * 1000 + 896);
  clock.calendar = LocalDate{2026, 2, 14};
  set_clock_source(&clock);
  EXPECT_EQ(evaluate("DATE()").julian(), julian_from_civil(2026, 2, 14));
  EXPECT_EQ(evaluate("TIME()").text(), "13:45:07");
  EXPECT_DOUBLE_EQ(evaluate("SECONDS()").num(), 49507.89);  // whole hundredths
  clock.set_time_of_day(((23 * 60 + 59) * 60 + 59) * 1000 + 999);
  EXPECT_EQ(evaluate("TIME()").text(), "23:59:59");
  EXPECT_DOUBLE_EQ(evaluate("SECONDS()").num(), 86399.99);
  clock.advance(1);
  EXPECT_EQ(evaluate("TIME()").text(), "00:00:00");
  set_clock_source(nullptr);
}

}  // namespace
}  // namespace zirm
