#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/memvars.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/ui/pick_list.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

using namespace keys;

constexpr uint8_t kStd = 0x17;    // W/B
constexpr uint8_t kEnh = 0x4E;    // GR+/R
constexpr uint8_t kUnsel = 0x71;  // B/W

Value array_of(std::initializer_list<Value> values) {
  auto data = std::make_shared<ArrayData>(values);
  return Value::array(data);
}

Value strings(std::initializer_list<const char*> texts) {
  auto data = std::make_shared<ArrayData>();
  for (const char* t : texts) data->push_back(Value::character(t));
  return Value::array(data);
}

Value numbered_items(int n) {
  auto data = std::make_shared<ArrayData>();
  char buf[16];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(buf, sizeof buf, "Item %05d", i);
    data->push_back(Value::character(buf));
  }
  return Value::array(data);
}

Value flags(std::initializer_list<bool> values) {
  auto data = std::make_shared<ArrayData>();
  for (bool b : values) data->push_back(Value::logical(b));
  return Value::array(data);
}

struct UdfCall {
  int mode, item, row;
  size_t keys_waiting;
  int lastkey;
};

class PickListTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    set_color("W/B,GR+/R,N,N,B/W");
    // A background that tells drawn cells from untouched ones.
    for (int r = 0; r <= MAXROW(); ++r) screen().fill(r, 0, r, 79, Cell{'.', 0x02});
    register_procedure("T_UDF", [this](std::vector<Value>& args) {
      calls.push_back({static_cast<int>(args[0].num()), static_cast<int>(args[1].num()),
                       static_cast<int>(args[2].num()), typeahead_size(), LASTKEY()});
      if (answers.empty()) return Value::number(kAchoiceContinue);
      Value v = answers.front();
      answers.pop_front();
      return v;
    });
  }
  void TearDown() override {
    unregister_procedure("T_UDF");
    unregister_procedure("T_HOTKEY");
    ScreenTest::TearDown();
  }

  // The window row on which the light bar stands, -1 when none of the rows has it.
  int bar_row(int top, int height, int left) {
    for (int r = 0; r < height; ++r) {
      if (attr(top + r, left) == kEnh) return r;
    }
    return -1;
  }

  std::vector<UdfCall> calls;
  std::deque<Value> answers;
};

TEST_F(PickListTest, DrawsTheListUpToTheFirstEmptyItem) {
  auto items = strings({"Copy", "Color", "", "Cut"});
  items.arr()->resize(10);
  display.push_key(kEsc);
  EXPECT_EQ(ACHOICE(5, 10, 20, 17, items, flags({true, false})), 0);
  EXPECT_EQ(text(5, 9, 10), ".Copy    .");
  EXPECT_EQ(text(6, 9, 10), ".Color   .");
  EXPECT_EQ(text(7, 9, 10), "..........");  // the window shrank to the two items
  EXPECT_EQ(attr(5, 10), kEnh);
  EXPECT_EQ(attr(5, 17), kEnh);
  EXPECT_EQ(attr(6, 10), kUnsel);
  // The frame shown while the list waited for the key held the same.
  EXPECT_EQ(display.text_at(5, 10, 8), "Copy    ");
  EXPECT_EQ(display.attr_at(6, 12), kUnsel);
  EXPECT_FALSE(display.cursor_visible());
}

TEST_F(PickListTest, AnEmptyListReturnsAtOnceWithoutDrawing) {
  EXPECT_EQ(ACHOICE(0, 0, 10, 10, strings({""})), 0);
  EXPECT_EQ(ACHOICE(0, 0, 10, 10, Value::character("not an array")), 0);
  EXPECT_EQ(text(0, 0, 5), ".....");
}

