// Launching menu entries from a real terminal: the miniature main menu in a pseudo-
// terminal, its screen read through libvterm, the use record read back by an independent
// dBASE reader.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pty_harness.h"

namespace zirm::e2e {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The NUM_RUNS of each record as dbfread reads them, "name=runs" joined by blanks.
std::string runs_by_reader(const fs::path& table) {
  const std::string cmd = "/usr/bin/python3 -c \"import sys\nfrom dbfread import DBF\n"
                          "print(' '.join('%s=%d' % (r['PROGRAM'], r['NUM_RUNS']) for r in DBF(sys.argv[1])))\" '" +
                          table.string() + "'";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

class LaunchE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // Short: the entry's LOCATION field holds 40 characters.
    static int serial = 0;
    dir_ = fs::path("/tmp") / ("zle" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    fs::create_directories(dir_ / "WORK");
    start_ = fs::current_path();
    fs::current_path(dir_);
    const fs::path script = dir_ / "WORK" / "report.sh";
    std::ofstream(script) << "#!/bin/sh\nenv > '" << (dir_ / "env.txt").string() << "'\npwd > '"
                          << (dir_ / "pwd.txt").string() << "'\n";
    ::chmod(script.c_str(), 0755);
  }
  void TearDown() override {
    fs::current_path(start_);
    fs::remove_all(dir_);
  }

  PtyOptions options(std::vector<std::string> entries) {
    PtyOptions o;
    o.argv = {ZIRM_LAUNCH_DEMO};
    for (const std::string& e : entries) {
      o.argv.push_back("--entry");
      o.argv.push_back(e);
    }
    o.env["COMSPEC"] = "/bin/sh";
    o.env["HOME"] = "/nonexistent";
    o.env["ENV"] = "";
    o.env["ZIRM_SOUND"] = "bell";
    return o;
  }

  static bool menu_shown(PtySession& s, const char* first_entry) {
    return s.wait_for_text(2, "ZIRM MENU launch demo") && s.wait_for_text(5, first_entry);
  }
  // Whether the light bar (the pick list's enhanced colour) is on that row.
  static bool bar_on(const PtySession& s, int row) { return s.cell(row, 8).bg != 0 || s.cell(row, 8).reverse; }

  // Waits until the program has handed the terminal over (mouse reports off) and taken
  // it back (mouse reports on) after the transcript position `from`.
  static bool wait_round_trip(PtySession& s, size_t from) {
    return s.wait_for([&] {
      const size_t off = s.transcript().find("\x1b[?1003l", from);
      return off != std::string::npos && s.transcript().find("\x1b[?1003h", off) != std::string::npos;
    });
  }

  // Esc puts the bar on "Exit" (on `exit_row`); Enter there leaves. Esc and Enter are
  // typed apart, as a person does, so they are not read as one Alt key.
  static void leave(PtySession& s, int exit_row) {
    s.type(keys::kEsc);
    ASSERT_TRUE(s.wait_for([&] { return bar_on(s, exit_row); })) << s.screen_text();
    s.type(keys::kEnter);
  }

  fs::path dir_;
  fs::path start_;
};

TEST_F(LaunchE2E, EntryRunsWithTheAdditionsAndTheMenuComesBackOnIt) {
  PtySession s(options({"Other|true||", "Report|report.sh|" + (dir_ / "WORK").string() + "|"}));
  ASSERT_TRUE(menu_shown(s, "Other")) << s.screen_text();
  s.type(keys::kDown);
  ASSERT_TRUE(s.wait_for([&] { return bar_on(s, 6); })) << s.screen_text();
  s.type(keys::kEnter);
  ASSERT_TRUE(s.wait_for([&] { return fs::exists(dir_ / "pwd.txt"); }));
  ASSERT_TRUE(s.wait_for([&] { return bar_on(s, 6) && s.row_text(6).find("Report") != std::string::npos; }))
      << s.screen_text();
  EXPECT_TRUE(s.alternate_screen());

  const std::string env = slurp(dir_ / "env.txt");
  EXPECT_NE(env.find("\nOVERLAYED=Y\n"), std::string::npos);
  EXPECT_NE(env.find("\nPROMPT=Type EXIT to return to ZIRM MENU...$_$P$G\n"), std::string::npos);
  EXPECT_EQ(slurp(dir_ / "pwd.txt"), (dir_ / "WORK").string() + "\n");
  EXPECT_EQ(runs_by_reader(dir_ / "ZIRMMENU.DBF"), "Other=0 Report=1");

  // Leaving gives the entry's number as exit code.
  leave(s, 7);
  EXPECT_EQ(s.wait_exit(), 2);
  EXPECT_TRUE(s.line_mode_restored());
}

TEST_F(LaunchE2E, PasswordEntryRefusesAWrongOneAndTakesTheRightOneInLowerCase) {
  PtySession s(options({"Secret|report.sh|" + (dir_ / "WORK").string() + "|AB"}));
  ASSERT_TRUE(menu_shown(s, "Secret")) << s.screen_text();
  s.type(keys::kEnter);
  ASSERT_TRUE(s.wait_for_text(15, "A special password is required")) << s.screen_text();
  const int bells = s.bells();
  s.type("zz\r");
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(15).find("special password") == std::string::npos; }))
      << s.screen_text();
  EXPECT_GT(s.bells(), bells);
  EXPECT_FALSE(fs::exists(dir_ / "pwd.txt"));

  s.type(keys::kEnter);
  ASSERT_TRUE(s.wait_for_text(15, "A special password is required"));
  s.type("ab");
  ASSERT_TRUE(s.wait_for([&] { return s.cell(16, 24).ch == U'B'; }));
  // White on white: what is typed cannot be seen.
  EXPECT_EQ(s.cell(16, 24).fg, s.cell(16, 24).bg);
  s.type("\r");
  ASSERT_TRUE(s.wait_for([&] { return fs::exists(dir_ / "pwd.txt"); }));
  ASSERT_TRUE(menu_shown(s, "Secret"));
  leave(s, 6);
  EXPECT_EQ(s.wait_exit(), 1);
  EXPECT_EQ(runs_by_reader(dir_ / "ZIRMMENU.DBF"), "Secret=1");
}

