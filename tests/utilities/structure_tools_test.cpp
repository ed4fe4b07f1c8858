// CREATE and MODIFY DATABASE with their structure editor, and LIST FIELDS.
#include <gtest/gtest.h>

#include <filesystem>

#include "services/core/errors.h"
#include "services/data/record_scope.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "support/string_helpers.h"
#include "support_lib/memo_readers.h"
#include "support_lib/temp_names.h"
#include "utilities/utilities.h"
#include "utilities_fixture.h"

namespace zirm::testing {
namespace {

// A field descriptor as the table file holds it: name, type, length, decimals.
std::string descriptor(const std::string& table, int n) { return table.substr(32 * static_cast<size_t>(n), 32); }

void expect_field(const std::string& table, int n, const std::string& name, char type, int length, int decimals) {
  const std::string d = descriptor(table, n);
  EXPECT_EQ(std::string(d.substr(0, 11).c_str()), name) << n;
  EXPECT_EQ(d[11], type) << n;
  EXPECT_EQ(static_cast<unsigned char>(d[16]), length) << n;
  EXPECT_EQ(static_cast<unsigned char>(d[17]), decimals) << n;
}

class StructureTest : public UtilitiesTest {
 protected:
  // The working files of a kind this process made in the current directory (names of its
  // own: "ZC-..." the structure of a new table, "ZO-..." the structure being changed,
  // "ZM-..." the changed table with its memo file).
  std::vector<std::string> working_files(char kind) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(drive_c / "WORK")) {
      const std::string name = e.path().filename().string();
      if (temp_name_pid(name) == static_cast<int>(::getpid()) && name[1] == kind) out.push_back(name);
    }
    return out;
  }
  // A structure table of rows (name, type, length, decimals) open exclusive in area 1.
  void structure(const std::vector<std::vector<std::string>>& rows) {
    workareas().select(1);
    create_structure("S");
    WorkArea& a = workareas().current();
    a.use("S", true);
    for (const auto& r : rows) {
      a.append_blank();
      a.put_field(0, Value::character(r[0]));
      a.put_field(1, Value::character(r[1]));
      a.put_field(2, Value::number(std::stoi(r[2])));
      a.put_field(3, Value::number(std::stoi(r[3])));
    }
    Value names = Value::array(4);
    a.afields(&names, nullptr, nullptr, nullptr);
    memvars().assign("ARRFIELDS", names);
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    WorkArea& a = workareas().current();
    for (int64_t r = 1; r <= a.lastrec(); ++r) {
      a.go_to(r);
      out.push_back(rtrim(a.get_field(0).text()));
    }
    return out;
  }

  // The stock table: NAME C 20, QTY N 6 2, WHEN D, NOTES M, five records; the second is
  // marked deleted; every record has a memo, the fourth one longer than a block.
  void stock(const char* qty_of_third = "3.25") {
    workareas().select(1);
    ASSERT_EQ(create_table(work("STOCK.DBF"), {{"NAME", 'C', 20, 0, 0},
                                                 {"QTY", 'N', 6, 2, 0},
                                                 {"WHEN", 'D', 8, 0, 0},
                                                 {"NOTES", 'M', 10, 0, 0}}),
              0);
    WorkArea& a = workareas().current();
    a.use("STOCK", true);
    for (int i = 1; i <= 5; ++i) {
      a.append_blank();
      a.put_field(0, Value::character("ITEM " + std::to_string(i)));
      a.put_field(1, Value::number(i == 3 ? std::stod(qty_of_third) : i * 1.5));
      a.put_field(2, Value::date(2451545 + i));
      a.put_field(3, Value::memo(i == 4 ? std::string(700, 'x') + "END" : "memo " + std::to_string(i)));
      if (i == 2) a.delete_record();
    }
    a.close();
  }
};

