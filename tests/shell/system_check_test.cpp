// The system check on a machine with too few file handles: CONFIG.SYS files of the
// mapped drives (scratch directories) rewritten, the answers to its questions.
#include <gtest/gtest.h>

#include "shell/shell_fixture.h"
#include "support/machine_info.h"

namespace zirm::testing {
namespace {

namespace fs = std::filesystem;

// Adds drive D: as a second scratch folder and makes both drives ready. The machine is left at 20
// handles, so every test starts below the limit unless it raises the count itself.
class SystemCheckTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    drive_d = dir.path() / "d";
    fs::create_directories(drive_d);
    ::setenv("ZIRM_DRIVE_D", drive_d.c_str(), 1);
    reset_drives();  // drive D: read from the environment
    // The current directory is set to C:\WORK again after the drive table is rebuilt.
    ASSERT_EQ(change_dir("C:\\WORK"), 0);
    machine.handles = 20;
    machine.ready_drives = "CD";
  }
  void TearDown() override {
    ::unsetenv("ZIRM_DRIVE_D");
    ShellTest::TearDown();
  }

  std::string config_c() const { return on_c("CONFIG.SYS"); }
  std::string config_d() const { return (drive_d / "CONFIG.SYS").string(); }

  static bool screen_shows(const std::string& wanted) {
    // All 25 rows are searched, because the check's messages may land on any row.
    for (int r = 0; r < 25; ++r) {
      if (row_text(r).find(wanted) != std::string::npos) return true;
    }
    return false;
  }

  // Runs the check; true when it let the program go on, false when it ended it.
  static bool check_goes_on() {
    try {
      // CHECKSYS returns an empty string when the program may go on. Ending comes as ProgramExit
      // with code 0, carrying either the restart flag (a cold boot) or a message.
      EXPECT_EQ(CHECKSYS(), "");
      return true;
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, 0);
      EXPECT_TRUE(e.restart || !e.message.empty());  // shown on the terminal once it is handed back
      return false;
    }
  }

  fs::path drive_d;
};

TEST_F(SystemCheckTest, RecognisesFilesStatementsOnly) {
  struct Case {
    const char* line;
    bool files;
  } cases[] = {
      {"FILES=20", true},          {"files = 30", true},         {"  Files\t=\t40", true},
      {"FILES =", true},           {"REM FILES=20", false},      {"rem files = 20", false},
      {";FILES=20", false},        {"DEVICE=C:\\FILES=\\X.SYS", false}, {"FILESHIGH=30", false},
      {"SET FILES=20", false},     {"BUFFERS=15", false},        {"FILES 20", false},
      {"", false},
  };
  // A FILES statement is the keyword in any case, with optional blanks or tabs around '=', even
  // with nothing after it. REM and ';' comments, FILESHIGH, SET FILES, FILES without '=' and
  // FILES= inside another statement are not.
  for (const Case& c : cases) EXPECT_EQ(is_files_statement(c.line), c.files) << c.line;
}

TEST_F(SystemCheckTest, EnoughHandlesLeaveNoTrace) {
  // 45 handles are enough, so nothing is rewritten, drawn or sounded.
  machine.handles = 45;
  write_file(config_c(), "FILES=20\r\n");
  EXPECT_TRUE(check_goes_on());
  EXPECT_EQ(read_file(config_c()), "FILES=20\r\n");
  for (int r = 0; r < 25; ++r) EXPECT_EQ(row_text(r), "") << r;
  EXPECT_TRUE(sound.tones.empty());
}

TEST_F(SystemCheckTest, ProgramAsksTheProcessItsOpenFileLimit) {
  // With no fake machine, the real per-process open-file limit is used; the test is skipped where
  // that limit is below 45.
  set_system_check_machine(nullptr);
  write_file(config_c(), "FILES=20\r\n");
  if (MAXHANDLES() < 45) GTEST_SKIP() << "this process may open fewer than 45 files";
  EXPECT_TRUE(check_goes_on());
  EXPECT_EQ(read_file(config_c()), "FILES=20\r\n");
  EXPECT_EQ(row_text(1), "");
}

TEST_F(SystemCheckTest, FilesStatementsAreSetOnEveryDriveAndOtherLinesKept) {
  // The active statement on every ready drive becomes FILES=85, and all other lines are kept.
  // Every line ends in CRLF afterwards, including the LF-only line and the unterminated last line.
  // The handle count only rises to 50, yet the check lets the program go on.
  machine.raised_handles = 50;  // the process can raise its own limit: no restart needed
  write_file(config_c(),
             "DEVICE=C:\\DOS\\HIMEM.SYS\r\nREM files=20\r\nfiles = 30\r\nDEVICE=C:\\FILES=\\X.SYS\nBUFFERS=20\r\n"
             "SHELL=C:\\COMMAND.COM /P");
  write_file(config_d(), "FILES=10\r\n");
  EXPECT_TRUE(check_goes_on());
  EXPECT_EQ(read_file(config_c()),
            "DEVICE=C:\\DOS\\HIMEM.SYS\r\nREM files=20\r\nFILES=85\r\nDEVICE=C:\\FILES=\\X.SYS\r\nBUFFERS=20\r\n"
            "SHELL=C:\\COMMAND.COM /P\r\n");
  EXPECT_EQ(read_file(config_d()), "FILES=85\r\n");
  EXPECT_EQ(machine.handles, 50);
  EXPECT_TRUE(screen_shows("Not enough FILES opened!"));
  EXPECT_TRUE(screen_shows("But I fixed your CONFIG.SYS file in your root directory to read: FILES=85"));
  ASSERT_FALSE(sound.tones.empty());
  // The warning ends with a 123 Hz tone.
  EXPECT_EQ(sound.tones.back().frequency_hz, 123);
  EXPECT_EQ(machine.coldboots, 0);
}