TEST_F(LaunchE2E, EmptyCommandOpensAnInteractiveShellLeftWithExit) {
  PtySession s(options({"Shell|||"}));
  ASSERT_TRUE(menu_shown(s, "Shell")) << s.screen_text();
  s.type(keys::kEnter);
  ASSERT_TRUE(s.wait_for([&] { return s.screen_text().find("Type EXIT to return to ZIRM MENU...") != std::string::npos; }))
      << s.screen_text();
  ASSERT_TRUE(s.wait_for([&] { return s.screen_text().find(dir_.string() + ">") != std::string::npos; }))
      << s.screen_text();
  EXPECT_FALSE(s.alternate_screen());
  s.type("EXIT\r");
  ASSERT_TRUE(menu_shown(s, "Shell")) << s.screen_text();
  EXPECT_TRUE(s.alternate_screen());
  leave(s, 6);
  EXPECT_EQ(s.wait_exit(), 1);
}

TEST_F(LaunchE2E, FailingKilledAndRawModeCommandsBringTheMenuBackIntact) {
  PtySession s(options({"A Gone|nosuchprog||", "B Killed|kill -9 $$||", "C Raw|stty raw||"}));
  ASSERT_TRUE(menu_shown(s, "A Gone")) << s.screen_text();
  // The whole menu is drawn: the last entry, the bar on the first, the bottom of the frame.
  ASSERT_TRUE(s.wait_for_text(8, "Return to DOS") && s.wait_for([&] { return bar_on(s, 5); }) &&
              s.wait_for_text(24, "\u255d"));
  const std::string menu = s.screen_text();
  for (int entry = 0; entry < 3; ++entry) {
    SCOPED_TRACE(entry);
    const size_t mark = s.transcript().size();
    s.type(keys::kEnter);
    ASSERT_TRUE(wait_round_trip(s, mark)) << s.screen_text();
    ASSERT_TRUE(s.wait_for([&] { return s.alternate_screen() && bar_on(s, 5 + entry) && s.screen_text() == menu; }))
        << "alternate " << s.alternate_screen() << " bar " << bar_on(s, 5 + entry) << "\n"
        << s.screen_text() << "\nexpected\n" << menu;
    if (entry == 2) break;
    s.type(keys::kDown);
    ASSERT_TRUE(s.wait_for([&] { return bar_on(s, 6 + entry); })) << s.screen_text();
  }
  EXPECT_EQ(s.screen_text(), menu);
  EXPECT_EQ(runs_by_reader(dir_ / "ZIRMMENU.DBF"), "A Gone=1 B Killed=1 C Raw=1");
  leave(s, 8);
  EXPECT_EQ(s.wait_exit(), 3) << s.screen_text();
  EXPECT_TRUE(s.line_mode_restored());
}

TEST_F(LaunchE2E, LeftClickChoosesTheHighlightedEntryAndRightClickIsEsc) {
  PtySession s(options({"Report|report.sh|" + (dir_ / "WORK").string() + "|"}));
  ASSERT_TRUE(menu_shown(s, "Report")) << s.screen_text();
  ASSERT_TRUE(s.wait_for([&] { return s.transcript().find("\x1b[?1003h") != std::string::npos; }));
  // A left click (press and release in SGR form) anywhere: Enter.
  s.type("\x1b[<0;40;12M\x1b[<0;40;12m");
  ASSERT_TRUE(s.wait_for([&] { return fs::exists(dir_ / "pwd.txt"); }));
  ASSERT_TRUE(menu_shown(s, "Report"));
  // Reports were switched off for the program and on again for the menu.
  const std::string& t = s.transcript();
  const size_t off = t.find("\x1b[?1003l");
  ASSERT_NE(off, std::string::npos);
  ASSERT_TRUE(s.wait_for([&] { return s.transcript().find("\x1b[?1003h", off) != std::string::npos; }));
  // A right click: Esc, the bar goes to Exit; Enter then leaves.
  s.type("\x1b[<2;40;12M\x1b[<2;40;12m");
  ASSERT_TRUE(s.wait_for([&] { return bar_on(s, 6); })) << s.screen_text();
  s.type(keys::kEnter);
  EXPECT_EQ(s.wait_exit(), 1);
}

}  // namespace
}  // namespace zirm::e2e
