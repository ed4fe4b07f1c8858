/*
 * Tests the context help ZIRMHELP by queueing keys on the fixture's recording display, calling the
 * help for a procedure and field, and then checking the screen captured at each key and the
 * records read back from ZIRMHELP.DBF. Most tests make an empty help table first; one leaves it
 * out to check that only the key summary appears. The cases cover the no-note box, saving with
 * Ctrl W, Esc leaving the stored note alone, the key summaries of the standard waits, and
 * restoring the caller's screen and state. They also cover the manual reader reached by F1, and
 * notes at memo block edges as outside readers see them.
 */
#include "help/context_help.h"

#include <gtest/gtest.h>

#include <string>

#include "common/file_checks.h"
#include "common/help_key.h"
#include "help/help_fixture.h"
#include "help/help_table.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen_output.h"
#include "services/core/dates.h"
#include "services/core/settings.h"
#include "services/ui/pick_list.h"
#include "support/clock24.h"
#include "support_lib/memo_readers.h"

namespace zirm::testing {
namespace {

// Short names for the key codes that the scripts push; the display hands them back in the order
// they were queued.
constexpr int kCtrlW = keys::kCtrlW;
constexpr int kEsc = keys::kEsc;
constexpr int kEnter = keys::kEnter;
constexpr int kF1 = keys::kF1;

using ContextHelpTest = HelpTest;

// A screen with something on every row, so that a restore that misses a cell shows.
void fill_screen_with_rows() {
  // Rows run up to max_row inclusive, so after set_rows(43) or set_rows(50) the loop also labels
  // the rows of the taller screen.
  for (int row = 0; row <= screen().max_row(); ++row) say(row, 0, "row " + std::to_string(row) + " of the caller");
}

// With an empty table, the first call for a place appends its record at once with an empty note.
// Enter then dismisses the no-note box and Esc leaves the editor, and the record is still there.
TEST_F(ContextHelpTest, FormFieldPlaceGetsItsRecordOnTheFirstPressEvenWithoutANote) {
  make_help_table();
  keys.push_keys({kEnter, kEsc});  // past the "No Online Help" box, out of the editor
  ZIRMHELP("GETPASS", "PASSWORD");
  const auto saved = records();
  ASSERT_EQ(saved.size(), 1u);
  // ZIRMMENU is not among the arguments; the fixture sets D_MODULE to that name.
  EXPECT_EQ(saved[0].module, "ZIRMMENU");
  EXPECT_EQ(saved[0].procedure, "GETPASS");
  EXPECT_EQ(saved[0].field, "PASSWORD");
  EXPECT_EQ(saved[0].note, "");
  // The box for a place without a note was shown with the editing screen behind it.
  EXPECT_TRUE(at_key(0).shows("No Online Help Messages Exist for this prompt..."));
  EXPECT_TRUE(at_key(0).has(14, 17, "press  F1  to view the document for ZIRMMENU."));
  // Only a substring of row 1 is checked, since that row also holds more than the title.
  EXPECT_TRUE(at_key(0).row_text(1).find("[ ZIRM HELP    Called by Program: GETPASS   Variable: PASSWORD ]") !=
              std::string::npos);
  EXPECT_TRUE(at_key(0).has(22, 5, "Esc  (Exit)   Ctrl W (Save Changes)   F1 (Read Manual)"));
}

// Enter passes the no-note box, the typed text fills the editor and Ctrl W saves. The user is the
// THEUSER value set in the fixture.
TEST_F(ContextHelpTest, CtrlWStoresTheNoteWithDateAndUserAndTheNextPressShowsIt) {
  make_help_table();
  keys.push_keys({kEnter});
  keys.type_text("Choose the entry and press Enter.");
  keys.push_keys({kCtrlW});
  ZIRMHELP("ZIRMMENU", "");
  auto saved = records();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].note, "Choose the entry and press Enter.");
  EXPECT_EQ(saved[0].user, "ANN ADMIN");
  EXPECT_EQ(saved[0].date, today_julian());

  // Clearing the captured screens makes at_key(0) the screen of this second call's first key.
  keys.shown.clear();
  keys.push_keys({kEsc});
  ZIRMHELP("ZIRMMENU", "");
  // The stored note now opens straight in the editor, so the only key, Esc, is read with the note
  // at row 2, column 1, and with no box shown.
  EXPECT_TRUE(at_key(0).has(2, 1, "Choose the entry and press Enter."));
  EXPECT_FALSE(at_key(0).shows("No Online Help"));
  // A second call for the same place finds the existing record instead of appending another.
  EXPECT_EQ(records().size(), 1u);
}

