/*
 * Tests OVERLAY, which runs a command through the processor named by COMSPEC or SHELL and records
 * the result in overlay_last_report. Environment additions reach only the child, the current
 * directory is kept, and the display is suspended and resumed around the run. The fixture points
 * COMSPEC at /bin/sh and makes a scratch directory current, and EnvVar restores each variable it
 * touches. Refusals before the run, caused by lengths, environment size or a missing processor,
 * suspend nothing; a terminal that cannot be taken back ends the program. Pty tests check that
 * Ctrl-C, Ctrl-Z, raw mode and stopped children all come back with terminal modes and the
 * foreground group restored.
 */
#include "shell/overlay.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/dos_paths.h"
#include "platform/headless_display.h"
#include "services/console/screen.h"
#include "services/core/errors.h"
#include "support_lib/child_process.h"
#include "support_lib/current_directory.h"
#include "support_lib/pty_child.h"
#include "support_lib/scratch_dir.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

using testing::PtyChild;
using testing::read_file;
using testing::ScratchDir;

// Sets or unsets an environment variable for one test and puts it back afterwards.
class EnvVar {
 public:
  // The previous value is captured before any change, so the destructor can restore either a set
  // or an unset state; a nullopt value unsets the variable for the object's lifetime.
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Restoring in the destructor puts the variable back even when a failed ASSERT leaves the test
  // early. name_ is kept as a pointer, so the name must outlive the object; every use here passes
  // a literal.
  ~EnvVar() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Additions are NUL-separated NAME=VALUE strings; these two are the prompt and marker a menu
// launch passes, and the interactive test reuses them.
const std::string kLaunchAdditions =
    std::string("PROMPT=Type EXIT to return to ZIRM MENU...$_$P$G") + '\0' + "OVERLAYED=Y";

class OverlayTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Held in an optional so it can be dropped in TearDown, leaving the scratch directory before
    // the base fixture's tear-down runs.
    in_dir_.emplace(dir.path());
  }
  void TearDown() override {
    in_dir_.reset();
    ScreenTest::TearDown();
  }

  // The lines of a file written by `env`.
  static std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  static int count_named(const std::vector<std::string>& env, const std::string& name) {
    int n = 0;
    // Only entries starting with "name=" count, so a longer name sharing the prefix, such as
    // ZIRM_TEST_OLDER for ZIRM_TEST_OLD, is not matched.
    for (const std::string& e : env) n += e.compare(0, name.size() + 1, name + "=") == 0;
    return n;
  }

  ScratchDir dir;
  // Gives every test in this fixture /bin/sh as the command processor unless a test overrides it.
  EnvVar comspec{"COMSPEC", "/bin/sh"};
  std::optional<testing::CurrentDirectory> in_dir_;
};

TEST_F(OverlayTest, ChildEnvironmentGetsTheAdditionsAndTheShellKeepsItsOwn) {
  EnvVar old("ZIRM_TEST_OLD", "before");
  EnvVar gone("ZIRM_TEST_GONE", "present");
  const std::string out = dir.file("env.txt");
  // Three rules are exercised here: a later addition replaces an inherited variable
  // (ZIRM_TEST_OLD), "NAME=" with no value removes it from the child (ZIRM_TEST_GONE), and values
  // may contain spaces.
  const std::string additions = kLaunchAdditions + '\0' + "ZIRM_TEST_OLD=after" + '\0' +
                                "ZIRM_TEST_GONE=" + '\0' + "ZIRM_TEST_NEW=x y";
  ASSERT_TRUE(OVERLAY("env > '" + out + "'", 0, "", additions));

  const std::vector<std::string> env = lines_of(out);
  // A count of exactly one shows that additions replace existing entries rather than adding
  // duplicates.
  EXPECT_EQ(count_named(env, "OVERLAYED"), 1);
  EXPECT_NE(std::find(env.begin(), env.end(), "OVERLAYED=Y"), env.end());
  EXPECT_NE(std::find(env.begin(), env.end(), "PROMPT=Type EXIT to return to ZIRM MENU...$_$P$G"), env.end());
  EXPECT_NE(std::find(env.begin(), env.end(), "ZIRM_TEST_OLD=after"), env.end());
  EXPECT_EQ(count_named(env, "ZIRM_TEST_OLD"), 1);
  EXPECT_EQ(count_named(env, "ZIRM_TEST_GONE"), 0);
  EXPECT_NE(std::find(env.begin(), env.end(), "ZIRM_TEST_NEW=x y"), env.end());
  // The shell's own environment is untouched.
  EXPECT_STREQ(std::getenv("ZIRM_TEST_OLD"), "before");
  EXPECT_STREQ(std::getenv("ZIRM_TEST_GONE"), "present");
  EXPECT_EQ(std::getenv("OVERLAYED"), nullptr);
  // One run suspends the display exactly once.
  EXPECT_EQ(display.suspends(), 1);
}

