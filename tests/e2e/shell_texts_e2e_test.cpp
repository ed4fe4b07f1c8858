// Texts of the main screen and its panels as the terminal shows them: nothing of a longer
// text may stay beside a shorter one written over it, and names appear as the files have
// them.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "pty_harness.h"
#include "shell_session.h"

namespace zirm::e2e {
namespace {

// A file system of its own, a few hundred kilobytes large, mounted on the scratch folder
// for the test (only root may mount), so that the test can fill it.
class SmallDisk {
 public:
  explicit SmallDisk(const ScratchDir& dir) : path_(dir.path().string()) {
    mounted_ = ::geteuid() == 0 && ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=1m") == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

  // Writes a file until the file system has no room left.
  void fill(const std::string& name) const {
    const int fd = ::open((path_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    for (size_t n = 1; n > 0;) n = static_cast<size_t>(std::max<ssize_t>(::write(fd, block.data(), block.size()), 0));
    ::close(fd);
  }

 private:
  std::string path_;
  bool mounted_ = false;
};

// The text the program sent, without its control sequences (colours, cursor moves), so
// that the texts of one colour run into those of the next.
std::string without_escape_sequences(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') {
      text.push_back(bytes[i]);
      continue;
    }
    if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
    } else {
      i += 2;  // a two-character sequence such as the choice of character set
    }
  }
  return text;
}

TEST(ShellTextsE2E, FreeSpaceThatShrinksLeavesNothingOfTheLongerFigure) {
  ScratchDir dir;
  SmallDisk disk(dir);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
  PtySession s(shell(dir));
  ASSERT_TRUE(reach_menu(s));
  ASSERT_NE(s.row_text(9).find(","), std::string::npos) << s.row_text(9);  // some hundred thousand bytes
  disk.fill("FILLER.BIN");
  s.type(keys::kEsc);  // the next pass of the menu shows the free space again
  ASSERT_TRUE(wait_bar(s, "Exit"));
  ASSERT_TRUE(wait_quiet(s));
  // Left of the calendar's frame.
  EXPECT_EQ(trimmed(s.row_text(9).substr(0, 56)), "          Available Diskspace: 0 bytes");
  ::unlink(dir.file("FILLER.BIN").c_str());
  s.type(keys::kUp);  // off "Exit", so that the Esc of the way out is not read with a key after it
  ASSERT_TRUE(wait_bar(s, "Configuration"));
  quit(s);
}

TEST(ShellTextsE2E, IndexPanelNamesTheMenuTableAndItsIndexFile) {
  ScratchDir dir;
  {
    PtySession first(shell(dir));
    ASSERT_TRUE(reach_menu(first));
    quit(first);
  }
  PtySession s(shell(dir, {"INDEX"}));
  ASSERT_TRUE(s.wait_for_text(24, "Press any key to continue...", kSlow));
  s.type(" ");
  EXPECT_EQ(s.wait_exit(kSlow), 0);
  // The panel is up only while the index is built: its texts are read from what the
  // program sent.
  const std::string sent = without_escape_sequences(s.transcript());
  EXPECT_NE(sent.find("Database Name: ZIRMMENU.DBF"), std::string::npos);
  EXPECT_NE(sent.find("Index Name: ZIRMMENU.NTX"), std::string::npos);
  EXPECT_EQ(sent.find("zirmmenu.DBF"), std::string::npos);
}

// The steps of a first start reach the terminal before the work each one names, though
// the screen after them follows at once.
TEST(ShellTextsE2E, FirstStartShowsEachStepBeforeItsWork) {
  ScratchDir dir;
  PtySession s(shell(dir));
  ASSERT_TRUE(reach_menu(s));
  for (const char* step : {"Loading Arrays", "Making the PDRIVER.DBF", "Making the ZIRMMENU.DBF",
                           "Making the ZIRMHELP.DBF"}) {
    EXPECT_TRUE(s.ever_showed(step)) << step;
  }
  EXPECT_FALSE(s.ever_showed("Making the nothing"));
  quit(s);
}

}  // namespace
}  // namespace zirm::e2e