// Types a text into the note editor, each CR LF as Enter.
void type_note(HeadlessDisplay& keys, const std::string& text) {
  // A CR pushes Enter and an LF is dropped, so each CR LF pair becomes one Enter. Every other byte
  // is pushed as its unsigned value, so bytes above 127 never become negative key codes.
  for (char c : text) {
    if (c == '\r') keys.push_keys({kEnter});
    if (c != '\r' && c != '\n') keys.push_keys({static_cast<unsigned char>(c)});
  }
}

// Help notes at the block edges, new and then replaced (a "Q" typed in front of each,
// which moves the 509-byte note out of its block), read alike by python3-dbf, dbfread and
// XBase.
TEST_F(ContextHelpTest, NotesAtTheBlockEdgesNewAndReplacedReadAlikeByEveryReader) {
  make_help_table();
  const std::vector<std::string> texts = memo_texts_at_block_edges();
  // First pass: each text gets its own place, EDGE0, EDGE1 and so on, so each save appends a new
  // record with a new memo.
  for (size_t i = 0; i < texts.size(); ++i) {
    keys.push_keys({kEnter});  // past the "No Online Help" box
    type_note(keys, texts[i]);
    keys.push_keys({kCtrlW});
    ZIRMHELP("EDGE" + std::to_string(i), "");
  }
  EXPECT_EQ(memos_as_readers_see(work("ZIRMHELP.DBF")), memo_lines_expected("HELP_NOTE", texts));

  std::vector<std::string> replaced;
  for (size_t i = 0; i < texts.size(); ++i) {
    // An empty stored note brings the no-note box back on the next call, so it needs an Enter
    // first; a non-empty note opens directly in the editor.
    if (texts[i].empty()) keys.push_keys({kEnter});  // the box again: the note is still empty
    // Only the first call gets Ins, yet every expected note has the Q in front, so the test
    // expects insert mode to hold for the later calls.
    if (i == 0) keys.push_keys({keys::kIns});       // typing goes in before the note
    keys.push_keys({'Q', kCtrlW});
    ZIRMHELP("EDGE" + std::to_string(i), "");
    // The expected notes are the old texts with Q in front, kept in record order.
    replaced.push_back("Q" + texts[i]);
  }
  EXPECT_EQ(memos_as_readers_see(work("ZIRMHELP.DBF")), memo_lines_expected("HELP_NOTE", replaced));
}

// Typing and then Esc leaves the note exactly as add_note wrote it. add_note sets no LASTUSER, so
// an empty user also shows that no save took place.
TEST_F(ContextHelpTest, EscInTheEditorKeepsTheStoredNote) {
  make_help_table();
  add_note("ZIRMMENU", "", "The old note");
  keys.type_text("XYZ ");
  keys.push_keys({kEsc});
  ZIRMHELP("ZIRMMENU", "");
  const auto saved = records();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].note, "The old note");
  EXPECT_EQ(saved[0].user, "");
}

TEST_F(ContextHelpTest, EditorShowsLineAndColumnThroughItsUserFunction) {
  make_help_table();
  add_note("ZIRMMENU", "", "one\r\ntwo");
  // Each key comes after a pause, so the editor is idle before it.
  for (int key : {keys::kDown, keys::kRight, kEsc}) keys.push_key(key, 100);
  ZIRMHELP("ZIRMMENU", "");
  // The editor's user function writes line/column at row 22, column 68. It shows 1/0 when Down is
  // read, and 2/1 when Esc is read, after Down and Right moved the cursor one line down and one
  // column right.
  EXPECT_EQ(at_key(0).text(22, 68, 10), "1/0       ");
  EXPECT_EQ(at_key(2).text(22, 68, 10), "2/1       ");
}

// One standard wait and where its key summary should appear: the heading's row and text at column
// 3, and one sample line with its row at column 5. PrintTo names the case by its procedure in test
// output.
struct SummaryCase {
  const char* procedure;
  int heading_row;
  const char* heading;
  int first_row;
  const char* first_line;
  friend void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.procedure; }
};

class KeySummaryTest : public HelpTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(KeySummaryTest, StandardWaitShowsItsKeysFirstAndThenTheNoteEditor) {
  const SummaryCase& c = GetParam();
  make_help_table();
  // 'x' ends the summary, Enter passes the no-note box and Esc closes the editor, so at_key(0) is
  // the summary and at_key(1) is the box.
  keys.push_keys({'x', kEnter, kEsc});
  ZIRMHELP(c.procedure, "");
  const ShownScreen& summary = at_key(0);
  EXPECT_EQ(summary.text(c.heading_row, 3, static_cast<int>(std::string(c.heading).size())), c.heading);
  EXPECT_EQ(summary.text(c.first_row, 5, static_cast<int>(std::string(c.first_line).size())), c.first_line);
  EXPECT_TRUE(summary.row_text(1).find(std::string("[ ZIRM ZIRMMENU HELP     Program:") + c.procedure) !=
              std::string::npos);
  EXPECT_TRUE(summary.row_text(24).find("Press any key to continue...") != std::string::npos);
  EXPECT_TRUE(at_key(1).shows("No Online Help Messages Exist"));
  // The record is stored with the wait's name as its procedure.
  EXPECT_EQ(records().at(0).procedure, c.procedure);
}

