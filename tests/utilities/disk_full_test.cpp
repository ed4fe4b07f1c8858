// A full disk under APPEND FROM, with the "disk full ... Continue?" question answered N:
// the operation is given up, not the program. The table is as it was before the command
// (byte for byte: the records appended before the failure are cut off again), and the
// user is back at the utilities menu with the file named on the status row.
#include <gtest/gtest.h>

#include <string>

#include "errors/error_screens.h"
#include "services/console/screen.h"
#include "services/core/errors.h"
#include "services/core/file_io.h"
#include "support/string_helpers.h"
#include "support_lib/short_writes.h"
#include "utilities/utilities.h"
#include "utilities_fixture.h"

namespace zirm::testing {
namespace {

constexpr int kAppendFrom = 1;  // the utilities menu's code of APPEND FROM

class UtilityDiskFullTest : public UtilitiesTest {
 protected:
  void SetUp() override {
    UtilitiesTest::SetUp();
    set_filesystem(&fs);
    set_disk_full_handler(disk_full_question);
  }
  void TearDown() override {
    set_disk_full_handler(nullptr);
    set_idle_hook(nullptr);
    UtilitiesTest::TearDown();
    set_filesystem(nullptr);
  }
  ShortWriteFileSystem fs;
};

TEST_F(UtilityDiskFullTest, ARefusedContinueAbandonsAppendFromAndLeavesTheTableAsBefore) {
  // Which write runs out of room: the first batch of records, or the second (after the
  // first one's records, end mark and header count reached the file).
  struct Case {
    const char* what;
    int failing_write;
  };
  // More than one batch of records (a batch is 1 MB).
  std::string lines;
  for (int i = 0; i < 45000; ++i) lines += "\"N" + std::to_string(i) + "\",1,20210101\r\n";
  write_file(work("IN.TXT"), lines);
  for (const Case c : {Case{"first batch", 1}, Case{"second batch", 4}}) {
    SCOPED_TRACE(c.what);
    table("COSTS.DBF", {{"NAME", 'C', 10, 0, 0}, {"COST", 'N', 8, 2, 0}, {"WHEN", 'D', 8, 0, 0}},
          {{"R1", "10.00", "20200101"}, {"R2", "20.00", "20200102"}});
    const std::string before = read_file(work("COSTS.DBF"));
    std::string note;
    set_idle_hook([&] {
      const std::string row = screen().text(24, 0, 80);
      if (row.find("disk full") != std::string::npos) note = row;
    });
    type("COSTS");
    keys({key::kEnter, key::kRight, key::kRight, key::kEnter});
    type("in.txt");
    keys({key::kEnter});
    keys({'n'});  // the answer to "disk full ... Continue?"
    const int failures = fs.failures();
    fs.fail_nth_write(c.failing_write);
    try {
      BKDOOR(kAppendFrom);
    } catch (const ProgramExit&) {
      ADD_FAILURE() << "the refused question ended the program";
    }
    fs.fail_nth_write(0);
    set_idle_hook(nullptr);
    EXPECT_EQ(fs.failures(), failures + 1) << "the disk never ran full";
    const std::string after = read_file(work("COSTS.DBF"));
    EXPECT_TRUE(after == before) << "the table is not as it was before the append: " << after.size() << " bytes, "
                                 << before.size() << " before";
    EXPECT_EQ(rtrim(note), "COSTS.DBF not written (disk full): the operation was abandoned");
  }
}

}  // namespace
}  // namespace zirm::testing
