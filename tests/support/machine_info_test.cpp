/*
 * Tests the DOS-style machine routines: drive geometry and free space, drive letters mapped to
 * directories through ZIRM_DRIVE_<letter> environment variables, current drives and directories,
 * memory, version and port queries, date and time setting through a clock source, the open-file
 * limit and COLDBOOT. SetUp builds a scratch directory holding menu/sub and a file. It maps L: to
 * that directory and N: to one that does not exist, then calls reset_runtime_state so the drive
 * table is read from the environment again. It then installs a ManualClock as the clock source.
 * TearDown removes the variables, returns to the starting working directory and resets the state
 * again. Drive sizes are checked against `stat -f` output for the same directory.
 */
#include "support/machine_info.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "base/runtime_state.h"
#include "platform/clock.h"
#include "platform/dos_paths.h"
#include "services/core/dates.h"
#include "services/core/errors.h"
#include "services/core/procedures.h"
#include "support/file_handles.h"
#include "support_lib/child_process.h"
#include "support_lib/scratch_dir.h"

namespace zirm {
namespace {

using testing::ScratchDir;

class MachineInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_dir = std::filesystem::current_path();
    std::filesystem::create_directories(dir.path() / "menu" / "sub");
    testing::write_file(dir.file("menu/file.txt"), "x");
    ::setenv("ZIRM_DRIVE_L", dir.path().c_str(), 1);
    ::setenv("ZIRM_DRIVE_N", (dir.path() / "absent").c_str(), 1);
    reset_runtime_state();  // the drives read from the environment afresh
    // SETDATE and SETTIME write to this clock, so tests read date_set and ms_since_midnight from
    // it rather than touching the system clock.
    set_clock_source(&clock);
  }
  void TearDown() override {
    ::unsetenv("ZIRM_DRIVE_L");
    ::unsetenv("ZIRM_DRIVE_N");
    ::unsetenv("ZIRM_DRIVE_A");
    // CHDIR to a Linux path moves the process's working directory, so it is put back here for the
    // following tests.
    std::filesystem::current_path(start_dir);
    reset_runtime_state();
  }
  static Value text(const char* s) { return Value::character(s); }

  ScratchDir dir;
  std::filesystem::path start_dir;
  ManualClock clock;
};

// The numbers `stat -f` reports for a directory: fundamental block size, total blocks.
std::pair<int64_t, int64_t> statfs_of(const std::string& path) {
  // The path is wrapped in single quotes for the shell. If the output cannot be read, both numbers
  // stay 0 and the caller's ASSERT_GT stops the test.
  std::istringstream in(testing::run_command("stat -f -c '%S %b' '" + path + "'"));
  int64_t block = 0, blocks = 0;
  in >> block >> blocks;
  return {block, blocks};
}

TEST_F(MachineInfoTest, DriveSizesCountTheFileSystemAsClustersOfSectors) {
  const auto [block, blocks] = statfs_of(dir.path().string());
  ASSERT_GT(block, 0);
  // A lowercase letter is accepted. The disk size is block size times block count.
  EXPECT_EQ(DISKSIZE(text("l")), static_cast<double>(block * blocks));
  // The "L:\" form names the same drive. Clusters are the file system's blocks, and sectors times
  // sector size make up one cluster.
  EXPECT_EQ(CLUSTERS(text("L:\\")), static_cast<double>(blocks));
  EXPECT_EQ(CLUSTSIZE(text("L")), static_cast<double>(block));
  EXPECT_EQ(SECTORS(text("L")) * SECTORSIZE(text("L")), static_cast<double>(block));
  const double free_bytes = DISKSPACE(text("L"));
  // Free space lies between 0 and the disk size, and a successful query leaves FERROR at 0.
  EXPECT_GE(free_bytes, 0);
  EXPECT_LE(free_bytes, DISKSIZE(text("L")));
  EXPECT_EQ(FERROR(), 0);
}