// Four waits, each named by its procedure; the ACHOICE summary starts lower, with its heading on
// row 6.
INSTANTIATE_TEST_SUITE_P(
    Waits, KeySummaryTest,
    ::testing::Values(
        SummaryCase{"WAITKEY", 3, "- Special keys for 'moving around' the User Manual Read Screen are:", 5,
                    "Left Arrow Key      - Move to your left"},
        SummaryCase{"DBEDIT", 3, "- Special keys for 'moving around' the BROWSE screen are:", 18,
                    "Esc                 - Exit the current operation"},
        SummaryCase{"MEMOEDIT", 3, "- Special keys for 'moving around' the EDITOR screen are:", 17,
                    "F2                  - Import another text file into your document"},
        SummaryCase{"ACHOICE", 6, "- Special keys for 'moving around' the Option Box are:", 12,
                    "Esc                 - ABORT and Exit"}),
    [](const auto& info) { return std::string(info.param.procedure); });

TEST_F(ContextHelpTest, SummaryColoursFollowTheScheme) {
  make_help_table();
  keys.push_keys({'x', kEnter, kEsc});
  ZIRMHELP("DBEDIT", "");
  const ShownScreen& summary = at_key(0);
  // scheme_attr resolves each colour variable to its standard attribute, so these checks pass only
  // if the summary takes its colours from the scheme variables.
  EXPECT_EQ(summary.attr(18, 5), scheme_attr("WHITE"));
  EXPECT_EQ(summary.attr(18, 9), scheme_attr("YELLOW"));
  EXPECT_EQ(summary.attr(20, 5), scheme_attr("MAGENTA"));
  EXPECT_EQ(summary.attr(3, 3), scheme_attr("CYAN"));
}

TEST_F(ContextHelpTest, WithoutHelpTableOnlyTheSummaryShowsAndEverythingIsAsBefore) {
  // The caller's table stays open in its area.
  ASSERT_EQ(create_table(work("MENU.DBF"), {{"PROGRAM", 'C', 15, 0, 0}}), 0);
  workareas().select(1);
  workareas().current().use("MENU.DBF");
  fill_screen_with_rows();
  set_color("GR+/B");
  const std::string color = SETCOLOR();
  screen().set_cursor(7, 9);
  settings().cursor = false;
  bind_help_key();
  // The snapshot is taken after all the set-up, so it includes the labelled rows and the colour
  // change.
  const std::vector<Cell> before = screen().cells();
  keys.push_keys({'x'});
  ZIRMHELP("ACHOICE", "");
  EXPECT_EQ(keys.shown.size(), 1u);
  EXPECT_EQ(screen().cells(), before);
  EXPECT_EQ(SETCOLOR(), color);
  EXPECT_EQ(screen().cursor_row(), 7);
  EXPECT_EQ(screen().cursor_col(), 9);
  EXPECT_FALSE(settings().cursor);
  EXPECT_EQ(workareas().selected(), 1);
  EXPECT_TRUE(workareas().area(1).used());
  EXPECT_EQ(hot_key(kF1), "ZIRMHELP");
  EXPECT_FALSE(shell_file_exists("ZIRMHELP.DBF"));
}

// In every mode the key summary is framed down to the row above the status row, where its
// note stands, and every row under the help comes back when it ends.
TEST_F(ContextHelpTest, EveryRowUnderTheHelpIsRestoredInEveryMode) {
  make_help_table();
  for (const int rows : {25, 43, 50}) {
    SCOPED_TRACE(rows);
    ASSERT_TRUE(screen().set_rows(rows));
    // D_SMODE is 1, 2 or 3 for 25, 43 or 50 rows.
    memvars().assign("D_SMODE", Value::number(rows == 25 ? 1 : rows == 43 ? 2 : 3));
    fill_screen_with_rows();
    // A non-help area is selected, so the test can check that the help goes back to it after using
    // its own area.
    workareas().select(4);
    const std::vector<Cell> before = screen().cells();
    keys.shown.clear();
    // Keys end the summary, enter a note and save it, so the help table is opened and written in
    // each round.
    keys.push_keys({'x', kEnter});
    keys.type_text("typed");
    keys.push_keys({kCtrlW});
    ZIRMHELP("ACHOICE", "");
    // The captured summary reaches row rows-2, and its prompt sits on the last row, rows-1,
    // whichever mode is set.
    EXPECT_EQ(at_key(0).text(rows - 2, 0, 1), "\xC0");
    EXPECT_NE(at_key(0).text(rows - 1, 0, 80).find("Press any key to continue..."), std::string::npos);
    const std::vector<Cell>& after = screen().cells();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      // Cells are stored 80 per row, so the index splits into a row and a column for the failure
      // message.
      ASSERT_EQ(after[i], before[i]) << "row " << i / 80 << " column " << i % 80;
    }
    EXPECT_EQ(workareas().selected(), 4);
    // The help's own area is closed again once the help ends.
    EXPECT_FALSE(workareas().area(kHelpArea).used());
  }
}

