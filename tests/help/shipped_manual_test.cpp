#include "help/shipped_manual.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "help/chapter_list.h"
#include "help/help_fixture.h"
#include "platform/host_info.h"

namespace zirm::testing {
namespace {

class ShippedManualTest : public HelpTest {
 protected:
  void SetUp() override {
    HelpTest::SetUp();
    shipped = dir.path() / "share";
    std::filesystem::create_directories(shipped);
    set_shipped_manual_dir(shipped.string());
  }
  void TearDown() override {
    set_shipped_manual_dir("");
    HelpTest::TearDown();
  }
  std::filesystem::path shipped;
};

TEST_F(ShippedManualTest, StartFolderWithoutAManualGetsACopy) {
  const std::string manual = "TABLE OF CONTENTS\r\n .... ONE\r\n\xFE ONE\r\n";
  write_file((shipped / "ZIRMMENU.DOC").string(), manual);
  EXPECT_TRUE(install_shipped_manual());
  EXPECT_EQ(read_file(work("ZIRMMENU.DOC")), manual);
  // Nothing else is left in the folder.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(drive_c / "WORK")) ++files;
  EXPECT_EQ(files, 1u);
  // A second start changes nothing.
  EXPECT_FALSE(install_shipped_manual());
}

TEST_F(ShippedManualTest, ManualAlreadyThereInAnyCaseIsKept) {
  write_file((shipped / "ZIRMMENU.DOC").string(), "shipped");
  write_file(work("zirmmenu.doc"), "the site's own manual");
  EXPECT_FALSE(install_shipped_manual());
  EXPECT_EQ(read_file(work("zirmmenu.doc")), "the site's own manual");
  EXPECT_FALSE(std::filesystem::exists(work("ZIRMMENU.DOC")));
}

TEST_F(ShippedManualTest, ProgramWithoutAShippedManualCopiesNothing) {
  EXPECT_EQ(shipped_manual_path(), "");
  EXPECT_FALSE(install_shipped_manual());
  EXPECT_TRUE(std::filesystem::is_empty(drive_c / "WORK"));
}

// The manual the program ships: its chapter list reaches the publisher's line, and every
// chapter listed starts in the text on a line of its own.
TEST(ShippedManual, EveryChapterOfItsTableOfContentsIsInTheText) {
  set_shipped_manual_dir("");
  const std::string path = shipped_manual_path();
  ASSERT_FALSE(path.empty());
  const std::string manual = read_file(path);
  const size_t contents = manual.find(kContentsHeading);
  ASSERT_NE(contents, std::string::npos);
  // The chapter list is read from an 8000-byte window that starts at the heading.
  const std::vector<std::string> list = chapter_list(manual.substr(contents, 8000));
  ASSERT_GT(list.size(), 10u);
  EXPECT_NE(list.back().find("ZRM COMPUTER"), std::string::npos);
  for (size_t i = 1; i + 1 < list.size(); ++i) {
    const std::string heading = "\r\n" + chapter_heading(list[i]) + "\r\n";
    EXPECT_NE(manual.find(heading), std::string::npos) << list[i];
  }
  // Lines end with carriage return and line feed; no byte 26 cuts a line short.
  EXPECT_EQ(manual.find('\x1A'), std::string::npos);
  for (size_t at = manual.find('\n'); at != std::string::npos; at = manual.find('\n', at + 1)) {
    ASSERT_GT(at, 0u);
    ASSERT_EQ(manual[at - 1], '\r') << at;
  }
}

TEST(ProgramDirectory, IsTheFolderOfTheRunningProgram) {
  EXPECT_EQ(platform::program_directory(), std::filesystem::canonical("/proc/self/exe").parent_path().string());
}

}  // namespace
}  // namespace zirm::testing
