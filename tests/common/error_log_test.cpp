#include <gtest/gtest.h>

#include <fstream>

#include "common/error_log.h"
#include "platform/clock.h"
#include "shell/shell_fixture.h"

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

using ErrorLogPanel = testing::ShellTest;

// The notice that the log is started afresh is shorter than the one it replaces on the
// same row: nothing of the longer one may show after it.
TEST_F(ErrorLogPanel, TooLargeNoticeLeavesNothingOfTheLongerOneBeforeIt) {
  std::ofstream(work("ZIRMERR.TXT"), std::ios::binary) << std::string(32'001, 'x');
  append_error_log("Proc X line 3, open error A.DBF (2)", true);
  EXPECT_EQ(text(10, 3, 75), "ZIRMERR.TXT too large! Erasing!!!" + std::string(42, ' '));
  EXPECT_LT(testing::read_file(work("ZIRMERR.TXT")).size(), 200u);
}

}  // namespace
}  // namespace zirm
