/*
 * Tests drive mapping, per-drive current directories, path lookup that ignores case, DOS wildcard
 * matching, sorted directory listing, and the base-name and extension helpers. The fixture builds
 * a scratch tree holding Data/Customer.Dbf and points drive L at it through ZIRM_DRIVE_L. It
 * clears ZIRM_DRIVE_Q and resets runtime state so the drives are read from the environment again.
 * Teardown restores the working directory, which set_current_drive changes, and resets the state
 * once more.
 */
#include "platform/dos_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "base/runtime_state.h"
#include "support_lib/scratch_dir.h"

namespace zirm::testing {
namespace {

class DosPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_dir = std::filesystem::current_path();
    std::filesystem::create_directories(dir.path() / "Data" / "Sub");
    write_file(dir.file("Data/Customer.Dbf"), "x");
    ::setenv("ZIRM_DRIVE_L", dir.path().c_str(), 1);
    ::unsetenv("ZIRM_DRIVE_Q");
    reset_runtime_state();  // the drives read from the environment afresh
  }
  void TearDown() override {
    ::unsetenv("ZIRM_DRIVE_L");
    // set_current_drive in one test moves the process's working directory, so it is put back
    // before the next test runs.
    std::filesystem::current_path(start_dir);
    reset_runtime_state();
  }
  ScratchDir dir;
  std::filesystem::path start_dir;
};

TEST_F(DosPathsTest, DrivesMapAndFindFilesWhateverTheCase) {
  const std::string root = dir.path().string();
  // Drive C maps to the Linux root, L to the scratch directory named in the environment, and an
  // unset drive to an empty string.
  EXPECT_EQ(drive_root('c'), "/");
  EXPECT_EQ(drive_root('L'), root);
  EXPECT_EQ(drive_root('Q'), "");
  EXPECT_EQ(current_drive(), 'C');
  EXPECT_EQ(current_dir('C'), std::filesystem::current_path().string());

  // Each component is looked up ignoring case and replaced by the name on disk, so DATA and
  // CUSTOMER.DBF become Data and Customer.Dbf. Backslash and slash both separate components, and
  // .. is resolved along the way.
  EXPECT_EQ(dos_to_linux("L:\\DATA\\CUSTOMER.DBF"), root + "/Data/Customer.Dbf");
  EXPECT_EQ(dos_to_linux("l:/data/sub/../customer.dbf"), root + "/Data/Customer.Dbf");
  // A missing component and what follows stay as given.
  EXPECT_EQ(dos_to_linux("L:\\data\\NEW\\File.Txt"), root + "/Data/NEW/File.Txt");
  EXPECT_EQ(dos_to_linux("L:\\..\\..\\DATA"), root + "/Data");  // never above the root
  // An unmapped drive yields an empty string rather than a path.
  EXPECT_EQ(dos_to_linux("Q:\\X"), "");
  // A Linux absolute path is a path on drive C:.
  EXPECT_EQ(dos_to_linux(root + "/DATA/customer.DBF"), root + "/Data/Customer.Dbf");
  // A drive C path may itself carry a Linux absolute path, with the separators mixed.
  EXPECT_EQ(dos_to_linux("C:" + root + "\\data"), root + "/Data");
}

TEST_F(DosPathsTest, EachDriveKeepsItsCurrentDirectory) {
  const std::string root = dir.path().string();
  EXPECT_EQ(current_dir('L'), root);
  // change_dir reports DOS error codes, and a failed change leaves the drive's current directory
  // where it was, as the check after the two failures shows.
  EXPECT_EQ(change_dir("L:\\data\\SUB"), kDosOk);
  EXPECT_EQ(current_dir('L'), root + "/Data/Sub");
  EXPECT_EQ(change_dir("L:\\nosuch"), kDosPathNotFound);
  EXPECT_EQ(change_dir("Q:\\"), kDosInvalidDrive);
  EXPECT_EQ(current_dir('L'), root + "/Data/Sub");
  // A drive letter with no separator after the colon is relative to that drive's current
  // directory, here Data/Sub, so .. leads back to Data.
  EXPECT_EQ(dos_to_linux("L:..\\customer.dbf"), root + "/Data/Customer.Dbf");
  // Relative names without a drive use the current drive, still C:.
  EXPECT_EQ(dos_to_linux("x.txt"), std::filesystem::current_path().string() + "/x.txt");
  // Making L current also moves the process working directory to L's current directory, as the
  // check two lines down confirms.
  ASSERT_TRUE(set_current_drive('l'));
  EXPECT_EQ(dos_to_linux("..\\CUSTOMER.DBF"), root + "/Data/Customer.Dbf");
  EXPECT_EQ(std::filesystem::current_path().string(), root + "/Data/Sub");
  // An unmapped drive is refused, and the current drive stays L.
  EXPECT_FALSE(set_current_drive('Q'));
  EXPECT_EQ(current_drive(), 'L');
}

// Matching ignores case and is anchored at the start of the name. A question mark may match no
// character, as AB?.TXT against AB.TXT shows. *.* matches a name with no dot, and *. matches only
// a name without an extension.
TEST(DosWildcards, MatchTheDosWay) {
  struct Case {
    const char* pattern;
    const char* name;
    bool want;
  } cases[] = {
      {"*.DBF", "customer.dbf", true}, {"*.DBF", "customer.ntx", false}, {"C*.DBF", "CUST.DBF", true},
      {"C*.DBF", "ACUST.DBF", false},  {"*.*", "README", true},          {"*.*", "a.b.c", true},
      {"?.TXT", "A.TXT", true},        {"?.TXT", "AB.TXT", false},       {"AB?.TXT", "AB.TXT", true},
      {"*.DB?", "X.DBT", true},        {"*.DB?", "X.DB", true},          {"*", "anything.at.all", true},
      {"ZIRM*", "ZIRMMENU.DBF", true}, {"*.", "NOEXT", true},            {"*.", "has.ext", false},
  };
  for (const Case& c : cases) EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.want) << c.pattern << " " << c.name;
}

// Names come back as stored on disk, in the order A.DBF, Customer.Dbf, b.dbf. notes.txt is
// filtered out by the pattern, and a missing directory gives an empty list rather than an error.
TEST_F(DosPathsTest, FindListsMatchingEntriesInNameOrder) {
  write_file(dir.file("Data/b.dbf"), "");
  write_file(dir.file("Data/A.DBF"), "");
  write_file(dir.file("Data/notes.txt"), "");
  std::vector<std::string> names;
  for (const DirEntry& e : dos_find("L:\\DATA\\*.DBF")) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A.DBF", "Customer.Dbf", "b.dbf"}));
  EXPECT_TRUE(dos_find("L:\\NOSUCH\\*.*").empty());
}

// path_base_name drops the directory, drive and extension with either separator. A dot in a
// directory name is not an extension, and neither is a leading dot.
TEST(DosPathNames, BaseNamesAndExtensions) {
  EXPECT_EQ(path_base_name("D:\\DATA\\CUSTOMER.DBF"), "CUSTOMER");
  EXPECT_EQ(path_base_name("/srv/a.b/menu"), "menu");
  EXPECT_EQ(path_base_name("X:FILE.TXT"), "FILE");
  EXPECT_TRUE(path_has_extension("ZIRMPAS.CFG"));
  EXPECT_FALSE(path_has_extension("C:\\DIR.X\\NAME"));
  EXPECT_FALSE(path_has_extension(".profile"));
}

}  // namespace
}  // namespace zirm::testing