TEST_F(PickListTest, TwelveItemsInATwentyRowWindow) {
  display.push_key(kEnter);
  EXPECT_EQ(ACHOICE(2, 0, 21, 20, numbered_items(12), flags({false, false, true}), "", 0), 3);
  EXPECT_EQ(text(13, 0, 10), "Item 00012");
  EXPECT_EQ(text(14, 0, 1), ".");
  EXPECT_EQ(attr(2, 0), kUnsel);
  EXPECT_EQ(attr(4, 0), kEnh);
  EXPECT_EQ(attr(5, 0), kStd);
}

TEST_F(PickListTest, CoordinatesAreClamped) {
  display.push_key(kEsc);
  ACHOICE(30, 75, 10, 200, strings({"Abcdefgh"}));
  EXPECT_EQ(text(24, 75, 5), "Abcde");
  EXPECT_EQ(attr(24, 79), kEnh);
}

TEST_F(PickListTest, NothingSelectableCallsTheUserFunctionWithModeFourOnly) {
  // The key script is empty: waiting for a key would throw.
  EXPECT_EQ(ACHOICE(0, 0, 5, 20, strings({"a", "b"}), Value::logical(false), "T_UDF"), 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].mode, kAchoiceNone);
  EXPECT_EQ(text(0, 0, 1), ".");
  EXPECT_EQ(ACHOICE(0, 0, 5, 20, strings({"a", "b"}), flags({false, false})), 0);
}

TEST_F(PickListTest, KeysOfAListWithoutUserFunction) {
  struct Case {
    std::vector<int> keys;
    Value selectable;
    int want;
  } cases[] = {
      {{'c', 'c', kEnter}, Value::logical(true), 3},         // Copy -> Color -> Cut
      {{'c', 'c', 'c', kEnter}, Value::logical(true), 1},    // wraps to the first
      {{'C', 'd', 'D', kEnter}, Value::logical(true), 4},    // case does not matter
      {{'x', kEnter}, Value::logical(true), 1},              // no match: the bar stays
      {{'c', kEnter}, flags({true, false, true, true}), 3},  // Color cannot be chosen
      {{kDown, kDown, kRight}, Value::logical(true), 0},
      {{kDown, kLeft}, Value::logical(true), 0},
      {{kDown, kEsc}, Value::logical(true), 0},
      {{kEnd, kEnter}, Value::logical(true), 4},
      {{kEnd, kHome, kEnter}, Value::logical(true), 1},
      {{kDown, kDown, kDown, kDown, kDown, kEnter}, Value::logical(true), 4},
      {{kUp, kEnter}, Value::logical(true), 1},
      {{kDown, -1, 22, kEnter}, Value::logical(true), 2},  // other keys are ignored
      {{kCtrlPgDn, kEnter}, flags({true, true, true, false}), 3},
  };
  for (const Case& c : cases) {
    for (int k : c.keys) display.push_key(k);
    EXPECT_EQ(ACHOICE(1, 1, 10, 20, strings({"Copy", "Color", "Cut", "Delete"}), c.selectable), c.want)
        << "first key " << c.keys[0];
    EXPECT_EQ(display.keys_left(), 0u);
  }
}

