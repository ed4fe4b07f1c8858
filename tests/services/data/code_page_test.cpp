// The code page of a table's text: named by the header's language-driver byte, else the
// setting's; kept by everything that makes a table from another.
#include <gtest/gtest.h>

#include <sstream>

#include "services/data/indexes.h"
#include "services/data/record_scope.h"
#include "services/data/table_fixture.h"
#include "support_lib/code_page_tables.h"

namespace zirm::testing {
namespace {

class TableCodePageTest : public TableTest {
 protected:
  std::string letters(const std::string& name, uint8_t driver) {
    const std::string path = dir.file(name);
    write_fixture_table(path, driver, letter_fields(), letter_rows_1252());
    return path;
  }

  // The records of a table file: the bytes from the end of the header on.
  static std::string records(const std::string& path) {
    const std::string bytes = read_file(path);
    const size_t header = static_cast<unsigned char>(bytes[8]) | (static_cast<unsigned char>(bytes[9]) << 8);
    return bytes.substr(header);
  }
  static uint8_t driver_byte(const std::string& path) { return static_cast<uint8_t>(read_file(path).at(29)); }
};

TEST_F(TableCodePageTest, TheLanguageDriverNamesTheCodePageElseTheSettingDoes) {
  struct Case {
    uint8_t driver;
    CodePage setting;
    CodePage expected;
  };
  const Case cases[] = {
      {0x57, CodePage::k437, CodePage::k1252},   {0x03, CodePage::k437, CodePage::k1252},
      {0x02, CodePage::k1252, CodePage::k850},   {0x1B, CodePage::k1252, CodePage::k437},
      {0x64, CodePage::k437, CodePage::k852},    {0x67, CodePage::k437, CodePage::k861},
      {0x66, CodePage::k437, CodePage::k865},    {0x26, CodePage::k437, CodePage::k866},
      {0xC8, CodePage::k437, CodePage::k1250},   {0xC9, CodePage::k437, CodePage::k1251},
      {0x00, CodePage::k437, CodePage::k437},    {0x00, CodePage::k1252, CodePage::k1252},
      {0x7B, CodePage::k850, CodePage::k850},    // 932: multi-byte, no table here
      {0xFF, CodePage::k1252, CodePage::k1252},  // not a language driver
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.driver));
    settings().table_code_page = c.setting;
    const std::string path = letters("T.DBF", c.driver);
    area().use(path, false);
    ASSERT_TRUE(area().used());
    EXPECT_EQ(area().code_page(), c.expected);
    EXPECT_EQ(area().table()->language_driver(), c.driver);
    area().close();
  }
  EXPECT_EQ(area().code_page(), CodePage::k437);  // an empty area
}

TEST_F(TableCodePageTest, LanguageDriversAreThoseOfThePublishedTable) {
  // The independent reader's table, as "byte code-page" lines (the Macintosh pages by
  // their numbers), against ours.
  int status = -1;
  const std::string theirs = run_command(
      "/usr/bin/python3 -c 'from dbfread.codepages import codepages as c\n"
      "mac = {\"mac_roman\": 10000, \"mac_greek\": 10006, \"mac_cyrillic\": 10007, \"mac_latin2\": 10029}\n"
      "for b in sorted(c):\n"
      "    if b: print(b, mac.get(c[b][0]) or int(c[b][0][2:]))' 2>&1",
      &status);
  ASSERT_EQ(status, 0) << theirs;
  std::ostringstream ours;
  int previous = -1;
  for (const dbf::LanguageDriver& d : dbf::kLanguageDrivers) {
    EXPECT_LT(previous, d.byte);  // in order, each byte once
    previous = d.byte;
    ours << static_cast<int>(d.byte) << ' ' << d.code_page << '\n';
  }
  EXPECT_EQ(ours.str(), theirs);
}

TEST_F(TableCodePageTest, CopySortAndStructuresKeepTheBytesAndTheCodePage) {
  // Without a memo the records are copied as they are: byte for byte.
  const std::string dos = dir.file("DOS.DBF");
  write_fixture_table(dos, 0x02, dos_letter_fields(), letter_rows_850());
  area().use(dos, true);
  copy_to(dir.file("DOSCOPY"));
  sort_to(dir.file("DOSSORT"), "NAME");
  area().close();
  EXPECT_EQ(records(dir.file("DOSCOPY.DBF")), records(dos));
  EXPECT_EQ(driver_byte(dir.file("DOSCOPY.DBF")), 0x02);
  EXPECT_EQ(driver_byte(dir.file("DOSSORT.DBF")), 0x02);

  // With one, too (its memo lands in the same block of the new memo file).
  const std::string ansi = letters("OLINDA.DBF", 0x57);
  area().use(ansi, true);
  copy_to(dir.file("COPY"));
  copy_structure(dir.file("EMPTY"));
  copy_structure_extended(dir.file("STRU"));
  area().close();
  create_from(dir.file("FROMSTRU"), dir.file("STRU"));
  EXPECT_EQ(records(dir.file("COPY.DBF")), records(ansi));
  for (const char* made : {"COPY.DBF", "EMPTY.DBF", "STRU.DBF", "FROMSTRU.DBF"}) {
    EXPECT_EQ(driver_byte(dir.file(made)), 0x57) << made;
  }
  // A new structure says nothing.
  create_structure(dir.file("NEWSTRU"));
  EXPECT_EQ(driver_byte(dir.file("NEWSTRU.DBF")), 0x00);

  // The independent reader sees the letters in the copy.
  int status = -1;
  const std::string out = python_tool("dbf_dump.py", dir.file("COPY.DBF") + " cp1252", &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("NAME='ação'\tCITY='Alto da Nação'\tNOTES='Nação do €'"), std::string::npos) << out;
  EXPECT_NE(out.find("NAME='Œuvre'"), std::string::npos) << out;
  EXPECT_NE(out.find("NAME='€ 5'"), std::string::npos) << out;
}

// APPEND FROM and INDEX ON take the bytes as they are: the appended records are those of
// the source byte for byte, and the index orders the names by their bytes (M 4Dh, a 61h,
// Ñ A5h in code page 850) and finds a name by its bytes.
TEST_F(TableCodePageTest, AppendAndIndexKeepTheBytes) {
  const std::string dos = dir.file("DOS.DBF");
  write_fixture_table(dos, 0x02, dos_letter_fields(), letter_rows_850());
  area().use(dos, true);
  copy_structure(dir.file("APPENDED"));
  index_on("NAME", dir.file("NAMES"));
  std::vector<int64_t> order;
  for (area().go_top(); !area().eof(); area().skip(1)) order.push_back(area().recno());
  EXPECT_EQ(order, (std::vector<int64_t>{2, 1, 3}));
  EXPECT_TRUE(seek(Value::character("a\x87\xC6o")));
  EXPECT_EQ(area().recno(), 1);
  EXPECT_FALSE(seek(Value::character("a\xE7\xE3o")));  // the same letters in code page 1252
  area().close();
  area().use(dir.file("APPENDED.DBF"), true);
  append_from(dos);
  area().close();
  EXPECT_EQ(records(dir.file("APPENDED.DBF")), records(dos));
  EXPECT_EQ(driver_byte(dir.file("APPENDED.DBF")), 0x02);
}

}  // namespace
}  // namespace zirm::testing