TEST_F(ContextHelpTest, F1InTheNoNoteBoxOpensTheManualAndClosingItClosesTheEditorUnsaved) {
  make_help_table();
  write_file(work("ZIRMMENU.DOC"), "The manual of the menu.\r\n");
  keys.push_keys({kF1, kEsc});
  ZIRMHELP("ZIRMMENU", "");
  // The second key was read by the manual reader.
  EXPECT_EQ(at_key(1).text(0, 0, 11), " Esc (Exit)");
  EXPECT_TRUE(at_key(1).shows("The manual of the menu."));
  // Its Esc was stuffed for the editor, which closed without saving.
  EXPECT_EQ(LASTKEY(), kEsc);
  // The record appended on entry survives, but no save touched it, so LASTUSER stays empty; F1 is
  // bound to ZIRMHELP again afterwards.
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0].user, "");
  EXPECT_EQ(hot_key(kF1), "ZIRMHELP");
}

TEST_F(ContextHelpTest, F1InTheEditorOpensTheManualAndTheEditorGoesOnAfterIt) {
  make_help_table();
  add_note("ZIRMMENU", "", "A note");
  write_file(work("ZIRMMENU.DOC"), "The manual of the menu.\r\n");
  // Right moves onto the blank in "A note", F1 opens the manual and its Esc closes it, then "!"
  // and Ctrl W follow. The saved "A!note" shows that "!" replaced the blank at column 1, so the
  // cursor came back to the same place.
  keys.push_keys({keys::kRight, kF1, kEsc});
  keys.type_text("!");
  keys.push_keys({kCtrlW});
  ZIRMHELP("ZIRMMENU", "");
  EXPECT_TRUE(at_key(2).shows("The manual of the menu."));
  // Left and Right were stuffed: the cursor is back where it was, and the editing went on.
  EXPECT_EQ(records()[0].note, "A!note");
}

TEST_F(ContextHelpTest, HotKeyOfAPickListNamesThePickList) {
  make_help_table();
  bind_help_key();
  Value items = Value::array(2);
  (*items.arr())[0] = Value::character("One");
  (*items.arr())[1] = Value::character("Two");
  // F1 inside ACHOICE opens the help for the place ACHOICE: 'x' closes the summary, Enter passes
  // the box and Esc closes the editor. The final Enter picks the first item, so ACHOICE returns 1.
  keys.push_keys({kF1, 'x', kEnter, kEsc, kEnter});
  ProcFrame caller("ZIRMMENU");
  EXPECT_EQ(ACHOICE(5, 5, 10, 30, items), 1);
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0].procedure, "ACHOICE");
  EXPECT_TRUE(at_key(1).shows("- Special keys for 'moving around' the Option Box are:"));
}

TEST_F(ContextHelpTest, ClockStaysStoppedAfterTheHelp) {
  make_help_table();
  // A clock is set going before the call, and the test expects the help to leave it stopped.
  ASSERT_TRUE(CLOCK24(11, 60, 31));
  keys.push_keys({kEnter, kEsc});
  ZIRMHELP("ZIRMMENU", "");
  EXPECT_FALSE(CLOCK24());
}

TEST_F(ContextHelpTest, ScreenNamesItsOwnHelpPlace) {
  make_help_table();
  bind_help_key();
  // F1 in the wait opens the help for the place named by HelpPlaceScope, F_PDRIVER/NAME. Enter and
  // Esc leave the box and the editor, 'q' is the key the wait returns, and READVAR is empty
  // afterwards.
  keys.push_keys({kF1, kEnter, kEsc, 'q'});
  {
    HelpPlaceScope place("F_PDRIVER", "NAME");
    EXPECT_EQ(wait_state_key(), 'q');
  }
  EXPECT_EQ(READVAR(), "");
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0].procedure, "F_PDRIVER");
  EXPECT_EQ(records()[0].field, "NAME");
}

TEST_F(ContextHelpTest, ScreenReadingItsOwnKeysOpensTheHelpByName) {
  make_help_table();
  keys.push_keys({kEnter, kEsc});
  // A screen with its own key loop opens the help by passing its name, which becomes the record's
  // procedure.
  show_help_for("F_OWNLOOP");
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0].procedure, "F_OWNLOOP");
}

}  // namespace
}  // namespace zirm::testing