TEST_F(OverlayTest, RunsInTheCurrentDirectoryAndPutsItBack) {
  std::filesystem::create_directory(dir.path() / "WORK");
  ASSERT_EQ(change_dir(dir.file("WORK")), 0);
  const std::string out = dir.file("pwd.txt");
  // The child changes to / and exits with 7; neither may leak back, so the shell stays in WORK
  // while the exit code is still reported.
  ASSERT_TRUE(OVERLAY("pwd > '" + out + "'; cd /; exit 7", 0, "", ""));
  EXPECT_EQ(read_file(out), dir.file("WORK") + "\n");
  EXPECT_EQ(overlay_last_report().exit_code, 7);
  EXPECT_TRUE(overlay_last_report().ran);
  EXPECT_EQ(current_dir(), dir.file("WORK"));
  // Checks both the runtime's own current directory and the process's real working directory.
  EXPECT_EQ(std::filesystem::current_path(), dir.path() / "WORK");
}

TEST_F(OverlayTest, ProgramsInTheCurrentDirectoryAreFoundWhateverTheirCase) {
  const std::string out = dir.file("said.txt");
  testing::write_file(dir.file("Hello.Sh"), "#!/bin/sh\necho \"$1\" > '" + out + "'\n");
  ::chmod(dir.file("Hello.Sh").c_str(), 0755);
  testing::write_file(dir.file("PLAIN.SH"), "#!/bin/sh\necho no > '" + out + "'\n");
  // The command is spelled HELLO.SH while the file is Hello.Sh, so the current directory is
  // searched without regard to case.
  ASSERT_TRUE(OVERLAY("HELLO.SH one", 0, "", ""));
  EXPECT_EQ(read_file(out), "one\n");
  // A file that is not executable is no program: the processor looks along the PATH.
  ASSERT_TRUE(OVERLAY("plain.sh", 0, "", ""));
  // PLAIN.SH has no execute bit, so the processor reports command not found (127), and the output
  // file still holds the first run's text.
  EXPECT_EQ(overlay_last_report().exit_code, 127);
  EXPECT_EQ(read_file(out), "one\n");
}

TEST_F(OverlayTest, ChildKilledBySignalStillReturns) {
  EXPECT_TRUE(OVERLAY("kill -KILL $$", 0, "", ""));
  // A child killed by SIGKILL is reported the shell's way: 128 + 9 = 137.
  EXPECT_EQ(overlay_last_report().exit_code, 128 + 9);
}

