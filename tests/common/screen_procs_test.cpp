// The small screen procedures: the shadowed box, centred text, the record status line and
// the functions usable inside expression strings.
#include <gtest/gtest.h>

#include "common/screen_procs.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/data/table.h"
#include "services/expr/expr.h"
#include "services/ui/forms.h"
#include "shell/shell_fixture.h"
#include "support/screen_helpers.h"

namespace zirm::testing {
namespace {

class ScreenProcsTest : public ShellTest {};

// The shadow lies one column to the left and one row below the frame, so row 9 is shadowed from
// column 9 through 20 and column 21 keeps the cleared blank.
TEST_F(ScreenProcsTest, BoxHasADoubleFrameAndAShadowLeftAndBelow) {
  // Printed first so the check on row 6 shows that the box clears its inside.
  PRINT(6, 10, "inside");
  F_SBOX(5, 10, 8, 20, "W+/B", true);
  EXPECT_EQ(text(5, 9, 12), " \xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(text(6, 9, 12), "\xB0\xBA         \xBA");  // cleared inside
  EXPECT_EQ(text(8, 9, 12), "\xB0\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
  EXPECT_EQ(text(9, 9, 13), std::string(12, '\xB0') + " ");
  EXPECT_EQ(attr(6, 11), 0x1F);
  EXPECT_EQ(screen().colors().standard, 0x1F);  // the colour stays set
  // Without a shadow, the row below and the column to the left stay as the earlier clear left
  // them.
  F_SBOX(15, 10, 17, 20, "W/N", false);
  EXPECT_EQ(text(18, 9, 3), "   ");
  EXPECT_EQ(text(16, 9, 1), " ");
}

// The start column is the integer part of (80 - length) / 2: length 3 gives 38.5, so 38; length 1
// gives 39.5, so 39; length 81 gives -0.5, so 0.
TEST_F(ScreenProcsTest, CentredTextStartsAtTheIntegerPartOfTheHalf) {
  struct Case {
    int length;
    int column;
  } cases[] = {{3, 38}, {4, 38}, {1, 39}, {80, 0}, {81, 0}};
  for (const Case& c : cases) {
    clear_screen();
    CENTER1(std::string(static_cast<size_t>(c.length), 'x'), 3);
    EXPECT_EQ(text(3, 0, 80).find('x'), static_cast<size_t>(c.column)) << c.length;
  }
}

TEST_F(ScreenProcsTest, StatusLineShowsTheRecordState) {
  ASSERT_EQ(create_table(work("T.DBF"), {{"A", 'C', 5, 0, 0}}), 0);
  WorkArea& a = workareas().current();
  a.use("T", true);
  // An empty table shows <NONE> in the record field, which is 21 columns wide from column 58.
  STATLINE2();
  EXPECT_EQ(text(24, 58, 21), "<NONE>               ");
  for (int i = 0; i < 12; ++i) a.append_blank();
  a.go_to(3);
  a.delete_record();
  READINSERT(true);
  STATLINE2();
  EXPECT_EQ(text(24, 4, 11), "<INSERT ON>");
  EXPECT_EQ(text(24, 28, 9), "<DELETED>");
  EXPECT_EQ(text(24, 58, 21), "3/12                 ");
  READINSERT(false);
  a.go_to(12);
  STATLINE2();
  EXPECT_EQ(text(24, 4, 11), std::string(11, ' '));
  EXPECT_EQ(text(24, 28, 9), std::string(9, ' '));
  EXPECT_EQ(text(24, 58, 21), "12/12                ");
  // The position passes the last record, and <EOF> is right-aligned in the same 21 columns.
  a.skip();  // past the last record
  STATLINE2();
  EXPECT_EQ(text(24, 58, 21), "                <EOF>");

  // In the 43- and 50-row modes the status line is the last row, as in 25 rows.
  memvars().declare_public("D_SMODE");
  // Record 3 is still marked deleted, so each mode's last row should show <DELETED> and 3/12 while
  // row 24 stays blank.
  for (const int rows : {43, 50}) {
    SCOPED_TRACE(rows);
    memvars().assign("D_SMODE", Value::number(rows == 43 ? 2 : 3));
    ASSERT_TRUE(screen().set_rows(rows));
    clear_screen();
    a.go_to(3);  // marked deleted above
    STATLINE2();
    EXPECT_EQ(text(rows - 1, 28, 9), "<DELETED>");
    EXPECT_EQ(text(rows - 1, 58, 21), "3/12                 ");
    EXPECT_EQ(row_text(24), "");
  }
}

TEST_F(ScreenProcsTest, FunctionsInsideExpressions) {
  EXPECT_EQ(evaluate("ALLTRIM('  two words  ')").text(), "two words");
  // TTONE and CENTER1 return empty text, so the sum is "[]", but the tone still sounds and the
  // text is still drawn.
  EXPECT_EQ(evaluate("'[' + TTONE(440, 2) + CENTER1('mid', 2) + ']'").text(), "[]");
  ASSERT_EQ(sound.tones.size(), 1u);
  EXPECT_EQ(sound.tones[0].frequency_hz, 440);
  EXPECT_EQ(text(2, 38, 3), "mid");
  // With .F., no shadow is drawn and the call yields empty text.
  EXPECT_EQ(evaluate("F_SBOX(1, 1, 3, 10, 'W/N', .F.)").text(), "");
  EXPECT_EQ(text(1, 1, 1), "\xC9");
}

}  // namespace
}  // namespace zirm::testing
