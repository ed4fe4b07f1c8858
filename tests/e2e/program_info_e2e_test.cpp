// --help and --version of the real program: the answer on standard output and exit 0,
// nothing made in the folder, the terminal left alone; every other word list stays the
// shell's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pty_harness.h"
#include "shell_session.h"

namespace zirm::e2e {
namespace {

namespace fs = std::filesystem;

using testing::run_command;

bool folder_empty(const ScratchDir& dir) { return fs::is_empty(dir.path()); }

// Runs the program in `dir` with standard input not a terminal; `err` gets its standard
// error.
std::string run_in(const ScratchDir& dir, const std::string& words, int* status, std::string* err) {
  const std::string err_file = dir.path().string() + ".err";
  const std::string out = run_command("cd " + dir.path().string() + " && " ZIRM_BINARY " " + words +
                                          " </dev/null 2>" + err_file,
                                      status);
  *err = read_file(err_file);
  fs::remove(err_file);
  return out;
}

const std::string kVersionLine = std::string("zirmmenu (ZIRM MENU) ") + ZIRM_VERSION + "\n";

TEST(ProgramInfoE2E, AnswersOnStandardOutputAndLeavesTheFolderEmpty) {
  struct Case {
    const char* word;
    std::string starts;
  } cases[] = {
      {"--help", "Usage: zirmmenu [WORD1"},
      {"-h", "Usage: zirmmenu [WORD1"},
      {"--version", kVersionLine},
      {"-V", kVersionLine},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    int status = -1;
    std::string err;
    const std::string out = run_in(dir, c.word, &status, &err);
    EXPECT_EQ(status, 0) << c.word;
    EXPECT_EQ(out.rfind(c.starts, 0), 0u) << c.word << ": " << out;
    EXPECT_EQ(err, "") << c.word;
    EXPECT_TRUE(folder_empty(dir)) << c.word;
  }
}

TEST(ProgramInfoE2E, OtherWordListsAreTheShellsWords) {
  // Without a terminal the shell refuses to start; it never answers as --help would.
  for (const char* words : {"x --help", "help", "VERSION -V", "index -x"}) {
    ScratchDir dir;
    int status = -1;
    std::string err;
    const std::string out = run_in(dir, words, &status, &err);
    EXPECT_NE(status, 0) << words;
    EXPECT_EQ(out.find("Usage"), std::string::npos) << words;
    EXPECT_EQ(out.find(ZIRM_VERSION), std::string::npos) << words;
    EXPECT_NE(err.find("needs a terminal"), std::string::npos) << words << ": " << err;
    EXPECT_TRUE(folder_empty(dir)) << words;
  }
}

// A first word that begins with "-" and is no option the program knows (another
// spelling, or a known one with more words) is wrong usage: the usage on standard error,
// status 2, nothing made in the folder, the terminal left alone.
TEST(ProgramInfoE2E, UnknownOptionsAreWrongUsageAndTouchNothing) {
  struct Case {
    const char* words;
    const char* said;
  } cases[] = {
      {"--verbose", "unknown option --verbose"}, {"--HELP", "unknown option --HELP"},
      {"-help", "unknown option -help"},         {"-H", "unknown option -H"},
      {"-v", "unknown option -v"},               {"-", "unknown option -"},
      {"'--help '", "unknown option --help "},   {"--version -V", "--version takes no other words"},
      {"--help x", "--help takes no other words"}, {"-x INDEX", "unknown option -x"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    int status = -1;
    std::string err;
    const std::string out = run_in(dir, c.words, &status, &err);
    EXPECT_EQ(status, 2) << c.words;
    EXPECT_EQ(out, "") << c.words;
    EXPECT_EQ(err.rfind(std::string("zirmmenu: ") + c.said + "\nUsage: zirmmenu [WORD1", 0), 0u) << c.words << ": " << err;
    EXPECT_TRUE(folder_empty(dir)) << c.words;
  }
  // At a terminal: only the usage, no screen.
  ScratchDir dir;
  PtySession s(shell(dir, {"--verbose"}));
  ASSERT_EQ(s.wait_exit(kSlow), 2);
  s.pump();
  EXPECT_EQ(s.transcript().find('\x1b'), std::string::npos);
  EXPECT_FALSE(s.alternate_screen());
  EXPECT_TRUE(folder_empty(dir));
}

TEST(ProgramInfoE2E, AtATerminalOnlyTheAnswerReachesIt) {
  for (const char* word : {"--version", "--help"}) {
    ScratchDir dir;
    PtyOptions o = shell(dir, {word});
    PtySession s(o);
    ASSERT_EQ(s.wait_exit(kSlow), 0) << word;
    s.pump();
    // No escape sequence: neither the alternate screen nor a mode change was sent.
    EXPECT_EQ(s.transcript().find('\x1b'), std::string::npos) << word;
    EXPECT_FALSE(s.alternate_screen());
    EXPECT_TRUE(s.line_mode_restored());
    EXPECT_TRUE(folder_empty(dir)) << word;
  }
  ScratchDir dir;
  PtySession s(shell(dir, {"-V"}));
  ASSERT_EQ(s.wait_exit(kSlow), 0);
  s.pump();
  EXPECT_EQ(s.row_text(0), kVersionLine.substr(0, kVersionLine.size() - 1));
}

TEST(ProgramInfoE2E, TheScreensShowTheMajorAndMinorVersion) {
  // The banner and the main frame say "Version 2.0"; a new minor version changes them.
  EXPECT_EQ(std::string(ZIRM_SCREEN_VERSION), "2.0");
  EXPECT_EQ(std::string(ZIRM_VERSION).rfind(std::string(ZIRM_SCREEN_VERSION) + ".", 0), 0u);
}

}  // namespace
}  // namespace zirm::e2e
