/*
 * Tests the string helpers LEFT, RIGHT, PAD, ATLAST, AMAXSTRLEN and ROLOC, both called directly
 * and looked up in the procedure table. A negative length gives empty text, and a length beyond
 * the text leaves it whole.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/core/errors.h"
#include "services/core/procedures.h"
#include "support/string_helpers.h"

namespace zirm {
namespace {

TEST(StringHelpers, LeftRightPad) {
  EXPECT_EQ(LEFT("abc", 5), "abc");
  EXPECT_EQ(LEFT("abc", 2), "ab");
  EXPECT_EQ(LEFT("abc", 0), "");
  EXPECT_EQ(LEFT("abc", -1), "");
  EXPECT_EQ(RIGHT("abc", 2), "bc");
  EXPECT_EQ(RIGHT("abc", 5), "abc");
  EXPECT_EQ(RIGHT("abc", -2), "");
  // PAD cuts longer text, fills with the first fill character and uses a blank when the fill is
  // empty or left out.
  EXPECT_EQ(PAD("ab", 4, "*"), "ab**");
  EXPECT_EQ(PAD("abcde", 2), "ab");
  EXPECT_EQ(PAD("ab", 4), "ab  ");
  EXPECT_EQ(PAD("ab", 4, "-+"), "ab--");
  EXPECT_EQ(PAD("ab", 3, ""), "ab ");
  EXPECT_EQ(PAD("ab", -1), "");
  // 65,535 characters are allowed, while two billion throws RuntimeError.
  EXPECT_EQ(PAD("", 65'535).size(), 65'535u);
  EXPECT_THROW(PAD("ab", 2'000'000'000), RuntimeError);  // longer than any text may be
}

TEST(StringHelpers, AtLastAmaxstrlenRoloc) {
  // ATLAST gives the 1-based position of the last occurrence, and 0 when the character is absent
  // or either string is empty.
  EXPECT_EQ(ATLAST("\\", "C:\\ZIR\\X"), 7);
  EXPECT_EQ(ATLAST("\\", "ab\\defg\\"), 8);
  EXPECT_EQ(ATLAST("\\x", "ab\\d"), 3);  // only the first character counts
  EXPECT_EQ(ATLAST("q", "abc"), 0);
  EXPECT_EQ(ATLAST("a", ""), 0);
  EXPECT_EQ(ATLAST("", "abc"), 0);

  auto data = std::make_shared<ArrayData>();
  data->push_back(Value::character("ab"));
  data->push_back(Value::number(123456));
  data->push_back(Value::character("abcde"));
  // Only character elements count, so the number does not make the result 6. A value that is not
  // an array gives 0.
  EXPECT_EQ(AMAXSTRLEN(Value::array(data)), 5);
  EXPECT_EQ(AMAXSTRLEN(Value::array(size_t{0})), 0);
  EXPECT_EQ(AMAXSTRLEN(Value::character("not an array")), 0);

  // Foreground and background are swapped, then blink and intensity are dropped: 0x1F becomes
  // 0xF1, then 0x71, which is 113. Likewise 0x9E becomes 0xE9, then 0x61.
  EXPECT_EQ(ROLOC(31), 113);    // bright white on blue -> blue on white
  EXPECT_EQ(ROLOC(0x9E), 0x61); // blink and intensity dropped
  EXPECT_EQ(ROLOC(0x07), 0x70);
}

TEST(StringHelpers, ReachableByName) {
  std::vector<Value> args{Value::character("ab"), Value::number(4), Value::character("*")};
  // UNTRIM and PAD give the same result, and "left" finds LEFT, so lookup ignores case.
  EXPECT_EQ((*find_procedure("UNTRIM"))(args).text(), "ab**");
  EXPECT_EQ((*find_procedure("PAD"))(args).text(), "ab**");
  std::vector<Value> left{Value::character("abc"), Value::number(2)};
  EXPECT_EQ((*find_procedure("left"))(left).text(), "ab");
  std::vector<Value> roloc{Value::number(31)};
  EXPECT_EQ((*find_procedure("ROLOC"))(roloc).num(), 113);
}

}  // namespace
}  // namespace zirm
