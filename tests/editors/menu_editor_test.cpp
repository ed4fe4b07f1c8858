// The menu editor on the headless screen: its screen, the browse in program-name order, the
// edit form with its offers and the slash repair, adding, the delete toggle, the search by
// typing, and the cases in which nothing is written.
#include "editors/menu_editor.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "common/scheme_colors.h"
#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/procedures.h"
#include "services/data/table.h"
#include "editors/editor_fixture.h"
#include "support_lib/child_process.h"

namespace zirm::testing {
namespace {

constexpr int kCtrlN = keys::kCtrlN;
constexpr int kF2 = -1;

class MenuEditorTest : public LookingEditorTest {
 protected:
  static uint8_t scheme_attr(const char* variable) {
    ColorSetting c;
    apply_color_string(c, scheme_color(variable));
    return c.standard;
  }

  // The record number of the first record whose PROGRAM begins with the text, 0 for none.
  int64_t recno_of(const std::string& program) {
    AreaGuard guard(9);
    WorkArea& a = workareas().current();
    a.use("ZIRMMENU");
    int64_t found = 0;
    for (a.go_top(); !a.eof() && found == 0; a.skip()) {
      if (a.get_field(0).text().rfind(program, 0) == 0) found = a.recno();
    }
    a.close();
    return found;
  }
};

TEST_F(MenuEditorTest, ScreenShowsTheFrameBannerKeyHelpAndTheFirstEntryInNameOrder) {
  look([this] {
    EXPECT_EQ(at(9, 1, 1), "\xC7");
    EXPECT_EQ(at(9, 2, 76), std::string(76, '\xC4'));
    EXPECT_EQ(at(14, 78, 1), "\xB6");
    EXPECT_EQ(row_text(23), " Esc (Exit)   F1 (Help)   F2 (Edit)   Ctrl N (Add)   Ctrl U (Delete)");
    EXPECT_EQ(attr(23, 79), scheme_attr("INVERSE1"));
    // The banner: blocks and their shade in magenta on rows 2 to 8.
    int blocks = 0;
    for (int row = 2; row <= 8; ++row) {
      for (int col = 5; col < 70; ++col) {
        if (at(row, col, 1) == "\xDB") {
          ++blocks;
          EXPECT_EQ(attr(row, col), scheme_attr("MAGENTA"));
        }
      }
    }
    EXPECT_GT(blocks, 100);
    EXPECT_EQ(at(10, 4, 8), "Program:");
    EXPECT_EQ(attr(10, 4), scheme_attr("GREEN"));
    EXPECT_EQ(at(10, 13, 15), "Accts Payable  ");
    EXPECT_EQ(at(10, 39, 12), "AP          ");
    EXPECT_EQ(at(12, 14, 4), "\\AP ");
    EXPECT_EQ(at(13, 66, 10), "0         ");
    EXPECT_EQ(attr(10, 13), scheme_attr("WHITE"));
    // The browse: field names as headings, entries in name order below the separator.
    EXPECT_NE(row_text(15).find("PROGRAM"), std::string::npos);
    EXPECT_NE(row_text(16).find("\xC4\xD2\xC4"), std::string::npos);
    EXPECT_EQ(at(17, 2, 13), "Accts Payable");
    EXPECT_EQ(at(18, 2, 13), "Accts Receive");
  });
  display.push_key(keys::kEsc);
  const std::string before = save_screen_image();
  MENUBROW();
  EXPECT_EQ(save_screen_image(), before);
  EXPECT_EQ(hot_key(keys::kF1), "");
  EXPECT_EQ(workareas().area(1).alias(), "ZIRMMENU");
  EXPECT_EQ(index_count(), 1);
}

TEST_F(MenuEditorTest, ReachableByNameAsTheConfigurationMenuCallsIt) {
  display.push_key(keys::kEsc);
  std::vector<Value> none;
  ASSERT_NE(find_procedure("MENUBROW"), nullptr);
  (*find_procedure("MENUBROW"))(none);
  EXPECT_EQ(display.keys_left(), 0u);
}

TEST_F(MenuEditorTest, CtrlNAddsAnEntryWhoseFormOffersTheDirectoryTodayAndNow) {
  display.push_key(kCtrlN);
  std::string time_offered;
  look([&, this] {
    time_offered = at(13, 49, 8);
    // The form's key help on the status row; the location offered is the current
    // directory with its separator.
    EXPECT_EQ(row_text(24), " Press   Esc  to Abort,  PgUp/PgDn  to Save and Exit");
    EXPECT_EQ(attr(24, 9), scheme_attr("YELLOW"));
    EXPECT_EQ(attr(24, 0), scheme_attr("GREEN"));
    EXPECT_EQ(at(12, 14, 9), "C:\\WORK\\ ");
    EXPECT_EQ(time_offered.size(), 8u);
    EXPECT_EQ(time_offered[2], ':');
    EXPECT_EQ(at(10, 56, 10), "Password: ");
  });
  display.type_text("Aardvark\r");
  display.type_text("aard.sh\r");
  display.type_text("se\r");  // the entry password: one "*" per character, never the letters
  look([this] { EXPECT_EQ(at(10, 66, 7), "**     "); });
  display.type_text("The first entry\r");
  display.push_keys({keys::kPgDn, keys::kEsc});
  MENUBROW();
  const int64_t recno = recno_of("Aardvark");
  ASSERT_EQ(recno, 32);
  EXPECT_EQ(rtrim(field_of("ZIRMMENU.DBF", recno, "PROG_NAME")), "aard.sh");
  EXPECT_EQ(field_of("ZIRMMENU.DBF", recno, "PASSWORD"), "SE     ");
  EXPECT_EQ(field_of("ZIRMMENU.DBF", recno, "DESC").substr(0, 16), "The first entry ");
  EXPECT_EQ(rtrim(field_of("ZIRMMENU.DBF", recno, "LOCATION")), "C:\\WORK");
  EXPECT_EQ(field_of("ZIRMMENU.DBF", recno, "LASTTIME"), time_offered);
  EXPECT_NE(field_of("ZIRMMENU.DBF", recno, "LASTDATE"), "        ");
  // The index took the new entry at once: it is the first in name order.
  open_menu();
  workareas().current().go_top();
  EXPECT_EQ(workareas().current().recno(), recno);
  EXPECT_EQ(workareas().current().table()->locked_record(), 0);
}

TEST_F(MenuEditorTest, EscInTheFormStillDropsTheTrailingSlashOfTheLocation) {
  // A blank entry added and confirmed as it is sorts first; its location is then given a
  // slash by a second form, confirmed, and a third form left with Esc keeps it without.
  display.push_key(kCtrlN);
  display.push_key(keys::kPgDn);
  display.push_key(kF2);
  display.type_text("\r\r\r\r");
  display.type_text("\\TOOLS\\");
  display.push_key(keys::kCtrlY);
  display.push_key(keys::kPgDn);
  display.push_key(keys::kEsc);
  MENUBROW();
  open_menu();
  WorkArea& a = workareas().current();
  a.go_top();
  EXPECT_EQ(a.lastrec(), 32);
  EXPECT_EQ(rtrim(a.get_field(a.field_index("LOCATION")).text()), "\\TOOLS");

  // The slash written straight into the table, then a form left with Esc.
  ASSERT_TRUE(a.lock());
  a.put_field(a.field_index("LOCATION"), Value::character("\\TOOLS\\"));
  a.unlock();
  a.close();
  display.push_keys({kF2, keys::kEsc, keys::kEsc});
  MENUBROW();
  open_menu();
  workareas().current().go_top();
  EXPECT_EQ(rtrim(workareas().current().get_field(3).text()), "\\TOOLS");
}

// Esc on the form Ctrl-N opened takes the new entry back: the table and its index are as
// before, nothing is locked, and the bar is on the entry it was on.
TEST_F(MenuEditorTest, CtrlNThenEscLeavesNoEntryBehind) {
  display.push_keys({keys::kDown, keys::kDown, kCtrlN});
  look([this] { EXPECT_EQ(at(10, 13, 15), std::string(15, ' ')); });
  display.push_key(keys::kEsc);
  look([this] { EXPECT_EQ(at(10, 13, 15), "Bank Reconcile "); });
  display.push_key(keys::kEsc);
  MENUBROW();
  WorkArea& a = workareas().area(1);
  EXPECT_EQ(a.lastrec(), 31);
  EXPECT_EQ(a.table()->locked_record(), 0);
  AreaGuard guard(1);
  int entries = 0;
  for (a.go_top(); !a.eof(); a.skip()) ++entries;
  EXPECT_EQ(entries, 31);
  a.go_top();
  EXPECT_EQ(a.get_field(0).text(), "Accts Payable  ");
}

// Another station appended behind the new entry while its form was open: Esc can no longer
// take it back out of the file, so it is marked deleted.
TEST_F(MenuEditorTest, CtrlNThenEscMarksTheEntryDeletedWhenAnotherStationAppendedBehindIt) {
  display.push_key(kCtrlN);
  look([] {
    EXPECT_EQ(run_in_child([] {
                WorkArea& other = workareas().area(200);
                other.use("ZIRMMENU");
                other.append_blank();
                if (neterr() || other.recno() != 33) return 1;
                other.put_field(0, Value::character("Zzz Other"));
                other.close();
                return 0;
              }),
              0);
  });
  display.push_keys({keys::kEsc, keys::kEsc});
  MENUBROW();
  EXPECT_EQ(workareas().area(1).lastrec(), 33);
  AreaGuard guard(9);
  WorkArea& a = workareas().current();
  a.use("ZIRMMENU");
  a.go_to(32);
  EXPECT_TRUE(a.deleted());
  EXPECT_EQ(a.get_field(0).text(), std::string(15, ' '));
  a.go_to(33);
  EXPECT_FALSE(a.deleted());
  a.close();
}

TEST_F(MenuEditorTest, CtrlUTogglesTheDeletedMarkShownOnTheStatusLine) {
  display.push_key(keys::kDown);
  display.push_key(keys::kCtrlU);
  look([this] { EXPECT_EQ(at(24, 28, 9), "<DELETED>"); });
  display.push_key(keys::kCtrlU);
  look([this] { EXPECT_EQ(at(24, 28, 9), "         "); });
  display.push_key(keys::kCtrlU);
  display.push_key(keys::kEsc);
  MENUBROW();
  const int64_t recno = recno_of("Accts Receive");
  AreaGuard guard(9);
  workareas().current().use("ZIRMMENU");
  workareas().current().go_to(recno);
  EXPECT_TRUE(workareas().current().deleted());
  workareas().current().close();
}

TEST_F(MenuEditorTest, TypingANameFindsItButASemicolonDoesNot) {
  display.type_text("P");
  look([this] { EXPECT_EQ(at(15, 12, 17), "Enter PROGRAM:  P"); });
  display.type_text("ay\r");
  look([this] { EXPECT_EQ(at(10, 13, 15), "Payroll        "); });
  display.type_text(";");
  look([this] {
    EXPECT_NE(at(15, 12, 6), "Enter ");
    EXPECT_EQ(at(10, 13, 15), "Payroll        ");
  });
  display.push_key(keys::kEsc);
  MENUBROW();
  EXPECT_EQ(display.keys_left(), 0u);
}

TEST_F(MenuEditorTest, OnAnEmptyTableF2AndLettersDoNothingButATone) {
  open_menu();
  workareas().current().close();
  {
    AreaGuard guard(9);
    workareas().current().use("ZIRMMENU", true);
    workareas().current().zap();
    workareas().current().close();
  }
  ASSERT_TRUE(CINDEX("ZIRMMENU", "ZIRMMENU", "PROGRAM"));
  workareas().close_all();
  display.push_keys({kF2, 'P', keys::kEsc});
  MENUBROW();
  open_menu();
  EXPECT_EQ(workareas().current().lastrec(), 0);
  ASSERT_EQ(sound.tones.size(), 1u);
  EXPECT_EQ(sound.tones[0].frequency_hz, 2323);
}

TEST_F(MenuEditorTest, BrowseMasksThePasswords) {
  open_menu();
  WorkArea& a = workareas().current();
  a.go_top();
  ASSERT_TRUE(a.lock());
  a.put_field(a.field_index("PASSWORD"), Value::character("SECRET"));
  a.unlock();
  a.close();
  // Ctrl-End shows the last column, the password.
  display.push_key(keys::kCtrlEnd);
  look([this] {
    const std::string rows = row_text(17) + row_text(18);
    EXPECT_EQ(rows.find("SECRET"), std::string::npos);
    EXPECT_NE(row_text(17).find("*******"), std::string::npos) << row_text(17);
    EXPECT_EQ(row_text(18).find("*"), std::string::npos);
  });
  display.push_key(keys::kEsc);
  MENUBROW();
}

TEST_F(MenuEditorTest, TableHeldExclusivelyElsewhereGivesTheToneAndReturns) {
  ChildProcess other([] {
    workareas().area(9).use("ZIRMMENU", true);
    return 0;
  });
  ASSERT_TRUE(other.wait_ready());
  const std::string before = save_screen_image();
  MENUBROW();
  EXPECT_EQ(other.release(), 0);
  EXPECT_EQ(save_screen_image(), before);
  ASSERT_FALSE(sound.tones.empty());
  EXPECT_EQ(sound.tones.back().frequency_hz, 2323);
  EXPECT_FALSE(workareas().area(1).used());
}

// In every mode the status row is the screen's last and shows the record status (the
// deleted mark, the record count); the key-help line stands on the row above it, the frame
// ends two rows above that; the edit form's key help takes the status row while the form
// is open, and the record status comes back when it closes.
TEST_F(MenuEditorTest, InEveryModeTheStatusRowIsTheLastAndTheKeyHelpStandsAboveIt) {
  static constexpr const char* kKeyHelp = " Esc (Exit)   F1 (Help)   F2 (Edit)   Ctrl N (Add)   Ctrl U (Delete)";
  struct Case {
    int mode;
    int rows;
  };
  for (const Case& c : {Case{1, 25}, Case{2, 43}, Case{3, 50}}) {
    SCOPED_TRACE(c.rows);
    memvars().assign("D_SMODE", Value::number(c.mode));
    ASSERT_TRUE(screen().set_rows(c.rows));
    const int last = c.rows - 1;
    const std::string second = std::to_string(recno_of("Accts Receive")) + "/";
    display.push_key(keys::kDown);
    display.push_key(keys::kCtrlU);
    look([this, last, second] {
      EXPECT_EQ(row_text(last - 1), kKeyHelp);
      EXPECT_EQ(at(last - 3, 1, 1), "\xC8");  // the frame's lower left corner
      EXPECT_EQ(at(last, 28, 9), "<DELETED>");
      EXPECT_EQ(at(last, 58, second.size()), second);
    });
    display.push_key(keys::kCtrlU);
    display.push_key(kF2);
    look([this, last] {
      EXPECT_EQ(row_text(last), " Press   Esc  to Abort,  PgUp/PgDn  to Save and Exit");
      EXPECT_EQ(row_text(last - 1), kKeyHelp);
    });
    display.push_key(keys::kEsc);
    look([this, last, second] {
      EXPECT_EQ(at(last, 28, 9), "         ");
      EXPECT_EQ(at(last, 58, second.size()), second);
    });
    display.push_key(keys::kEsc);
    MENUBROW();
  }
}

// The menu table as an older first start made it, command and folder 12 and 40 wide, with
// the sample entries, its index built.
void make_old_width_menu() {
  workareas().close_all();
  std::vector<FieldDesc> fields = menu_table_fields();
  for (FieldDesc& f : fields) {
    if (f.name == "PROG_NAME") f.length = 12;
    if (f.name == "LOCATION") f.length = 40;
  }
  ASSERT_EQ(create_table("ZIRMMENU.DBF", fields), 0);
  workareas().select(1);
  WorkArea& a = workareas().current();
  a.use("ZIRMMENU");
  for (const auto& [program, command] : {std::pair{"Accts Payable", "AP"}, {"Accts Receivable", "AR"}}) {
    a.append_blank();
    a.put_field(a.field_index("PROGRAM"), Value::character(program));
    a.put_field(a.field_index("PROG_NAME"), Value::character(command));
    a.put_field(a.field_index("LOCATION"), Value::character("\\AP"));
  }
  a.close();
  ASSERT_TRUE(CINDEX("ZIRMMENU", "ZIRMMENU", "PROGRAM"));
  workareas().close_all();
  workareas().select(1);
}

// A new menu table holds a command and a folder of 120 characters each, an old one 12 and
// 40: the form shows both in their 12 and 40 columns, scrolling, and the browse keeps its
// columns, over either table. A field takes as much as the table holds.
TEST_F(MenuEditorTest, CommandAndFolderScrollInTheirColumnsOverNewAndOldTables) {
  const std::string long_command = "less /srv/office/reports/" + std::string(30, 'r') + ".txt";  // 59
  const std::string long_folder = "/srv/office/" + std::string(60, 'f');                         // 72
  struct Case {
    bool old_widths;
    std::string command;  // typed
    std::string folder;   // typed
    std::string command_shown;  // in its 12 columns once typed
    std::string folder_shown;   // in its 40 columns once typed
  };
  const std::string old_folder = "/srv/office/" + std::string(28, 'f');  // 40
  const Case cases[] = {
      // The cursor stays after the last character typed, the text scrolled to the left.
      {false, long_command + "!", long_folder, long_command.substr(49) + "! ", long_folder.substr(33) + " "},
      // A full field: the password follows, so the cursor stays at its end (typing never
      // runs on into a password) until Enter hands it on.
      {true, "abcdefghijkl", old_folder, "abcdefghijkl", old_folder},
  };
  std::vector<std::string> browse_rows;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old_widths ? "old widths" : "new widths");
    if (c.old_widths) make_old_width_menu();
    // F2 on the first entry in name order: past the program, the command cleared and typed, then past
    // the password and the description to the folder.
    display.push_key(kF2);
    display.type_text("\r");
    display.push_key(keys::kCtrlY);
    display.type_text(c.command.c_str());
    look([&, this] {
      // The command in its 12 columns, nothing beyond them.
      EXPECT_EQ(at(10, 39, 12), c.command_shown);
      EXPECT_EQ(at(10, 51, 5), std::string(5, ' '));
      EXPECT_EQ(at(10, 56, 10), "Password: ");
    });
    display.type_text("\r\r\r");
    display.push_key(keys::kCtrlY);
    display.type_text(c.folder.c_str());
    look([&, this] {
      EXPECT_EQ(at(12, 14, 40), c.folder_shown);
      EXPECT_EQ(at(12, 54, 24), std::string(24, ' '));
    });
    display.push_key(keys::kPgDn);
    look([&, this] {
      // The form as the browse shows it: the first 12 and 40 characters.
      EXPECT_EQ(at(10, 39, 12), c.command.substr(0, 12));
      EXPECT_EQ(at(12, 14, 40), c.folder.substr(0, 40));
      browse_rows.push_back(row_text(15) + "\n" + row_text(16) + "\n" + row_text(17));
    });
    display.push_key(keys::kEsc);
    MENUBROW();
    const int64_t recno = recno_of("Accts Payable");
    EXPECT_EQ(rtrim(field_of("ZIRMMENU.DBF", recno, "PROG_NAME")), c.command);
    EXPECT_EQ(rtrim(field_of("ZIRMMENU.DBF", recno, "LOCATION")), c.folder);
  }
  // The browse's headings, separator and first row: the same columns over both tables.
  ASSERT_EQ(browse_rows.size(), 2u);
  EXPECT_NE(browse_rows[0].find("PROG_NAME"), std::string::npos) << browse_rows[0];
  const auto columns = [](std::string rows) {
    // The first row's command differs; the rest must match cell for cell.
    for (char& ch : rows) ch = ch == '\xBA' || ch == '\xD2' || ch == '\n' ? ch : ' ';
    return rows;
  };
  EXPECT_EQ(columns(browse_rows[0]), columns(browse_rows[1]));
}

}  // namespace
}  // namespace zirm::testing
