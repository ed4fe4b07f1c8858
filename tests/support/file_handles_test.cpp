#include "support/file_handles.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support_lib/child_process.h"
#include "support_lib/scratch_dir.h"

namespace zirm {
namespace {

using testing::read_file;
using testing::ScratchDir;

TEST(FileHandles, CreateWriteSeekAndClose) {
  ScratchDir dir;
  const std::string path = dir.file("LOG.TXT");
  const int h = FCREATE(path);
  ASSERT_GE(h, 5);  // 0-4 are the standard devices
  EXPECT_EQ(FWRITE(h, "abcdef", 3), 3);
  EXPECT_EQ(FWRITE(h, "XY", 9), 2);  // a count beyond the text writes the text
  EXPECT_EQ(FSEEK(h, 0, 1), 5);
  EXPECT_EQ(FSEEK(h, -4, 2), 1);
  EXPECT_EQ(FWRITE(h, "_"), 1);
  EXPECT_EQ(FSEEK(h, -1, 0), -1);
  EXPECT_EQ(FERROR(), 25);
  EXPECT_EQ(FSEEK(h, 0, 3), -1);  // no such origin
  EXPECT_TRUE(FCLOSE(h));
  EXPECT_EQ(FERROR(), 0);
  EXPECT_EQ(read_file(path), "a_cXY");

  // Appending after the end, as the error log does.
  const int again = FOPEN(path);
  ASSERT_GE(again, 5);
  EXPECT_EQ(FSEEK(again, 0, 2), 5);
  EXPECT_EQ(FWRITE(again, "!\r\n"), 3);
  EXPECT_TRUE(FCLOSE(again));
  EXPECT_EQ(read_file(path), "a_cXY!\r\n");

  // FCREATE empties an existing file.
  const int fresh = FCREATE(path);
  EXPECT_TRUE(FCLOSE(fresh));
  EXPECT_EQ(read_file(path), "");
}

TEST(FileHandles, FailuresShowInTheResultAndTheErrorCode) {
  ScratchDir dir;
  EXPECT_EQ(FOPEN(dir.file("NONE.TXT")), -1);
  EXPECT_EQ(FERROR(), kDosFileNotFound);
  EXPECT_EQ(FOPEN(dir.file("NODIR/NONE.TXT")), -1);
  EXPECT_EQ(FERROR(), kDosPathNotFound);
  EXPECT_EQ(FCREATE(dir.file("NODIR/NEW.TXT")), -1);
  EXPECT_EQ(FERROR(), kDosPathNotFound);
  EXPECT_EQ(FCREATE("Q:\\NEW.TXT"), -1);
  EXPECT_EQ(FERROR(), kDosInvalidDrive);

  EXPECT_FALSE(FCLOSE(4711));
  EXPECT_EQ(FERROR(), kDosInvalidHandle);
  EXPECT_EQ(FWRITE(4711, "x"), 0);
  EXPECT_EQ(FSEEK(4711, 0), -1);

  // A handle opened for reading takes no writes; the result is 0 bytes, never an error
  // number that could pass for a count.
  testing::write_file(dir.file("R.TXT"), "data");
  const int h = FOPEN(dir.file("R.TXT"), kFileRead);
  ASSERT_GE(h, 5);
  EXPECT_EQ(FWRITE(h, "xxxxx"), 0);
  EXPECT_NE(FERROR(), 0);
  EXPECT_TRUE(FCLOSE(h));
  EXPECT_EQ(read_file(dir.file("R.TXT")), "data");
}

TEST(FileHandles, HandlesAreReusedAndClosedTogether) {
  ScratchDir dir;
  const int a = FCREATE(dir.file("A"));
  const int b = FCREATE(dir.file("B"));
  EXPECT_NE(a, b);
  EXPECT_TRUE(FCLOSE(a));
  EXPECT_EQ(FCREATE(dir.file("C")), a);  // the lowest free number
  close_all_file_handles();
  EXPECT_FALSE(FCLOSE(b));
}

TEST(FileHandles, SharingBitsKeepOtherStationsOut) {
  ScratchDir dir;
  const std::string path = dir.file("SHARED.TXT");
  testing::write_file(path, "x");
  testing::ChildProcess other([&] { return FOPEN(path, kFileReadWrite | kFileDenyAll) >= 0 ? 0 : 1; });
  ASSERT_TRUE(other.wait_ready());
  EXPECT_EQ(FOPEN(path, kFileRead | kFileDenyNone), -1);
  EXPECT_EQ(FERROR(), kDosAccessDenied);
  EXPECT_EQ(other.release(), 0);
  const int h = FOPEN(path, kFileRead | kFileDenyNone);
  EXPECT_GE(h, 5);
  FCLOSE(h);
}

}  // namespace
}  // namespace zirm
