/*
 * Tests the keyboard-wait, key-stuffing, line-editing and tone routines against the ScreenTest
 * fixture's simulated display, manual clock and recording sound sink. Keys are queued on the
 * display beforehand, some with an arrival delay in milliseconds. Each test checks both what a
 * routine returns and how far the clock moved, converting between ticks and milliseconds with
 * ticks_of_ms and ms_of_ticks. Hot-key and validation callbacks are registered under the name
 * T_PROC, which TearDown removes before the base fixture's teardown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "support/key_helpers.h"
#include "support/tone.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

using namespace keys;

class KeyHelpersTest : public ScreenTest {
 protected:
  void TearDown() override {
    unregister_procedure("T_PROC");
    ScreenTest::TearDown();
  }
};

TEST_F(KeyHelpersTest, WaitKeyCountsClockTicks) {
  // From the start of a tick, 18 ticks are a little under a second.
  EXPECT_EQ(WAITKEY(18), 0);
  // The clock starts at zero, so the elapsed time converts to exactly 18 ticks while one
  // millisecond less gives 17: the wait ended on the 18th tick boundary.
  EXPECT_EQ(ticks_of_ms(clock.elapsed_ms()), 18);
  EXPECT_EQ(ticks_of_ms(clock.elapsed_ms() - 1), 17);
  // These bounds hold a tick of 50 ms up to just under 55.6 ms.
  EXPECT_GT(clock.elapsed_ms(), 900);
  EXPECT_LT(clock.elapsed_ms(), 1000);

  // In the middle of a tick the first one ends sooner.
  clock.advance(ms_of_ticks(100) + 30 - clock.elapsed_ms());
  const int64_t before = clock.elapsed_ms();
  EXPECT_EQ(WAITKEY(1), 0);
  // A one-tick wait ends at the next tick boundary, tick 101, so it lasts less than a full tick.
  EXPECT_EQ(clock.elapsed_ms(), ms_of_ticks(101));
  EXPECT_LT(clock.elapsed_ms() - before, 30);
}

TEST_F(KeyHelpersTest, WaitKeyLooksOnceOrWaitsWithoutLimit) {
  // With no argument and an empty queue WAITKEY looks once, returns 0 and uses no clock time.
  EXPECT_EQ(WAITKEY(), 0);
  EXPECT_EQ(clock.elapsed_ms(), 0);
  display.push_key('a');
  EXPECT_EQ(WAITKEY(), 'a');
  // The key arrives after 120 seconds; WAITKEY(0) waits with no limit until then.
  display.push_key('b', 120'000);
  EXPECT_EQ(WAITKEY(0), 'b');
  // Half a second falls inside the 18-tick limit, so the key is returned rather than 0.
  display.push_key('c', 500);
  EXPECT_EQ(WAITKEY(18), 'c');
  EXPECT_EQ(LASTKEY(), 'c');
}

TEST_F(KeyHelpersTest, WaitKeyRunsHotKeysAndKeepsTheCursor) {
  int calls = 0;
  std::string waiting;
  // The procedure counts its calls, keeps its first argument and moves the cursor and changes its
  // shape, so the test can see what WAITKEY does afterwards.
  register_procedure("T_PROC", [&](std::vector<Value>& args) {
    ++calls;
    waiting = args.empty() ? "" : args[0].text();
    screen().set_cursor(0, 0);
    screen().set_cursor_shape(CursorShape::Block);
    return Value();
  });
  set_hot_key(kF1, "T_PROC");
  screen().set_cursor(12, 34);
  // F1 goes to the hot key and is not returned; the wait then goes on and returns 'x'.
  display.push_keys({kF1, 'x'});
  EXPECT_EQ(WAITKEY(0), 'x');
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(waiting, "WAITKEY");  // the help place of the viewer's key wait
  EXPECT_EQ(ROW(), 12);
  EXPECT_EQ(COL(), 34);
  // The shape is Underline afterwards, not the Block the procedure set.
  EXPECT_EQ(screen().cursor_shape(), CursorShape::Underline);
}

TEST_F(KeyHelpersTest, PutKeySetsTheLastKeyOnly) {
  // PUTKEY returns its key and sets LASTKEY but queues nothing, so INKEY finds an empty buffer and
  // gives 0.
  EXPECT_EQ(PUTKEY(141), 141);
  EXPECT_EQ(LASTKEY(), 141);
  EXPECT_EQ(typeahead_size(), 0u);
  EXPECT_EQ(INKEY(), 0);
}

TEST_F(KeyHelpersTest, ReadsEditsInPlace) {
  // Each case gives the starting text, the keys typed, the expected text and the cursor column
  // after the last key.
  struct Case {
    const char* text;
    std::vector<int> keys;
    const char* want;
    int want_col;  // cursor column after the ending key (the field starts at 10)
  } cases[] = {
      {"abc", {kRight, kRight, 'x', 'y', kEnter}, "aby", 12},  // the last position is overwritten
      {"abcd", {kIns, 'X', 'Y', kEnter}, "XYab", 12},          // inserting pushes the last one out
      {"abcd", {kEnd, kLeft, kBackspace, kEnter}, "acd ", 11},
      {"ab  ", {kEnd, kEnter}, "ab  ", 12},
      {"abcd", {kRight, kDel, kDel, kEnter}, "ad  ", 11},
      {"one two three", {kCtrlRight, kCtrlT, kEnter}, "one three    ", 14},
      {"one two three", {kEnd, kCtrlLeft, kCtrlLeft, kCtrlY, kDown}, "one          ", 14},
      {"one two", {'x', 'y', kCtrlU, 'z', kPgDn}, "zne two", 11},
      {"abc", {kCtrlW}, "abc", 10},
      {"abc", {kLeft, kHome, -1, 200, kCtrlHome}, "abc", 10},  // other keys are ignored
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    for (int k : c.keys) display.push_key(k);
    // READS returns the key that ended the edit. The text keeps its length: in the first case the
    // cursor stops on the last position, so 'x' and then 'y' both land on index 2, giving "aby"
    // with the cursor at column 12. Ctrl-U puts back the starting text, so "xy" is lost and 'z'
    // overwrites the 'o'.
    EXPECT_EQ(READS(5, 10, text, 0x1E), c.keys.back()) << c.text;
    EXPECT_EQ(text, c.want) << c.text;
    EXPECT_EQ(COL(), c.want_col) << c.text;
    // The edited text is drawn at row 5, column 10, at its full length, in the attribute passed to
    // READS.
    EXPECT_EQ(this->text(5, 10, static_cast<int>(text.size())), text) << c.text;
    EXPECT_EQ(attr(5, 10), 0x1E);
  }
}

TEST_F(KeyHelpersTest, ReadsEscapePutsTheTextBack) {
  std::string text = "keep";
  display.push_keys({'x', 'y', kIns, 'z', kEsc});
  // Esc discards every change, including those typed after Ins, in both the string and the screen.
  EXPECT_EQ(READS(0, 0, text), kEsc);
  EXPECT_EQ(text, "keep");
  EXPECT_EQ(row_text(0), "keep");
  EXPECT_EQ(screen().cursor_shape(), CursorShape::Underline);
}

TEST_F(KeyHelpersTest, ReadsAsksTheProcedureBeforeEnding) {
  int asked = 0;
  // The procedure refuses the first call (asked becomes 1, and 1 > 1 is false) and accepts every
  // later one.
  register_procedure("T_PROC", [&](std::vector<Value>&) { return Value::logical(++asked > 1); });
  std::string text = "ab";
  // The refused Enter keeps the edit going, 'x' overwrites 'a', and Up is accepted and returned.
  display.push_keys({kEnter, 'x', kUp});
  EXPECT_EQ(READS(0, 0, text, -1, "T_PROC"), kUp);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(text, "xb");
  // Called by name, the text argument is edited where it lies.
  std::vector<Value> args{Value::number(1), Value::number(0), Value::character("cd")};
  display.push_keys({'Q', kEnter});
  // Through the procedure table the arguments are row, column and text, and args[2] is changed in
  // place.
  EXPECT_EQ(find_procedure("READS")->operator()(args).num(), kEnter);
  EXPECT_EQ(args[2].text(), "Qd");
}

TEST_F(KeyHelpersTest, ToneClampsAndTakesItsTime) {
  say(0, 0, "Beep");
  // Both values are raised to their floor: the frequency to 20 Hz and the duration to one tick.
  TONE(10, 0);  // 20 Hz for one tick
  // Sounding a tone leaves the screen text as it was.
  EXPECT_EQ(display.text_at(0, 0, 4), "Beep");
  const int64_t one_tick = ms_of_ticks(1);
  EXPECT_EQ(clock.elapsed_ms(), one_tick);
  // Durations count in whole ticks: 2.7 advances two ticks (from 1 to 3) and 0.5 advances one
  // (from 3 to 4).
  TONE(440, 2.7);
  EXPECT_EQ(clock.elapsed_ms(), ms_of_ticks(3));
  TONE(880, 0.5);
  EXPECT_EQ(clock.elapsed_ms(), ms_of_ticks(4));
  // Each recorded length is the milliseconds that actually passed on the clock for that tone.
  const std::vector<RecordingSoundSink::Tone> want{
      {20, static_cast<int>(one_tick)},
      {440, static_cast<int>(ms_of_ticks(3) - one_tick)},
      {880, static_cast<int>(ms_of_ticks(4) - ms_of_ticks(3))},
  };
  EXPECT_EQ(sound.tones, want);
  attach_sound_sink(nullptr);
  TONE(440, 1);  // without a sink it still takes its time
  EXPECT_EQ(clock.elapsed_ms(), ms_of_ticks(5));
}

}  // namespace
}  // namespace zirm
