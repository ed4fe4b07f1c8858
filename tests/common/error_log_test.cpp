#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/error_log.h"
#include "platform/clock.h"
#include "shell/shell_fixture.h"
#include "support_lib/current_directory.h"
#include "support_lib/scratch_dir.h"

namespace zirm {
namespace {

// The log line is stamped from the clock itself, not by evaluating expressions: the error
// being logged may be the expression service's own.
TEST(ErrorLog, TheLineCarriesTheDateAndTimeOfTheInstalledClock) {
  ManualClock clock(((9 * 60 + 5) * 60 + 3) * 1000);
  clock.calendar = LocalDate{2026, 2, 14};
  set_clock_source(&clock);
  EXPECT_EQ(error_log_line("Proc X line 3, open error A.DBF (2)"),
            "Date: 02/14/26 Time: 09:05:03 ** Error: Proc X line 3, open error A.DBF (2)\r\n");
  set_clock_source(nullptr);
}

using ErrorLogPanel = testing::ShellTest;

// The notice that the log is started afresh is shorter than the one it replaces on the
// same row: nothing of the longer one may show after it.
TEST_F(ErrorLogPanel, TooLargeNoticeLeavesNothingOfTheLongerOneBeforeIt) {
  std::ofstream(work("ZIRMERR.TXT"), std::ios::binary) << std::string(32'001, 'x');
  append_error_log("Proc X line 3, open error A.DBF (2)", true);
  EXPECT_EQ(text(10, 3, 75), "ZIRMERR.TXT too large! Erasing!!!" + std::string(42, ' '));
  EXPECT_LT(testing::read_file(work("ZIRMERR.TXT")).size(), 200u);
}

// Control bytes taken from data reach the log in caret notation.
TEST(ErrorLog, ControlBytesAreWrittenInCaretNotation) {
  const std::string line = error_log_line(std::string("open error \x1b[31mX\x7f\tY/ZIRMMENU.CFG (3)"));
  EXPECT_NE(line.find("open error ^[[31mX^?^IY/ZIRMMENU.CFG (3)\r\n"), std::string::npos) << line;
  EXPECT_EQ(line.find('\x1b'), std::string::npos);
}

// A log that is a link to another file neither appends to that file nor, when the file is
// over the size limit, empties it.
TEST(ErrorLog, ALinkInPlaceOfTheLogIsNotFollowed) {
  testing::ScratchDir dir;
  testing::CurrentDirectory here(dir.path());
  const std::string victim = dir.file("victim.txt");
  const std::string big(40000, 'v');
  testing::write_file(victim, big);
  std::filesystem::create_symlink(victim, dir.file("ZIRMERR.TXT"));
  append_error_log("Proc X line 1, open error A.DBF (2)", false);
  EXPECT_TRUE(testing::read_file(victim) == big) << "the file the link leads to was changed";
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("ZIRMERR.TXT")));

  // A plain log is appended to as before.
  std::filesystem::remove(dir.file("ZIRMERR.TXT"));
  append_error_log("first", false);
  append_error_log("second", false);
  const std::string log = testing::read_file(dir.file("ZIRMERR.TXT"));
  EXPECT_NE(log.find("** Error: first\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("** Error: second\r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace zirm
