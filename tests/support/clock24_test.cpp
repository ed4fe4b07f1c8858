#include "support/clock24.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/screen.h"
#include "services/core/procedures.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

TEST(ClockText, TickCountsGiveTheClockOfThePc) {
  struct Case {
    int64_t ticks;
    const char* text;
  };
  const Case cases[] = {
      {0, "00:00:00"},
      {17, "00:00:00"},
      {18, "00:00:01"},
      {1080, "00:01:00"},       // seconds reach 60 and carry into the minutes
      {1092 * 9 + 1080, "00:10:00"},  // the carry turns 09 into 10
      {65544, "01:00:00"},
      {65544 * 9 + 65520, "10:00:00"},  // minutes reach 60 and carry into 09 hours
      {1573010, "23:59:59"},
      {1573039, "00:00:00"},    // the last tick of a day never reads 24
      {ticks_of_ms(12 * 3'600'000 + 34 * 60'000 + 56'000), "12:34:56"},
  };
  for (const Case& c : cases) EXPECT_EQ(clock_text_of_ticks(c.ticks), c.text) << c.ticks;
}

class ClockTest : public ScreenTest {
 protected:
  void TearDown() override {
    UNCLOCK24();
    ScreenTest::TearDown();
  }
};

TEST_F(ClockTest, RunsWhileKeysAreAwaitedAndStops) {
  EXPECT_FALSE(CLOCK24());
  clock.set_time_of_day(ms_of_ticks(65544 * 13 + 1092 * 5));  // 13:05:00
  EXPECT_TRUE(CLOCK24(11, 60, 31));
  EXPECT_TRUE(CLOCK24());

  // The key comes 2.5 s later. The last redraw before it, at the turn of the system
  // clock's second 13:05:02, is tick 857,561, which the tick arithmetic reads as 13:05:01.
  display.push_key('x', 2500);
  EXPECT_EQ(INKEY(0), 'x');
  EXPECT_EQ(text(11, 60, 8), "13:05:01");
  EXPECT_EQ(attr(11, 60), 31);
  EXPECT_EQ(attr(11, 67), 31);
  EXPECT_EQ(display.text_at(11, 60, 8), "13:05:01");  // shown, not only drawn

  // Drawn over, the clock comes back at the next wait.
  screen().fill(11, 0, 11, 79, Cell{'#', 0x07});
  display.push_key('y', 10);
  INKEY(0);
  EXPECT_EQ(text(11, 60, 8), "13:05:02");

  UNCLOCK24();
  EXPECT_FALSE(CLOCK24());
  screen().fill(11, 0, 11, 79, Cell{'#', 0x07});
  display.push_key('z', 3000);
  INKEY(0);
  EXPECT_EQ(text(11, 60, 8), "########");
  UNCLOCK24();  // a second stop changes nothing
  EXPECT_FALSE(CLOCK24());
}

TEST_F(ClockTest, PositionAndColourFollowTheLastStart) {
  set_color("GR+/B");
  CLOCK24(2, 76);  // without an attribute: the standard colour; past column 79 it wraps
  display.push_key('a', 0);
  INKEY(0);
  EXPECT_EQ(text(2, 76, 4), "10:0");
  EXPECT_EQ(text(3, 0, 4), "0:00");
  EXPECT_EQ(attr(3, 3), 0x1E);

  CLOCK24(5, 5, 0x4F);  // moving a running clock
  display.push_key('b', 0);
  INKEY(0);
  EXPECT_EQ(text(5, 5, 8), "10:00:00");
  EXPECT_EQ(attr(5, 5), 0x4F);
}

TEST_F(ClockTest, ChainsToAndGivesBackAnEarlierIdleHook) {
  int earlier = 0;
  set_idle_hook([&] { ++earlier; });
  CLOCK24(0, 0, 7);
  display.push_key('a', 0);
  INKEY(0);
  EXPECT_GT(earlier, 0);
  EXPECT_EQ(text(0, 0, 8), "10:00:00");

  UNCLOCK24();
  const int before = earlier;
  screen().fill(0, 0, 0, 79, Cell{' ', 7});
  display.push_key('b', 0);
  INKEY(0);
  EXPECT_GT(earlier, before);  // the earlier hook is back in place
  EXPECT_EQ(text(0, 0, 8), "        ");

  // A hook put in front of the clock keeps it installed.
  CLOCK24(0, 0, 7);
  set_idle_hook([] {});
  UNCLOCK24();
  EXPECT_TRUE(CLOCK24());
}

TEST_F(ClockTest, CallableByName) {
  std::vector<Value> none;
  std::vector<Value> place{Value::number(11), Value::number(60), Value::number(31)};
  EXPECT_FALSE((*find_procedure("CLOCK24"))(none).boolean());
  EXPECT_TRUE((*find_procedure("CLOCK24"))(place).boolean());
  (*find_procedure("UNCLOCK24"))(none);
  EXPECT_FALSE((*find_procedure("CLOCK24"))(none).boolean());
}

}  // namespace
}  // namespace zirm
