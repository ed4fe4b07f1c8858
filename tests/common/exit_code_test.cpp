#include "common/exit_code.h"

#include <gtest/gtest.h>

namespace zirm {
namespace {

TEST(ExitCode, EntryNumbersNeverGiveNoneOrTheAbandonedCode) {
  struct Case {
    int entry;
    int code;
  };
  // Without the cap the low byte of entry 256 read as "none launched" and entry 255 as
  // the code of a program left on an error.
  for (const Case c : {Case{1, 1}, Case{31, 31}, Case{253, 253}, Case{254, 254}, Case{255, 254}, Case{256, 254},
                       Case{10000, 254}}) {
    EXPECT_EQ(entry_exit_code(c.entry), c.code) << c.entry;
    EXPECT_NE(entry_exit_code(c.entry), 0);
    EXPECT_NE(entry_exit_code(c.entry), kExitAbandoned);
  }
}

TEST(ExitCode, ErrorlevelKeepsTheLowByteAndAnswersTheOldCode) {
  ERRORLEVEL(0);
  EXPECT_EQ(ERRORLEVEL(entry_exit_code(300)), 0);
  EXPECT_EQ(ERRORLEVEL(), kExitLastEntry);
  ERRORLEVEL(0);
}

}  // namespace
}  // namespace zirm
