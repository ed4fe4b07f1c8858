// One folder used by two Unix accounts of one group: the files the first account's start
// makes there can be written by the second; a folder the account may not write is named
// in a clear message. The accounts are numeric ids taken on by setpriv, so the test needs
// root and skips without it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pty_harness.h"
#include "shell_session.h"

namespace zirm::e2e {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kGroup = 61000;
constexpr unsigned kFirst = 61001;
constexpr unsigned kSecond = 61002;
constexpr int kAbandoned = 255;

// The program started in `folder` as account `uid` of the group, with the default umask.
PtyOptions as_account(const ScratchDir& dir, const std::string& folder, unsigned uid) {
  PtyOptions o = shell(dir);
  o.argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(kGroup),
            "--clear-groups", "--", ZIRM_BINARY};
  o.cwd = folder;
  o.env["COMSPEC"] = "/bin/sh";
  o.env["HOME"] = "/nonexistent";
  return o;
}

class SharedAccountsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    ::umask(022);
    ::chmod(dir_.path().c_str(), 0755);
    const std::string probe = "/usr/bin/setpriv --reuid=" + std::to_string(kSecond) + " --regid=" +
                              std::to_string(kGroup) + " --clear-groups -- test -x '" + ZIRM_BINARY + "'";
    if (std::system(probe.c_str()) != 0) GTEST_SKIP() << "the program cannot be run by another account from here";
  }

  // A folder of the first account: group `kGroup`, with the mode given.
  std::string folder(const std::string& name, mode_t mode) const {
    const std::string path = dir_.file(name);
    fs::create_directory(path);
    EXPECT_EQ(::chown(path.c_str(), kFirst, kGroup), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }

  void first_start(const std::string& path) {
    PtySession first(as_account(dir_, path, kFirst));
    ASSERT_TRUE(reach_menu(first));
    quit(first);
  }

  ScratchDir dir_;
};

TEST_F(SharedAccountsE2E, SecondAccountOfTheGroupUsesWhatTheFirstMade) {
  const std::string shared = folder("SHARED", 02775);
  ASSERT_NO_FATAL_FAILURE(first_start(shared));
  for (const auto& entry : fs::directory_iterator(shared)) {
    const auto perms = fs::status(entry.path()).permissions();
    EXPECT_NE(perms & fs::perms::group_write, fs::perms::none) << entry.path();
  }
  // The second account reaches the menu and records a launch in the menu table.
  PtySession second(as_account(dir_, shared, kSecond));
  ASSERT_TRUE(reach_menu(second));
  const std::string bar = trimmed(bar_text(second).substr(0, 16));
  second.type(keys::kEnter);
  ASSERT_TRUE(second.wait_for([&] { return second.screen_text().find("Could not start") != std::string::npos; }, kSlow))
      << second.screen_text();
  quit(second, 1);
  const std::vector<std::string> programs = field_values(shared + "/ZIRMMENU.DBF", "PROGRAM");
  const std::vector<std::string> runs = field_values(shared + "/ZIRMMENU.DBF", "NUM_RUNS");
  ASSERT_EQ(programs.size(), runs.size());
  int launched = 0;
  for (size_t i = 0; i < programs.size(); ++i) {
    if (trimmed(programs[i]) != bar) continue;
    ++launched;
    EXPECT_EQ(std::stoi(runs[i]), 1) << bar;
  }
  EXPECT_EQ(launched, 1) << bar;
}

TEST_F(SharedAccountsE2E, AFolderTheAccountMayNotWriteIsNamed) {
  const std::string own = folder("OWN", 0755);
  ASSERT_NO_FATAL_FAILURE(first_start(own));
  PtySession second(as_account(dir_, own, kSecond));
  ASSERT_TRUE(second.wait_for_text(24, "Press any key to continue...", kSlow)) << second.screen_text();
  second.type(" ");
  EXPECT_EQ(second.wait_exit(kSlow), kAbandoned) << second.screen_text();
  const std::string said = second.screen_text();
  EXPECT_NE(said.find(own), std::string::npos) << said;
  EXPECT_NE(said.find("no write permission"), std::string::npos) << said;
}

}  // namespace
}  // namespace zirm::e2e
