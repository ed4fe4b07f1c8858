/*
 * Tests MEMOREAD and MEMOWRIT on files in a scratch directory, resetting the runtime state before
 * and after each test. MEMOREAD drops one trailing 0x1A, stops at kMemoReadLimit, matches names in
 * any case, and returns "" on a missing file or a directory. MEMOWRIT appends 0x1A and replaces
 * the old content. When a write fails, the old file is kept, `entries()` shows no leftovers, and
 * `doserror()` gives the DOS error code. Child processes holding the file open show that an
 * exclusive open refuses the write while a shared one does not.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/runtime_state.h"
#include "platform/files.h"
#include "services/core/errors.h"
#include "services/data/text_files.h"
#include "support_lib/child_process.h"
#include "support_lib/scratch_dir.h"
#include "support_lib/short_writes.h"

namespace zirm {
namespace {

using testing::read_file;
using testing::ScratchDir;
using testing::ShortWriteFileSystem;
using testing::write_file;

class TextFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_runtime_state(); }
  void TearDown() override { reset_runtime_state(); }
  // Counts what is in the scratch directory, to show that a write leaves no extra files beside its
  // target.
  size_t entries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
  }
  ScratchDir dir;
};

TEST_F(TextFilesTest, ReadDropsOneTrailingEndOfFileCharacter) {
  // Only one final 0x1A is dropped: a second one, or one inside the text, stays, and zero bytes
  // pass through.
  const struct {
    std::string content;
    std::string text;
  } cases[] = {
      {"line one\r\nline two\x1a", "line one\r\nline two"},
      {"twice\x1a\x1a", "twice\x1a"},
      {"inside\x1a stays", "inside\x1a stays"},
      {"", ""},
      {std::string("\0bin\0", 5), std::string("\0bin\0", 5)},
  };
  for (const auto& c : cases) {
    write_file(dir.file("T.TXT"), c.content);
    EXPECT_EQ(MEMOREAD(dir.file("T.TXT")), c.text);
  }
}

TEST_F(TextFilesTest, ReadGivesAtMostTheLimitAndNothingForMissingFiles) {
  std::string big(70000, 'x');
  // The 'y' sits at the last position within the limit, so the last byte read must be 'y'.
  big[kMemoReadLimit - 1] = 'y';
  write_file(dir.file("BIG.TXT"), big);
  const std::string got = MEMOREAD(dir.file("BIG.TXT"));
  EXPECT_EQ(got.size(), kMemoReadLimit);
  EXPECT_EQ(got.back(), 'y');
  EXPECT_EQ(MEMOREAD(dir.file("NONE.TXT")), "");
  EXPECT_EQ(doserror(), kDosFileNotFound);
  EXPECT_EQ(MEMOREAD(dir.path().string()), "");  // a directory
}

TEST_F(TextFilesTest, ReadFindsTheFileWhateverTheCase) {
  write_file(dir.file("notes.txt"), "lower\x1a");
  EXPECT_EQ(MEMOREAD(dir.file("NOTES.TXT")), "lower");
}

TEST_F(TextFilesTest, WriteAddsTheEndOfFileCharacterAndReplacesTheOldContent) {
  ASSERT_TRUE(MEMOWRIT(dir.file("ABC.TXT"), "abc"));
  EXPECT_EQ(read_file(dir.file("ABC.TXT")), "abc\x1a");
  write_file(dir.file("OLD.TXT"), std::string(5000, 'o'));
  ASSERT_TRUE(MEMOWRIT(dir.file("OLD.TXT"), "new"));
  EXPECT_EQ(read_file(dir.file("OLD.TXT")), "new\x1a");
  EXPECT_EQ(MEMOREAD(dir.file("OLD.TXT")), "new");
  // Only ABC.TXT and OLD.TXT are there.
  EXPECT_EQ(entries(), 2u);  // nothing left beside them
}

TEST_F(TextFilesTest, WriteFailuresLeaveTheOldFileAndNoLeftovers) {
  write_file(dir.file("KEEP.TXT"), "old text\x1a");
  EXPECT_FALSE(MEMOWRIT(dir.file("NO/SUCH/DIR/X.TXT"), "abc"));
  EXPECT_FALSE(MEMOWRIT(dir.path().string(), "abc"));  // a directory

  // Every write through the installed filesystem fails and reports disk full; passing null goes
  // back to the platform one.
  ShortWriteFileSystem fs;
  set_filesystem(&fs);
  fs.fail_every_write();
  EXPECT_FALSE(MEMOWRIT(dir.file("KEEP.TXT"), "new text that does not fit"));
  EXPECT_EQ(doserror(), kDosDiskFull);
  EXPECT_FALSE(MEMOWRIT(dir.file("NEW.TXT"), "never written"));
  set_filesystem(nullptr);
  EXPECT_EQ(read_file(dir.file("KEEP.TXT")), "old text\x1a");
  EXPECT_FALSE(std::filesystem::exists(dir.file("NEW.TXT")));
  // KEEP.TXT is untouched and no other file was made.
  EXPECT_EQ(entries(), 1u);
}

TEST_F(TextFilesTest, WriteIsRefusedWhileAnotherOpenHoldsTheFileExclusive) {
  write_file(dir.file("HELD.TXT"), "held\x1a");
  const std::string path = dir.file("HELD.TXT");
  testing::ChildProcess other([&] {
    // The static handle outlives the lambda, so the file stays held until release.
    static std::unique_ptr<File> held;
    held = platform_filesystem().open(path, FileAccess::ReadWrite, FileShare::Exclusive).file;
    return held ? 0 : 1;
  });
  ASSERT_TRUE(other.wait_ready());
  EXPECT_FALSE(MEMOWRIT(path, "other"));
  EXPECT_EQ(doserror(), kDosAccessDenied);
  EXPECT_EQ(read_file(path), "held\x1a");
  // release gives the child's result: 0 when its open succeeded.
  EXPECT_EQ(other.release(), 0);
  // A shared open elsewhere does not stand in the way.
  testing::ChildProcess reader([&] {
    static std::unique_ptr<File> open;
    open = platform_filesystem().open(path, FileAccess::Read, FileShare::Shared).file;
    return open ? 0 : 1;
  });
  ASSERT_TRUE(reader.wait_ready());
  EXPECT_TRUE(MEMOWRIT(path, "other"));
  EXPECT_EQ(reader.release(), 0);
  EXPECT_EQ(read_file(path), "other\x1a");
}

}  // namespace
}  // namespace zirm