TEST_F(MachineInfoTest, DriveArgumentsAsLetterOrNumber) {
  // A: on a file system of its own, so that asking the wrong drive shows.
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  ::setenv("ZIRM_DRIVE_A", "/dev/shm", 1);
  // reset_drives reads the mapping again so that the newly set A: takes effect.
  reset_drives();
  EXPECT_EQ(DISKSIZE(text("a")), DISKSIZE(text("A:\\")));
  const double by_letter = DISKSPACE(text("a"));
  // Drive number 1 means A:.
  const double by_number = DISKSPACE(Value::number(1));
  EXPECT_NEAR(by_number, by_letter, 1 << 20);  // one MB of slack for other users of /dev/shm
  // An empty Value means the current drive, C:, which sits on a different file system from
  // /dev/shm.
  EXPECT_NE(DISKSIZE(text("a")), DISKSIZE(Value()));  // the current drive is C:, not A:
  // Drive 0 is the current drive. Others write to that disk meanwhile: 256 MB of slack,
  // far less than what tells it from A:.
  EXPECT_NEAR(DISKSPACE(Value::number(0)), DISKSPACE(Value()), 256 << 20);
}

TEST_F(MachineInfoTest, MissingDrivesGiveMinusOneAndTheErrorCode) {
  struct Case {
    const char* name;
    double (*routine)(const Value&);
    bool sets_error;
  };
  // CLUSTERS is the one routine here that leaves FERROR untouched when it fails.
  const Case cases[] = {{"DISKSPACE", DISKSPACE, true}, {"DISKSIZE", DISKSIZE, true},
                        {"SECTORS", SECTORS, true},     {"SECTORSIZE", SECTORSIZE, true},
                        {"CLUSTSIZE", CLUSTSIZE, true}, {"CLUSTERS", CLUSTERS, false}};
  for (const Case& c : cases) {
    // FERROR is preset to 77 so that a routine which does not set it can be told apart.
    set_ferror(77);
    // Q: has no mapping, so the result is -1 with the invalid-drive code.
    EXPECT_EQ(c.routine(text("Q")), -1) << c.name;
    EXPECT_EQ(FERROR(), c.sets_error ? kDosInvalidDrive : 77) << c.name;
    set_ferror(77);
    EXPECT_EQ(c.routine(text("N")), -1) << c.name << " on a drive whose directory is gone";
    // N: is mapped, but its directory is missing, so the result is -1 and code 21.
    EXPECT_EQ(FERROR(), c.sets_error ? 21 : 77) << c.name;  // drive not ready
  }
  EXPECT_EQ(DISKSPACE(Value::number(2)), -1);  // B: is not mapped
  EXPECT_EQ(CURDIR(text("Q")), "");
  EXPECT_EQ(FERROR(), kDosInvalidDrive);
  EXPECT_FALSE(ISDRIVE(text("Q")));
  // ISDRIVE is false for an unmapped drive and for a mapped drive whose directory is missing, and
  // true for L: and for the current drive when no argument is given.
  EXPECT_FALSE(ISDRIVE(text("N")));
  EXPECT_TRUE(ISDRIVE(text("L")));
  EXPECT_TRUE(ISDRIVE());
  EXPECT_EQ(GETVOLUME(text("Q")), "");
  EXPECT_EQ(FERROR(), kDosInvalidDrive);
}

TEST_F(MachineInfoTest, CurrentDirectoriesShowAsLinuxPathsOrInDriveForm) {
  // DRIVESTR lists the mapped letters C, L and N, including N although its directory is missing.
  EXPECT_EQ(CURDRIVE(), "C:");
  // The current drive's directory shows as the process's Linux working directory, while another
  // drive shows in drive form starting at its root.
  EXPECT_EQ(CURDIR(), std::filesystem::current_path().string());
  EXPECT_EQ(CURDIR(text("L")), "L:\\");
  EXPECT_EQ(DRIVESTR(), "CLN");

  // Only the word before the first blank counts; the current drive stays C:.
  EXPECT_TRUE(CHDIR("  L:\\MENU\\SUB and more"));
  // Leading blanks are skipped and the name typed in capitals shows as it is spelled on disk.
  EXPECT_EQ(CURDIR(text("l")), "L:\\menu\\sub");
  EXPECT_EQ(CURDRIVE(), "C:");

  // A Linux path changes the process's working directory itself.
  EXPECT_TRUE(CHDIR(dir.path().string() + "/menu"));
  EXPECT_EQ(CURDIR(), dir.path().string() + "/menu");
  EXPECT_EQ(std::filesystem::current_path(), dir.path() / "menu");
  EXPECT_TRUE(CHDIR("/"));
  EXPECT_EQ(CURDIR(), "/");

  // A failed CHDIR sets path-not-found and leaves L:'s current directory as it was.
  EXPECT_FALSE(CHDIR("L:\\nothere"));
  EXPECT_EQ(FERROR(), kDosPathNotFound);
  EXPECT_EQ(CURDIR(text("L")), "L:\\menu\\sub");
}

