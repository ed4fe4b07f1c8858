// The utilities menu, its dispatcher and the pickers and checks every operation shares.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "services/console/screen_output.h"
#include "services/core/errors.h"
#include "services/core/procedures.h"
#include "services/data/workareas.h"
#include "common/browse_keys.h"
#include "utilities/utilities.h"
#include "utilities_fixture.h"

namespace zirm::testing {
namespace {

const std::vector<FieldDesc> kCostFields = {{"NAME", 'C', 10, 0, 0}, {"COST", 'N', 8, 2, 0}};

class MiscMenuTest : public UtilitiesTest {};

TEST_F(MiscMenuTest, ReturnToMenuAndEscLeaveAtOnceAndAnOperationRunsByNameWithTheScreenRestored) {
  int erased = 0;
  const Procedure real = *find_procedure("FERASE");
  register_procedure("FERASE", [&](std::vector<Value>&) {
    ++erased;
    say(10, 40, "drawn by the operation");
    return Value::character("");
  });
  // "E" goes to ERASE FILE (6); after it the bar stays there; "R" then reaches RECALL,
  // "R" again RETURN TO MENU (13), which ends the menu.
  type("E");
  keys({key::kEnter});
  type("RR");
  keys({key::kEnter});
  MISC();
  register_procedure("FERASE", real);
  EXPECT_EQ(erased, 1);
  EXPECT_EQ(number_var("OPT1", -1), 13);
  EXPECT_EQ(text(2, 1, 20), "   MISC ROUTINES    ");
  EXPECT_EQ(text(23, 1, 20), "   Select Option    ");
  EXPECT_EQ(text(3, 0, 22), "\xC7" + std::string(20, '\xC4') + "\xB6");
  EXPECT_EQ(row_text(10).find("drawn by the operation"), std::string::npos);

  // A new entry starts on item 2; Esc leaves.
  keys({key::kEsc});
  MISC();
  EXPECT_EQ(number_var("OPT1", -1), 0);
  EXPECT_NE(text(5, 3, 17).find("BROWSE DATABASES"), std::string::npos);
}

TEST_F(MiscMenuTest, CodesWithoutAnOperationDoNothingAndEveryItemReachesItsProcedure) {
  const std::string before = save_screen_image();
  BKDOOR(0);
  BKDOOR(99);
  BKDOOR(13);
  EXPECT_EQ(save_screen_image(), before);
  EXPECT_EQ(misc_operation(4), "FMAKEDB");
  EXPECT_EQ(misc_operation(18), "FZAP");
  EXPECT_EQ(misc_operation(7), "");
  for (int code = 1; code <= 18; ++code) {
    if (code == 7 || code == 13) continue;
    EXPECT_NE(find_procedure(misc_operation(code)), nullptr) << code;
  }
}

TEST_F(MiscMenuTest, ExitToDosEndsTheProgramWithItsOwnName) {
  workareas().select(1);
  table("T.DBF", kCostFields, {{"A", "1.00"}});
  workareas().current().use("T");
  try {
    BKDOOR(7);
    FAIL() << "returned";
  } catch (const ProgramExit& end) {
    EXPECT_EQ(end.message, "\n\nEXITING BKDOOR");
    EXPECT_FALSE(end.restart);
  }
  EXPECT_FALSE(workareas().area(1).used());
}

class PickerTest : public UtilitiesTest {
 protected:
  // Runs FDBF1 on a typed entry; returns its answer.
  Value pick(const std::string& entry) {
    memvars().assign("THEDB", Value::character(entry));
    return FDBF1();
  }
  void files(std::initializer_list<const char*> names) {
    for (const char* n : names) table(n, kCostFields, {});
  }
};

TEST_F(PickerTest, AnExistingNameIsAcceptedAndANameMatchingNothingKeepsTheUserInTheField) {
  files({"CUST.DBF"});
  EXPECT_TRUE(pick("cust ").boolean());
  EXPECT_EQ(var("THEDB"), "CUST");
  const Value refused = pick("nosuch");
  ASSERT_TRUE(refused.is_logical());
  EXPECT_FALSE(refused.boolean());
  EXPECT_EQ(var("THEDB"), "NOSUCH" + std::string(64, ' '));
}

TEST_F(PickerTest, AMaskListsOnlyTheMatchingTablesAndTheChoiceBecomesTheName) {
  files({"CAT.DBF", "COW.DBF", "DOG.DBF"});
  std::filesystem::create_directory(work("CALF.DBF"));  // a directory is never listed
  keys({key::kDown, key::kEnter});
  EXPECT_TRUE(pick("c*.dbf").boolean());
  EXPECT_EQ(var("THEDB"), "COW");
  // The list as it was shown (the snapshot is written back after the choice, so it is
  // shown again with Esc, which leaves the screen as it is).
  keys({key::kEsc});
  EXPECT_TRUE(pick("C*.DBF").boolean());
  EXPECT_EQ(text(4, 19, 19), "[ PICK A DATABASE ]");
  EXPECT_EQ(text(5, 12, 37), "FILE NAME      SIZE         DATE USED");
  EXPECT_EQ(text(7, 11, 12), "CAT.DBF     ");
  EXPECT_EQ(text(8, 11, 12), "COW.DBF     ");
  EXPECT_EQ(text(9, 10, 1), "\xC0");  // the bottom rule right below the two names
}

TEST_F(PickerTest, ANameLongerThanItsColumnIsShownCutWithAMarkAndUsedWhole) {
  files({"A.DBF", "storms_xyz_feature.dbf", "twelve_c.dbf"});
  keys({key::kEsc});
  EXPECT_TRUE(pick("").boolean());
  // Every line keeps its columns: the bars at columns 25 and 38.
  EXPECT_EQ(text(7, 11, 15), "A.DBF         \xB3");
  EXPECT_EQ(text(8, 11, 15), "storms_xyz_\xAF  \xB3");
  EXPECT_EQ(text(9, 11, 15), "twelve_c.dbf  \xB3");
  for (int row = 7; row <= 9; ++row) EXPECT_EQ(text(row, 38, 1), "\xB3") << row;
  keys({key::kDown, key::kEnter});
  EXPECT_TRUE(pick("").boolean());
  EXPECT_EQ(var("THEDB"), "storms_xyz_feature");
}

TEST_F(PickerTest, ThirtyTablesFillTheBoxToRow22WithTheMoreMark) {
  for (int i = 0; i < 30; ++i) table("T" + std::to_string(10 + i) + ".DBF", kCostFields, {});
  keys({key::kEsc});
  EXPECT_TRUE(pick("").boolean());
  EXPECT_EQ(text(22, 10, 1), "\xC0");
  EXPECT_EQ(text(22, 51, 8), " More \x19 ");
  EXPECT_EQ(text(21, 11, 7), "T24.DBF");  // rows 7 to 21 show the first fifteen
}

TEST_F(PickerTest, NoTablesGiveTheBoxAToneAndAnEmptyFieldThatFailsTheCheck) {
  const Value answer = pick("");
  EXPECT_TRUE(answer.is_character());
  EXPECT_EQ(answer.text(), "");
  EXPECT_EQ(var("THEDB"), std::string(70, ' '));
  ASSERT_FALSE(sound.tones.empty());
  EXPECT_EQ(sound.tones.front().frequency_hz, 2323);
  // The box is gone again.
  EXPECT_EQ(row_text(15).find("No Databases"), std::string::npos);
}

TEST_F(PickerTest, TheDataDirectoryIsPutInFrontAndADotInItIsNoExtension) {
  std::filesystem::create_directories(on_c("srv/data.v2"));
  const std::string path = on_c("srv/data.v2/STOCK.DBF");
  ASSERT_TRUE(write_bulk_table(path, with_offsets(kCostFields), 0, [](int64_t, std::string&) {}));
  memvars().assign("D_DBLOC", Value::character("C:\\SRV\\DATA.V2\\"));
  keys({key::kEnter});
  EXPECT_TRUE(pick("").boolean());
  EXPECT_EQ(var("THEDB"), "STOCK");
  EXPECT_TRUE(ISDBF("C:\\SRV\\DATA.V2\\STOCK"));
  EXPECT_TRUE(F_CK_FIL("C:\\SRV\\DATA.V2\\STOCK.DBF"));
  EXPECT_TRUE(workareas().current().used());
}

TEST_F(PickerTest, IsdbfTakesTheFourTableBytesAndNothingElse) {
  const auto write = [&](const std::string& name, std::string bytes) {
    std::ofstream(work(name), std::ios::binary) << bytes;
  };
  for (const unsigned char b : {3, 131, 57, 58}) {
    write("B.DBF", std::string(1, static_cast<char>(b)) + std::string(40, '\0'));
    EXPECT_TRUE(ISDBF("B")) << int(b);
  }
  write("TEXT.DBF", "plain text");
  EXPECT_FALSE(ISDBF("TEXT"));
  EXPECT_FALSE(ISDBF("MISSING"));
  std::filesystem::create_directory(work("DIR.DBF"));
  EXPECT_FALSE(ISDBF("DIR"));
  for (const int k : {32, 65, 248}) EXPECT_TRUE(ISDATA(k)) << k;
  for (const int k : {31, 59, 249, 13, -1}) EXPECT_FALSE(ISDATA(k)) << k;
}

TEST_F(PickerTest, AConditionIsCheckedAndBecomesTheFilter) {
  table("C.DBF", kCostFields, {{"A", "50.00"}, {"B", "150.00"}});
  workareas().select(1);
  workareas().current().use("C");
  memvars().assign("FILTER", Value::character("COST > 100   "));
  EXPECT_TRUE(FILT());
  EXPECT_EQ(workareas().current().filter_text(), "COST > 100");
  workareas().current().go_top();
  EXPECT_EQ(workareas().current().recno(), 2);
  memvars().assign("FILTER", Value::character("COST >"));
  EXPECT_FALSE(FILT());
  EXPECT_EQ(var("FILTER"), "COST >" + std::string(74, ' '));
  ASSERT_FALSE(sound.tones.empty());
  EXPECT_EQ(sound.tones.back().frequency_hz, 121);
  memvars().assign("FILTER", Value::character(""));
  EXPECT_TRUE(FILT());
  EXPECT_EQ(workareas().current().filter_text(), "");
}

// A condition typed at a utilities prompt is the user's: a call of a procedure of the
// shell that writes a file, starts a command or sets the clock is refused as a function
// that does not exist, and nothing is written; the built-in functions and ALLTRIM work.
TEST_F(PickerTest, AConditionCannotCallTheShellsProcedures) {
  table("C.DBF", kCostFields, {{"A", "50.00"}, {"B", "150.00"}});
  workareas().select(1);
  workareas().current().use("C");
  const std::filesystem::path written = std::filesystem::current_path() / "WRITTEN.TXT";
  for (const char* condition : {"MEMOWRIT([WRITTEN.TXT], [x])", "MEMOWRIT([WRITTEN.TXT], [x]) .OR. COST > 100"}) {
    memvars().assign("FILTER", Value::character(condition));
    EXPECT_FALSE(FILT()) << condition;
    EXPECT_FALSE(std::filesystem::exists(written)) << condition;
    EXPECT_FALSE(std::filesystem::exists(work("WRITTEN.TXT"))) << condition;
  }
  // TYPE() of a text that calls one tells that no such function exists, and calls nothing.
  memvars().assign("FILTER", Value::character("ALLTRIM(NAME) = [B] .AND. TYPE([MEMOWRIT('WRITTEN.TXT', 'x')]) = [UI]"));
  EXPECT_TRUE(FILT());
  EXPECT_FALSE(std::filesystem::exists(written));
  workareas().current().go_top();
  EXPECT_EQ(workareas().current().recno(), 2);
}

TEST_F(PickerTest, TheFieldStripShowsTheLastFieldFirstWithAPauseBeforeEveryFourthLine) {
  const int count = 25;
  Value names = Value::array(count);
  Value types = Value::array(count);
  for (int i = 0; i < count; ++i) {
    (*names.arr())[static_cast<size_t>(i)] = Value::character("FIELD" + std::to_string(i + 1));
    (*types.arr())[static_cast<size_t>(i)] = Value::character("C");
  }
  FSCROLL1(names, types, count);
  // 25 fields of about 12 characters: five to a line, five lines; the first line holds
  // the last five fields, so the last line written (row 4) ends with FIELD1.
  EXPECT_EQ(row_text(4).substr(2, 12), "FIELD5{C} \xFE ");
  EXPECT_NE(row_text(4).find("FIELD1{C} \xFE"), std::string::npos);
  EXPECT_NE(row_text(3).find("FIELD6{C}"), std::string::npos);
  EXPECT_EQ(text(1, 29, 22), "[ FIELD NAMES & TYPE ]");
  int pauses = 0;
  for (const auto& t : sound.tones) pauses += t.frequency_hz == 232;
  EXPECT_EQ(pauses, 1);  // before the 4th line; the 8th never comes
}

TEST_F(PickerTest, AnExclusiveOpenRefusedIsToldOnTheStatusRow) {
  table("BUSY.DBF", kCostFields, {});
  WorkArea& other = workareas().area(5);
  other.use("BUSY");  // another opener: shared
  ASSERT_TRUE(other.used());
  workareas().select(1);
  EXPECT_FALSE(F_CK_FIL("BUSY"));
  // Told, waited on and cleared: the tone of the message was heard.
  bool heard = false;
  for (const auto& t : sound.tones) heard |= t.frequency_hz == 2323;
  EXPECT_TRUE(heard);
  other.close();
  EXPECT_TRUE(F_CK_FIL("BUSY"));
}

}  // namespace
}  // namespace zirm::testing
