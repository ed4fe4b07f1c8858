// The utilities in the 25-, 43- and 50-row modes, run as the utilities menu runs them: each
// screen stands in the top rows with the rows below it cleared while it is up, its status
// texts (the record status, the pickers' and the listing's prompts, the messages) on the
// last row of the mode, and the screen it was opened over back when it ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "help/help_fixture.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen_output.h"
#include "utilities/utilities.h"
#include "utilities_fixture.h"

namespace zirm::testing {
namespace {

const std::vector<FieldDesc> kFields = {{"NAME", 'C', 10, 0, 0}, {"QTY", 'N', 6, 2, 0}};

class TallModesTest : public UtilitiesTest {
 protected:
  void SetUp() override {
    UtilitiesTest::SetUp();
    shown.set_idle_limit_ms(600'000);
    attach_display(&shown);
    table("STOCK.DBF", kFields, {{"BETA", "  1.00"}, {"ALPHA", "  2.00"}, {"GAMMA", "  3.00"}});
  }
  void TearDown() override {
    attach_display(&display);
    UtilitiesTest::TearDown();
  }

 public:
  void press(std::initializer_list<int> codes) {
    for (int c : codes) shown.push_key(c, kTypingMs);
  }
  void enter_text(const char* text) {
    for (const char* p = text; *p; ++p) shown.push_key(static_cast<unsigned char>(*p), kTypingMs);
  }

 protected:
  // The screen in the mode, every row holding a text of the screen underneath.
  void screen_of_rows(int mode, int rows) {
    memvars().assign("D_SMODE", Value::number(mode));
    ASSERT_TRUE(screen().set_rows(rows));
    for (int row = 0; row < rows; ++row) say(row, 0, "underneath " + std::to_string(row));
  }

  RecordingDisplay shown;
};

// One operation of the menu, the keys that lead to the moment looked at, and the text the
// status row shows then.
struct Case {
  const char* what;
  int code;
  std::function<void(TallModesTest&)> keys_to_look;
  std::function<void(TallModesTest&)> keys_to_end;
  const char* status_text;
  int status_col;
};

TEST_F(TallModesTest, EveryUtilityStandsInTheTopRowsWithItsStatusOnTheLastRow) {
  const Case cases[] = {
      {"the browse's record status", 2,
       [](TallModesTest& t) {
         t.enter_text("STOCK");
         t.press({key::kEnter, key::kCtrlU, key::kDown});
       },
       [](TallModesTest& t) { t.press({key::kUp, key::kCtrlU, key::kEsc}); }, "<DELETED>", 28},
      {"the browse's record count", 2,
       [](TallModesTest& t) {
         t.enter_text("STOCK");
         t.press({key::kEnter, key::kDown, key::kDown});
       },
       [](TallModesTest& t) { t.press({key::kEsc}); }, "2/3", 58},
      {"the table picker's prompt", 2, [](TallModesTest& t) { t.press({key::kEnter, key::kDown}); },
       [](TallModesTest& t) { t.press({key::kEsc}); }, "PRESS  Esc  TO ABORT...", 28},
      {"the listing's prompt", 9,
       [](TallModesTest& t) {
         t.enter_text("STOCK");
         t.press({key::kEnter, key::kEnter, key::kEnter});
         t.enter_text("S");  // to the screen; the space is taken at the pause after the list
         t.enter_text(" ");
       },
       [](TallModesTest&) {}, "......PRESS ANY KEY TO CONTINUE......", 21},
      {"the structure editor's message", 4,
       [](TallModesTest& t) {
         t.enter_text("NEWT");
         t.press({key::kEnter, key::kEnter});
         t.enter_text("NAME");  // a field without a type
         t.press({key::kEnter, key::kCtrlW, key::kDown});
       },
       [](TallModesTest& t) { t.press({key::kEsc}); }, "correct it, or leave with Esc", -1},
  };
  const struct Mode {
    int mode;
    int rows;
  } modes[] = {{1, 25}, {2, 43}, {3, 50}};
  for (const Mode& m : modes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.what << " in " << m.rows << " rows");
      screen_of_rows(m.mode, m.rows);
      const std::vector<Cell> before = screen().cells();
      shown.shown.clear();
      c.keys_to_look(*this);
      const size_t look_at = shown.keys_left() - 1;
      c.keys_to_end(*this);
      set_lastkey(key::kEnter);  // the menu's choice
      BKDOOR(c.code);
      ASSERT_EQ(shown.keys_left(), 0u);
      ASSERT_GT(shown.shown.size(), look_at);
      const ShownScreen& s = shown.shown[look_at];
      ASSERT_EQ(s.rows, m.rows);
      const int last = m.rows - 1;
      const std::string status = s.text(last, 0, 80);
      if (c.status_col >= 0) {
        EXPECT_EQ(s.text(last, c.status_col, static_cast<int>(std::string(c.status_text).size())), c.status_text)
            << status;
      } else {
        EXPECT_NE(status.find(c.status_text), std::string::npos) << status;
      }
      // Below the top rows, where the screen underneath stood, nothing but the status row.
      for (int row = 24; row < last; ++row) EXPECT_EQ(s.row_text(row), "") << "row " << row;
      if (m.rows > 25) {
        EXPECT_FALSE(s.shows("underneath " + std::to_string(last)));
      }
      // The screen it was opened over is back.
      EXPECT_TRUE(screen().cells() == before);
    }
  }
}

}  // namespace
}  // namespace zirm::testing
