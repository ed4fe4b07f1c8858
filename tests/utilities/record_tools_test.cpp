// DELETE, RECALL, PACK and ZAP RECORDS, on their own and with another process at the
// table.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/files.h"
#include "services/console/screen.h"
#include "services/data/indexes.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "support_lib/child_process.h"
#include "utilities/utilities.h"
#include "utilities_fixture.h"

namespace zirm::testing {
namespace {

const std::vector<FieldDesc> kFields = {{"NAME", 'C', 10, 0, 0}, {"COST", 'N', 8, 2, 0}, {"NOTES", 'M', 10, 0, 0}};

class RecordToolsTest : public UtilitiesTest {
 protected:
  // Ten records, COST 10, 20 ... 100 except records 4, 7 and 9 (150, 200, 250); record 7
  // is marked deleted already.
  void ten_records() {
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 10; ++i) {
      std::string cost = std::to_string(i * 10) + ".00";
      if (i == 4) cost = "150.00";
      if (i == 7) cost = "200.00";
      if (i == 9) cost = "250.00";
      std::vector<std::string> row = {"R" + std::to_string(i), cost, ""};
      // A leading "*" element makes the fixture write record 7 as deleted, which marks() shows as
      // '*'.
      if (i == 7) row.insert(row.begin(), "*");
      rows.push_back(row);
    }
    table("COSTS.DBF", kFields, rows);
    memo_file("COSTS.DBT");
  }
  void memo_file(const std::string& name) {
    std::string block(512, '\0');
    // A single 512-byte block whose first four bytes read 1 in little-endian order. The zap test
    // expects the memo file in exactly this form afterwards.
    block[0] = 1;
    write_file(work(name), block);
  }
  std::string marks() {
    const std::string b = read_file(work("COSTS.DBF"));
    // Bytes 8-9 hold the header size and bytes 10-11 the record size, both little-endian. The loop
    // reads the first byte of each whole record from there, and a partial record at the end is not
    // counted.
    const unsigned header = static_cast<unsigned char>(b[8]) | static_cast<unsigned char>(b[9]) << 8;
    const unsigned len = static_cast<unsigned char>(b[10]) | static_cast<unsigned char>(b[11]) << 8;
    std::string out;
    for (size_t at = header; at + len <= b.size(); at += len) out += b[at] == '*' ? '*' : '.';
    return out;
  }
  // The status row's texts seen while the program waited for keys.
  void watch_status_row() {
    set_idle_hook([this] {
      const std::string row = row_text(screen().max_row());
      // Blank status rows are skipped, so the list holds only the messages that were shown.
      if (!row.empty() && (seen.empty() || seen.back() != row)) seen.push_back(row);
    });
  }
  bool saw(const std::string& part) const {
    for (const std::string& s : seen) {
      if (s.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> seen;
};

TEST_F(RecordToolsTest, DeleteCountsOnlyRecordsItMarksAndRecallTheSame) {
  ten_records();
  type("COSTS");
  keys({key::kEnter});
  type("COST > 100");
  keys({key::kEnter, key::kEnter});
  FDELETE();
  // COST > 100 matches records 4, 7 and 9 (150, 200, 250). Record 7 is already deleted, so only 2
  // are counted.
  EXPECT_EQ(marks(), "...*..*.*.");
  EXPECT_EQ(text(21, 5, 37), "Number of Records Deleted:          2");
  EXPECT_EQ(text(20, 5, 21), "CONDITION: COST > 100");
  EXPECT_EQ(text(16, 15, 49), "[ DELETE SELECTED RECORDS (Not Already Deleted) ]");
  // FDELETE closes the table in area 1 when it finishes.
  EXPECT_FALSE(workareas().area(1).used());

  type("COSTS");
  keys({key::kEnter});
  type("COST > 200");
  keys({key::kEnter, key::kEnter});
  FRECALL();
  // COST > 200 leaves out record 7's 200, so only record 9 is recalled. Record 7 stays deleted.
  EXPECT_EQ(marks(), "...*..*...");
  EXPECT_EQ(text(21, 5, 38), "Number of Records Recalled:          1");
}

TEST_F(RecordToolsTest, RecallWithNoQualifyingRecordAndAnEmptyConditionChangeNothing) {
  ten_records();
  const std::string before = read_file(work("COSTS.DBF"));
  type("COSTS");
  keys({key::kEnter});
  type("COST < 0");
  keys({key::kEnter, key::kEnter});
  FRECALL();
  // With no record matching, the count field stays blank rather than showing 0.
  EXPECT_EQ(text(21, 5, 40), "Number of Records Recalled:             ");
  type("COSTS");
  // Two Enters give an empty condition, and FDELETE then leaves the file byte for byte as before.
  keys({key::kEnter, key::kEnter});
  FDELETE();
  EXPECT_EQ(read_file(work("COSTS.DBF")), before);
}

TEST_F(RecordToolsTest, PackRebuildsTheSameNameIndexLeavesAnotherAndKeepsTheMemoFile) {
  ten_records();
  {
    WorkArea& a = workareas().area(1);
    workareas().select(1);
    a.use("COSTS");
    index_on("NAME", "COSTS");
    // The NAME index takes the table's own name, so pack must rebuild it. OTHER.NTX must come
    // through byte for byte.
    index_on("COST", "OTHER");
    a.close();
  }
  const std::string other = read_file(work("OTHER.NTX"));
  const std::string memo = read_file(work("COSTS.DBT"));
  const std::string before = read_file(work("COSTS.DBF"));
  // N at the question leaves the table as it was.
  type("COSTS");
  keys({key::kEnter});
  type("N");
  PACKIT();
  EXPECT_EQ(read_file(work("COSTS.DBF")), before);
  type("COSTS");
  keys({key::kEnter});
  type("Y");
  PACKIT();
  // The ten records minus the already deleted record 7 leave 9, none of them marked.
  EXPECT_EQ(marks(), ".........");
  EXPECT_EQ(read_file(work("OTHER.NTX")), other);
  EXPECT_EQ(read_file(work("COSTS.DBT")), memo);
  EXPECT_EQ(text(2, 21, 5), "PACK!");
  workareas().select(1);
  workareas().current().use("COSTS");
  set_index("COSTS");
  int64_t n = 0;
  for (workareas().current().go_top(); !workareas().current().eof(); workareas().current().skip()) ++n;
  EXPECT_EQ(n, 9);  // the rebuilt index holds exactly the records left
}

TEST_F(RecordToolsTest, ZapLeavesTheStructureAndAnEmptyMemoFile) {
  ten_records();
  type("COSTS");
  keys({key::kEnter});
  type("Y");
  FZAP();
  EXPECT_EQ(marks(), "");
  const std::string memo = read_file(work("COSTS.DBT"));
  ASSERT_EQ(memo.size(), 512u);
  EXPECT_EQ(memo[0], 1);
  const std::string table = read_file(work("COSTS.DBF"));
  // Bytes 4-7 of the header hold the record count, which zap sets to zero.
  EXPECT_EQ(table.substr(4, 4), std::string(4, '\0'));
}

TEST_F(RecordToolsTest, DeleteWaitsForARecordAnotherProcessHoldsAndLosesNothingItWrote) {
  ten_records();
  const std::string flag = work("HELD");
  ChildProcess other([&] {
    // The child opens the table and locks record 4, then writes the flag and keeps the lock for
    // 1.5 s. It writes "OTHER" into NAME before unlocking. Exit codes 1 and 2 mean the open or the
    // lock failed.
    Table::OpenOutcome o = Table::open(work("COSTS.DBF"), false);
    if (!o.table) return 1;
    o.table->go(4);
    if (!o.table->lock_record()) return 2;
    write_file(flag, "x");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    o.table->put(0, Value::character("OTHER"));
    o.table->unlock();
    o.table->close();
    return 0;
  });
  while (!std::filesystem::exists(flag)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The lock is asked for again every tenth of a second of the display's time, which
  // passes at once here, while the other process holds it for a second and a half.
  display.set_idle_limit_ms(int64_t{1} << 50);
  watch_status_row();
  type("COSTS");
  keys({key::kEnter});
  type("COST > 100");
  keys({key::kEnter, key::kEnter});
  FDELETE();
  set_idle_hook(nullptr);
  ASSERT_TRUE(other.wait_ready());
  // The child's exit code; 0 means it opened, locked and wrote as planned.
  EXPECT_EQ(other.release(), 0);
  EXPECT_TRUE(saw("Waiting for record 4")) << (seen.empty() ? "" : seen.back());
  EXPECT_EQ(marks(), "...*..*.*.");
  EXPECT_EQ(text(21, 5, 37), "Number of Records Deleted:          2");
  const std::string b = read_file(work("COSTS.DBF"));
  const unsigned header = static_cast<unsigned char>(b[8]) | static_cast<unsigned char>(b[9]) << 8;
  // Record 4 starts 3 × 29 bytes after the header, and +1 skips its deletion flag, which reaches
  // the 10-byte NAME field the child wrote.
  EXPECT_EQ(b.substr(header + 3 * 29 + 1, 10), "OTHER     ");
}

TEST_F(RecordToolsTest, PackAndZapOnATableAnotherProcessHasOpenChangeNothing) {
  ten_records();
  ChildProcess other([&] {
    // Kept open until the child ends.
    static Table::OpenOutcome o = Table::open(work("COSTS.DBF"), false);
    return o.table ? 0 : 1;
  });
  ASSERT_TRUE(other.wait_ready());
  const std::string before = read_file(work("COSTS.DBF"));
  const std::string memo = read_file(work("COSTS.DBT"));
  watch_status_row();
  // PACKIT and then FZAP each get the table name and Y, while the child still holds the table
  // open.
  for (void (*tool)() : {&PACKIT, &FZAP}) {
    type("COSTS");
    keys({key::kEnter});
    type("Y");
    tool();
  }
  set_idle_hook(nullptr);
  EXPECT_EQ(other.release(), 0);
  // The exclusive open is refused, and this message appears on the status row.
  EXPECT_TRUE(saw("Someone using DATABASE: COSTS EXCLUSIVELY!!!"));
  EXPECT_EQ(read_file(work("COSTS.DBF")), before);
  EXPECT_EQ(read_file(work("COSTS.DBT")), memo);
}

}  // namespace
}  // namespace zirm::testing
