#include "config/mouse.h"

#include <gtest/gtest.h>

#include "config/screen_modes.h"
#include "platform/key_decoder.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/core/proc_args.h"
#include "services/ui/lightbar_menu.h"
#include "services/ui/pick_list.h"
#include "support_lib/mouse_events.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

using testing::click;
using testing::move_to;

Value numbers(std::initializer_list<int> values) {
  Value arr = Value::array(values.size());
  size_t i = 0;
  for (int v : values) (*arr.arr())[i++] = Value::number(v);
  return arr;
}

class MouseTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    display.set_mouse_available(true);
  }
  // Feeds one event through the translator as the keyboard would.
  int translate(const MouseEvent& e) {
    display.push_mouse(e);
    EXPECT_EQ(display.read_key(0), kMouseEventKey);
    return mouse_translate(kMouseEventKey);
  }
};

TEST_F(MouseTest, ClicksBecomeKeysWhileTheTranslatorIsOn) {
  ASSERT_TRUE(M_SET_ON());
  EXPECT_TRUE(display.mouse_reporting());
  display.push_mouse(click(3, 3, 0));
  display.push_mouse(click(3, 3, 1));
  display.push_mouse(click(3, 3, 2));
  display.push_key('x');
  EXPECT_EQ(wait_state_key(), keys::kEnter);
  EXPECT_EQ(wait_state_key(), keys::kEsc);
  EXPECT_EQ(wait_state_key(), keys::kF1);
  EXPECT_EQ(wait_state_key(), 'x');

  EXPECT_TRUE(M_SET_OFF());
  EXPECT_FALSE(display.mouse_reporting());
  display.push_mouse(click(3, 3, 0));
  display.push_key('y');
  EXPECT_EQ(wait_state_key(), 'y');
}

// Movement with a button held: ten cells on one axis give one arrow key.
TEST_F(MouseTest, TenMovementsOnAnAxisGiveOneArrowAndResetBothCounters) {
  ASSERT_TRUE(M_SET_ON());
  constexpr int kHeld = 1;  // the left button
  EXPECT_EQ(translate(move_to(10, 10, kHeld)), 0);  // where the mouse is
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(translate(move_to(10 + i, 10, kHeld)), 0);
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(translate(move_to(15, 10 + i, kHeld)), 0) << i;
  EXPECT_EQ(translate(move_to(15, 20, kHeld)), keys::kRight);
  // The vertical count started again: nine more downward moves give nothing.
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(translate(move_to(15 + i, 20, kHeld)), 0) << i;
  EXPECT_EQ(translate(move_to(14, 20, kHeld)), keys::kUp);
  // A diagonal step counts on the horizontal axis; leftwards gives Left.
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(translate(move_to(14 - i, 20 - i, kHeld)), 0) << i;
  EXPECT_EQ(translate(move_to(4, 10, kHeld)), keys::kLeft);
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(translate(move_to(4 + i, 10, kHeld)), 0) << i;
  EXPECT_EQ(translate(move_to(14, 10, kHeld)), keys::kDown);
}

// The pointer passing over the window with no button held moves nothing; the wheel
// steps one item.
TEST_F(MouseTest, MovementWithoutAButtonIsNothingAndTheWheelStepsOne) {
  ASSERT_TRUE(M_SET_ON());
  for (int i = 0; i <= 40; ++i) EXPECT_EQ(translate(move_to(10, 10 + i)), 0) << i;
  for (int i = 0; i <= 20; ++i) EXPECT_EQ(translate(move_to(2 + i, 50)), 0) << i;
  MouseEvent wheel;
  wheel.row = 5;
  wheel.col = 5;
  wheel.wheel = 1;
  EXPECT_EQ(translate(wheel), keys::kDown);
  wheel.wheel = -1;
  EXPECT_EQ(translate(wheel), keys::kUp);
}