TEST_F(PickListTest, PagingKeepsTheLightBarOnItsRow) {
  // 100 items in a 10-row window: a page is 9 items.
  auto items = numbered_items(100);
  struct Step {
    int key;
    int item;  // the item the bar is on afterwards
    int row;   // its window row
  } steps[] = {
      {kPgDn, 10, 0}, {kDown, 11, 1}, {kDown, 12, 2}, {kPgDn, 21, 2}, {kPgUp, 12, 2},
      {kPgUp, 3, 2},                   // the first page: window at item 1
      {kPgUp, 1, 0},                   // on the first page: the first item
      {kCtrlPgDn, 100, 9}, {kPgUp, 91, 9}, {kCtrlEnd, 91, 9}, {kCtrlHome, 82, 0},
      {kPgDn, 91, 0},  // the window can only go 9 further
      {kPgDn, 100, 9}, {kCtrlPgUp, 1, 0},
  };
  // Typed one by one, so that the list is idle after each key.
  for (const Step& s : steps) display.push_key(s.key, 10);
  display.push_key(kEnter, 10);
  // Each step's result is read back by the user function when the list is idle.
  int step = 0;
  register_procedure("T_UDF", [&](std::vector<Value>& args) {
    const int mode = static_cast<int>(args[0].num());
    if (mode == kAchoiceKey) return Value::number(kAchoiceSelect);
    EXPECT_EQ(mode, kAchoiceIdle);
    const int item = static_cast<int>(args[1].num());
    const int row = static_cast<int>(args[2].num());
    EXPECT_EQ(item, steps[step].item) << "step " << step;
    EXPECT_EQ(row, steps[step].row) << "step " << step;
    EXPECT_EQ(bar_row(5, 10, 0), row) << "step " << step;
    char want[16];
    std::snprintf(want, sizeof want, "Item %05d", item);
    EXPECT_EQ(text(5 + row, 0, 10), want) << "step " << step;
    ++step;
    return Value::number(kAchoiceContinue);
  });
  EXPECT_EQ(ACHOICE(5, 0, 14, 30, items, Value::logical(true), "T_UDF"), 1);
  EXPECT_EQ(step, static_cast<int>(std::size(steps)));
}

TEST_F(PickListTest, PagingSkipsItemsThatCannotBeChosen) {
  auto items = numbered_items(30);
  auto sel = std::make_shared<ArrayData>(30, Value::logical(true));
  (*sel)[9] = Value::logical(false);  // item 10
  display.push_keys({kPgDn, kEnter});
  EXPECT_EQ(ACHOICE(0, 0, 9, 20, items, Value::array(sel)), 11);
}

TEST_F(PickListTest, EdgeReportsAndIdleCalls) {
  // Up at the top is reported at once although two keys are still queued; the repeats
  // wait until the buffer is empty and are then reported once.
  answers = {Value::number(2), Value::number(2), Value::number(0)};
  KEYBOARD(std::string{char(kUp), char(kUp), char(kUp)});
  display.push_key(kEsc, 100);
  EXPECT_EQ(ACHOICE(0, 0, 5, 20, strings({"one", "two", "three"}), Value::logical(true), "T_UDF"), 0);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].mode, kAchoiceTop);
  EXPECT_EQ(calls[0].keys_waiting, 2u);
  EXPECT_EQ(calls[1].mode, kAchoiceTop);
  EXPECT_EQ(calls[1].keys_waiting, 0u);
  EXPECT_EQ(calls[2].mode, kAchoiceKey);
  EXPECT_EQ(calls[2].lastkey, kEsc);

  // Idle calls only once no key is waiting; the bottom is reported like the top.
  calls.clear();
  answers = {Value::number(2), Value::number(2), Value::number(0)};
  KEYBOARD(std::string{char(kDown), char(kDown)});
  display.push_key(kDown, 100);
  display.push_key(kEsc, 100);
  EXPECT_EQ(ACHOICE(0, 0, 5, 20, strings({"one", "two", "three"}), Value::logical(true), "T_UDF"), 0);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].mode, kAchoiceIdle);
  EXPECT_EQ(calls[0].item, 3);
  EXPECT_EQ(calls[0].row, 2);
  EXPECT_EQ(calls[1].mode, kAchoiceBottom);
  EXPECT_EQ(calls[2].mode, kAchoiceKey);
}

