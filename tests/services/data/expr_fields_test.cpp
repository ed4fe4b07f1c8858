/*
 * Tests how expressions resolve names against the tables open in work areas, and the functions
 * that read those areas. Each test starts and ends with reset_runtime_state, builds its tables in
 * a scratch directory through open_table, and then goes through evaluate, compile_expression,
 * type_of or Reference. The tests show a plain name taking the current area's field before a
 * memory variable of that name. M-> reaches the variable, and an area letter or a table name
 * reaches another area's field. A compiled name is looked up again at each evaluation, so it
 * follows whatever table is open.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/runtime_state.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "services/expr/expr.h"
#include "support_lib/scratch_dir.h"

namespace zirm {
namespace {

class ExprFieldsTest : public ::testing::Test {
 protected:
  // Resetting on both sides lets each test count on empty areas and no variables, whatever the
  // previous test left.
  void SetUp() override { reset_runtime_state(); }
  void TearDown() override { reset_runtime_state(); }

  // Creates a table, opens it exclusively in the area and fills one record per row.
  void open_table(int area, const std::string& name, const std::vector<FieldDesc>& fields,
                  const std::vector<std::vector<Value>>& rows) {
    const std::string path = dir_.file(name);
    // create_table gives 0 on success; an ASSERT inside this void helper returns only from the
    // helper, so the calling test goes on.
    ASSERT_EQ(create_table(path, fields), 0);
    workareas().select(area);
    WorkArea& a = workareas().current();
    a.use(path, true);
    ASSERT_TRUE(a.used());
    for (const auto& row : rows) {
      // Each row becomes a blank record filled in column order; fields past the row's length stay
      // blank.
      a.append_blank();
      for (size_t i = 0; i < row.size(); ++i) a.put_field(static_cast<int>(i), row[i]);
    }
    // Leaves the area on record 1, which the tests read first.
    a.go_top();
  }

  // Two records: Editor with NUM_RUNS 3, and Ledger with an empty password and date value 0;
  // PROGRAM is 15 wide, so its text comes back padded to 15.
  void open_menu(int area = 1) {
    open_table(area, "ZIRMMENU.DBF",
               {{"PROGRAM", 'C', 15, 0, 0}, {"PASSWORD", 'C', 7, 0, 0}, {"NUM_RUNS", 'N', 10, 0, 0},
                {"LASTDATE", 'D', 8, 0, 0}, {"NOTES", 'M', 10, 0, 0}},
               {{Value::character("Editor"), Value::character("SECRET"), Value::number(3),
                 Value::date(2448331), Value::memo("a note")},
                {Value::character("Ledger"), Value::character(""), Value::number(12), Value::date(0),
                 Value::memo("")}});
  }

  static ErrorKind error_of(const std::string& text) {
    try {
      evaluate(text);
    } catch (const RuntimeError& e) {
      return e.kind();
    }
    // Returning RunError lets the caller's comparison fail as well, unless RunError was the kind
    // it expected.
    ADD_FAILURE() << text << " did not raise";
    return ErrorKind::RunError;
  }

  testing::ScratchDir dir_;
};

TEST_F(ExprFieldsTest, FieldsComeBeforeVariablesAndAliasesNameOtherAreas) {
  open_menu(1);
  memvars().assign("PROGRAM", Value::character("variable"));
  EXPECT_EQ(evaluate("PROGRAM").text(), "Editor         ");
  EXPECT_EQ(evaluate("M->PROGRAM").text(), "variable");
  // Area 1 answers both to the letter A and to its table's name.
  EXPECT_EQ(evaluate("TRIM(A->PASSWORD) + '|' + ZIRMMENU->PROGRAM").text(), "SECRET|Editor         ");
  EXPECT_EQ(evaluate("NUM_RUNS * 2").num(), 6);
  EXPECT_EQ(evaluate("DTOC(LASTDATE)").text(), "03/15/91");
  EXPECT_TRUE(evaluate("notes = 'a note'").boolean());

  // From another area the plain name is the variable; the alias still reaches the field.
  workareas().select(2);
  // Area 2 has no table, so the plain name falls through to the variable.
  EXPECT_EQ(evaluate("PROGRAM").text(), "variable");
  EXPECT_EQ(evaluate("A->NUM_RUNS").num(), 3);
  EXPECT_EQ(error_of("A->NOSUCH"), ErrorKind::UndefinedIdentifier);
  EXPECT_EQ(error_of("Q->PROGRAM"), ErrorKind::UndefinedIdentifier);
  // An alias that exists but names an empty area gives DatabaseRequired, not UndefinedIdentifier.
  EXPECT_EQ(error_of("B->PROGRAM"), ErrorKind::DatabaseRequired);
}

TEST_F(ExprFieldsTest, CompiledNamesFollowTheTableOpenInTheArea) {
  open_menu(1);
  const ExpressionPtr name = compile_expression("PROGRAM");
  EXPECT_EQ(name->evaluate().text(), "Editor         ");
  workareas().current().skip(1);
  // The same compiled expression follows the record pointer.
  EXPECT_EQ(name->evaluate().text(), "Ledger         ");

  // Another table with PROGRAM at another position, in another area and then in this one.
  open_table(2, "OTHER.DBF", {{"ID", 'N', 4, 0, 0}, {"PROGRAM", 'C', 5, 0, 0}},
             {{Value::number(1), Value::character("other")}});
  // open_table selected area 2, where PROGRAM is the second field rather than the first.
  EXPECT_EQ(name->evaluate().text(), "other");
  workareas().select(1);
  // Area 1 kept its place on record 2.
  EXPECT_EQ(name->evaluate().text(), "Ledger         ");
  workareas().current().close();
  memvars().assign("PROGRAM", Value::character("variable"));
  // With the table closed, the name resolves to the variable.
  EXPECT_EQ(name->evaluate().text(), "variable");
  open_table(1, "THIRD.DBF", {{"X", 'C', 1, 0, 0}, {"Y", 'C', 1, 0, 0}, {"PROGRAM", 'C', 3, 0, 0}},
             {{Value::character("x"), Value::character("y"), Value::character("abc")}});
  // PROGRAM is the third field here, so the compiled name keeps no field position between
  // evaluations.
  EXPECT_EQ(name->evaluate().text(), "abc");
}

TEST_F(ExprFieldsTest, WorkAreaFunctions) {
  open_menu(1);
  // Each case joins one-digit results. In "1225", RECNO is 1, LASTREC and RECCOUNT are 2, and
  // FCOUNT is 5. In "1120", SELECT('B') gives area 2 and an unknown alias gives 0; FOUND is false
  // since nothing was sought.
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"STR(RECNO(), 1) + STR(LASTREC(), 1) + STR(RECCOUNT(), 1) + STR(FCOUNT(), 1)", "1225"},
      {"FIELDNAME(2) + '|' + FIELDNAME(9) + '|' + ALIAS() + '|' + ALIAS(2)", "PASSWORD||ZIRMMENU|"},
      {"STR(SELECT(), 1) + STR(SELECT('zirmmenu'), 1) + STR(SELECT('B'), 1) + STR(SELECT('NONE'), 1)", "1120"},
      {"IIF(USED(), 'T', 'F') + IIF(EOF(), 'T', 'F') + IIF(BOF(), 'T', 'F') + IIF(DELETED(), 'T', 'F')", "TFFF"},
      {"IIF(FOUND(), 'T', 'F') + IIF(LOCK(), 'T', 'F') + IIF(RLOCK(), 'T', 'F') + IIF(FLOCK(), 'T', 'F')", "FTTT"},
  };
  for (const auto& c : cases) EXPECT_EQ(evaluate(c.text).text(), c.want) << c.text;
  workareas().current().delete_record();
  EXPECT_TRUE(evaluate("DELETED()").boolean());
  workareas().current().go_bottom();
  workareas().current().skip(1);
  // Skipping past the last of 2 records sets EOF with RECNO one past the end.
  EXPECT_TRUE(evaluate("EOF() .AND. RECNO() = 3").boolean());
}

TEST_F(ExprFieldsTest, FileFindsFilesWhateverTheirCase) {
  // The file name is mixed case while the cases ask in upper and lower case; a directory does not
  // count as a file.
  testing::write_file(dir_.file("Data.Txt"), "x");
  std::filesystem::create_directory(dir_.path() / "SUBDIR");
  memvars().assign("XTEMP", Value::character(dir_.path().string() + "/"));
  const struct {
    const char* text;
    bool want;
  } cases[] = {
      {"FILE(XTEMP + 'DATA.TXT')", true},
      {"FILE(TRIM(XTEMP) + 'data.txt')", true},
      {"FILE(XTEMP + 'D*.TXT')", true},
      {"FILE(XTEMP + 'NONE.TXT')", false},
      {"FILE(XTEMP + 'SUBDIR')", false},
      {"FILE('')", false},
  };
  for (const auto& c : cases) EXPECT_EQ(evaluate(c.text).boolean(), c.want) << c.text;

  // The location check of the configuration form, with the shell's ALLTRIM.
  const Procedure* saved = find_procedure("ALLTRIM");
  // An empty Procedure when none was registered, which the restore at the end tells apart.
  const Procedure previous = saved ? *saved : Procedure();
  register_procedure("ALLTRIM", [](std::vector<Value>& args) { return Value::character(alltrim(args.at(0).text())); });
  const char* check = "(EMPTY(xtemp) .OR.FILE(Alltrim(xtemp)+\"ZIRMMENU.DBF\"))";
  memvars().assign("XTEMP", Value::character("  " + dir_.path().string() + "/  "));
  // False until ZIRMMENU.DBF exists; it is then written in lower case and still found.
  EXPECT_FALSE(evaluate(check, "VALID").boolean());
  testing::write_file(dir_.file("zirmmenu.dbf"), "");
  EXPECT_TRUE(evaluate(check, "VALID").boolean());
  memvars().assign("XTEMP", Value::character(std::string(30, ' ')));
  // An all-blank location is EMPTY, so the check holds without looking for the file.
  EXPECT_TRUE(evaluate(check, "VALID").boolean());
  if (previous) register_procedure("ALLTRIM", previous);
  else unregister_procedure("ALLTRIM");
}

TEST_F(ExprFieldsTest, TypeOfFields) {
  open_menu(1);
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"PROGRAM", "C"}, {"NUM_RUNS", "N"}, {"LASTDATE", "D"}, {"NOTES", "M"},
      {"A->PROGRAM", "C"}, {"Q->PROGRAM", "U"}, {"A->NOSUCH", "U"}, {"B->PROGRAM", "UE"},
      {"NUM_RUNS > 5 .AND. PROGRAM = 'E'", "L"}, {"PROGRAM + NUM_RUNS", "UE"},
  };
  // The cases show "U" for names that cannot be resolved and "UE" for an empty area's alias or a
  // type mismatch.
  for (const auto& c : cases) EXPECT_EQ(type_of(c.text), c.want) << c.text;
}

TEST_F(ExprFieldsTest, ReferencesAssignFields) {
  open_menu(1);
  memvars().assign("T_FIELD", Value::character("PASSWORD"));
  // The macro takes the variable's text, so the reference names the PASSWORD field.
  Reference plain("&T_FIELD");
  EXPECT_EQ(plain.name(), "PASSWORD");
  plain.set(Value::character("NEWPASS"));
  EXPECT_EQ(evaluate("PASSWORD").text(), "NEWPASS");

  workareas().select(2);
  Reference aliased("a->num_runs");
  // The name is kept in upper case.
  EXPECT_EQ(aliased.name(), "A->NUM_RUNS");
  aliased.set(Value::number(99));
  EXPECT_EQ(aliased.get().num(), 99);
  EXPECT_EQ(evaluate("A->NUM_RUNS").num(), 99);
  // A character value cannot go into the numeric field.
  EXPECT_THROW(aliased.set(Value::character("x")), RuntimeError);

  // A plain name with no field in the current area is a variable.
  Reference variable("PASSWORD");
  variable.set(Value::character("memvar"));
  EXPECT_EQ(memvars().find("PASSWORD")->text(), "memvar");
  // Area 1's field keeps the value set through the first reference.
  EXPECT_EQ(evaluate("A->PASSWORD").text(), "NEWPASS");
}

TEST_F(ExprFieldsTest, ConditionOverTheRecordsOfATable) {
  std::vector<std::vector<Value>> rows;
  for (int i = 0; i < 50; ++i) {
    // COST is i*10, and NAME is SAM for every third row.
    rows.push_back({Value::number(i * 10), Value::character(i % 3 == 0 ? "SAM" : "TOM")});
  }
  open_table(1, "PRICES.DBF", {{"COST", 'N', 8, 2, 0}, {"NAME", 'C', 10, 0, 0}}, rows);
  const ExpressionPtr cond = compile_expression("COST > 100 .AND. NAME = \"S\"", "filter");
  int hits = 0;
  int expected = 0;
  WorkArea& area = workareas().current();
  for (area.go_top(); !area.eof(); area.skip(1)) {
    hits += cond->evaluate("filter").boolean() ? 1 : 0;
    const int i = static_cast<int>(area.recno()) - 1;
    // recno()-1 gives back i because rows were appended in order. COST > 100 needs i >= 11, and
    // SAM needs i a multiple of 3, so 12, 15 … 48 give 13 hits, with NAME = "S" taken to hold for
    // SAM only.
    expected += (i * 10 > 100 && i % 3 == 0) ? 1 : 0;
  }
  EXPECT_EQ(hits, expected);
  // Keeps the test from passing when both counts are zero.
  EXPECT_GT(hits, 0);
}

}  // namespace
}  // namespace zirm
