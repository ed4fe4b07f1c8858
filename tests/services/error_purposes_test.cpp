// Failures of the table and index layers while a string is evaluated for a purpose name
// that purpose in their description, as the evaluator's own failures do.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "services/console/keyboard.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/procedures.h"
#include "services/data/indexes.h"
#include "services/data/record_scope.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "services/expr/expr.h"
#include "services/ui/forms.h"
#include "support_lib/scratch_dir.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

class ErrorPurposeTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // NAME of a record in an empty area: "database required" from the work area.
    register_procedure("T_NOAREA", [](std::vector<Value>&) { return workareas().area(9).get_field(0); });
    // A change to the shared table without its lock: "lock required" from the table.
    register_procedure("T_NOLOCK", [](std::vector<Value>&) {
      workareas().area(1).put_field(0, Value::character("X"));
      return Value::logical(true);
    });
    const std::string path = dir.file("PARTS.DBF");
    ASSERT_EQ(create_table(path, {{"NAME", 'C', 10, 0, 0}}), 0);
    workareas().select(1);
    WorkArea& a = workareas().current();
    a.use(path);
    ASSERT_TRUE(a.is_shared());
    ASSERT_TRUE(a.flock());
    for (const char* name : {"BOLT", "NUT"}) {
      a.append_blank();
      a.put_field(0, Value::character(name));
    }
    a.unlock();
  }
  void TearDown() override {
    unregister_procedure("T_NOAREA");
    unregister_procedure("T_NOLOCK");
    ScreenTest::TearDown();
  }

  testing::ScratchDir dir;
};

// The description of the failure the action raises.
std::string failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const RuntimeError& e) {
    return e.info().description();
  }
  return "no failure";
}

TEST_F(ErrorPurposeTest, TableAndIndexFailuresInsideAnEvaluationNameItsPurpose) {
  struct Case {
    std::function<void()> action;
    const char* description;
  };
  const std::string index_file = dir.file("PARTS");
  const Case cases[] = {
      {[] {
         set_filter("T_NOAREA() = NAME");
         workareas().current().go_top();
       },
       "database required (in filter)"},
      {[] { locate("T_NOLOCK()"); }, "lock required (in LOCATE)"},
      {[&] { index_on("NAME + T_NOAREA()", index_file); }, "database required (in index key)"},
      {[] {
         memvars().assign("CNAME", Value::character("BOLT      "));
         place_field(2, 2, "CNAME", "", "T_NOLOCK()");
         KEYBOARD("\r");
         read_form();
       },
       "lock required (in VALID)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_of(c.action), c.description);
    // The failed evaluation has ended: a failure outside any evaluation names no purpose.
    EXPECT_TRUE(active_error_purposes().empty()) << c.description;
    EXPECT_EQ(failure_of([] { workareas().area(9).get_field(0); }), "database required") << c.description;
    set_filter("");
    reset_forms();
  }
}

TEST_F(ErrorPurposeTest, NestedEvaluationsNameEveryPurposeOutermostFirst) {
  register_procedure("T_VALID", [](std::vector<Value>&) { return evaluate("T_NOAREA()", "VALID"); });
  EXPECT_EQ(failure_of([] { locate("T_VALID()"); }), "database required (in LOCATE, VALID)");
  // An evaluation without a purpose adds nothing.
  EXPECT_EQ(failure_of([] { evaluate("T_NOAREA()"); }), "database required");
  unregister_procedure("T_VALID");
}

}  // namespace
}  // namespace zirm
