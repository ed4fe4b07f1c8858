// The user-administration tool, run as a site would run it: passwords on standard input,
// the table read back by the shell's login and by an independent reader, other programs
// holding the table or a record meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/runtime_state.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/value.h"
#include "services/data/memvar_file.h"
#include "services/data/workareas.h"
#include "shell/login.h"
#include "support_lib/child_process.h"
#include "support_lib/scratch_dir.h"

namespace zirm {
namespace {

using testing::ChildProcess;
using testing::run_command;

// Each test gets a fresh scratch folder, and reset_runtime_state runs before and after it, so work
// areas and memory variables opened by one test are not seen by the next.
class ZirmuserTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_runtime_state(); }
  void TearDown() override { reset_runtime_state(); }

  // Runs the tool in the test's folder with one line on standard input; returns what it
  // wrote (both streams).
  std::string tool(const std::string& line, const std::string& args, int* status) {
    // printf writes the line plus one newline, so even an empty line gives the tool a line to
    // read; -d points the tool at the scratch folder, and 2>&1 joins its error output to the text
    // returned for searching.
    const std::string command = "printf '%s\\n' '" + line + "' | " ZIRM_USER_TOOL " -d " + dir.path().string() +
                                " " + args + " 2>&1";
    // The exit status is stored through status. The tests read 0 as done, 1 as a refused request
    // and 2 as wrong usage.
    return run_command(command, status);
  }
  std::string add_user(const std::string& password, const std::string& args, int* status) {
    return tool(password, "add " + args, status);
  }

  // This is where the table lies when no configuration names another data folder.
  std::string table() const { return dir.file("ZIRMPAS.CFG"); }

  // The stored password of the record of that name, as the login reads it.
  static std::string stored_password_of(WorkArea& area, const std::string& name) {
    // Records are scanned from the top, and the first whose trimmed NAME equals the name exactly
    // wins. If none matches, the result is an empty string.
    for (area.go_top(); !area.eof(); area.skip()) {
      if (alltrim(area.get_field(area.field_index("NAME")).text()) == name) {
        // The password is returned untrimmed, exactly as stored, so DE_CRYPT gets the whole field.
        return area.get_field(area.field_index("PASSWORD")).text();
      }
    }
    return "";
  }

  testing::ScratchDir dir;
};

TEST_F(ZirmuserTest, AddsUsersTheLoginAndAnIndependentReaderRead) {
  int status = -1;
  std::string out = add_user("Pa55wd", "-x mc 'Zed Zirm'", &status);
  ASSERT_EQ(status, 0) << out;
  // The password typed on standard input must never be echoed back.
  EXPECT_EQ(out.find("Pa55wd"), std::string::npos) << out;
  out = add_user("other", "-p zirmmenu Olga", &status);
  ASSERT_EQ(status, 0) << out;

  // A reader outside the project's own table code checks that the file format holds up for other
  // programs.
  const std::string dump =
      run_command("/usr/bin/python3 " ZIRM_TEST_TOOLS_DIR "/dbf_dump.py " + table() + " 2>&1", &status);
  ASSERT_EQ(status, 0) << dump;
  EXPECT_NE(dump.find(" NAME='Zed Zirm'"), std::string::npos) << dump;
  // The dump shows the first record's options upper-cased: no program, and exclusion letters MC.
  EXPECT_NE(dump.find("PROGRAM=''\tEXCLUDE='MC'"), std::string::npos) << dump;
  EXPECT_NE(dump.find("PROGRAM='ZIRMMENU'"), std::string::npos) << dump;
  EXPECT_NE(dump.find("count=2"), std::string::npos) << dump;

  // This is the same work-area code the login uses to read the table.
  WorkArea& area = workareas().current();
  area.use(table());
  ASSERT_EQ(area.lastrec(), 2);
  const std::string stored = stored_password_of(area, "Zed Zirm");
  // The stored field is not the plain password, yet it decrypts back to it.
  EXPECT_EQ(stored.find("Pa55wd"), std::string::npos);
  EXPECT_EQ(DE_CRYPT(stored), "Pa55wd");
}

