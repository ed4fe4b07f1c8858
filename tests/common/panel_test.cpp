// The panel kit on the headless screen: every shape's characters and colours where the
// screens expect them, the Y/N questions answered by scripted keys, the tones and waits.
#include "common/panel.h"

#include <gtest/gtest.h>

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
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

constexpr uint8_t kWhite = 0x07;    // W/N
constexpr uint8_t kBlue = 0x09;     // B+/N
constexpr uint8_t kInverse = 0x4F;  // W+/R
constexpr uint8_t kInverse1 = 0x40;  // N/R
constexpr uint8_t kRblink = 0x84;   // R*/N
constexpr uint8_t kCyan = 0x03;     // BG/N
constexpr uint8_t kRed = 0x04;      // R/N

class PanelTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{{"WHITE", "W/N,N/W"},
                                                                                       {"BLUE", "B+/N,N/W"},
                                                                                       {"INVERSE", "W+/R,N/W"},
                                                                                       {"INVERSE1", "N/R,N/W"},
                                                                                       {"RBLINK", "R*/N,N/W"},
                                                                                       {"CYAN", "BG/N,N/W"},
                                                                                       {"RED", "R/N,N/W"}}) {
      memvars().declare_public(name);
      memvars().assign(name, Value::character(value));
    }
    // A screen full of dots, so that what a shape clears shows.
    for (int r = 0; r <= MAXROW(); ++r) screen().fill(r, 0, r, 79, Cell{'.', 0x02});
  }
  void TearDown() override {
    unregister_procedure("T_PICK");
    ScreenTest::TearDown();
  }

  std::vector<int> tone_frequencies() const {
    std::vector<int> out;
    for (const auto& t : sound.tones) out.push_back(t.frequency_hz);
    return out;
  }
};