TEST_F(MachineInfoTest, IsDirTellsDirectoriesFromFilesAndMovesNothing) {
  ASSERT_TRUE(CHDIR("L:\\MENU"));
  const std::string c_dir = CURDIR();
  // A drive letter without a backslash is resolved from that drive's current directory.
  EXPECT_TRUE(ISDIR("L:\\MENU\\SUB"));
  EXPECT_TRUE(ISDIR(" L:SUB trailing words"));  // relative to L:'s current directory
  // A plain file is not a directory, and the check sets path-not-found.
  EXPECT_FALSE(ISDIR("L:\\MENU\\FILE.TXT"));
  EXPECT_EQ(FERROR(), kDosPathNotFound);
  EXPECT_FALSE(ISDIR("Q:\\"));
  // ISDIR moves neither L:'s current directory nor the process's working directory.
  EXPECT_EQ(CURDIR(text("L")), "L:\\menu");
  EXPECT_EQ(CURDIR(), c_dir);
}

TEST_F(MachineInfoTest, MemoryVersionProcessorAndPorts) {
  EXPECT_GT(DOSMEM(), 0);
  EXPECT_GT(FRE(), 0);
  EXPECT_LE(FRE(), DOSMEM() * 1024);  // bytes free, kilobytes in all
  // EXPMEM and CPUTYPE give fixed values.
  EXPECT_EQ(EXPMEM(), 0);
  EXPECT_EQ(CPUTYPE(), 80386);

  // DOSVERS is built from the kernel release as major + minor / 100; for example, a release
  // beginning 6.8 gives 6.08.
  std::istringstream release(testing::run_command("uname -r"));
  int major = 0, minor = 0;
  char dot = 0;
  release >> major >> dot >> minor;
  EXPECT_DOUBLE_EQ(DOSVERS(), major + minor / 100.0);

  EXPECT_FALSE(ISLPT(4));
  EXPECT_FALSE(ISLPT(0));
  ::setenv("ZIRM_LPT3", "/tmp/lpt3.out", 1);
  EXPECT_TRUE(ISLPT(3));
  ::unsetenv("ZIRM_LPT3");
  if (!std::filesystem::exists("/dev/lp2")) {
    EXPECT_FALSE(ISLPT(3));
  }
  EXPECT_FALSE(ISCOM(0));
}

TEST_F(MachineInfoTest, SetDateAndTimeGoToTheClock) {
  struct DateCase {
    const char* label;
    Value arg;
    bool ok;
    int year, month, day;
  };
  // Two-digit years below 80 fall in the 2000s and the rest in the 1900s: 99 gives 1999, 00 gives
  // 2000 and 79 gives 2079. Refused dates include Feb 30, month 13, one-digit fields and an empty
  // date.
  const DateCase dates[] = {
      {"07/04/99", text("07/04/99"), true, 1999, 7, 4},
      {"01/02/00", text("01/02/00"), true, 2000, 1, 2},  // years below 80 are this century
      {"12/31/79", text("12/31/79"), true, 2079, 12, 31},
      {"03/05/2024", text("03/05/2024"), true, 2024, 3, 5},
      {"date value", Value::date(julian_from_civil(2031, 10, 9)), true, 2031, 10, 9},
      {"02/30/24", text("02/30/24"), false, 0, 0, 0},
      {"13/01/24", text("13/01/24"), false, 0, 0, 0},
      {"01/01/1979", text("01/01/1979"), false, 0, 0, 0},  // before the clock's first year
      {"1/2/24", text("1/2/24"), false, 0, 0, 0},
      {"empty date", Value::date(0), false, 0, 0, 0},
  };
  for (const DateCase& c : dates) {
    // Cleared first so that a refused date is seen to record nothing.
    clock.date_set = {};
    EXPECT_EQ(SETDATE(c.arg), c.ok) << c.label;
    EXPECT_EQ(clock.date_set.year, c.year) << c.label;
    EXPECT_EQ(clock.date_set.month, c.month);
    EXPECT_EQ(clock.date_set.day, c.day);
  }

  clock.set_time_of_day(0);
  EXPECT_TRUE(SETTIME("13:14:15"));
  // The clock reads 13:14:15 plus 990 ms, as the test expects.
  EXPECT_EQ(clock.ms_since_midnight(), ((13 * 60 + 14) * 60 + 15) * 1000 + 990);
  // Hour 24, minute 60, second 60, a one-digit hour and empty text are all refused.
  for (const char* bad : {"24:00:00", "12:60:00", "12:00:60", "1:02:03", ""}) {
    EXPECT_FALSE(SETTIME(bad)) << bad;
  }
  // None of the refused times moved the clock.
  EXPECT_EQ(clock.ms_since_midnight(), ((13 * 60 + 14) * 60 + 15) * 1000 + 990);
}