TEST_F(ZirmuserTest, RefusesWhatTheLoginCouldNeverAcceptAndWrongUsage) {
  struct Case {
    const char* password;
    const char* args;
    int status;
  } cases[] = {
      {"toolong8", "add Ann", 1},        // the field takes 7 characters
      {"", "add Ann", 1},                // no password
      {" lead", "add Ann", 1},           // the login trims blanks
      {"trail ", "add Ann", 1},
      {"ok", "add -x Q Ann", 1},         // not an exclusion letter
      {"ok", "add -p ZIRMACCT Ann", 1},  // another program's users are not written here
      {"ok", "add", 2},                  // no name
      {"ok", "add -z 1 Ann", 2},         // unknown option
      {"ok", "Ann", 2},                  // no command
      {"ok", "rename Ann", 2},           // unknown command
      {"ok", "list Ann", 2},
      {"ok", "remove -x M Ann", 2},
      {"ok", "add Ann Bob", 2},
  };
  // Status 1 cases are values the login could never match; status 2 cases are malformed command
  // lines.
  for (const Case& c : cases) {
    int status = -1;
    const std::string out = tool(c.password, c.args, &status);
    EXPECT_EQ(status, c.status) << c.args << " [" << c.password << "]: " << out;
    // No refused case may leave a table behind, not even one refused after its arguments parsed.
    EXPECT_FALSE(std::filesystem::exists(table())) << c.args;
  }
}

TEST_F(ZirmuserTest, RefusesASecondUserOfTheSameName) {
  int status = -1;
  // The comma operator runs the tool first, then yields the status it set.
  ASSERT_EQ((add_user("one", "Ann", &status), status), 0);
  const std::string out = add_user("two", "Ann", &status);
  EXPECT_EQ(status, 1) << out;
  WorkArea& area = workareas().current();
  area.use(table());
  // The refused duplicate adds no record.
  EXPECT_EQ(area.lastrec(), 1);
}

TEST_F(ZirmuserTest, HelpAndVersionAnswerWithoutTouchingTheFolder) {
  for (const char* args : {"--help", "-h", "--version", "-V", "add --help"}) {
    int status = -1;
    // An empty line goes to standard input; none of these requests should read it.
    const std::string out = tool("", args, &status);
    EXPECT_EQ(status, 0) << args;
    // "-V" has a capital V and "--version" does not, hence the second test. "add --help" expects
    // the usage text.
    const bool version = std::string(args).find('V') != std::string::npos || std::string(args) == "--version";
    EXPECT_NE(out.find(version ? "zirmuser (ZIRM MENU) " : "Usage: zirmuser"), std::string::npos) << out;
    // Nothing at all may be created in the folder: no table, no configuration.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << args;
  }
}

