// Shared set-up of the menu editor and printer-driver tests: the shell's files made as a
// first start makes them (the menu table with its sample entries and index, the printer
// driver table and file) in the current directory C:\WORK, the public variables and the
// colour scheme of a colour display, and helpers that read the tables back.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/table_open.h"
#include "config/colorset.h"
#include "config/config_store.h"
#include "services/console/keyboard.h"
#include "services/core/format.h"
#include "services/core/procedures.h"
#include "services/data/indexes.h"
#include "shell/data_files.h"
#include "shell/shell_fixture.h"

namespace zirm::testing {

class EditorTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    PUBLIC();
    ALLHERE();
    COLORSET();
    workareas().close_all();
    workareas().select(1);
    ASSERT_TRUE(CINDEX("ZIRMMENU", "ZIRMMENU", "PROGRAM"));
    workareas().close_all();
    workareas().select(1);
  }

  // Opens the menu table shared with its index in work area 1, as the main menu keeps it.
  static void open_menu() {
    workareas().select(1);
    ASSERT_TRUE(USE_NET("ZIRMMENU"));
    set_index("ZIRMMENU");
  }

  // The value of a field in the record of that number, read through work area 9.
  std::string field_of(const std::string& table, int64_t recno, const std::string& field) {
    AreaGuard guard(9);
    WorkArea& a = workareas().current();
    a.use(table);
    a.go_to(recno);
    const Value v = a.get_field(a.field_index(field));
    a.close();
    return v.is_text() ? v.text() : display_text(v);
  }

  // What python3-dbfread prints for an expression over the table `t`.
  static std::string dbf_read(const std::string& path, const std::string& expression) {
    return run_command("/usr/bin/python3 -c \"import sys\nfrom dbfread import DBF\n"
                       "t = DBF(sys.argv[1], ignore_missing_memofile=True)\nprint(" +
                       expression + ")\" '" + path + "' 2>&1");
  }

  // The screen row's text from a column, as many cells as asked.
  static std::string at(int row, int col, int len) { return text(row, col, len); }
};

// An editor test that looks at the screen while the program waits: look() queues a check
// and a hot key (F10) whose procedure runs it when the scripted keys reach it.
class LookingEditorTest : public EditorTest {
 protected:
  static constexpr int kSnapKey = -9;  // F10

  void SetUp() override {
    EditorTest::SetUp();
    register_procedure("SNAPSHOT", [this](std::vector<Value>&) {
      if (looks_.empty()) {
        ADD_FAILURE() << "no check for this look at the screen";
      } else {
        looks_.front()();
        looks_.pop_front();
      }
      return Value::character("");
    });
    set_hot_key(kSnapKey, "SNAPSHOT");
  }
  void TearDown() override {
    unregister_procedure("SNAPSHOT");
    EXPECT_TRUE(looks_.empty()) << looks_.size() << " looks at the screen never came";
    EditorTest::TearDown();
  }

  // Runs `check` on the screen as it is when the scripted keys reach this point, `after_ms`
  // of waiting after the key before (so that a browse has its idle call first).
  void look(std::function<void()> check, int64_t after_ms = 0) {
    looks_.push_back(std::move(check));
    display.push_key(kSnapKey, after_ms);
  }

 private:
  std::deque<std::function<void()>> looks_;
};

}  // namespace zirm::testing