TEST_F(OverlayTest, FailuresBeforeTheRunChangeNothing) {
  const std::string marker = dir.file("ran");
  const std::string base = "touch '" + marker + "'";
  // The command is padded with spaces to exactly kOverlayMaxCommand characters, so the first
  // case's one extra space exceeds the limit by one.
  const std::string exact = base + std::string(kOverlayMaxCommand - base.size(), ' ');
  struct Case {
    std::string command;
    std::string locations;
    int error;
  };
  // A lone location of 66 characters is accepted and one of 67 refused. With two locations, the
  // part before ';' may be 63 but not 64 characters, and the part after may be 66 but not 67.
  const std::string s63(63, 'a'), s64(64, 'a'), s66(66, 'b'), s67(67, 'b');
  const Case cases[] = {
      {exact + " ", "", kOverlayCommandTooLong},
      {base, s67, kOverlayLocationTooLong},
      {base, s64 + ";x", kOverlayLocationTooLong},
      {base, "x;" + s67, kOverlayLocationTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.size());
    SCOPED_TRACE(c.locations);
    EXPECT_FALSE(OVERLAY(c.command, 0, c.locations, ""));
    EXPECT_EQ(overlay_last_report().error, c.error);
    // Every refusal comes before any child starts, so the touch never runs and the display is
    // never suspended.
    EXPECT_FALSE(std::filesystem::exists(marker));
  }
  EXPECT_EQ(display.suspends(), 0);

  // The longest command and the longest places are accepted.
  for (const std::string& locations : {s66, s63 + ";" + s66, std::string(";")}) {
    SCOPED_TRACE(locations);
    EXPECT_TRUE(OVERLAY(exact, 0, locations, ""));
    // remove succeeds only if the marker exists, which proves each accepted run really ran the
    // command.
    EXPECT_TRUE(std::filesystem::remove(marker));
  }
}

