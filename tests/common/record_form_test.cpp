// The record edit form: its layout in two columns of 21 fields, the 42-field limit of
// FEMPEDIT and the character fields of FEMPEDIT5, the write-back under the record lock, and
// the cases in which nothing is written.
#include "common/record_form.h"

#include <gtest/gtest.h>

#include "common/record_lock.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen_output.h"
#include "services/core/procedures.h"
#include "services/data/table.h"
#include "shell/shell_fixture.h"
#include "support_lib/child_process.h"

namespace zirm::testing {
namespace {

class RecordFormTest : public ShellTest {
 protected:
  void TearDown() override {
    unregister_procedure("CHANGE_F44");
    ShellTest::TearDown();
  }

  // A table of `count` character fields F1, F2 ... of 4 characters, with every other type
  // at the given positions, and one record holding "v<i>" in each character field.
  void make_wide_table(int count, const std::vector<std::pair<int, FieldDesc>>& others = {}) {
    std::vector<FieldDesc> fields;
    for (int i = 1; i <= count; ++i) fields.push_back({"F" + std::to_string(i), 'C', 4, 0, 0});
    for (const auto& [at, field] : others) fields[static_cast<size_t>(at - 1)] = field;
    ASSERT_EQ(create_table(work("WIDE.DBF"), fields), 0);
    WorkArea& a = workareas().current();
    a.use("WIDE");
    a.append_blank();
    for (int i = 0; i < count; ++i) {
      if (fields[static_cast<size_t>(i)].type == 'C') a.put_field(i, Value::character("v" + std::to_string(i + 1)));
    }
    a.unlock();
    a.go_top();
  }

  std::string field(int i) {
    WorkArea& a = workareas().current();
    a.go_to(1);
    const Value v = a.get_field(i - 1);
    return v.is_text() ? rtrim(v.text()) : std::to_string(static_cast<int>(v.num()));
  }
};

TEST_F(RecordFormTest, ShowsTwoColumnsOf21AndOnlyTheFirst42Fields) {
  ASSERT_NO_FATAL_FAILURE(make_wide_table(45));
  // Change field 44 behind the form's back (another station), from a hot key in the form.
  register_procedure("CHANGE_F44", [this](std::vector<Value>&) {
    AreaGuard other(9);
    WorkArea& b = workareas().current();
    b.use("WIDE.DBF");
    b.go_to(1);
    EXPECT_TRUE(b.lock());
    b.put_field(43, Value::character("new"));
    b.close();
    return Value::character("");
  });
  set_hot_key(-8, "CHANGE_F44");
  display.push_key(-8);
  display.type_text("abc");   // field 1: "@KS4" clears on the first key
  display.push_key(keys::kPgDn);
  FEMPEDIT();
  // Labels: the name and ": " in 12 columns; inputs right after.
  EXPECT_EQ(text(2, 5, 16), "F1:         abc ");
  EXPECT_EQ(text(22, 5, 16), "F21:        v21 ");
  EXPECT_EQ(text(2, 45, 16), "F22:        v22 ");
  EXPECT_EQ(text(22, 45, 16), "F42:        v42 ");
  EXPECT_EQ(row_text(23), "");
  EXPECT_EQ(field(1), "abc");
  EXPECT_EQ(field(2), "v2");
  EXPECT_EQ(field(44), "new");
  EXPECT_EQ(workareas().current().table()->locked_record(), 0);
}

TEST_F(RecordFormTest, MemoRowsStayEmptyAndFempedit5EditsCharacterFieldsPastThe42nd) {
  ASSERT_NO_FATAL_FAILURE(make_wide_table(44, {{2, {"QTY", 'N', 5, 0, 0}}, {3, {"NOTE", 'M', 10, 0, 0}}}));
  display.push_key(keys::kEsc);
  FEMPEDIT();
  EXPECT_EQ(text(3, 5, 12), "QTY:        ");
  EXPECT_EQ(text(4, 5, 40), std::string(40, ' '));  // the memo field's row
  EXPECT_EQ(row_text(23), "");

  clear_screen();
  // FEMPEDIT5: the number gets no input, the 43rd and 44th fields stand on rows 23 and 24.
  display.push_keys({keys::kCtrlEnd + 0});  // Ctrl-W saves at once
  FEMPEDIT5();
  EXPECT_EQ(text(3, 5, 40), std::string(40, ' '));
  EXPECT_EQ(text(4, 5, 40), std::string(40, ' '));
  EXPECT_EQ(text(23, 45, 16), "F43:        v43 ");
  EXPECT_EQ(text(24, 45, 16), "F44:        v44 ");
}

TEST_F(RecordFormTest, EscWritesNothingAndANoRecordFormRefuses) {
  ASSERT_NO_FATAL_FAILURE(make_wide_table(3));
  display.type_text("xyz");
  display.push_key(keys::kEsc);
  FEMPEDIT();
  EXPECT_EQ(field(1), "v1");

  // Past the last record, and on an empty table: a tone, no form, nothing written.
  WorkArea& a = workareas().current();
  a.go_to(2);
  ASSERT_TRUE(a.eof());
  display.type_text("xyz");
  FEMPEDIT5();
  EXPECT_EQ(display.keys_left(), 3u);
  ASSERT_EQ(sound.tones.size(), 1u);
  EXPECT_EQ(sound.tones[0].frequency_hz, 2323);
  EXPECT_EQ(a.lastrec(), 1);
  EXPECT_EQ(a.table()->locked_record(), 0);
}

TEST_F(RecordFormTest, WaitForTheLockGivenUpDropsTheFormsValues) {
  ASSERT_NO_FATAL_FAILURE(make_wide_table(3));
  ChildProcess other([this] {
    WorkArea& b = workareas().area(9);
    b.use("WIDE.DBF");
    b.go_to(1);
    return b.lock() ? 0 : 1;
  });
  ASSERT_TRUE(other.wait_ready());
  display.type_text("new");
  display.push_key(keys::kPgDn);
  display.push_key(keys::kEsc, 2000);
  FEMPEDIT();
  EXPECT_EQ(other.release(), 0);
  EXPECT_EQ(field(1), "v1");
  ASSERT_FALSE(sound.tones.empty());
  EXPECT_EQ(sound.tones.back().frequency_hz, 2323);
}

TEST_F(RecordFormTest, ReachableByNameAsTheUtilitiesCallIt) {
  ASSERT_NO_FATAL_FAILURE(make_wide_table(2));
  for (const char* name : {"FEMPEDIT", "FEMPEDIT5"}) {
    const Procedure* proc = find_procedure(name);
    ASSERT_NE(proc, nullptr) << name;
    display.type_text("zz");
    display.push_key(keys::kPgDn);
    std::vector<Value> none;
    const Value result = (*proc)(none);
    EXPECT_TRUE(result.is_character() && result.text().empty()) << name;
    EXPECT_EQ(field(1), "zz") << name;
    workareas().current().go_top();
  }
}

}  // namespace
}  // namespace zirm::testing