TEST_F(PickListTest, AnswersOfTheUserFunction) {
  struct Case {
    std::vector<int> keys;
    std::vector<Value> answers;
    int want;
  } cases[] = {
      {{kEnter}, {Value::number(kAchoiceAbort)}, 0},
      {{kDown, kEnter}, {Value::number(kAchoiceSelect)}, 2},  // no idle call: Enter waits
      {{'d', kEnter}, {Value::number(kAchoiceGoto), Value::number(kAchoiceSelect)}, 4},
      {{kEnter, kEnter}, {Value::number(kAchoiceGoto), Value::number(kAchoiceSelect)}, 1},
      {{kDown, kHome}, {Value::number(kAchoiceSelect)}, 2},  // Home goes to the user function
      {{kEnd, kEsc}, {Value::number(2), Value::number(1)}, 1},
      {{kEnter}, {Value::character("?")}, 0},
  };
  for (const Case& c : cases) {
    calls.clear();
    answers.assign(c.answers.begin(), c.answers.end());
    for (int k : c.keys) display.push_key(k);
    EXPECT_EQ(ACHOICE(1, 1, 10, 20, strings({"Copy", "Color", "Cut", "Delete"}), Value::logical(true), "T_UDF"),
              c.want)
        << "first key " << c.keys[0];
  }
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].mode, kAchoiceKey);
  EXPECT_EQ(calls[0].lastkey, kEnter);
}

TEST_F(PickListTest, InitialItemAndRow) {
  struct Case {
    int item, row;
    int want_item, want_row;
  } cases[] = {
      {45, 2, 45, 4},  // the window cannot show rows past item 50
      {60, 0, 50, 9},  // past the last item: the last selectable one
      {0, 5, 2, 1},    // 0 or unselectable: the first selectable one, row adjusted
      {1, 0, 2, 0},
      {20, 99, 20, 9},
      {-3, 0, 2, 0},
  };
  auto sel = std::make_shared<ArrayData>(50, Value::logical(true));
  (*sel)[0] = Value::logical(false);
  for (const Case& c : cases) {
    calls.clear();
    answers = {Value::number(0)};
    display.push_key(kEsc);
    ACHOICE(3, 0, 12, 20, numbered_items(50), Value::array(sel), "T_UDF", c.item, c.row);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].item, c.want_item) << c.item << "," << c.row;
    EXPECT_EQ(calls[0].row, c.want_row) << c.item << "," << c.row;
    EXPECT_EQ(bar_row(3, 10, 0), c.want_row);
  }
}

TEST_F(PickListTest, SelectableFlagsOfOtherTypesMeanSelectable) {
  display.push_keys({kDown, kDown, kEnter});
  auto sel = array_of({Value::logical(true), Value::number(0), Value()});
  EXPECT_EQ(ACHOICE(0, 0, 9, 9, strings({"a", "b", "c"}), sel), 3);
  display.push_keys({kDown, kEnter});
  EXPECT_EQ(ACHOICE(0, 0, 9, 9, strings({"a", "b", "c"}), flags({true})), 2);  // a short array
  display.push_keys({kDown, kEnter});
  EXPECT_EQ(ACHOICE(0, 0, 9, 9, strings({"a", "b", "c"}), Value::character("")), 2);
}

TEST_F(PickListTest, FlagStringsAreEvaluatedOnceAtEntry) {
  memvars().assign("THEFLAG", Value::logical(false));
  int evaluated = 0;
  register_procedure("T_FLAG", [&](std::vector<Value>&) {
    ++evaluated;
    return Value::logical(true);
  });
  register_procedure("T_HOTKEY", [](std::vector<Value>&) {
    memvars().assign("THEFLAG", Value::logical(true));
    return Value();
  });
  set_hot_key(-1, "T_HOTKEY");
  auto sel = array_of({Value::character("2 > 1"), Value::character("THEFLAG"), Value::character(".F."),
                       Value::character("'text'"), Value::character("T_FLAG()")});
  // Down skips the two false items; after F2 turns THEFLAG on, Up still skips item 2.
  display.push_keys({kDown, kDown, -1, kUp, kUp, kEnter});
  EXPECT_EQ(ACHOICE(0, 0, 9, 9, strings({"a", "b", "c", "d", "e"}), sel), 1);
  EXPECT_EQ(evaluated, 1);
  EXPECT_EQ(attr(1, 0), kUnsel);
  EXPECT_EQ(attr(2, 0), kUnsel);
  EXPECT_EQ(attr(3, 0), kStd);
  memvars().release("THEFLAG");
  unregister_procedure("T_FLAG");
}