TEST_F(StructureTest, CreatingNameQtyWhenWithABlankLastRowGivesThreeFields) {
  type("newt");
  keys({key::kEnter});
  // Row 1: NAME C 20 (Enter edits a cell; the editor moves on by itself).
  keys({key::kEnter});
  type("NAME");
  keys({key::kEnter, key::kEnter});
  type("C");
  keys({key::kEnter});
  type("20");
  keys({key::kEnter});
  // Row 2: QTY N 6, decimals 5 refused, 2 taken.
  keys({key::kEnter});
  type("QTY");
  keys({key::kEnter, key::kEnter});
  type("N");
  keys({key::kEnter});
  type("6");
  keys({key::kEnter, key::kEnter});
  type("5");
  keys({key::kEnter, key::kHome, key::kCtrlY});
  type("2");
  keys({key::kEnter});
  // Row 3: WHEN D; the length comes by itself and the cursor goes on to a new row.
  keys({key::kEnter});
  type("WHEN");
  keys({key::kEnter, key::kEnter});
  type("D");
  keys({key::kCtrlW});
  FMAKEDB();
  const std::string made = read_file(work("NEWT.DBF"));
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(static_cast<unsigned char>(made[8]), 32 * 4 + 2);  // three fields
  expect_field(made, 1, "NAME", 'C', 20, 0);
  expect_field(made, 2, "QTY", 'N', 6, 2);
  expect_field(made, 3, "WHEN", 'D', 8, 0);
  EXPECT_TRUE(working_files('C').empty());
  int refusals = 0;
  for (const auto& t : sound.tones) refusals += t.frequency_hz == 232;
  EXPECT_EQ(refusals, 1);
}

TEST_F(StructureTest, AnExistingOrEmptyNameKeepsTheUserInTheNameField) {
  table("OLD.DBF", {{"A", 'C', 1, 0, 0}}, {});
  memvars().assign("NM", Value::character("   "));
  EXPECT_FALSE(FUNIQUE());
  memvars().assign("NM", Value::character("old"));
  EXPECT_FALSE(FUNIQUE());
  EXPECT_EQ(var("NM"), std::string(32, ' '));
  memvars().assign("NM", Value::character("NEW"));
  EXPECT_TRUE(FUNIQUE());
  EXPECT_EQ(var("NM"), "NEW.DBF");
  EXPECT_EQ(sound.tones.size(), 2u);
}

TEST_F(StructureTest, ANameWhoseMemoFileExistsIsRefusedInAnyCase) {
  // A memo file with no table beside it: a memo field of the new table would write over it.
  write_file(work("NOTES.DBT"), std::string(512, '\0'));
  write_file(work("other.dbt"), std::string(512, '\0'));
  for (const char* name : {"notes", "NOTES.DBF", "Other"}) {
    memvars().assign("NM", Value::character(name));
    EXPECT_FALSE(FUNIQUE()) << name;
  }
  memvars().assign("NM", Value::character("NOTES2"));
  EXPECT_TRUE(FUNIQUE());
}

