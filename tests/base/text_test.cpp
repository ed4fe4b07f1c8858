#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

namespace zirm {
namespace {

TEST(BaseText, CaseChangesOnlyAsciiLetters) {
  // Code page 437 letters above 127 (here "\x81" u-umlaut and "\x9A" U-umlaut) keep their byte.
  EXPECT_EQ(upper("abc xyz \x81 09_"), "ABC XYZ \x81 09_");
  EXPECT_EQ(lower("ABC XYZ \x9A 09_"), "abc xyz \x9A 09_");
}

TEST(BaseText, TrimsBlanksOnly) {
  const std::string text = "  \tname \x1A  ";
  EXPECT_EQ(rtrim(text), "  \tname \x1A");
  EXPECT_EQ(ltrim(text), "\tname \x1A  ");
  EXPECT_EQ(alltrim(text), "\tname \x1A");
  EXPECT_EQ(alltrim("    "), "");
  EXPECT_EQ(rtrim(""), "");
}

}  // namespace
}  // namespace zirm
