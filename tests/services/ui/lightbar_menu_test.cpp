/*
 * Tests the light-bar menu and the yes/no question against the scripted type-ahead. add_prompt
 * writes each prompt at once, and menu_to moves the enhanced bar over the prompts, stores the
 * chosen number (0 on Esc) in the named variable and returns it. ask_yes_no highlights Y or N at a
 * given position. highlighted() reads the bar from the prompt colours, and F10 lets a test look at
 * the bar, the message row and settings while a menu is open.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/console/screen_output.h"
#include "services/core/settings.h"
#include "services/ui/form_fixture.h"

namespace zirm {
namespace {

using namespace keys;

class LightBarMenuTest : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    // Each test starts with menu wrap on unless it turns it off itself.
    settings().menu_wrap = true;
  }

  // SCREEN, PAPER and FILE at row 10, columns 10, 20 and 30.
  static void output_prompts() {
    add_prompt(10, 10, "SCREEN", "Show it on the screen");
    add_prompt(10, 20, "PAPER", "Print it");
    add_prompt(10, 30, "FILE", "Write it to a file");
  }

  // Which of the three prompts is drawn in the enhanced colour (0 for none), checking that
  // every other one is in the standard colour.
  static int highlighted() {
    int found = 0;
    const int cols[] = {10, 20, 30};
    for (int i = 0; i < 3; ++i) {
      const uint8_t a = attr(10, cols[i]);
      // found becomes the 1-based number of the first enhanced prompt and -1 if a second one is
      // enhanced, so a double highlight matches no expected number.
      if (a == kEnh) found = found ? -1 : i + 1;
      else EXPECT_EQ(a, kStd) << "prompt " << i + 1;
    }
    return found;
  }
};

TEST_F(LightBarMenuTest, PromptsAreWrittenAtOnceInTheStandardColour) {
  output_prompts();
  EXPECT_EQ(text(10, 20, 5), "PAPER");
  EXPECT_EQ(highlighted(), 0);
}

TEST_F(LightBarMenuTest, FirstLetterChoosesAtOnceIgnoringCase) {
  output_prompts();
  // "p" chooses PAPER at once without Enter, so the Enter stays in the type-ahead.
  press({"p", kEnter});
  EXPECT_EQ(menu_to("CHOICE"), 2);
  EXPECT_EQ(var("CHOICE").num(), 2);
  EXPECT_EQ(LASTKEY(), 'p');
  EXPECT_EQ(typeahead_size(), 1u);
  // After the menu the bar stays on the chosen prompt.
  EXPECT_EQ(highlighted(), 2);
}

TEST_F(LightBarMenuTest, LetterWithoutAPromptDoesNothing) {
  output_prompts();
  press({"z", kDown, kEnter});
  EXPECT_EQ(menu_to("CHOICE"), 2);
}

TEST_F(LightBarMenuTest, UpOnTheFirstWrapsToTheLastWhenMenuWrapIsOn) {
  output_prompts();
  int seen_bar = 0;
  double seen_var = 0;
  on_peek = [&] {
    seen_bar = highlighted();
    seen_var = var("CHOICE").num();
  };
  set_var("CHOICE", Value::number(1));
  // Up from prompt 1 wraps to 3, which F10 sees both in the bar and in CHOICE; Down then wraps
  // back to 1.
  press({kUp, kPeekKey, kDown, kEnter});
  EXPECT_EQ(menu_to("CHOICE"), 1);
  EXPECT_EQ(seen_bar, 3);
  EXPECT_EQ(seen_var, 3) << "hot-key procedures see the current prompt";
}

TEST_F(LightBarMenuTest, WithoutMenuWrapTheBarStopsAtTheEnds) {
  settings().menu_wrap = false;
  output_prompts();
  press({kUp, kLeft, kEnter});
  EXPECT_EQ(menu_to("CHOICE"), 1);
  output_prompts();
  // End goes to 3, Down and Right stay there, and PgDn chooses.
  press({kEnd, kDown, kRight, kPgDn});
  EXPECT_EQ(menu_to("CHOICE"), 3);
  EXPECT_EQ(LASTKEY(), kPgDn);
}

TEST_F(LightBarMenuTest, MovesAndChoosingKeys) {
  struct Case {
    std::vector<int> keys;
    int expected;
  };
  const std::vector<Case> cases = {
      {{kRight, kEnter}, 2},         {{kDown, kDown, kDown, kEnter}, 1},  {{kEnd, kLeft, kPgUp}, 2},
      {{kEnd, kHome, kCtrlW}, 1},    {{kTab, -3, kEnter}, 1},             {{kDown, kEsc}, 0},
  };
  for (const Case& c : cases) {
    // Released so each case starts without CHOICE, on the first prompt.
    memvars().release("CHOICE");
    output_prompts();
    for (int k : c.keys) typeahead_push(k);
    EXPECT_EQ(menu_to("CHOICE"), c.expected);
    EXPECT_EQ(var("CHOICE").num(), c.expected);
  }
}

TEST_F(LightBarMenuTest, StartsOnTheVariablesPromptAndEscStoresZero) {
  output_prompts();
  set_var("CHOICE", Value::number(3));
  int first_bar = 0;
  on_peek = [&] { first_bar = highlighted(); };
  press({kPeekKey, kEsc});
  EXPECT_EQ(menu_to("CHOICE"), 0);
  EXPECT_EQ(first_bar, 3);
  EXPECT_EQ(var("CHOICE").num(), 0);
  EXPECT_EQ(LASTKEY(), kEsc);
}

TEST_F(LightBarMenuTest, OutOfRangeOrNonNumericVariableStartsOnTheFirst) {
  // 4 is past the three prompts, 0 is below them, and "2" is not a number: each starts on prompt
  // 1.
  for (Value start : {Value::number(4), Value::number(0), Value::character("2")}) {
    output_prompts();
    set_var("CHOICE", start);
    press({kEnter});
    EXPECT_EQ(menu_to("CHOICE"), 1);
  }
}

TEST_F(LightBarMenuTest, MenuEmptiesThePromptList) {
  output_prompts();
  press({kEnter});
  menu_to("CHOICE");
  press({kDown, kEnter});
  // The first menu used up the prompts, so the second returns 0 without reading keys, leaving Down
  // and Enter queued.
  EXPECT_EQ(menu_to("CHOICE"), 0) << "no prompts left: nothing to choose";
  EXPECT_EQ(typeahead_size(), 2u);
}

TEST_F(LightBarMenuTest, MessagesAreCentredAndALongerOneIsBlankedFirst) {
  for (int c = 0; c < 80; ++c) screen().put(24, c, Cell{'.', kStd});
  set_message_row(24, true);
  output_prompts();
  std::string first, second;
  on_peek = [&] {
    (first.empty() ? first : second) = row_text(24);
  };
  press({kPeekKey, kRight, kPeekKey, kEsc});
  menu_to("CHOICE");
  const std::string dots(29, '.');
  // "Show it on the screen" (21 characters) starts at (80 - 21) / 2 = 29.
  EXPECT_EQ(first, dots + "Show it on the screen" + std::string(30, '.'));
  // "Print it" (8) at 36; the rest of the longer message is blank.
  EXPECT_EQ(second, dots + std::string(7, ' ') + "Print it" + std::string(6, ' ') + std::string(30, '.'));
}

TEST_F(LightBarMenuTest, MessagesStartAtColumnZeroOnTheLastRowAndLongOnesAreCut) {
  set_message_row(60);  // beyond the screen: the last row
  // A 90-character message is longer than the 80-column row.
  add_prompt(5, 5, "A", std::string(90, 'm'));
  add_prompt(5, 8, "B", "bee");
  press({kRight, kEnter});
  menu_to("CHOICE");
  EXPECT_EQ(row_text(24), "bee");
  EXPECT_EQ(attr(24, 0), kStd);
}

TEST_F(LightBarMenuTest, MessageRowZeroShowsNoMessages) {
  // Row 0 means no message row, so only the prompt's row 5 holds any text.
  set_message_row(0);
  add_prompt(5, 5, "A", "alpha");
  press({kEnter});
  menu_to("CHOICE");
  for (int r = 0; r <= screen().max_row(); ++r) {
    if (r == 5) continue;
    EXPECT_EQ(row_text(r), "") << r;
  }
}

TEST_F(LightBarMenuTest, CursorIsHiddenDuringTheMenuOnly) {
  settings().cursor = true;
  add_prompt(5, 5, "A");
  bool visible_inside = true;
  on_peek = [&] { visible_inside = settings().cursor; };
  press({kPeekKey, kEnter});
  menu_to("CHOICE");
  EXPECT_FALSE(visible_inside);
  EXPECT_TRUE(settings().cursor);
}

TEST_F(LightBarMenuTest, MenuCreatesAMissingVariable) {
  add_prompt(5, 5, "A");
  add_prompt(5, 7, "B");
  press({"b"});
  menu_to("NEWVAR");
  EXPECT_EQ(var("NEWVAR").num(), 2);
}

TEST_F(LightBarMenuTest, YesNoQuestion) {
  struct Case {
    bool start_on_yes;
    std::vector<int> keys;
    YesNo expected;
  };
  const std::vector<Case> cases = {
      {false, {'y'}, YesNo::Yes},       {false, {'N'}, YesNo::No},     {false, {kEnter}, YesNo::No},
      {true, {kEnter}, YesNo::Yes},     {true, {kRight, kEnter}, YesNo::No}, {false, {kEsc}, YesNo::Escaped},
  };
  for (const Case& c : cases) {
    // With this text, Y is at column 42 and N at 44, the position given to ask_yes_no and the
    // columns the peek reads.
    say(10, 35, "QUIT? (Y/N)");
    uint8_t y_attr = 0, n_attr = 0;
    on_peek = [&] {
      y_attr = attr(10, 42);
      n_attr = attr(10, 44);
    };
    // F10 comes first, so the peek sees the starting highlight before any key moves it.
    typeahead_push(kPeekKey);
    for (int k : c.keys) typeahead_push(k);
    EXPECT_EQ(ask_yes_no(10, 42, c.start_on_yes), c.expected);
    EXPECT_EQ(text(10, 35, 11), "QUIT? (Y/N)");
    EXPECT_EQ(y_attr, c.start_on_yes ? kEnh : kStd);
    EXPECT_EQ(n_attr, c.start_on_yes ? kStd : kEnh);
  }
}

TEST_F(LightBarMenuTest, MoreThan32PromptsAreIgnored) {
  // Ten prompts per row on rows 1 to 4 at columns 0, 3, ..., 27; the 33rd (i = 32) would be at row
  // 4, column 6.
  for (int i = 0; i < 40; ++i) add_prompt(1 + i / 10, (i % 10) * 3, std::string(1, static_cast<char>('0' + i % 10)));
  EXPECT_EQ(text(4, 6, 1), " ") << "the 33rd prompt is not written";
  press({kEnd, kEnter});
  // End reaches the 32nd prompt, the last one kept.
  EXPECT_EQ(menu_to("CHOICE"), 32);
}

}  // namespace
}  // namespace zirm