// A left click on an item of a pick list moves the bar there and chooses it; on an item
// that cannot be chosen it does nothing; outside the list it is Enter on the item
// highlighted. A right click is Esc.
TEST_F(MouseTest, LeftClickOnAPickListItemChoosesThatItem) {
  ASSERT_TRUE(M_SET_ON());
  Value items = Value::array(3);
  (*items.arr())[0] = Value::character("Accts Payable");
  (*items.arr())[1] = Value::character("Billing");
  (*items.arr())[2] = Value::character("Payroll");
  Value flags = Value::array(3);
  for (size_t i = 0; i < 3; ++i) (*flags.arr())[i] = Value::logical(i != 2);
  // Window rows 13 to 17, columns 7 to 40: the list takes rows 13, 14 and 15.
  struct Case {
    std::vector<MouseEvent> events;
    int chosen;
  } cases[] = {
      {{click(14, 20)}, 2},                  // on "Billing"
      {{click(14, 40)}, 2},                  // on its last column
      {{click(11, 20)}, 1},                  // above the window: Enter on the bar
      {{click(14, 41)}, 1},                  // right of the window: Enter on the bar
      {{click(16, 20)}, 1},                  // below the list: Enter on the bar
      {{click(15, 20), click(3, 3, 1)}, 0},  // an item that cannot be chosen, then Esc
  };
  for (const Case& c : cases) {
    for (const MouseEvent& e : c.events) display.push_mouse(e);
    EXPECT_EQ(ACHOICE(13, 7, 17, 40, items, flags, "", 1, 0), c.chosen) << c.events[0].row << "," << c.events[0].col;
    EXPECT_EQ(display.keys_left(), 0u);
  }
  // An Enter typed after a click is no click.
  display.push_mouse(click(14, 20));
  EXPECT_EQ(ACHOICE(13, 7, 17, 40, items, flags, "", 1, 0), 2);
  display.push_key(keys::kEnter);
  EXPECT_EQ(ACHOICE(13, 7, 17, 40, items, flags, "", 1, 0), 1);
}

// The same in a light-bar menu: the prompt clicked is chosen; a click beside every
// prompt is Enter on the one highlighted.
TEST_F(MouseTest, LeftClickOnALightBarPromptChoosesThatPrompt) {
  ASSERT_TRUE(M_SET_ON());
  display.push_mouse(click(10, 37));  // on "N"
  EXPECT_EQ(ask_yes_no(10, 35, true), YesNo::No);
  display.push_mouse(click(10, 35));  // on "Y"
  EXPECT_EQ(ask_yes_no(10, 35, false), YesNo::Yes);
  display.push_mouse(click(20, 70));  // nowhere near
  EXPECT_EQ(ask_yes_no(10, 35, false), YesNo::No);
}

TEST_F(MouseTest, QueriesFollowTheMouse) {
  ASSERT_TRUE(M_SET_ON());
  EXPECT_TRUE(MOUSE(true));
  translate(click(6, 12, 1));
  EXPECT_EQ(M_ROW(), 6);
  EXPECT_EQ(M_COL(), 12);
  EXPECT_TRUE(ISBUTTON(1));
  EXPECT_FALSE(ISBUTTON(0));
  struct Region {
    int top, left, bottom, right;
    bool inside;
  };
  const Region regions[] = {
      {6, 12, 6, 12, true}, {0, 0, 24, 79, true}, {7, 0, 24, 79, false}, {0, 13, 24, 79, false},
      {0, 0, 5, 79, false}, {0, 0, 24, 11, false},
  };
  for (const Region& r : regions) {
    EXPECT_EQ(M_REGION(r.top, r.left, r.bottom, r.right), r.inside) << r.top << "," << r.left;
  }
  // Overlapping regions: the first that holds the mouse.
  EXPECT_EQ(M_AREGION(numbers({0, 5, 6}), numbers({0, 10, 0}), numbers({3, 8, 6}), numbers({79, 20, 79})), 2);
  EXPECT_EQ(M_AREGION(numbers({5, 6}), numbers({10, 0}), numbers({8, 6}), numbers({20, 79})), 1);
  EXPECT_EQ(M_AREGION(numbers({0}), numbers({0}), numbers({1}), numbers({1})), 0);
  translate(move_to(7, 12, 0));
  EXPECT_FALSE(ISBUTTON(1));

  // Through the procedure names.
  std::vector<Value> button{Value::number(1)};
  EXPECT_FALSE(call_procedure("_ISBUTTON", button).boolean());
  std::vector<Value> none;
  EXPECT_EQ(call_procedure("M_ROW", none).num(), 7);

  // Switched off, the queries see no mouse.
  EXPECT_FALSE(MOUSE(false));
  EXPECT_EQ(M_ROW(), -1);
  EXPECT_EQ(M_COL(), -1);
  EXPECT_FALSE(M_REGION(0, 0, 24, 79));
  EXPECT_EQ(M_AREGION(numbers({0}), numbers({0}), numbers({24}), numbers({79})), 0);
}

TEST_F(MouseTest, WithoutAMouseEverythingAnswersNoMouse) {
  display.set_mouse_available(false);
  EXPECT_FALSE(M_SET_ON());
  EXPECT_FALSE(display.mouse_reporting());
  EXPECT_FALSE(MOUSE(true));
  EXPECT_EQ(M_ROW(), -1);
  EXPECT_EQ(M_COL(), -1);
  EXPECT_FALSE(M_REGION(0, 0, 24, 79));
  EXPECT_FALSE(ISBUTTON(0));
  M_CSRON();
  EXPECT_FALSE(mouse_cursor_shown());
  EXPECT_TRUE(M_SET_OFF());
  display.push_key(keys::kDown);
  EXPECT_EQ(wait_state_key(), keys::kDown);
}