TEST_F(PickListTest, HotKeysRunWhileTheListWaits) {
  std::string seen;
  register_procedure("T_HOTKEY", [&](std::vector<Value>& args) {
    seen = args[0].text() + " " + std::to_string(static_cast<int>(args[1].num())) + " [" + args[2].text() + "]";
    return Value();
  });
  set_hot_key(kF1, "T_HOTKEY");
  ProcFrame frame("MAINMENU");
  frame.at(17);
  display.push_keys({kF1, kDown, kEnter});
  EXPECT_EQ(ACHOICE(0, 0, 9, 9, strings({"a", "b", "c"})), 2);
  // The list itself is the procedure that waits: its name is the help place of a list.
  EXPECT_EQ(seen, "ACHOICE 0 []");
  EXPECT_EQ(LASTKEY(), kEnter);
  reset_call_stack();
}

// A watch ends the list at an idle moment of its own wait: never while keys wait in the
// type-ahead buffer, never inside the wait of a hot-key procedure; the list then gives 0
// and tells where the bar stood, so that it can be shown again as it was.
TEST_F(PickListTest, AWatchEndsTheListAtAnIdleMomentAndTellsWhereTheBarStood) {
  bool in_hot_key = false;
  std::vector<std::string> asked;  // where the watch was asked: the bar's row, or "hot key"
  register_procedure("T_HOTKEY", [&](std::vector<Value>&) {
    in_hot_key = true;
    EXPECT_EQ(wait_state_key(), 'x');
    in_hot_key = false;
    return Value();
  });
  set_hot_key(kF1, "T_HOTKEY");
  AchoiceWatch watch;
  int answer_after = 0;
  watch.stop = [&] {
    asked.push_back(in_hot_key ? "hot key" : std::to_string(bar_row(0, 5, 0)));
    return static_cast<int>(asked.size()) > answer_after;
  };
  // Two Downs in the type-ahead, then F1 whose procedure waits 1.5 s for its own key, then
  // the list waits: the watch answers true the second time it is asked.
  typeahead_push(kDown);
  typeahead_push(kDown);
  display.push_key(kF1);
  display.push_key('x', 1500);
  answer_after = 1;
  EXPECT_EQ(ACHOICE(0, 0, 4, 9, numbered_items(20), Value::logical(true), "", 10, 4, &watch), 0);
  EXPECT_TRUE(watch.stopped);
  EXPECT_EQ(watch.item, 12);
  EXPECT_EQ(watch.row, 4);
  ASSERT_EQ(asked.size(), 2u);
  for (const std::string& where : asked) EXPECT_EQ(where, "4");
  EXPECT_EQ(display.keys_left(), 0u);

  // Shown again from where it stood, the list goes on as before.
  display.push_keys({kUp, kEnter});
  AchoiceWatch quiet;
  quiet.stop = [] { return false; };
  EXPECT_EQ(ACHOICE(0, 0, 4, 9, numbered_items(20), Value::logical(true), "", watch.item, watch.row, &quiet), 11);
  EXPECT_FALSE(quiet.stopped);
}

TEST_F(PickListTest, MovingTheBarRedrawsOnlyTwoRows) {
  display.push_keys({kDown, kDown, kEsc});
  ACHOICE(0, 0, MAXROW(), MAXCOL(), numbered_items(10000));
  // The frame shown before Esc differed from the one before in the two rows of the bar.
  EXPECT_EQ(display.cells_changed_last(), 2 * 80);
  EXPECT_EQ(attr(2, 0), kEnh);
}

TEST_F(PickListTest, TheCursorSettingIsPutBack) {
  settings().cursor = true;
  display.push_key(kEsc);
  ACHOICE(0, 0, 9, 9, strings({"a"}));
  EXPECT_TRUE(settings().cursor);
}

}  // namespace
}  // namespace zirm
