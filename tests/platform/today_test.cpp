// Today's date comes from the installed clock, so a whole run can see one fixed day.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "services/core/dates.h"
#include "services/data/table.h"
#include "services/expr/expr.h"
#include "support_lib/scratch_dir.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

class TodayTest : public ScreenTest {};

TEST_F(TodayTest, DateAndNewTableHeadersFollowTheClocksCalendar) {
  clock.calendar = LocalDate{2000, 2, 29};
  EXPECT_EQ(evaluate("DATE()").julian(), julian_from_civil(2000, 2, 29));
  EXPECT_EQ(evaluate("DTOC(DATE())").text(), "02/29/00");

  testing::ScratchDir dir;
  ASSERT_EQ(create_table(dir.file("T.DBF"), {{"A", 'C', 1, 0, 0}}), 0);
  const std::string head = testing::read_file(dir.file("T.DBF"));
  ASSERT_GE(head.size(), 4u);
  EXPECT_EQ(head.substr(1, 3), std::string("\x00\x02\x1D", 3));
}

}  // namespace
}  // namespace zirm
