// The user-administration tool, run as a site would run it: the password on standard
// input, the table read back by the shell's login and by an independent reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/runtime_state.h"
#include "services/core/errors.h"
#include "services/data/workareas.h"
#include "shell/login.h"
#include "support_lib/scratch_dir.h"

namespace zirm {
namespace {

using testing::run_command;

class ZirmuserTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_runtime_state(); }
  void TearDown() override { reset_runtime_state(); }

  // Runs the tool with the password piped in; returns its output (both streams).
  std::string add_user(const std::string& password, const std::string& args, int* status) {
    const std::string command = "printf '%s\\n' '" + password + "' | " ZIRM_USER_TOOL " -d " +
                                dir.path().string() + " " + args + " 2>&1";
    return run_command(command, status);
  }

  std::string table() const { return dir.file("ZIRMPAS.CFG"); }

  testing::ScratchDir dir;
};

TEST_F(ZirmuserTest, AddsUsersTheLoginAndAnIndependentReaderRead) {
  int status = -1;
  std::string out = add_user("Pa55wd", "-x mc 'Zed Zirm'", &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("Pa55wd"), std::string::npos) << out;
  out = add_user("other", "-p ZIRMACCT Olga", &status);
  ASSERT_EQ(status, 0) << out;

  const std::string dump =
      run_command("/usr/bin/python3 " ZIRM_TEST_TOOLS_DIR "/dbf_dump.py " + table() + " 2>&1", &status);
  ASSERT_EQ(status, 0) << dump;
  EXPECT_NE(dump.find(" NAME='Zed Zirm'"), std::string::npos) << dump;
  EXPECT_NE(dump.find("PROGRAM=''\tEXCLUDE='MC'"), std::string::npos) << dump;
  EXPECT_NE(dump.find("PROGRAM='ZIRMACCT'"), std::string::npos) << dump;
  EXPECT_NE(dump.find("count=2"), std::string::npos) << dump;

  WorkArea& area = workareas().current();
  area.use(table());
  ASSERT_EQ(area.lastrec(), 2);
  const std::string stored = area.get_field(area.field_index("PASSWORD")).text();
  EXPECT_EQ(stored.find("Pa55wd"), std::string::npos);
  EXPECT_EQ(DE_CRYPT(stored), "Pa55wd");
}

TEST_F(ZirmuserTest, RefusesWhatTheLoginCouldNeverAccept) {
  struct Case {
    const char* password;
    const char* args;
  } cases[] = {
      {"toolong8", "Ann"},     // the field takes 7 characters
      {"", "Ann"},             // no password
      {"ok", "-x Q Ann"},      // not an exclusion letter
      {"ok", ""},              // no name
      {"ok", "-z 1 Ann"},      // unknown option
  };
  for (const Case& c : cases) {
    int status = -1;
    const std::string out = add_user(c.password, c.args, &status);
    EXPECT_NE(status, 0) << c.args << ": " << out;
    EXPECT_FALSE(std::filesystem::exists(table())) << c.args;
  }
}

TEST_F(ZirmuserTest, RefusesASecondUserOfTheSameName) {
  int status = -1;
  ASSERT_EQ((add_user("one", "Ann", &status), status), 0);
  const std::string out = add_user("two", "Ann", &status);
  EXPECT_EQ(status, 1) << out;
  WorkArea& area = workareas().current();
  area.use(table());
  EXPECT_EQ(area.lastrec(), 1);
}

}  // namespace
}  // namespace zirm