TEST_F(MouseTest, MouseCursorIsHiddenByVinit) {
  M_CSRON();
  EXPECT_TRUE(mouse_cursor_shown());
  VINIT();
  EXPECT_FALSE(mouse_cursor_shown());
}

TEST_F(MouseTest, ViewerParametersTitleAndFrame) {
  struct Start {
    int number;
    int value;
  };
  const Start starts[] = {{1, 1},  {2, 1},  {3, 0},    {9, 0},  {10, 24}, {11, 79}, {12, 1},
                          {15, 0}, {16, 1}, {17, 8},   {18, 1}, {19, -999}, {20, 1}, {21, 1},
                          {22, 0}, {23, 1}, {29, 0},   {30, -999}, {31, 0}};
  for (const Start& s : starts) EXPECT_EQ(M_DATA(s.number), s.value) << s.number;
  EXPECT_EQ(M_DATA(32), -999);
  EXPECT_EQ(M_DATA(0, 5), -999);
  EXPECT_EQ(M_DATA(5, 7), 7);
  EXPECT_EQ(M_DATA(5), 7);
  EXPECT_EQ(M_DATA(6, 70000), 70000 - 65536);  // a 16-bit parameter
  EXPECT_EQ(M_DATA(31, 3000000000.0), 3000000000LL);  // a file offset past 2 GB
  EXPECT_EQ(M_DATA(31, 6e12), 6000000000000LL);
  EXPECT_EQ(M_DATA(31, 123456), 123456);

  EXPECT_EQ(M_TITLE(), "");
  const std::string long_title(80, 'T');
  EXPECT_EQ(M_TITLE(long_title), long_title.substr(0, 70));
  EXPECT_EQ(M_TITLE(), long_title.substr(0, 70));
  EXPECT_EQ(M_FRAME(), "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3");
  EXPECT_EQ(M_FRAME("123456789"), "12345678");

  EXPECT_EQ(M_SQUEAK(), 0);
  ASSERT_EQ(sound.tones.size(), 2u);
  EXPECT_EQ(sound.tones[0].frequency_hz, 1100);
  EXPECT_EQ(sound.tones[1].frequency_hz, 1500);
}

TEST_F(MouseTest, MonochromeViewerHasNoShadowColour) {
  display.set_colors(false);
  reset_video_state();
  EXPECT_EQ(M_DATA(17), 0);
}

TEST(MouseTracker, TerminalReportsBecomeEvents) {
  MouseTracker t;
  MouseEvent e;
  MouseReport r;
  r.row = 4;
  r.col = 9;
  r.button = 2;  // the terminal's right button
  r.pressed = true;
  ASSERT_TRUE(t.event_of(r, &e));
  EXPECT_EQ(e.pressed, 1);
  EXPECT_EQ(e.held, 2);
  EXPECT_FALSE(e.moved);

  MouseReport middle = r;
  middle.button = 1;
  ASSERT_TRUE(t.event_of(middle, &e));
  EXPECT_EQ(e.pressed, 2);
  EXPECT_EQ(e.held, 6);

  MouseReport motion;
  motion.row = 4;
  motion.col = 9;
  motion.button = 3;
  motion.motion = true;
  EXPECT_FALSE(t.event_of(motion, &e));  // same cell: nothing new
  motion.col = 10;
  ASSERT_TRUE(t.event_of(motion, &e));
  EXPECT_TRUE(e.moved);
  EXPECT_EQ(e.pressed, -1);

  // A step of the wheel is an event of its own; sideways wheels give none.
  MouseReport wheel = motion;
  wheel.button = 64;
  wheel.pressed = true;
  wheel.motion = false;
  ASSERT_TRUE(t.event_of(wheel, &e));
  EXPECT_EQ(e.wheel, -1);
  EXPECT_EQ(e.pressed, -1);
  wheel.button = 65;
  ASSERT_TRUE(t.event_of(wheel, &e));
  EXPECT_EQ(e.wheel, 1);
  wheel.button = 66;
  EXPECT_FALSE(t.event_of(wheel, &e));

  MouseReport release = motion;
  release.motion = false;
  release.released = true;
  release.button = 3;  // X10: which button is not said
  ASSERT_TRUE(t.event_of(release, &e));
  EXPECT_EQ(e.held, 0);
}

}  // namespace
}  // namespace zirm
