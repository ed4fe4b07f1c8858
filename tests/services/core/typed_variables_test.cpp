#include <gtest/gtest.h>

#include "base/runtime_state.h"
#include "services/core/memvars.h"

namespace zirm {
namespace {

class TypedVariables : public ::testing::Test {
 protected:
  void SetUp() override { reset_runtime_state(); }
  void TearDown() override { reset_runtime_state(); }
};

TEST_F(TypedVariables, GiveTheValueOfTheirTypeElseTheFallback) {
  memvars().assign("T", Value::character("C:\\DATA\\"));
  memvars().assign("M", Value::memo("note"));
  memvars().assign("N", Value::number(43.9));
  memvars().assign("L", Value::logical(true));

  EXPECT_EQ(text_var("T"), "C:\\DATA\\");
  EXPECT_EQ(text_var("m"), "note");  // names in any case; a memo is text
  EXPECT_EQ(number_var("N", 1), 43);  // the whole part
  EXPECT_TRUE(logical_var("L"));

  // Another type, or no such variable: the fallback.
  EXPECT_EQ(text_var("N", "none"), "none");
  EXPECT_EQ(text_var("MISSING"), "");
  EXPECT_EQ(number_var("T", 3), 3);
  EXPECT_EQ(number_var("MISSING"), 0);
  EXPECT_TRUE(logical_var("T", true));
  EXPECT_FALSE(logical_var("MISSING"));
}

}  // namespace
}  // namespace zirm
