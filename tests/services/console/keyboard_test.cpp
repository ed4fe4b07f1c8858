/*
 * Tests for the keyboard layer: the type-ahead buffer that KEYBOARD fills, INKEY's waits, wait
 * states that run hot keys, the idle hook, the key translator, and the key code helpers. The
 * ScreenTest fixture provides a display whose pushed keys can arrive after a delay, and a clock
 * the tests read after each wait to see how long it lasted. Keys are taken from the type-ahead
 * first and from the display only once it is empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

using keys::kDown;
using keys::kF1;
using keys::kLeft;

// Several tests register T_HOTKEY, so TearDown removes it to keep one test's procedure from
// answering in the next.
class KeyboardTest : public ScreenTest {
 protected:
  void TearDown() override {
    unregister_procedure("T_HOTKEY");
    ScreenTest::TearDown();
  }

  // Registers T_HOTKEY, which records its arguments on every call.
  void record_hot_key_calls() {
    // The call gets three arguments: the name of the running procedure, its line, and the variable
    // being read, giving entries like "F_FORM:42:THEUSER".
    register_procedure("T_HOTKEY", [this](std::vector<Value>& args) {
      calls.push_back(args[0].text() + ":" + std::to_string(static_cast<int>(args[1].num())) + ":" +
                      args[2].text());
      return Value::character("");
    });
  }

  std::vector<std::string> calls;
};

TEST_F(KeyboardTest, KeyboardFillsTheTypeAheadForTheNextWaitState) {
  KEYBOARD("xyz");
  // Characters 19, 19 and 24 come back as kLeft, kLeft and kDown.
  KEYBOARD(std::string{char(19), char(19), char(24)});  // replaces what was queued
  display.push_key('q');
  EXPECT_EQ(wait_state_key(), kLeft);
  EXPECT_EQ(wait_state_key(), kLeft);
  EXPECT_EQ(wait_state_key(), kDown);
  EXPECT_EQ(wait_state_key(), 'q');  // the keyboard only once the buffer is empty
  KEYBOARD("\x8D");
  // A byte above 127 comes back as its unsigned value, 141, not as a negative code.
  EXPECT_EQ(INKEY(), 141);
  KEYBOARD("ab");
  KEYBOARD("");
  EXPECT_EQ(typeahead_size(), 0u);
}

// With no argument, INKEY checks once and does not advance the clock, so a key 10 ms away is
// missed.
TEST_F(KeyboardTest, InkeyWithoutArgumentLooksOnce) {
  EXPECT_EQ(INKEY(), 0);
  EXPECT_EQ(clock.elapsed_ms(), 0);
  display.push_key('a', 10);  // not there yet
  EXPECT_EQ(INKEY(), 0);
  EXPECT_EQ(clock.elapsed_ms(), 0);
}

TEST_F(KeyboardTest, InkeyTimesOutInHundredths) {
  struct Case {
    double seconds;
    int64_t waited_ms;
  } cases[] = {{1, 1000}, {0.05, 50}, {2.5, 2500}, {0.001, 0}};
  for (const Case& c : cases) {
    const int64_t before = clock.elapsed_ms();
    EXPECT_EQ(INKEY(c.seconds), 0) << c.seconds;
    EXPECT_EQ(clock.elapsed_ms() - before, c.waited_ms) << c.seconds;
  }
}

TEST_F(KeyboardTest, InkeyReturnsAKeyArrivingBeforeTheTimeOut) {
  display.push_key('k', 400);
  EXPECT_EQ(INKEY(1), 'k');
  // The wait ends when the key arrives, at 400 ms, instead of running the full second.
  EXPECT_EQ(clock.elapsed_ms(), 400);
  EXPECT_EQ(LASTKEY(), 'k');
  EXPECT_EQ(INKEY(1), 0);
  EXPECT_EQ(LASTKEY(), 'k');  // a time-out is not a key
}

TEST_F(KeyboardTest, InkeyWaitsAcrossMidnight) {
  // A wait that starts 500 ms before midnight still lasts the full 1000 ms, and the time of day
  // wraps round to 500.
  clock.set_time_of_day(kMsPerDay - 500);
  EXPECT_EQ(INKEY(1), 0);
  EXPECT_EQ(clock.elapsed_ms(), 1000);
  EXPECT_EQ(clock.ms_since_midnight(), 500);
}

TEST_F(KeyboardTest, InkeyZeroOrNegativeWaitsWithoutLimit) {
  display.push_key('z', 5 * 60 * 1000);
  EXPECT_EQ(INKEY(0), 'z');
  display.push_key('n', 90 * 1000);
  EXPECT_EQ(INKEY(-1), 'n');
  // Once no key is left, an unlimited wait ends with KeysExhausted instead of hanging.
  EXPECT_THROW(INKEY(0), KeysExhausted);
}

TEST_F(KeyboardTest, HotKeysRunInWaitStatesButNotInInkey) {
  record_hot_key_calls();
  set_hot_key(kF1, "t_hotkey");
  ProcFrame frame("F_FORM");
  frame.at(42);
  set_readvar("theuser");

  display.push_key(kF1);
  // INKEY hands F1 back as an ordinary key and calls no procedure.
  EXPECT_EQ(INKEY(0), kF1);
  EXPECT_TRUE(calls.empty());

  display.push_keys({kF1, 'b'});
  // A wait state takes F1, runs its procedure, and goes on waiting until 'b' arrives. The variable
  // name reaches the procedure upper-cased.
  EXPECT_EQ(wait_state_key(), 'b');
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "F_FORM:42:THEUSER");

  // The key a hot key consumed is the last key while its procedure runs.
  register_procedure("T_HOTKEY", [this](std::vector<Value>&) {
    calls.push_back("last " + std::to_string(LASTKEY()));
    return Value();
  });
  display.push_keys({kF1, 'c'});
  EXPECT_EQ(wait_state_key(), 'c');
  // 28 is F1's code, the same value keys::function_key(1) gives.
  EXPECT_EQ(calls.back(), "last 28");
}

TEST_F(KeyboardTest, HotKeyTableHoldsThirtyThreeKeys) {
  // Keys 301 to 334 are set, but only the first 33 fit.
  for (int k = 1; k <= 34; ++k) set_hot_key(300 + k, "P" + std::to_string(k));
  EXPECT_EQ(hot_key_count(), kHotKeyCapacity);
  EXPECT_EQ(hot_key(333), "P33");
  EXPECT_EQ(hot_key(334), "");  // beyond the 33rd
  set_hot_key(310, "OTHER");    // replacing does not need room
  EXPECT_EQ(hot_key(310), "OTHER");
  // An empty procedure name removes the key, so the count drops to 32.
  set_hot_key(305, "");  // removing closes the gap ...
  EXPECT_EQ(hot_key(305), "");
  set_hot_key(334, "P34");  // ... so a new key fits again
  EXPECT_EQ(hot_key(334), "P34");
  EXPECT_EQ(hot_key(306), "P6");
  // Key 0 is never stored, so the count stays at 33.
  set_hot_key(0, "ZERO");
  EXPECT_EQ(hot_key(0), "");
  EXPECT_EQ(hot_key_count(), kHotKeyCapacity);
}

TEST_F(KeyboardTest, AHotKeyWithoutItsProcedureIsAMissingExternal) {
  // The procedure is looked up only when the key is pressed, and the error carries the name as it
  // was given.
  set_hot_key(kF1, "NOSUCHPROC");
  display.push_key(kF1);
  try {
    wait_state_key();
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::MissingExternal);
    EXPECT_EQ(e.info().name, "NOSUCHPROC");
  }
}

TEST_F(KeyboardTest, WaitStateOptions) {
  register_procedure("T_HOTKEY", [](std::vector<Value>&) {
    screen().set_cursor(20, 5);
    settings().cursor = false;
    return Value();
  });
  set_hot_key(-1, "T_HOTKEY");
  screen().set_cursor(3, 4);
  settings().cursor = true;

  // With keep_cursor set, the cursor position and the cursor setting that the hot key changed are
  // put back before the wait goes on.
  display.push_keys({-1, 'x'});
  WaitOptions keep;
  keep.keep_cursor = true;
  EXPECT_EQ(wait_state_key(keep), 'x');
  EXPECT_EQ(ROW(), 3);
  EXPECT_EQ(COL(), 4);
  EXPECT_TRUE(settings().cursor);

  display.push_key(-1);
  WaitOptions end;
  end.end_after_hot_key = [] { return true; };
  // When end_after_hot_key returns true, the wait ends and returns the hot key itself.
  EXPECT_EQ(wait_state_key(end), -1);
  EXPECT_EQ(ROW(), 20);  // not kept without the option

  // A time limit covers the hot key's time as well.
  display.push_key(-1, 300);
  display.push_key('z', 300);
  WaitOptions limited;
  limited.timeout_ms = 500;
  // The hot key's procedure runs inside the 500 ms limit, and the limit runs out before 'z'
  // arrives, so the wait returns 0 with the clock at 500.
  EXPECT_EQ(wait_state_key(limited), 0);
  EXPECT_EQ(clock.elapsed_ms(), 500);
}

TEST_F(KeyboardTest, TheIdleHookRunsAtLeastOnceASecond) {
  std::vector<int64_t> at;
  set_idle_hook([&] { at.push_back(clock.ms_since_midnight()); });
  clock.set_time_of_day(1234);
  display.push_key('k', 3500);
  // The hook runs once when the wait starts, at 1234, and then at 2000, 3000 and 4000, before the
  // key comes at 4734.
  EXPECT_EQ(wait_state_key(), 'k');
  ASSERT_GE(at.size(), 4u);
  EXPECT_EQ(at.front(), 1234);
  for (size_t i = 1; i < at.size(); ++i) {
    EXPECT_LE(at[i] - at[i - 1], 1000);
    EXPECT_EQ(at[i] % 1000, 0);  // woken as each second begins
  }
}

TEST_F(KeyboardTest, TheTranslatorMapsOrDropsDisplayKeys) {
  // Returning 0 from the translator drops a key, so 'x' never reaches INKEY.
  set_key_translator([](int k) { return k == 1000 ? kDown : (k == 'x' ? 0 : k); });
  display.push_keys({'x', 1000, 'a'});
  EXPECT_EQ(INKEY(), kDown);
  EXPECT_EQ(INKEY(), 'a');
  KEYBOARD("x");  // type-ahead keys are not translated again
  EXPECT_EQ(INKEY(), 'x');
}

TEST_F(KeyboardTest, TheScreenIsShownBeforeWaiting) {
  say(5, 10, "Standby");
  display.push_key('a');
  EXPECT_EQ(wait_state_key(), 'a');
  EXPECT_EQ(display.text_at(5, 10, 7), "Standby");
  const uint64_t frames = display.frames_presented();
  display.push_key('b');
  EXPECT_EQ(INKEY(), 'b');
  // With nothing changed on the screen, waiting again sends no new frame.
  EXPECT_EQ(display.frames_presented(), frames);  // nothing changed, nothing sent
}

TEST_F(KeyboardTest, KeyboardKeepsEveryKeyOfALongString) {
  std::string text(32000, ' ');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('A' + i % 26);
  // KEYBOARD keeps all 32000 characters and hands them back in order, and then INKEY gives 0.
  KEYBOARD(text);
  ASSERT_EQ(typeahead_size(), text.size());
  for (size_t i = 0; i < text.size(); ++i) ASSERT_EQ(INKEY(), 'A' + static_cast<int>(i % 26)) << i;
  EXPECT_EQ(INKEY(), 0);
}

TEST_F(KeyboardTest, TheTypeAheadBufferIsBounded) {
  // typeahead_push returns false once the buffer is full, drops the refused key, and leaves the
  // size at capacity.
  for (size_t i = 0; i < kTypeAheadCapacity; ++i) ASSERT_TRUE(typeahead_push('a'));
  EXPECT_FALSE(typeahead_push('b'));
  EXPECT_EQ(typeahead_size(), kTypeAheadCapacity);
}

TEST(KeyCodes, FunctionAndAltKeys) {
  using keys::Modifier;
  // F1 is 28 and F2 to F10 are -1 to -9. With Shift, F1 to F10 are -10 to -19, Ctrl starts at -20,
  // and Alt starts at -30. F11 and F12 form their own group starting at -40, with each modifier
  // adding a further -2.
  EXPECT_EQ(keys::function_key(1), 28);
  EXPECT_EQ(keys::function_key(2), -1);
  EXPECT_EQ(keys::function_key(10), -9);
  EXPECT_EQ(keys::function_key(1, Modifier::Shift), -10);
  EXPECT_EQ(keys::function_key(10, Modifier::Shift), -19);
  EXPECT_EQ(keys::function_key(1, Modifier::Ctrl), -20);
  EXPECT_EQ(keys::function_key(10, Modifier::Alt), -39);
  EXPECT_EQ(keys::function_key(11), -40);
  EXPECT_EQ(keys::function_key(12), -41);
  EXPECT_EQ(keys::function_key(11, Modifier::Shift), -42);
  EXPECT_EQ(keys::function_key(12, Modifier::Ctrl), -45);
  EXPECT_EQ(keys::function_key(12, Modifier::Alt), -47);
  EXPECT_EQ(keys::alt_letter('p'), keys::kAltP);
  EXPECT_EQ(keys::alt_letter('A'), keys::kAltA);
  EXPECT_EQ(keys::alt_letter('s'), keys::kAltS);
  // alt_letter works the same for either case of a letter and gives 0 for anything that is not a
  // letter.
  EXPECT_EQ(keys::alt_letter('1'), 0);
}

}  // namespace
}  // namespace zirm