TEST_F(PanelTest, FrameBoxClearsAndFramesInTheSchemeColour) {
  frame_box({2, 10, 5, 20}, "CYAN");
  EXPECT_EQ(text(2, 9, 13), ".\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF.");
  EXPECT_EQ(text(3, 9, 13), ".\xB3         \xB3.");
  EXPECT_EQ(text(5, 10, 11), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(attr(3, 15), kCyan);
  EXPECT_EQ(attr(2, 10), kCyan);
  EXPECT_EQ(screen().colors().standard, kCyan);  // the colour stays set

  frame_box({7, 10, 9, 20}, "RED", FrameLine::Double);
  EXPECT_EQ(text(7, 10, 2), "\xC9\xCD");
  EXPECT_EQ(text(9, 19, 2), "\xCD\xBC");
  EXPECT_EQ(attr(8, 12), kRed);

  // No colour named: the one in force.
  set_color("GR+/B");
  frame_box({11, 0, 13, 5}, {});
  EXPECT_EQ(attr(12, 2), 0x1E);
}

TEST_F(PanelTest, TitledPanelCentresItsTitleOnTheTopRowAndEndsInWhite) {
  titled_panel({.box = {10, 1, 12, 78}, .title = "[ COMPANY NAME ]"});
  // The double frame with its shadow, in BLUE.
  EXPECT_EQ(text(10, 0, 3), ".\xC9\xCD");
  EXPECT_EQ(text(11, 0, 3), "\xB0\xBA ");
  EXPECT_EQ(text(13, 0, 80), std::string(79, '\xB0') + ".");
  EXPECT_EQ(attr(11, 5), kBlue);
  // The title: 16 characters centred on 80 columns start at column 32, in INVERSE.
  EXPECT_EQ(text(10, 31, 18), "\xCD[ COMPANY NAME ]\xCD");
  EXPECT_EQ(attr(10, 32), kInverse);
  EXPECT_EQ(attr(10, 47), kInverse);
  EXPECT_EQ(attr(10, 48), kBlue);
  EXPECT_EQ(screen().colors().standard, kWhite);

  titled_panel({.box = {15, 1, 17, 78}, .title = "", .shadow = false});
  EXPECT_EQ(text(18, 0, 2), "..");
  EXPECT_EQ(text(15, 31, 18), std::string(18, '\xCD'));
}

TEST_F(PanelTest, KeyHelpLineWithItsMarks) {
  key_help({.text = " Esc (Exit)   F1 (Help)", .marks = {"Esc", "F1"}});
  // In 25 rows the key-help line is row 23, cleared across in INVERSE1.
  EXPECT_EQ(text(23, 0, 80), " Esc (Exit)   F1 (Help)" + std::string(57, ' '));
  EXPECT_EQ(attr(23, 79), kInverse1);
  EXPECT_EQ(attr(23, 0), kInverse1);
  EXPECT_EQ(attr(23, 1), kRblink);
  EXPECT_EQ(attr(23, 3), kRblink);
  EXPECT_EQ(attr(23, 4), kInverse1);
  EXPECT_EQ(attr(23, 14), kRblink);
  EXPECT_EQ(attr(23, 15), kRblink);
  EXPECT_EQ(attr(23, 16), kInverse1);
  EXPECT_EQ(row_text(22), std::string(80, '.'));

  // At a place of its own, keys in another colour, the row kept.
  key_help({.text = "Esc (Exit)", .color = "RED", .row = 13, .col = 5, .marks = {"Esc"}, .clear_row = false});
  EXPECT_EQ(text(13, 0, 16), ".....Esc (Exit).");
  EXPECT_EQ(attr(13, 5), kRblink);
  EXPECT_EQ(attr(13, 9), kRed);

  // In 43 and 50 rows the key-help line is the row above the status row, as in 25 rows.
  for (const int rows : {43, 50}) {
    memvars().assign("D_SMODE", Value::number(rows == 43 ? 2 : 3));
    screen().set_rows(rows);
    key_help({.text = " Esc (Exit)"});
    EXPECT_EQ(text(rows - 2, 0, 11), " Esc (Exit)") << rows;
    EXPECT_EQ(row_text(rows - 1), "") << rows;
  }
}

TEST_F(PanelTest, YesNoPromptStandsOverTheLettersOfItsQuestion) {
  settings().menu_wrap = true;
  display.push_keys({keys::kEnter});
  EXPECT_EQ(ask_yes_no_prompt({.row = 10, .col = 35, .text = "QUIT? (Y/N)", .marks = {"?"}}), YesNo::No);
  EXPECT_EQ(text(10, 35, 11), "QUIT? (Y/N)");
  EXPECT_EQ(attr(10, 35), kWhite);
  EXPECT_EQ(attr(10, 39), kRblink);  // the question mark blinks
  EXPECT_TRUE(sound.tones.empty());

  struct Case {
    std::vector<int> keys;
    bool start_on_yes;
    YesNo answer;
  } cases[] = {
      {{'y'}, false, YesNo::Yes},
      {{'N'}, true, YesNo::No},
      {{keys::kEnter}, true, YesNo::Yes},
      {{keys::kRight, keys::kEnter}, true, YesNo::No},
      {{keys::kEsc}, true, YesNo::Escaped},
  };
  for (const Case& c : cases) {
    for (int k : c.keys) display.push_key(k);
    EXPECT_EQ(ask_yes_no_prompt({.row = 17, .col = 17, .text = " FILE ALREADY EXISTS!   ERASE? (Y/N) ",
                                 .start_on_yes = c.start_on_yes, .tones = {{2323, 2}}}),
              c.answer);
  }
  // The prompts "Y" and "N" stand on the letters of "(Y/N)": columns 49 and 51.
  EXPECT_EQ(text(17, 48, 5), "(Y/N)");
  EXPECT_EQ(tone_frequencies(), std::vector<int>(5, 2323));
}

TEST_F(PanelTest, YesNoPromptWithoutTheLettersStandsAfterTheText) {
  display.push_keys({keys::kRight, keys::kEnter});
  EXPECT_EQ(ask_yes_no_prompt({.row = 5, .col = 0, .text = "Go on?", .start_on_yes = true}), YesNo::No);
  EXPECT_EQ(text(5, 0, 10), "Go on?.Y.N");  // the screen's dots between them untouched
}

TEST_F(PanelTest, YesNoFieldTakesOnlyYOrN) {
  ProcFrame frame("T_ASK");
  settings().cursor = false;
  display.type_text("xy");
  display.push_key(keys::kEnter);
  EXPECT_TRUE(ask_yes_no_field({.row = 14, .col = 4, .text = "Pack the table? ", .variable = "ANSWER"}));
  EXPECT_EQ(text(14, 4, 18), "Pack the table? .Y");  // the field one column after the text
  EXPECT_EQ(attr(14, 4), kCyan);
  EXPECT_FALSE(settings().cursor);  // set back

  display.push_key(keys::kEsc);
  EXPECT_FALSE(ask_yes_no_field({.row = 14, .col = 4, .text = "Pack the table? ", .variable = "ANSWER",
                                 .tones = {{2323, 1}}}));
  EXPECT_EQ(tone_frequencies(), std::vector<int>{2323});
  display.push_key(keys::kEsc);
  EXPECT_TRUE(ask_yes_no_field({.row = 14, .col = 4, .text = "Again? ", .variable = "ANSWER", .start_yes = true}));
}

TEST_F(PanelTest, StatusMessageWithItsToneAndWait) {
  const int64_t start = clock.elapsed_ms();
  status_message({.text = "Someone in the file: PARTS.DBF !!!", .tones = {{2323, 3}}, .wait_seconds = 6});
  EXPECT_EQ(row_text(24), "Someone in the file: PARTS.DBF !!!");
  EXPECT_EQ(tone_frequencies(), std::vector<int>{2323});
  // Three ticks of tone, then six seconds without a key.
  EXPECT_GE(clock.elapsed_ms() - start, 6000 + 160);
  EXPECT_LT(clock.elapsed_ms() - start, 6400);

  // A key ends the wait and is taken; the row is cleared afterwards when asked.
  display.push_key('k', 500);
  const int64_t before = clock.elapsed_ms();
  status_message({.text = "Someone using DATABASE: PARTS EXCLUSIVELY!!!", .wait_seconds = 6, .clear_after = true});
  EXPECT_LT(clock.elapsed_ms() - before, 1000);
  EXPECT_EQ(LASTKEY(), 'k');
  EXPECT_EQ(typeahead_size(), 0u);
  EXPECT_EQ(row_text(24), "");

  // A long text stops at the screen's edge; another row when asked.
  status_message({.text = std::string(90, 'x'), .row = 20});
  EXPECT_EQ(row_text(20), std::string(80, 'x'));
  EXPECT_EQ(row_text(21), std::string(80, '.'));
}

TEST_F(PanelTest, TableInUseMessageHasTheToneAndSixSeconds) {
  const int64_t start = clock.elapsed_ms();
  table_in_use_message("Someone in the file: ORDERS !!!");
  EXPECT_EQ(row_text(24), "Someone in the file: ORDERS !!!");
  ASSERT_EQ(sound.tones.size(), 1u);
  EXPECT_EQ(sound.tones[0].frequency_hz, 2323);
  EXPECT_GE(clock.elapsed_ms() - start, 6000);
  table_in_use_message("Someone using DATABASE: ORDERS EXCLUSIVELY!!!", true);
  EXPECT_EQ(row_text(24), "");
}

TEST_F(PanelTest, NameFieldRunsThePickerWhenLeft) {
  ProcFrame frame("T_NAMES");
  memvars().declare_private("THEDB");
  memvars().assign("THEDB", Value::character(std::string(20, ' ')));
  int calls = 0;
  // A picker that lists nothing and puts its choice into the variable.
  register_procedure("T_PICK", [&calls](std::vector<Value>&) {
    ++calls;
    memvars().assign("THEDB", Value::character("PARTS" + std::string(15, ' ')));
    return Value::logical(true);
  });
  display.type_text("C*");
  display.push_key(keys::kEnter);
  EXPECT_TRUE(read_picked_name({.row = 12, .col = 5, .label = "Database Name:", .variable = "THEDB",
                                .picker = "T_PICK"}));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(text_var("THEDB"), "PARTS" + std::string(15, ' '));
  EXPECT_EQ(text(12, 5, 14), "Database Name:");

  display.push_key(keys::kEsc);
  EXPECT_FALSE(read_picked_name({.row = 12, .col = 5, .label = "Database Name:", .variable = "THEDB",
                                 .picker = "T_PICK"}));
}

}  // namespace
}  // namespace zirm