// The shell of this folder keeps its data in the folder its configuration names: the
// tool works on the user table there.
TEST_F(ZirmuserTest, FindsTheTableInTheDataFolderOfTheConfiguration) {
  // A folder name with a blank checks that the path is carried whole.
  const std::filesystem::path data = dir.path() / "Shared Data";
  std::filesystem::create_directory(data);
  // D_DBLOC ends in a slash because the table name is appended to it directly.
  const std::string dbloc = data.string() + "/";
  testing::write_file(dir.file("ZIRMMENU.CFG"),
                      encode_memvar_file({{"D_COLOR", Value::logical(true)}, {"D_DBLOC", Value::character(dbloc)}}));
  int status = -1;
  const std::string out = add_user("Ok2go", "Ann", &status);
  ASSERT_EQ(status, 0) << out;
  // Once the configuration names a data folder, the tool's own folder gets no table.
  EXPECT_FALSE(std::filesystem::exists(table()));
  ASSERT_TRUE(std::filesystem::exists(data / "ZIRMPAS.CFG"));

  // The login of a shell with this configuration finds it where the tool put it.
  memvars().assign("D_DBLOC", Value::character(dbloc));
  // This mirrors what the tool did: D_DBLOC followed by the table name.
  EXPECT_EQ(user_table_path(), dbloc + "ZIRMPAS.CFG");
  memvars().release_all();

  // A configuration cut short is not guessed at.
  const std::string image = testing::read_file(dir.file("ZIRMMENU.CFG"));
  // Cutting the last 10 bytes truncates the memory-variable file. The tool must stop with status 1
  // and name the file rather than fall back to its own folder.
  testing::write_file(dir.file("ZIRMMENU.CFG"), image.substr(0, image.size() - 10));
  const std::string refused = tool("", "list", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(refused.find("ZIRMMENU.CFG"), std::string::npos) << refused;
}

TEST_F(ZirmuserTest, ListShowsTheUsersButNeverAPasswordNorARemovedUser) {
  int status = -1;
  ASSERT_EQ((add_user("Pw1", "-x E Ann", &status), status), 0);
  ASSERT_EQ((add_user("Pw2", "-p ZIRMMENU Bob", &status), status), 0);
  ASSERT_EQ((tool("", "remove Bob", &status), status), 0);
  ASSERT_EQ((add_user("Pw3", "Cy", &status), status), 0);
  const std::string out = tool("", "list", &status);
  ASSERT_EQ(status, 0) << out;
  // The columns line up under the header. Blanks after the last non-empty column are dropped, so
  // Cy's line ends at the name, and removed Bob is not listed.
  EXPECT_EQ(out,
            "NAME                            PROGRAM     EXCLUDE\n"
            "Ann                                         E\n"
            "Cy\n");
}

TEST_F(ZirmuserTest, PasswdWaitsForTheRecordLockAndStoresTheNewPassword) {
  int status = -1;
  ASSERT_EQ((add_user("Old1", "Ann", &status), status), 0);
  const std::string path = table();
  // The child opens the table shared and takes a lock, then holds it until release.
  ChildProcess holder([path] {
    WorkArea& area = workareas().current();
    area.use(path, false);
    return area.used() && area.lock() ? 0 : 1;
  });
  // The lock must be held before the tool starts, or the wait would go untested.
  ASSERT_TRUE(holder.wait_ready());
  std::string out;
  const auto start = std::chrono::steady_clock::now();
  // The tool runs on a thread because it blocks while the lock is held.
  std::thread tool_run([&] { out = tool("New2", "passwd Ann", &status); });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // release returns the child's exit status, and 0 means it really held the lock.
  EXPECT_EQ(holder.release(), 0);
  tool_run.join();
  ASSERT_EQ(status, 0) << out;
  // At least 400 ms elapsed shows the tool waited for the lock rather than failing at once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));

  WorkArea& area = workareas().current();
  area.use(path);
  EXPECT_EQ(DE_CRYPT(stored_password_of(area, "Ann")), "New2");
  // The test's own work area is closed so it does not hold the file during the next run.
  area.close();
  EXPECT_EQ((tool("x1", "passwd Nobody", &status), status), 1);
}

TEST_F(ZirmuserTest, RemoveMarksTheRecordWhileTheTableIsInUseAndPacksWhenItIsFree) {
  int status = -1;
  // Ann, Bob and Cy become records 1, 2 and 3.
  for (const char* name : {"Ann", "Bob", "Cy"}) ASSERT_EQ((add_user("pw", name, &status), status), 0);
  const std::string path = table();
  {
    // A second program keeps the table open shared, so the tool cannot pack it.
    ChildProcess reader([path] {
      workareas().current().use(path, false);
      return workareas().current().used() ? 0 : 1;
    });
    ASSERT_TRUE(reader.wait_ready());
    const std::string out = tool("", "remove Bob", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("not packed"), std::string::npos) << out;
    EXPECT_EQ(reader.release(), 0);
  }
  WorkArea& area = workareas().current();
  area.use(path);
  ASSERT_EQ(area.lastrec(), 3);
  // Bob's record 2 is only marked deleted and still counts in lastrec.
  area.go_to(2);
  EXPECT_TRUE(area.deleted());
  area.close();

  // With the table free, this remove packs, dropping Cy and the earlier marked Bob and leaving
  // only Ann.
  const std::string out = tool("", "remove Cy", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("not packed"), std::string::npos) << out;
  area.use(path);
  ASSERT_EQ(area.lastrec(), 1);
  EXPECT_EQ(alltrim(area.get_field(area.field_index("NAME")).text()), "Ann");
  area.close();
  // Cy is already gone, so a second remove finds no such user.
  EXPECT_EQ((tool("", "remove Cy", &status), status), 1);
}

// Copies of the tool started at once on a folder without a table: one table is made, and
// every user is in it.
TEST_F(ZirmuserTest, CopiesAddingAtOnceKeepEveryUser) {
  constexpr int kCopies = 6;
  std::vector<std::thread> copies;
  std::vector<int> statuses(kCopies, -1);
  for (int i = 0; i < kCopies; ++i) {
    // Each thread writes only its own slot of statuses.
    copies.emplace_back([this, i, &statuses] { add_user("pw" + std::to_string(i), "User" + std::to_string(i), &statuses[static_cast<size_t>(i)]); });
  }
  for (std::thread& t : copies) t.join();
  for (int s : statuses) EXPECT_EQ(s, 0);
  WorkArea& area = workareas().current();
  area.use(table());
  // No copy's user is lost, though all raced to create the table.
  EXPECT_EQ(area.lastrec(), kCopies);
  for (int i = 0; i < kCopies; ++i) {
    EXPECT_EQ(DE_CRYPT(stored_password_of(area, "User" + std::to_string(i))), "pw" + std::to_string(i));
  }
  // Only the table may remain in the folder: no leftover lock or work files.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename(), "ZIRMPAS.CFG");
  }
}

}  // namespace
}  // namespace zirm
