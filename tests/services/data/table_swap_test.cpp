// A rebuilt table put in place of another: what a stop at each step leaves, and how the
// next open mends it.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "services/core/errors.h"
#include "services/data/table.h"
#include "services/data/table_swap.h"
#include "support_lib/forwarding_file_system.h"
#include "support_lib/scratch_dir.h"

namespace zirm::testing {
namespace {

// The platform's file system, except that renames onto one chosen name fail.
class FailingReplace final : public ForwardingFileSystem {
 public:
  explicit FailingReplace(std::string target) : target_(std::move(target)) {}
  int replace(const std::string& from, const std::string& to) override {
    return to == target_ ? kDosAccessDenied : base().replace(from, to);
  }

 private:
  std::string target_;
};

class TableSwapTest : public ::testing::Test {
 protected:
  void TearDown() override { set_filesystem(nullptr); }

  // A table with one memo field holding `memo` in its one record.
  void memo_table(const std::string& path, const std::string& field, const std::string& memo) {
    ASSERT_EQ(create_table(path, {{field, 'M', 10, 0, 0}}), 0);
    Table::OpenOutcome o = Table::open(path, true);
    ASSERT_TRUE(o.table);
    o.table->append_blank();
    o.table->put(0, Value::memo(memo));
    o.table->close();
  }
  std::string memo_of(const std::string& path) {
    Table::OpenOutcome o = Table::open(path, false);
    if (!o.table) return "<not opened>";
    o.table->go(1);
    const std::string text = o.table->get(0).text();
    o.table->close();
    return text;
  }
  std::string names() {
    std::string out;
    std::vector<std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) all.push_back(e.path().filename());
    std::sort(all.begin(), all.end());
    for (const std::string& n : all) out += n + " ";
    return out;
  }

  ScratchDir dir;
};

TEST_F(TableSwapTest, AStopBetweenTheTableAndTheMemoRenamesIsFinishedAtTheNextOpen) {
  const std::string target = dir.file("T.DBF");
  memo_table(target, "OLD", std::string(600, 'o'));
  memo_table(dir.file("NEW.DBF"), "NEW", "the new memo");
  const std::string old_memo = read_file(dir.file("T.DBT"));
  FailingReplace fs(dir.file("T.DBT"));
  set_filesystem(&fs);
  swap_in_table(dir.file("NEW.DBF"), dir.file("NEW.DBT"), target);
  set_filesystem(nullptr);
  // What a stop there leaves: the new table under the name, the old memo file beside
  // it, the new memo file waiting and the note.
  EXPECT_EQ(read_file(dir.file("T.DBT")), old_memo);
  EXPECT_TRUE(std::filesystem::exists(swap_note_path(target)));
  EXPECT_TRUE(std::filesystem::exists(swap_memo_path(target)));
  EXPECT_EQ(memo_of(target), "the new memo");
  EXPECT_EQ(names(), "T.DBF T.DBT ");
}

TEST_F(TableSwapTest, AStopBeforeTheTableRenameIsUndoneAtTheNextOpen) {
  const std::string target = dir.file("T.DBF");
  memo_table(target, "OLD", "old memo");
  memo_table(dir.file("NEW.DBF"), "NEW", "the new memo");
  const std::string old_table = read_file(target);
  FailingReplace fs(target);
  set_filesystem(&fs);
  EXPECT_THROW(swap_in_table(dir.file("NEW.DBF"), dir.file("NEW.DBT"), target), RuntimeError);
  set_filesystem(nullptr);
  EXPECT_EQ(read_file(target), old_table);
  EXPECT_EQ(memo_of(target), "old memo");
  EXPECT_EQ(names(), "T.DBF T.DBT ");

  // A note left by a stop after it was written and before the rename (as a kill leaves
  // it) is undone the same way.
  memo_table(dir.file("NEW.DBF"), "NEW", "the new memo");
  OpenResult slot = platform_filesystem().create_temp(target);
  ASSERT_TRUE(slot.file);
  const std::string staged = slot.file->path();
  slot.file.reset();
  std::filesystem::rename(dir.file("NEW.DBF"), staged);
  std::filesystem::rename(dir.file("NEW.DBT"), swap_memo_path(target));
  write_file(swap_note_path(target), file_identity(staged) + "\n" + staged + "\n" + swap_memo_path(target) + "\n");
  EXPECT_EQ(memo_of(target), "old memo");
  EXPECT_EQ(names(), "T.DBF T.DBT ");
}

TEST_F(TableSwapTest, ANoteNamingOtherFilesIsNotActedOn) {
  const std::string target = dir.file("T.DBF");
  memo_table(target, "OLD", "old memo");
  write_file(dir.file("PRECIOUS"), "keep me");
  write_file(swap_note_path(target), "0:0\n" + dir.file("PRECIOUS") + "\n-\n");
  EXPECT_EQ(memo_of(target), "old memo");
  EXPECT_EQ(read_file(dir.file("PRECIOUS")), "keep me");
  EXPECT_TRUE(std::filesystem::exists(dir.file("T.DBT")));

  // An index outside the table's folder: its waiting file is neither moved nor removed.
  std::filesystem::create_directories(dir.file("SUB"));
  write_file(dir.file("SUB/X.NTX.new"), "keep me too");
  write_file(swap_note_path(target), "0:0\n" + dir.file(own_temp_name('T')) + "\n=\n" + dir.file("SUB/X.NTX") + "\n");
  EXPECT_EQ(memo_of(target), "old memo");
  EXPECT_EQ(read_file(dir.file("SUB/X.NTX.new")), "keep me too");
  EXPECT_FALSE(std::filesystem::exists(dir.file("SUB/X.NTX")));
}

TEST_F(TableSwapTest, ATableWithoutMemoFieldsTakesThePlaceOfOneWithAndTheOldMemoFileGoes) {
  const std::string target = dir.file("T.DBF");
  memo_table(target, "OLD", "old memo");
  ASSERT_EQ(create_table(dir.file("NEW.DBF"), {{"NAME", 'C', 5, 0, 0}}), 0);
  swap_in_table(dir.file("NEW.DBF"), "", target);
  EXPECT_EQ(names(), "T.DBF ");
  Table::OpenOutcome o = Table::open(target, false);
  ASSERT_TRUE(o.table);
  EXPECT_EQ(o.table->fields()[0].name, "NAME");
}

}  // namespace
}  // namespace zirm::testing