TEST_F(StructureTest, EditorRulesInsertDeleteAndAddRows) {
  structure({{"A", "C", "5", "0"}, {"B", "C", "5", "0"}, {"C", "N", "5", "0"}, {"D", "L", "1", "0"}});
  WorkArea& a = workareas().current();
  // Ctrl-N on the second of four complete rows: an empty row in its place.
  a.go_to(2);
  set_lastkey(key::kCtrlN);
  EXPECT_EQ(DBFUNCT6(4, 1), 2);
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "", "B", "C", "D"}));
  // Ctrl-U removes the current row.
  a.go_to(2);
  set_lastkey(key::kCtrlU);
  EXPECT_EQ(DBFUNCT6(4, 1), 2);
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C", "D"}));
  // Down on a completed last row adds an empty row and makes it current.
  a.go_to(4);
  set_lastkey(key::kDown);
  EXPECT_EQ(DBFUNCT6(2, 1), 2);
  EXPECT_EQ(a.recno(), 5);
  EXPECT_EQ(names().size(), 5u);
  // Right past the length of a logical, or onto the decimals of a character field, goes
  // to the first column of the next row.
  a.go_to(4);
  set_lastkey(key::kRight);
  clear_typeahead();
  EXPECT_EQ(DBFUNCT6(0, 3), 1);
  EXPECT_EQ(typeahead_size(), 4u);
  // Ctrl-W drops the rows without a name and ends the editor.
  set_lastkey(key::kCtrlW);
  EXPECT_EQ(DBFUNCT6(0, 1), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST_F(StructureTest, MemosThatModifyWritesReadAlikeByEveryReader) {
  const std::vector<std::string> texts = memo_texts_at_block_edges();
  workareas().select(1);
  ASSERT_EQ(create_table(work("EDGES.DBF"), {{"NAME", 'C', 3, 0, 0}, {"NOTES", 'M', 10, 0, 0}}), 0);
  WorkArea& a = workareas().current();
  a.use("EDGES", true);
  for (const std::string& t : texts) {
    a.append_blank();
    a.put_field(1, Value::memo(t));
  }
  a.close();
  type("EDGES");
  keys({key::kEnter, key::kEnter});
  type("ITEM");  // NAME becomes ITEM
  keys({key::kEnter, key::kCtrlW});
  FMODYDB();
  expect_field(read_file(work("EDGES.DBF")), 1, "ITEM", 'C', 3, 0);
  EXPECT_EQ(memos_as_readers_see(work("EDGES.DBF")), memo_lines_expected("NOTES", texts));
}

TEST_F(StructureTest, ModifyRenamingAndWideningKeepsEveryOtherValueMarkAndMemo) {
  stock();
  table("STOCK.NTX", {{"X", 'C', 1, 0, 0}}, {});  // an index file stays as it was
  const std::string index = read_file(work("STOCK.NTX"));
  type("STOCK");
  keys({key::kEnter});
  keys({key::kEnter});
  type("ITEM");  // NAME becomes ITEM
  keys({key::kEnter, key::kDown, key::kRight, key::kEnter});
  type("8");  // QTY N 6 2 becomes N 8 2
  keys({key::kEnter, key::kCtrlW});
  FMODYDB();
  const std::string made = read_file(work("STOCK.DBF"));
  expect_field(made, 1, "ITEM", 'C', 20, 0);
  expect_field(made, 2, "QTY", 'N', 8, 2);
  EXPECT_EQ(read_file(work("STOCK.NTX")), index);
  EXPECT_TRUE(working_files('O').empty());
  EXPECT_TRUE(working_files('M').empty());
  EXPECT_FALSE(std::filesystem::exists(work("STOCK.DBF.swap")));
  workareas().select(1);
  WorkArea& a = workareas().current();
  a.use("STOCK");
  ASSERT_EQ(a.lastrec(), 5);
  for (int i = 1; i <= 5; ++i) {
    a.go_to(i);
    EXPECT_EQ(rtrim(a.get_field(0).text()), "") << i;
    EXPECT_DOUBLE_EQ(a.get_field(1).num(), i == 3 ? 3.25 : i * 1.5) << i;
    EXPECT_EQ(a.get_field(2).julian(), 2451545 + i) << i;
    EXPECT_EQ(a.get_field(3).text(), i == 4 ? std::string(700, 'x') + "END" : "memo " + std::to_string(i)) << i;
    EXPECT_EQ(a.deleted(), i == 2) << i;
  }
}

TEST_F(StructureTest, AChangeThatCannotConvertStopsAndLeavesTheTableAsItWas) {
  struct Case {
    const char* qty_of_third;
    std::initializer_list<int> keys_before;
    const char* typed;
    ErrorKind kind;
  } cases[] = {
      {"3.25", {key::kDown, key::kRight, key::kEnter}, "C", ErrorKind::TypeMismatch},
      {"123.45", {key::kDown, key::kRight, key::kRight, key::kEnter}, "4\r", ErrorKind::FieldNumericOverflow},
  };
  for (const Case& c : cases) {
    stock(c.qty_of_third);
    const std::string before = read_file(work("STOCK.DBF"));
    const std::string memo = read_file(work("STOCK.DBT"));
    type("STOCK");
    keys({key::kEnter});
    for (int k : c.keys_before) display.push_key(k, kTypingMs);
    type(c.typed);
    keys({key::kCtrlW});
    try {
      FMODYDB();
      ADD_FAILURE() << c.typed << ": no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.typed;
    }
    workareas().close_all();
    EXPECT_EQ(read_file(work("STOCK.DBF")), before) << c.typed;
    EXPECT_EQ(read_file(work("STOCK.DBT")), memo) << c.typed;
    // The working files stay to be looked at (a later start removes them).
    EXPECT_EQ(working_files('O').size(), 1u) << c.typed;
    EXPECT_FALSE(working_files('M').empty()) << c.typed;
    for (const char kind : {'O', 'M'}) {
      for (const std::string& f : working_files(kind)) std::filesystem::remove(work(f));
    }
  }
}

TEST_F(StructureTest, ListFieldsToAFileTakesWidthsFromTheFirstRecordAndAddsTxt) {
  stock();
  type("STOCK");
  keys({key::kEnter});
  type("QTY > 2");
  keys({key::kEnter});
  // Pick NAME, then QTY, then NAME again (three tones), then Esc: the listing.
  keys({key::kDown, key::kDown, key::kEnter, key::kDown, key::kEnter, key::kUp, key::kEnter, key::kEsc});
  type("F");  // FILE
  type("OUT");
  keys({key::kEnter});
  PROCLIST();
  EXPECT_EQ(read_file(work("OUT.TXT")),
            "NAME                  QTY   \r\n\r\n"
            "ITEM 2                  3.00  \r\n"
            "ITEM 3                  3.25  \r\n"
            "ITEM 4                  6.00  \r\n"
            "ITEM 5                  7.50  \r\n");
  int picked_twice = 0;
  for (const auto& t : sound.tones) picked_twice += t.frequency_hz == 722;
  EXPECT_EQ(picked_twice, 1);
  EXPECT_FALSE(workareas().area(1).used());
}

TEST_F(StructureTest, ListFieldsAllItemListsRecnoAndEveryField) {
  stock();
  type("STOCK");
  keys({key::kEnter, key::kEnter, key::kEnter});  // no condition; ALL at once
  type("F");
  type("ALL.LST");
  keys({key::kEnter});
  PROCLIST();
  const std::string out = read_file(work("ALL.LST"));
  EXPECT_EQ(out.substr(0, out.find("\r\n")), "RECNO()     NAME                  QTY     WHEN      NOTES ");
  EXPECT_NE(out.find("         1  ITEM 1                  1.50  01/02/00  memo 1  \r\n"), std::string::npos) << out;
}

TEST_F(StructureTest, ListFieldsWritesEachValueInItsColumnsWidth) {
  workareas().select(1);
  ASSERT_EQ(create_table(work("FLAGS.DBF"), {{"OK", 'L', 1, 0, 0}, {"NAME", 'C', 5, 0, 0}, {"NOTES", 'M', 10, 0, 0}}),
            0);
  WorkArea& a = workareas().current();
  a.use("FLAGS", true);
  const char* notes[] = {"ab", "longer", ""};
  const char* names[] = {"ALPHA", "BETA", "GAMMA"};
  for (int i = 0; i < 3; ++i) {
    a.append_blank();
    a.put_field(0, Value::logical(i == 0));
    a.put_field(1, Value::character(names[i]));
    a.put_field(2, Value::memo(notes[i]));
  }
  a.close();
  type("FLAGS");
  keys({key::kEnter, key::kEnter});  // no condition
  // Pick OK, NAME and NOTES, then Esc: the listing, to the screen and to a file.
  keys({key::kDown, key::kDown, key::kEnter, key::kDown, key::kEnter, key::kDown, key::kEnter, key::kEsc});
  keys({key::kEnter, ' '});  // SCREEN, then a key after the listing
  std::vector<std::string> screen_rows;
  PROCLIST();
  for (int r = 1; r <= 5; ++r) screen_rows.push_back(rtrim(row_text(r)));
  // The logical column is three wide like its heading; a memo longer than the first
  // record's is written whole; a shorter value is filled with blanks.
  const std::vector<std::string> expected = {"OK   NAME   NO", "", "T    ALPHA  ab", "F    BETA   longer",
                                             "F    GAMMA"};
  EXPECT_EQ(screen_rows, expected);

  type("FLAGS");
  keys({key::kEnter, key::kEnter});
  keys({key::kDown, key::kDown, key::kEnter, key::kDown, key::kEnter, key::kDown, key::kEnter, key::kEsc});
  type("F");
  type("FLAGS.LST");
  keys({key::kEnter});
  PROCLIST();
  EXPECT_EQ(read_file(work("FLAGS.LST")),
            "OK   NAME   NO\r\n\r\n"
            "T    ALPHA  ab  \r\n"
            "F    BETA   longer  \r\n"
            "F    GAMMA      \r\n");
}

TEST_F(StructureTest, PicksBeyondTheEighteenthScrollThePickedNamesBox) {
  std::vector<FieldDesc> fields;
  for (int i = 1; i <= 20; ++i) fields.push_back({"F" + std::to_string(i), 'C', 2, 0, 0});
  table("WIDE.DBF", fields, {std::vector<std::string>(20, "ab")});
  type("WIDE");
  keys({key::kEnter, key::kEnter, key::kDown});  // no condition; from RECNO() on
  for (int i = 0; i < 19; ++i) keys({key::kEnter, key::kDown});
  keys({key::kEsc, key::kEsc});  // the listing's question: Esc ends it
  PROCLIST();
  // The box grew to rows 3 to 22 with the 18th pick, then scrolled: the 19th pick (F18)
  // stands on row 21 and the first (RECNO()) has scrolled away.
  EXPECT_EQ(text(21, 30, 20), PAD("F18", 20));
  EXPECT_EQ(text(20, 30, 20), PAD("F17", 20));
  EXPECT_EQ(text(4, 30, 20), PAD("F1", 20));
  EXPECT_EQ(text(22, 29, 1), "\xC0");
  EXPECT_EQ(number_var("NUM", 0), 19);
}

}  // namespace
}  // namespace zirm::testing
