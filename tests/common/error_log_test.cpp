#include <gtest/gtest.h>

#include "common/error_log.h"
#include "platform/clock.h"

namespace zirm {
namespace {

// The log line is stamped from the clock itself, not by evaluating expressions: the error
// being logged may be the expression service's own.
TEST(ErrorLog, TheLineCarriesTheDateAndTimeOfTheInstalledClock) {
  ManualClock clock(((9 * 60 + 5) * 60 + 3) * 1000);
  clock.calendar = LocalDate{2026, 2, 14};
  set_clock_source(&clock);
  EXPECT_EQ(error_log_line("Proc X line 3, open error A.DBF (2)"),
            "Date: 02/14/26 Time: 09:05:03 ** Error: Proc X line 3, open error A.DBF (2)\r\n");
  set_clock_source(nullptr);
}

}  // namespace
}  // namespace zirm
