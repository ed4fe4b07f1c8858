// Tables the utilities cannot use: BROWSE, COPY and the others name the file and the true
// reason on the status row, then go back to the menu as they would after Esc.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "services/console/keyboard.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "utilities/utilities.h"
#include "utilities_fixture.h"

namespace zirm::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<FieldDesc> kFields = {{"NAME", 'C', 10, 0, 0}, {"QTY", 'N', 6, 2, 0}};
constexpr size_t kHeaderLen = 32 * 3 + 2;  // two fields

// A damaged copy of a sound two-record table, and what the status row says of it.
struct Damage {
  const char* what;
  std::function<std::string(std::string)> damage;
  const char* reason;  // after "CUST.DBF "
};

std::string patched(std::string bytes, size_t at, const std::string& with) {
  bytes.replace(at, with.size(), with);
  return bytes;
}
std::string le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

const char* const kNotATable = "is not a dBASE III table";
const char* const kDamaged = "has a damaged header";

std::vector<Damage> damages() {
  return {
      {"a 0-byte file", [](std::string) { return std::string(); }, kNotATable},
      {"a text file", [](std::string) { return std::string("These are notes, not a table at all.\n"); }, kNotATable},
      {"a header cut short", [](std::string b) { return b.substr(0, 20); }, kDamaged},
      {"descriptors cut short", [](std::string b) { return b.substr(0, 50); }, kDamaged},
      {"record length 0", [](std::string b) { return patched(b, 10, le16(0)); }, kDamaged},
      {"record length 1", [](std::string b) { return patched(b, 10, le16(1)); }, kDamaged},
      {"record length 65535", [](std::string b) { return patched(b, 10, le16(0xFFFF)); }, kDamaged},
      {"header length 0", [](std::string b) { return patched(b, 8, le16(0)); }, kDamaged},
      {"header length 65535", [](std::string b) { return patched(b, 8, le16(0xFFFF)); }, kDamaged},
      {"no fields", [](std::string b) { return patched(b, 32, "\x0d"); }, kDamaged},
      {"no terminator", [](std::string b) { return patched(b, kHeaderLen - 2, "X"); }, kDamaged},
      {"a field of length 0", [](std::string b) { return patched(b, 32 + 16, std::string(1, '\0')); }, kDamaged},
      {"an unknown field type", [](std::string b) { return patched(b, 32 + 32 + 11, "U"); },
       "has a field of unknown type U (QTY)"},
  };
}

class UnusableTableTest : public UtilitiesTest {
 protected:
  void SetUp() override {
    UtilitiesTest::SetUp();
    table("CUST.DBF", kFields, {{"ANN", "  1.00"}, {"BOB", "  2.00"}});
    sound_bytes_ = read_file(work("CUST.DBF"));
  }
  // Runs an operation on CUST after the keys; returns what the status row showed first.
  std::string status_of(const std::function<void()>& operation) {
    std::string seen;
    set_idle_hook([&] {
      const std::string row = row_text(24);
      if (seen.empty() && row.find("CUST") != std::string::npos) seen = row;
    });
    type("CUST");
    keys({key::kEnter});
    operation();
    set_idle_hook(nullptr);
    return seen;
  }
  std::string sound_bytes_;
};

TEST_F(UnusableTableTest, BrowseAndCopyNameTheFileAndTheReasonOnTheStatusRow) {
  for (const Damage& d : damages()) {
    const std::string bytes = d.damage(sound_bytes_);
    write_file(work("CUST.DBF"), bytes);
    const std::string want = std::string("CUST.DBF ") + d.reason;
    EXPECT_EQ(status_of([] { BROWSEIT(); }), want) << d.what;
    EXPECT_FALSE(workareas().area(1).used()) << d.what;
    EXPECT_EQ(status_of([] { FCOPY2(); }), want) << d.what;
    EXPECT_FALSE(workareas().area(1).used()) << d.what;
    // Nothing was changed, and the row is clear again.
    EXPECT_EQ(read_file(work("CUST.DBF")), bytes) << d.what;
    EXPECT_EQ(row_text(24), "") << d.what;
    // The reason the runtime gives for the file is the one told.
    const TableExamination e = examine_table(work("CUST.DBF"));
    EXPECT_EQ(table_fault_text(e), d.reason) << d.what;
  }
  // The sound table is told nothing.
  write_file(work("CUST.DBF"), sound_bytes_);
  EXPECT_EQ(examine_table(work("CUST.DBF")).fault, TableFault::None);
}

// A table the account may not read is told as such, not as a table that is not there.
TEST_F(UnusableTableTest, ATableThatCannotBeReadIsToldSo) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  fs::permissions(work("CUST.DBF"), fs::perms::owner_write);
  EXPECT_EQ(status_of([] { BROWSEIT(); }), "CUST.DBF cannot be read: no permission to read");
  fs::permissions(work("CUST.DBF"), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace zirm::testing