TEST_F(MachineInfoTest, ARefusedDateOrTimeSaysWhy) {
  // The leap day is valid in 2024 but not in 2023, and a 2100 date is refused.
  EXPECT_TRUE(settable_date(Value::character("02/29/24")));
  EXPECT_FALSE(settable_date(Value::character("02/29/23")));
  EXPECT_FALSE(settable_date(Value::character("02/14/2100")));
  EXPECT_TRUE(settable_time("23:59:59"));
  EXPECT_FALSE(settable_time("23:59:60"));

  EXPECT_FALSE(SETDATE(Value::character("13/01/26")));
  // clock_refusal gives the reason for the last refused set.
  EXPECT_EQ(clock_refusal(), "not a valid date");
  EXPECT_FALSE(SETTIME("25:00:00"));
  EXPECT_EQ(clock_refusal(), "not a valid time");

  // A valid date or time the system will not set: its reason, and nothing changes.
  clock.refusal = "permission denied";
  clock.set_time_of_day(0);
  // When the clock refuses a valid date, its reason is passed on and nothing is recorded.
  EXPECT_FALSE(SETDATE(Value::character("03/01/26")));
  EXPECT_EQ(clock_refusal(), "permission denied");
  EXPECT_EQ(clock.date_set.year, 0);
  EXPECT_FALSE(SETTIME("13:14:15"));
  EXPECT_EQ(clock_refusal(), "permission denied");
  EXPECT_EQ(clock.ms_since_midnight(), 0);

  clock.refusal.clear();
  // A successful set empties clock_refusal.
  EXPECT_TRUE(SETTIME("13:14:15"));
  EXPECT_EQ(clock_refusal(), "");
}

TEST_F(MachineInfoTest, SetHandlesRaisesTheOpenFileLimitOnce) {
  // Runs in a child process because it changes the process's open-file limit; each return code
  // from 10 to 15 names the step that failed.
  const int code = testing::run_in_child([] {
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    // The soft limit is set to 30.
    lim.rlim_cur = 30;
    if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) return 10;
    // reset_machine_info forgets any earlier SETHANDLES call and reads the limit again.
    reset_machine_info();
    if (MAXHANDLES() != 30) return 11;
    SETHANDLES(300);  // out of range: ignored, and not counted as the one call
    if (MAXHANDLES() != 30) return 12;
    SETHANDLES(50);
    if (MAXHANDLES() != 50) return 13;
    SETHANDLES(60);  // only the first call of a run counts
    if (MAXHANDLES() != 50) return 14;
    // After a reset, a new first call asking for 21, below the current 50, leaves the limit at 50.
    reset_machine_info();
    SETHANDLES(21);  // never lowers the limit
    if (MAXHANDLES() != 50) return 15;
    return 0;
  });
  EXPECT_EQ(code, 0);
}

TEST_F(MachineInfoTest, ColdBootRestartsTheProgramNotTheMachine) {
  // COLDBOOT does not return: it throws ProgramExit with restart set and the current exit code, 7
  // here.
  set_exit_code(7);
  try {
    std::vector<Value> none;
    (*find_procedure("COLDBOOT"))(none);
    ADD_FAILURE() << "COLDBOOT returned";
  } catch (const ProgramExit& e) {
    EXPECT_TRUE(e.restart);
    EXPECT_EQ(e.code, 7);
  }
  // The exit code is put back to 0 so later tests are not affected.
  set_exit_code(0);
}

}  // namespace
}  // namespace zirm