TEST_F(SystemCheckTest, LongConfigFileIsKeptWhole) {
  machine.raised_handles = 50;
  std::string contents;
  // 150 comment lines come before the statement, and everything before FILES= must come back
  // unchanged.
  for (int i = 1; i <= 150; ++i) contents += "REM line " + std::to_string(i) + "\r\n";
  contents += "FILES=15\r\nLASTDRIVE=Z\r\n";
  write_file(config_c(), contents);
  EXPECT_TRUE(check_goes_on());
  const std::string fixed = read_file(config_c());
  EXPECT_EQ(fixed.substr(0, fixed.find("FILES=")), contents.substr(0, contents.find("FILES=")));
  EXPECT_EQ(fixed.substr(fixed.find("FILES=")), "FILES=85\r\nLASTDRIVE=Z\r\n");
}

TEST_F(SystemCheckTest, RestartIsOfferedWhenTheLimitCannotBeRaised) {
  // Without raised_handles the limit cannot rise, so a reboot is offered after the file is fixed.
  // Y cold boots and N ends the program with a message, and the file is rewritten either way.
  for (int key : {'Y', 'N'}) {
    write_file(config_c(), "FILES=20\r\n");
    machine.coldboots = 0;
    display.push_key(key);
    EXPECT_FALSE(check_goes_on());
    EXPECT_EQ(machine.coldboots, key == 'Y' ? 1 : 0);
    EXPECT_TRUE(screen_shows("You need to reboot this machine. Do it now? (Y/N)"));
    EXPECT_EQ(read_file(config_c()), "FILES=85\r\n");
  }
}

TEST_F(SystemCheckTest, MissingStatementDeclinedWritesNothing) {
  // No drive has a FILES statement: C: has no CONFIG.SYS and D:'s file lacks one, so declining
  // leaves both as they were.
  write_file(config_d(), "BUFFERS=30\r\n");
  display.push_key('N');
  EXPECT_FALSE(check_goes_on());
  EXPECT_TRUE(screen_shows("No CONFIG.SYS file found!"));
  EXPECT_TRUE(screen_shows("Want me to make you one? (Y/N)    (Will reboot if Yes)"));
  EXPECT_FALSE(fs::exists(config_c()));
  EXPECT_EQ(read_file(config_d()), "BUFFERS=30\r\n");
  EXPECT_EQ(machine.coldboots, 0);
}

TEST_F(SystemCheckTest, MissingStatementAcceptedWritesEveryDriveAndRestarts) {
  write_file(config_d(), "REM keep me\r\nBUFFERS=30\r\n");
  display.push_key('Y');
  EXPECT_FALSE(check_goes_on());
  EXPECT_EQ(machine.coldboots, 1);
  // On acceptance, a missing file is created with FILES=85 and BUFFERS=15, and an existing file
  // gets FILES=85 appended after its lines.
  EXPECT_EQ(read_file(config_c()), "FILES=85\r\nBUFFERS=15\r\n");
  EXPECT_EQ(read_file(config_d()), "REM keep me\r\nBUFFERS=30\r\nFILES=85\r\n");
  EXPECT_TRUE(screen_shows("Attempting to Make a CONFIG.SYS file on drive D:"));
}

TEST_F(SystemCheckTest, DrivesThatAreNotReadyAreSkipped) {
  // Only C: is ready, so D:'s file keeps its FILES=20.
  machine.ready_drives = "C";
  machine.raised_handles = 50;
  write_file(config_c(), "FILES=20\r\n");
  write_file(config_d(), "FILES=20\r\n");
  EXPECT_TRUE(check_goes_on());
  EXPECT_EQ(read_file(config_d()), "FILES=20\r\n");
}

TEST_F(SystemCheckTest, OldSystemEndsTheProgram) {
  // Version 3.0 is below 3.1, so the program ends before any file is touched.
  machine.version = 3.0;
  write_file(config_c(), "FILES=20\r\n");
  EXPECT_FALSE(check_goes_on());
  EXPECT_TRUE(screen_shows("This program requires DOS version 3.1 or above..."));
  EXPECT_EQ(read_file(config_c()), "FILES=20\r\n");
}

}  // namespace
}  // namespace zirm::testing