TEST_F(OverlayTest, SwapPlacesFollowTheLocationsArgument) {
  // The fallback location is the scratch directory written as a DOS path on C:, with slashes
  // turned into backslashes.
  const std::string here = "C:" + std::string(dir.path().string());
  std::string dos_here = here;
  for (char& c : dos_here) c = c == '/' ? '\\' : c;
  struct Case {
    std::optional<std::string> tmp;
    std::string locations;
    std::string first, second;
  };
  // Without locations, the first place is TMP when it is set and short enough, otherwise the
  // current directory; a given location overrides TMP. The second place is the part after ';', or
  // the current directory. An empty part before ';' falls back to the current directory, and a
  // 67-character TMP is ignored.
  const Case cases[] = {
      {std::nullopt, "", dos_here, dos_here},
      {"/var/tmp", "", "/var/tmp", dos_here},
      {"/" + std::string(66, 't'), "", dos_here, dos_here},  // too long to be used
      {"/var/tmp", "D:\\SWAP", "D:\\SWAP", dos_here},
      {std::nullopt, "D:\\ONE;E:\\TWO", "D:\\ONE", "E:\\TWO"},
      {std::nullopt, ";E:\\TWO", dos_here, "E:\\TWO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locations);
    EnvVar tmp("TMP", c.tmp);
    EXPECT_TRUE(OVERLAY("true", 0, c.locations, ""));
    EXPECT_EQ(overlay_last_report().first_location, c.first);
    EXPECT_EQ(overlay_last_report().second_location, c.second);
  }
}

TEST_F(OverlayTest, EnvironmentLimitCountsWhatTheChildWouldGet) {
  // One 33000-byte variable pushes the child's environment over the limit. The limit counts what
  // the child would receive, so removing the variable through an addition lets the same run pass.
  EnvVar big("ZIRM_TEST_BIG", std::string(33000, 'x'));
  EXPECT_FALSE(OVERLAY("true", 0, "", ""));
  EXPECT_EQ(overlay_last_report().error, kOverlayEnvironmentTooBig);
  // The size refusal comes before the display is suspended.
  EXPECT_EQ(display.suspends(), 0);
  // Removing the large entry for the child brings it under the limit.
  EXPECT_TRUE(OVERLAY("true", 0, "", std::string("ZIRM_TEST_BIG=")));
}

TEST_F(OverlayTest, CommandProcessorFromComspecThenShell) {
  const std::string out = dir.file("who.txt");
  {
    EnvVar no_comspec("COMSPEC", std::nullopt);
    EnvVar shell("SHELL", "/bin/bash");
    // With COMSPEC unset, SHELL names the processor, and $0 shows which one actually ran.
    ASSERT_TRUE(OVERLAY("echo $0 > '" + out + "'", 0, "", ""));
    EXPECT_EQ(read_file(out), "/bin/bash\n");
    // An addition may name the processor, since it is looked up in the child's environment.
    ASSERT_TRUE(OVERLAY("echo $0 > '" + out + "'", 0, "", "COMSPEC=/bin/sh"));
    EXPECT_EQ(read_file(out), "/bin/sh\n");
  }
  {
    EnvVar no_comspec("COMSPEC", std::nullopt);
    EnvVar no_shell("SHELL", std::nullopt);
    // With neither variable set, the run is refused before the display is suspended and is not
    // reported as run.
    EXPECT_FALSE(OVERLAY("true", 0, "", ""));
    EXPECT_EQ(overlay_last_report().error, kOverlayNoProcessor);
    EXPECT_FALSE(overlay_last_report().ran);
  }
  {
    EnvVar bad("COMSPEC", dir.file("NO-SUCH-SHELL"));
    EXPECT_FALSE(OVERLAY("true", 0, "", ""));
    // A named processor that does not exist is only found when starting it, after the display was
    // suspended, so this run still suspends and resumes the display.
    EXPECT_EQ(overlay_last_report().error, kOverlayCannotStart);
    EXPECT_FALSE(overlay_last_report().ran);
  }
  // Two runs and the processor that could not start; each took the screen back.
  EXPECT_EQ(display.suspends(), 3);
  // Three each: the two runs in the first block and the failed start, since the no-processor
  // refusal suspended nothing.
  EXPECT_EQ(display.resumes(), 3);
}

TEST(OverlayPrompt, DosPromptCodesBecomeAPosixPrompt) {
  struct Case {
    const char* dos;
    const char* posix;
  };
  const Case cases[] = {
      {"Type EXIT to return to ZIRM MENU...$_$P$G", "Type EXIT to return to ZIRM MENU...\n${PWD}>"},
      {"$p$g", "${PWD}>"},
      {"$L$B$Q$X", "<|="},
      {"a`rm -rf x`$(id)\\!b", "arm -rf xid)b"},
      {"end$", "end"},
  };
  // $_ becomes a newline, $P becomes ${PWD}, and $G, $L, $B and $Q become >, <, | and =, in either
  // letter case. A $ followed by an unknown character, or at the end, is dropped together with
  // that character. Backquotes, backslashes and ! are removed, so "$(id)" leaves "id)".
  for (const Case& c : cases) EXPECT_EQ(overlay_prompt_from_dos(c.dos), c.posix) << c.dos;
}

TEST(OverlayFatal, TerminalThatCannotBeTakenBackEndsTheProgram) {
  ScratchDir dir;
  const std::string out = dir.file("out.txt");
  // The routine ends the program, so it runs in a child process. Standard output goes to a file to
  // capture the message, and standard input is a pipe already holding one key, so the wait for a
  // key returns at once.
  const int code = testing::run_in_child([&] {
    std::freopen(out.c_str(), "w", stdout);
    int keys[2];
    if (::pipe(keys) != 0) return 90;
    [[maybe_unused]] ssize_t n = ::write(keys[1], "k", 1);
    ::dup2(keys[0], STDIN_FILENO);
    ::setenv("COMSPEC", "/bin/sh", 1);
    // The stub runner reports a started child whose terminal was not restored, which reaches the
    // lost-terminal path without a real terminal.
    set_overlay_runner([](const CommandRequest&) {
      CommandOutcome o;
      o.started = true;
      o.terminal_restored = false;
      return o;
    });
    HeadlessDisplay screen_device;
    attach_display(&screen_device);
    try {
      OVERLAY("true", 0, "", "");
    } catch (const ProgramExit& end) {
      // The program's ordinary way out, with the routine's error code; the display is
      // not taken back from a terminal that is gone.
      return screen_device.resumes() == 0 ? end.code : 91;
    }
    return 0;  // not reached
  });
  // The child exits with the code carried by ProgramExit; 91 would mean the display had been
  // resumed on the lost terminal.
  EXPECT_EQ(code, kOverlayTerminalLost);
  EXPECT_EQ(read_file(out),
            "\r\n\r\n>>>>>>>>>> OverLay() error 24 occurred!  Press any key to abort to DOS...");
}

// The terminal tests run the routine in a child whose controlling terminal is a pty.
int run_and_report(const std::string& command, const std::string& additions = "") {
  ::setenv("COMSPEC", "/bin/sh", 1);
  // Terminal modes are saved before the run and compared after it: lflag, iflag and oflag must
  // match, and this process's group must be the terminal's foreground group again.
  struct termios before;
  ::tcgetattr(STDIN_FILENO, &before);
  const bool ok = OVERLAY(command, 0, "", additions);
  struct termios after;
  ::tcgetattr(STDIN_FILENO, &after);
  const bool modes_back = after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag &&
                          after.c_oflag == before.c_oflag;
  const bool foreground = ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
  // The parent waits for this BACK line and reads the result and the three restore checks from it.
  std::printf("\nBACK ok=%d exit=%d modes=%d fg=%d\n", ok, overlay_last_report().exit_code, modes_back,
              foreground);
  std::fflush(stdout);
  return 0;
}

TEST(OverlayTerminal, CtrlCEndsTheChildOnly) {
  // Ctrl-C typed on the pty interrupts only the sleep, which exits with 130 = 128 + SIGINT; the
  // reporting process survives to print its line.
  PtyChild child([] { return run_and_report("echo READY; exec sleep 60"); });
  ASSERT_TRUE(child.wait_for("READY"));
  child.type("\x03");
  ASSERT_TRUE(child.wait_for("BACK")) << child.output();
  EXPECT_TRUE(child.wait_for("ok=1 exit=130 modes=1 fg=1")) << child.output();
  EXPECT_EQ(child.finish(), 0);
}

TEST(OverlayTerminal, ChildLeavingRawModeAndStoppedChildComeBack) {
  PtyChild child([] {
    // The first run leaves the terminal raw and without echo, and the routine must restore the
    // saved modes. The second run stops itself with SIGSTOP, is continued, and exits with 4.
    run_and_report("stty raw -echo; echo RAW");
    return run_and_report("kill -STOP $$; echo CONTINUED; exit 4");
  });
  ASSERT_TRUE(child.wait_for("RAW"));
  EXPECT_TRUE(child.wait_for("ok=1 exit=0 modes=1 fg=1")) << child.output();
  EXPECT_TRUE(child.wait_for("CONTINUED")) << child.output();
  EXPECT_TRUE(child.wait_for("ok=1 exit=4 modes=1 fg=1")) << child.output();
  EXPECT_EQ(child.finish(), 0);
}

TEST(OverlayTerminal, CtrlZTypedToTheChildIsContinued) {
  PtyChild child([] { return run_and_report("echo READY; read line; echo GOT $line"); });
  ASSERT_TRUE(child.wait_for("READY"));
  // Ctrl-Z would stop the foreground child; the routine continues it, so the pending read still
  // receives the typed line.
  child.type("\x1a");
  child.type("hello\r");
  EXPECT_TRUE(child.wait_for("GOT hello")) << child.output();
  EXPECT_TRUE(child.wait_for("ok=1 exit=0 modes=1 fg=1")) << child.output();
  EXPECT_EQ(child.finish(), 0);
}

TEST(OverlayTerminal, InteractiveProcessorShowsThePromptAndLeavesOnExitInAnyCase) {
  // An empty command, "COMMAND" and "command.com" each start the interactive processor. Its prompt
  // comes from the converted PROMPT addition and ends with the current directory and ">", and
  // "eXiT" typed in mixed case still leaves it.
  for (const char* command : {"", "COMMAND", "command.com"}) {
    SCOPED_TRACE(command);
    PtyChild child([&] {
      ::setenv("HOME", "/nonexistent", 1);  // no personal start-up files
      ::unsetenv("ENV");
      return run_and_report(command, kLaunchAdditions);
    });
    ASSERT_TRUE(child.wait_for("Type EXIT to return to ZIRM MENU...")) << child.output();
    ASSERT_TRUE(child.wait_for(std::filesystem::current_path().string() + ">")) << child.output();
    child.type("echo $OVERLAYED-marker\r");
    EXPECT_TRUE(child.wait_for("Y-marker")) << child.output();
    child.type("eXiT\r");
    EXPECT_TRUE(child.wait_for("ok=1 exit=0 modes=1 fg=1")) << child.output();
    EXPECT_EQ(child.finish(), 0);
  }
}

}  // namespace
}  // namespace zirm
