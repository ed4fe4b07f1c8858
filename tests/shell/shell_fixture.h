// Shared set-up of the shell procedure tests: the headless screen, a scratch directory
// that is drive C: with the current directory C:\WORK in it, a machine with enough file
// handles for the system check, and the runtime state reset around each test.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos_paths.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/settings.h"
#include "services/data/workareas.h"
#include "shell/system_check.h"
#include "support_lib/scratch_dir.h"
#include "support_lib/screen_fixture.h"

namespace zirm::testing {

// A machine whose answers the test sets.
class FakeMachine : public SystemCheckMachine {
 public:
  int handles = 1024;
  // What SETHANDLES can raise the handle count to (0: it cannot raise it).
  int raised_handles = 0;
  double version = 6.1;
  std::string ready_drives = "C";
  int coldboots = 0;

  int max_handles() override { return handles; }
  void set_handles(int n) override {
    if (raised_handles > 0) handles = std::max(handles, std::min(n, raised_handles));
  }
  double dos_version() override { return version; }
  bool drive_ready(char letter) override { return ready_drives.find(letter) != std::string::npos; }
  [[noreturn]] void coldboot() override {
    ++coldboots;
    throw ProgramExit{0, "", true};
  }
};

class ShellTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    saved_cwd_ = std::filesystem::current_path();
    drive_c = dir.path() / "c";
    std::filesystem::create_directories(drive_c / "WORK");
    ::setenv("ZIRM_DRIVE_C", drive_c.c_str(), 1);
    reset_drives();
    ASSERT_EQ(change_dir("C:\\WORK"), 0);
    set_system_check_machine(&machine);
  }

  // The runtime state is reset (work areas closed first) by the screen fixture, after the
  // directory and the drives are back.
  void TearDown() override {
    std::filesystem::current_path(saved_cwd_);
    ::unsetenv("ZIRM_DRIVE_C");
    ScreenTest::TearDown();
  }

  // A file of the current directory C:\WORK, and one anywhere on drive C:.
  std::string work(const std::string& name) const { return (drive_c / "WORK" / name).string(); }
  std::string on_c(const std::string& relative) const { return (drive_c / relative).string(); }

  ScratchDir dir;
  std::filesystem::path drive_c;
  FakeMachine machine;

 private:
  std::filesystem::path saved_cwd_;
};

}  // namespace zirm::testing
