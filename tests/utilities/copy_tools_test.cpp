// COPY (.DBF) TO, APPEND FROM, SORT DATABASE and INDEX A DATABASE on the headless screen.
#include <gtest/gtest.h>

#include <filesystem>

#include "services/core/errors.h"
#include "services/data/indexes.h"
#include "services/data/workareas.h"
#include "support/string_helpers.h"
#include "utilities/utilities.h"
#include "utilities_fixture.h"

namespace zirm::testing {
namespace {

// Kept in one place so every table in these tests shares NAME (10 characters), COST (8 digits with
// 2 decimals) and WHEN (an 8-character date).
const std::vector<FieldDesc> kFields = {{"NAME", 'C', 10, 0, 0}, {"COST", 'N', 8, 2, 0}, {"WHEN", 'D', 8, 0, 0}};

// Adds seeded tables, record listings, tone counts and key sequences to the utilities fixture.
class CopyToolsTest : public UtilitiesTest {
 protected:
  // Ten records NAME R1..R10, COST 10 * i (records 4 and 9: 150 and 250), WHEN
  // 2020-01-i; record 7 is marked deleted.
  void costs() {
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 10; ++i) {
      // Record i costs 10 * i (record 3 gives "30.00"). Records 4 and 9 are overridden, so only
      // they exceed 100.
      std::string cost = std::to_string(i * 10) + ".00";
      if (i == 4) cost = "150.00";
      if (i == 9) cost = "250.00";
      char when[9];
      // The day is zero-padded to two digits: i = 7 gives "20200107".
      std::snprintf(when, sizeof when, "202001%02d", i);
      std::vector<std::string> row = {"R" + std::to_string(i), cost, when};
      // A leading "*" cell marks the row's record deleted when table() writes it.
      if (i == 7) row.insert(row.begin(), "*");
      rows.push_back(row);
    }
    table("COSTS.DBF", kFields, rows);
  }
  // The names of a table's records in file order, "*" before a marked one.
  std::vector<std::string> names(const std::string& table) {
    // The listing reads through work area 9 and closes it again, so checks on area 1 after a
    // utility see only what the utility left.
    WorkArea& a = workareas().area(9);
    a.use(table);
    std::vector<std::string> out;
    for (int64_t r = 1; r <= a.lastrec(); ++r) {
      a.go_to(r);
      out.push_back((a.deleted() ? "*" : "") + rtrim(a.get_field(0).text()));
    }
    a.close();
    return out;
  }
  // Counts the recorded tones with exactly that frequency. The tests compare counts, not order.
  int tones_of(double hz) const {
    int n = 0;
    for (const auto& t : sound.tones) n += t.frequency_hz == hz;
    return n;
  }
  // Types the table name, then the rest.
  void copy_keys(const char* source, std::initializer_list<int> kind_keys, const char* target) {
    // The kind keys pick the copy kind on the menu. Enter alone gives the standard .DBF copy, one
    // Right SDF, two DELIMITED, three STRUCTURE.
    type(source);
    keys({key::kEnter});
    keys(kind_keys);
    type(target);
    keys({key::kEnter});
  }
};

TEST_F(CopyToolsTest, AStandardCopyWithAConditionCopiesTheMatchingRecordsAndShowsTheCount) {
  costs();
  // The lower-case target still produces OUT.DBF.
  copy_keys("COSTS", {key::kEnter}, "out");
  type("COST > 100");
  // Enter ends the condition. The space answers the key awaited after the count is shown.
  keys({key::kEnter, ' '});
  FCOPY2();
  // Only records 4 (150) and 9 (250) have COST above 100.
  EXPECT_EQ(names("OUT.DBF"), (std::vector<std::string>{"R4", "R9"}));
  EXPECT_EQ(text(20, 22, 36), "Number of records copied:          2");
  EXPECT_EQ(text(15, 5, 11), "CONDITION: ");  // the rest lies under the frames of the note
  EXPECT_EQ(text(22, 5, 31), "Copy Records From COSTS  To OUT");
  EXPECT_EQ(text(17, 20, 41), "Hold those camels while I do this COPY TO");
  EXPECT_FALSE(workareas().area(1).used());
}

TEST_F(CopyToolsTest, AnEmptyConditionCopiesEveryRecordWithItsMarkAndStructureAsksNone) {
  costs();
  // "ALL" is only the target's name. The condition is left empty by the Enter that follows.
  copy_keys("COSTS", {key::kEnter}, "ALL");
  keys({key::kEnter, ' '});
  FCOPY2();
  // Record 7's deletion mark is carried into the copy.
  EXPECT_EQ(names("ALL.DBF"), (std::vector<std::string>{"R1", "R2", "R3", "R4", "R5", "R6", "*R7", "R8", "R9", "R10"}));

  // The STRUCTURE kind asks for no condition, shows no count and copies no records.
  copy_keys("COSTS", {key::kRight, key::kRight, key::kRight, key::kEnter}, "EMPTY");
  FCOPY2();
  EXPECT_EQ(names("EMPTY.DBF"), std::vector<std::string>{});
  EXPECT_EQ(row_text(12).find("Enter Condition"), std::string::npos);
  EXPECT_EQ(row_text(20).find("Number of records copied"), std::string::npos);
}

TEST_F(CopyToolsTest, TextCopiesFollowTheSameNameIndexAndReplaceTheTextFileOnlyAfterY) {
  costs();
  {
    // Builds an index named like the table, on NAME, then closes the table, so the copy finds that
    // index by name and follows its order.
    workareas().select(1);
    workareas().current().use("COSTS");
    index_on("NAME", "COSTS");
    workareas().current().close();
  }
  write_file(work("OUT.TXT"), "old");
  copy_keys("COSTS", {key::kRight, key::kEnter}, "OUT");
  // The Y is awaited before the condition because OUT.TXT already exists.
  keys({'Y'});  // OUT.TXT, the file the copy writes, exists
  type("COST > 100 .OR. NAME = \"R1\"");
  keys({key::kEnter});
  FCOPY2();
  // Index order R1, R10, R4, R9; fields at their stored widths.
  EXPECT_EQ(read_file(work("OUT.TXT")),
            "R1           10.0020200101\r\nR10         100.0020200110\r\nR4          150.0020200104\r\n"
            "R9          250.0020200109\r\n\x1a");
  EXPECT_EQ(tones_of(2323), 1);

  copy_keys("COSTS", {key::kRight, key::kRight, key::kEnter}, "OUT");
  keys({'Y'});
  // Records 1 and 2 only. DELIMITED quotes the character field, trims the number and writes the
  // date as digits.
  type("RECNO() < 3");
  keys({key::kEnter});
  FCOPY2();
  EXPECT_EQ(read_file(work("OUT.TXT")), "\"R1\",10.00,20200101\r\n\"R2\",20.00,20200102\r\n\x1a");
}

TEST_F(CopyToolsTest, AnExistingTargetIsReplacedOnlyAfterY) {
  costs();
  table("OLD.DBF", kFields, {{"KEEP", "1.00", "20000101"}});
  copy_keys("COSTS", {key::kEnter}, "OLD");
  // After N, the copy stops before the condition and OLD.DBF keeps its single record.
  keys({'N'});
  FCOPY2();
  EXPECT_EQ(names("OLD.DBF"), std::vector<std::string>{"KEEP"});
  EXPECT_EQ(text(17, 17, 37), " FILE ALREADY EXISTS!   ERASE? (Y/N) ");
  EXPECT_EQ(tones_of(2323), 1);

  copy_keys("COSTS", {key::kEnter}, "OLD");
  keys({'Y'});
  type("RECNO() = 2");
  keys({key::kEnter, ' '});
  FCOPY2();
  // After Y, the old content is replaced entirely, not appended to.
  EXPECT_EQ(names("OLD.DBF"), std::vector<std::string>{"R2"});
}

TEST_F(CopyToolsTest, AppendCountsTheRecordsAddedAndAnEmptyFileAddsNone) {
  costs();
  // The lines end in LF, CR LF and a lone CR, and each one counts as a record.
  write_file(work("IN.TXT"), "\"A\",1,20210101\n\"B\",2,20210102\r\n\"C\",3,20210103\r");
  type("COSTS");
  keys({key::kEnter, key::kRight, key::kRight, key::kEnter});
  type("in");  // the source must exist under the name typed, or with .DBF
  // The name "in" was refused. Home and Ctrl+Y empty the field before the full name is typed.
  keys({key::kEnter, key::kHome, key::kCtrlY});
  type("in.txt");
  keys({key::kEnter, ' '});
  FAPPEND();
  EXPECT_EQ(text(15, 5, 41), "There Were 3 Records Appended Into COSTS ");
  const std::vector<std::string> got = names("COSTS.DBF");
  // 10 records before and 3 appended give 13; the new ones are at indexes 10 to 12.
  ASSERT_EQ(got.size(), 13u);
  EXPECT_EQ(got[10] + got[11] + got[12], "ABC");
  EXPECT_EQ(text(1, 32, 15), "[ APPEND FROM ]");
  EXPECT_EQ(text(6, 5, 17), "Append Data Into ");

  // An empty source adds 0 records, and the message still names the table.
  write_file(work("NONE.TXT"), "");
  type("COSTS");
  keys({key::kEnter, key::kRight, key::kEnter});
  type("NONE.TXT");
  keys({key::kEnter, ' '});
  FAPPEND();
  EXPECT_EQ(text(15, 5, 40), "There Were 0 Records Appended Into COSTS");
}

// COPY and APPEND FROM count the damaged memos they met in their final message (none
// said when there were none).
TEST_F(CopyToolsTest, CopyAndAppendCountTheDamagedMemosInTheirFinalMessage) {
  const std::vector<FieldDesc> fields = {{"NAME", 'C', 10, 0, 0}, {"NOTES", 'M', 10, 0, 0}};
  // The memo file is 1,024 bytes: a header block whose first byte is 2, and at offset 512 one memo
  // "sound memo" ended by 0x1A.
  std::string memo(1024, '\0');
  memo[0] = 2;
  memo.replace(512, 11, "sound memo\x1A");
  // ONE points at block 1 (sound), TWO past the file's end, THREE at a non-number and FOUR at
  // nothing, so two memos count as damaged.
  table("NOTES.DBF", fields, {{"ONE", "         1"}, {"TWO", "       777"}, {"THREE", "       1x1"}, {"FOUR", ""}});
  write_file(work("NOTES.DBT"), memo);
  table("SOUND.DBF", fields, {{"ONE", "         1"}});
  write_file(work("SOUND.DBT"), memo);

  copy_keys("NOTES", {key::kEnter}, "OUT");
  keys({key::kEnter, ' '});
  FCOPY2();
  // Damaged memos do not stop the copy: all 4 records arrive.
  EXPECT_EQ(text(20, 22, 55), "Number of records copied:          4   Memos damaged: 2");
  EXPECT_EQ(names("OUT.DBF"), (std::vector<std::string>{"ONE", "TWO", "THREE", "FOUR"}));

  copy_keys("SOUND", {key::kEnter}, "OUT2");
  keys({key::kEnter, ' '});
  FCOPY2();
  // With no damaged memo, the message ends after the count.
  EXPECT_EQ(rtrim(text(20, 22, 55)), "Number of records copied:          1");

  type("SOUND");
  keys({key::kEnter, key::kEnter});
  type("NOTES");
  keys({key::kEnter, ' '});
  FAPPEND();
  EXPECT_EQ(text(15, 5, 41), "There Were 4 Records Appended Into SOUND ");
  EXPECT_EQ(text(16, 5, 27), "Damaged Memos Among Them: 2");

  type("NOTES");
  keys({key::kEnter, key::kEnter});
  type("SOUND");
  keys({key::kEnter, ' '});
  FAPPEND();
  // SOUND now holds 1 + 4 = 5 records. No damaged-memo line appears for this append.
  EXPECT_EQ(text(15, 5, 41), "There Were 5 Records Appended Into NOTES ");
  EXPECT_EQ(rtrim(text(16, 5, 27)), "");
}

TEST_F(CopyToolsTest, SortRefusesTwoFieldsAndItsOwnNameThenSortsWithoutAMessage) {
  costs();
  type("COSTS");
  keys({key::kEnter});
  // Three entries are refused before COST: the source's own name, two fields and NAME+WHEN.
  // tones_of counts two tones among them.
  keys({key::kEnter});  // the proposed name, the source's own: refused
  keys({key::kHome, key::kCtrlY});
  type("BYCOST");
  keys({key::kEnter});
  type("NAME,COST");
  keys({key::kEnter, key::kHome, key::kCtrlY});
  type("NAME+WHEN");
  keys({key::kEnter, key::kHome, key::kCtrlY});
  type("COST");
  keys({key::kEnter});
  FSORT();
  EXPECT_EQ(tones_of(2323), 2);
  // Ascending COST order: 10, 20, 30, 50, 60, 70, 80, 100, 150, 250. R7 keeps its mark.
  EXPECT_EQ(names("BYCOST.DBF"), (std::vector<std::string>{"R1", "R2", "R3", "R5", "R6", "*R7", "R8", "R10", "R4", "R9"}));
  EXPECT_EQ(text(18, 39, 6), "BYCOST");
  EXPECT_EQ(text(16, 30, 19), "[ SORT A DATABASE ]");
  EXPECT_TRUE(workareas().current().used());  // the source stays open
  // Rows 20 to 24 are checked for a "Press" prompt, and none appears.
  for (int r = 20; r <= 24; ++r) EXPECT_EQ(row_text(r).find("Press"), std::string::npos);
}

TEST_F(CopyToolsTest, SortRefusesEveryNameItWouldWriteAndTheSourceUnderAnyOfItsNames) {
  costs();
  table("SORTED.DBF", kFields, {{"KEEP", "1.00", "20000101"}});
  write_file(work("notes.dbt"), std::string(512, '\0'));
  const std::string sorted_before = read_file(work("SORTED.DBF"));
  struct Case {
    const char* typed;
    bool refused;
  };
  // Names match regardless of case or path form. A target named NOTES is refused because its memo
  // file, notes.dbt, already exists beside it.
  const Case cases[] = {
      {"sorted", true},       {"SORTED", true},    {"Sorted.dbf", true}, {"SORTED.DBF", true},
      {"NOTES", true},        {"notes.DBF", true},  // the memo file beside the table
      {"costs", true},        {"Costs.Dbf", true}, {"./COSTS", true},    {"sub/../costs.dbf", true},
      {"FRESH", false},
  };
  // The directory must exist for "sub/../costs.dbf" to resolve to the source.
  std::filesystem::create_directory(work("sub"));
  for (const Case& c : cases) {
    type("COSTS");
    keys({key::kEnter, key::kHome, key::kCtrlY});
    type(c.typed);
    keys({key::kEnter, key::kEsc});  // Esc leaves the name field, or the key field
    FSORT();
    // A refused name keeps the user in the name field: the key is never asked for.
    EXPECT_EQ(row_text(19).find("Enter the Key Expression") == std::string::npos, c.refused) << c.typed;
    workareas().current().close();
  }
  // The refused attempts left the existing SORTED.DBF byte for byte as it was.
  EXPECT_EQ(read_file(work("SORTED.DBF")), sorted_before);
  EXPECT_EQ(names("SORTED.DBF"), std::vector<std::string>{"KEEP"});
}

TEST_F(CopyToolsTest, CopyAsksAboutEveryFileItWouldWriteAndRefusesItsSource) {
  costs();
  write_file(work("memos.dbt"), "old memo");  // the memo file of the table COPY would write
  write_file(work("Out.txt"), "old");         // the text file an SDF copy to OUT writes
  struct Case {
    const char* typed;
    std::initializer_list<int> kind_keys;
    bool asked;
  };
  const Case cases[] = {{"MEMOS", {key::kEnter}, true},
                        {"OUT", {key::kRight, key::kEnter}, true},
                        {"out", {key::kRight, key::kRight, key::kEnter}, true},
                        {"fresh", {key::kEnter}, false}};
  for (const Case& c : cases) {
    copy_keys("COSTS", c.kind_keys, c.typed);
    // N declines the overwrite. For the fresh name, Esc leaves at the condition.
    keys({c.asked ? 'N' : key::kEsc});  // "N" to the question, or Esc in the condition
    FCOPY2();
    EXPECT_EQ(text(17, 17, 37) == " FILE ALREADY EXISTS!   ERASE? (Y/N) ", c.asked) << c.typed;
    workareas().current().close();
  }
  EXPECT_EQ(read_file(work("memos.dbt")), "old memo");
  EXPECT_EQ(read_file(work("Out.txt")), "old");

  // The source itself under any of its names, for every kind of copy that would write
  // it: refused with a tone, the user stays in the target field (Esc leaves it).
  const std::string source_before = read_file(work("COSTS.DBF"));
  sound.tones.clear();
  int refusals = 0;
  for (const char* typed : {"costs", "./Costs.dbf", "COSTS.DBF"}) {
    // Kind k is reached with k - 1 Right presses, in the same order as copy_keys.
    for (int kind = 1; kind <= 4; ++kind) {
      // SDF and DELIMITED write COSTS.TXT for a name without extension: not the source.
      if ((kind == 2 || kind == 3) && typed == std::string("costs")) continue;
      type("COSTS");
      keys({key::kEnter});
      for (int k = 1; k < kind; ++k) keys({key::kRight});
      keys({key::kEnter});
      type(typed);
      keys({key::kEnter, key::kEsc});
      FCOPY2();
      ++refusals;
      EXPECT_NE(text(17, 17, 37), " FILE ALREADY EXISTS!   ERASE? (Y/N) ") << typed << " " << kind;
      // Each refusal adds exactly one tone, so the count follows the attempts.
      EXPECT_EQ(tones_of(2323), refusals) << typed << " " << kind;
      workareas().current().close();
    }
  }
  EXPECT_EQ(read_file(work("COSTS.DBF")), source_before);
}

TEST_F(CopyToolsTest, IndexRefusesANameThatIsItsTableOrTheTablesMemo) {
  // This table's own name, ending in .NTX.DBF, is the candidate index name.
  table("OLD.NTX.DBF", kFields, {{"KEEP", "1.00", "20000101"}});
  const std::string before = read_file(work("OLD.NTX.DBF"));
  for (const char* typed : {"old.ntx.dbf", "./OLD.NTX.DBF"}) {
    type("OLD.NTX.DBF");
    keys({key::kEnter, key::kHome, key::kCtrlY});
    type(typed);
    keys({key::kEnter, key::kEsc});
    FINDEX();
    // Row 18 never shows the key prompt, so each name was refused at the name field.
    EXPECT_EQ(row_text(18).find("Enter the Key Expression"), std::string::npos) << typed;
    workareas().current().close();
  }
  EXPECT_EQ(read_file(work("OLD.NTX.DBF")), before);
}

TEST_F(CopyToolsTest, IndexAcceptsNtxOrNoExtensionAndAnyKeyOfAUsableType) {
  costs();
  type("COSTS");
  keys({key::kEnter});
  keys({key::kHome, key::kCtrlY});
  // BYNAME.IDX is refused, BYNAME is accepted, and the key NOSUCH is refused before
  // NAME+DTOS(WHEN). One tone is counted in all.
  type("BYNAME.IDX");
  keys({key::kEnter, key::kHome, key::kCtrlY});
  type("BYNAME");
  keys({key::kEnter});
  type("NOSUCH");
  keys({key::kEnter, key::kHome, key::kCtrlY});
  type("NAME+DTOS(WHEN)");
  keys({key::kEnter});
  FINDEX();
  EXPECT_TRUE(std::filesystem::exists(work("BYNAME.NTX")));
  EXPECT_EQ(tones_of(2323), 1);
  EXPECT_EQ(indexkey(0), "NAME+DTOS(WHEN)");
  WorkArea& a = workareas().current();
  std::vector<std::string> order;
  for (a.go_top(); !a.eof(); a.skip()) order.push_back(rtrim(a.get_field(0).text()));
  // "R1" padded with blanks sorts before "R10" because a blank is lower than "0", so R10 comes
  // second.
  EXPECT_EQ(order, (std::vector<std::string>{"R1", "R10", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9"}));

  // The proposed name is the table's with .NTX.
  a.close();
  type("COSTS");
  // Esc at the name field ends INDEX with the table closed. The proposed name is still shown on
  // row 17.
  keys({key::kEnter, key::kEsc});
  FINDEX();
  EXPECT_EQ(text(17, 39, 9), "COSTS.NTX");
  EXPECT_FALSE(workareas().current().used());
}

}  // namespace
}  // namespace zirm::testing
