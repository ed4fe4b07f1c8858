// Table text on the screen: the browse, the forms, the memo window and the field strip show
// a table's bytes as the characters of its code page, keep the program's own lines in code
// page 437, and store a typed character as the table's byte, refusing one it lacks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "services/core/settings.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "services/ui/browse.h"
#include "services/ui/memo_editor.h"
#include "support_lib/code_page_tables.h"
#include "support_lib/scratch_dir.h"
#include "services/ui/form_fixture.h"
#include "utilities/utilities.h"

namespace zirm {
namespace {

using testing::ScratchDir;
using testing::run_command;

class TableTextTest : public FormFixture {
 protected:
  // Opens a fixture table marked with `driver`.
  void open(uint8_t driver, const std::vector<testing::FixtureField>& fields,
            const std::vector<std::vector<std::string>>& rows) {
    path_ = dir_.file("T.DBF");
    testing::write_fixture_table(path_, driver, fields, rows);
    workareas().current().use(path_, true);
    ASSERT_TRUE(workareas().current().used());
  }
  void open_1252(uint8_t driver = 0x57) { open(driver, testing::letter_fields(), testing::letter_rows_1252()); }
  void open_850() { open(0x02, testing::dos_letter_fields(), testing::letter_rows_850()); }

  // A browse of the table's names over the whole screen, left with Esc at once.
  void browse_names() {
    display.push_key(keys::kEsc);
    DbeditArgs a;
    a.top = 0;
    a.left = 0;
    a.bottom = 10;
    a.right = 79;
    a.columns = strings({"NAME", "CITY"});
    a.column_separators = Value::character(" \xBA ");
    DBEDIT(a);
  }

  static Value strings(std::initializer_list<const char*> texts) {
    auto data = std::make_shared<ArrayData>();
    for (const char* t : texts) data->push_back(Value::character(t));
    return Value::array(data);
  }

  // The NAME field's bytes in record `recno`, trailing blanks removed.
  static std::string name_of(int64_t recno) {
    WorkArea& a = workareas().current();
    a.go_to(recno);
    std::string s = a.get_field(0).text();
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }

  ScratchDir dir_;
  std::string path_;
};

TEST_F(TableTextTest, TheBrowseShowsEachTablesLettersAndItsOwnLinesIn437) {
  struct Case {
    const char* what;
    uint8_t driver;
    bool ansi;  // the rows of code page 1252, else those of 850
    CodePage setting;
    std::vector<std::string> shown;  // each row from column 0, as the screen shows it
  };
  const Case cases[] = {
      {"0x57", 0x57, true, CodePage::k437,
       {"ação         ║ Alto da Nação", "Müller       ║", "Œuvre        ║", "€ 5          ║"}},
      {"0x02", 0x02, false, CodePage::k1252, {"ação         ║ Alto da Nação", "Müller       ║", "Ñandú        ║"}},
      {"0 with the setting at 1252", 0x00, true, CodePage::k1252,
       {"ação         ║ Alto da Nação", "Müller       ║", "Œuvre        ║", "€ 5          ║"}},
      // Without the setting a table that says nothing is read as code page 437.
      {"0 without the setting", 0x00, true, CodePage::k437,
       {"aτπo         ║ Alto da Naτπo", "Mⁿller       ║", "îuvre        ║", "Ç 5          ║"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings().table_code_page = c.setting;
    if (c.ansi) {
      open_1252(c.driver);
    } else {
      open_850();
    }
    browse_names();
    for (size_t r = 0; r < c.shown.size(); ++r) {
      const std::string row = display.utf8_at(2 + static_cast<int>(r), 0, 80);
      EXPECT_EQ(row.substr(0, c.shown[r].size()), c.shown[r]) << row;
    }
    // The heading and its field names are the program's.
    EXPECT_EQ(display.utf8_at(0, 0, 4), "NAME");
    workareas().current().close();
  }
}

TEST_F(TableTextTest, TypingStoresTheTablesBytesAndRefusesALetterItLacks) {
  struct Case {
    const char* what;
    bool ansi;
    const char* typed;       // UTF-8, typed over the name from its first column
    std::string stored;      // the name's bytes afterwards
    size_t tones;            // characters refused
  };
  const Case cases[] = {
      {"1252: ç and €", true, "ç€x", "\xE7\x80xo", 0},
      {"1252: Œ, then Ж it lacks", true, "ŒЖ", "\x8C\xE7\xE3o", 1},
      {"850: ç, then € it lacks", false, "ç€", "\x87\x87\xC6o", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sound.tones.clear();
    if (c.ansi) {
      open_1252();
    } else {
      open_850();
    }
    workareas().current().go_to(1);
    place_field(5, 0, "NAME");
    display.type_utf8(c.typed);
    display.push_key(keys::kEnter);
    read_form();
    EXPECT_EQ(name_of(1), c.stored);
    EXPECT_EQ(sound.tones.size(), c.tones);
    workareas().current().close();
  }
  // The independent reader reads the typed letters in the table's code page.
  open_1252();
  workareas().current().go_to(1);
  place_field(5, 0, "NAME");
  display.type_utf8("ç€");
  display.push_key(keys::kEnter);
  read_form();
  workareas().current().close();
  const std::string out = run_command("/usr/bin/python3 " ZIRM_TEST_TOOLS_DIR "/dbf_dump.py " + path_ + " cp1252 2>&1");
  EXPECT_NE(out.find("NAME='ç€ão'"), std::string::npos) << out;
}

TEST_F(TableTextTest, AWorkingCopyOfAFieldTakesTheCodePageGiven) {
  set_var("COPY", Value::character("a\xE7\xE3o  "));
  place_field(5, 0, "COPY", "", {}, FieldVisibility::Shown, CodePage::k1252);
  display.type_utf8("€");
  display.push_key(keys::kEnter);
  read_form();
  EXPECT_EQ(text_var("COPY"), "\x80\xE7\xE3o  ");
  EXPECT_EQ(display.utf8_at(5, 0, 6), "€ção  ");
  // The same field in code page 437: "€" is refused.
  sound.tones.clear();
  place_field(6, 0, "COPY");
  display.type_utf8("€");
  display.push_key(keys::kEnter);
  read_form();
  EXPECT_EQ(text_var("COPY"), "\x80\xE7\xE3o  ");
  EXPECT_EQ(sound.tones.size(), 1u);
}

TEST_F(TableTextTest, TheMemoWindowShowsAndTakesTheTablesLetters) {
  MemoeditArgs a;
  a.text = "Na\xE7\xE3o do \x80";
  a.top = 2;
  a.left = 0;
  a.bottom = 5;
  a.right = 40;
  a.page = CodePage::k1252;
  display.push_key(keys::kEnd);  // to the end of the line
  display.type_utf8("ç");
  display.type_utf8("Ж");  // not in code page 1252: a tone, nothing typed
  display.push_key(keys::kCtrlW, 10);  // once the window has been shown
  const std::string edited = MEMOEDIT(a);
  EXPECT_EQ(edited, "Na\xE7\xE3o do \x80\xE7");
  EXPECT_EQ(display.utf8_at(2, 0, 11), "Nação do €ç");
  EXPECT_EQ(sound.tones.size(), 1u);
}

TEST_F(TableTextTest, TheFieldStripShowsTheNamesInTheTablesCodePageAndItsMarksIn437) {
  Value names = Value::array(2);
  Value types = Value::array(2);
  (*names.arr())[0] = Value::character("A\xC7\xC3O");
  (*names.arr())[1] = Value::character("NOME");
  (*types.arr())[0] = Value::character("C");
  (*types.arr())[1] = Value::character("N");
  FSCROLL1(names, types, 2, CodePage::k1252);
  display.push_key(keys::kEsc);
  INKEY(0);
  EXPECT_EQ(display.utf8_at(4, 2, 19), "NOME{N} ■ AÇÃO{C} ■");
}

}  // namespace
}  // namespace zirm
