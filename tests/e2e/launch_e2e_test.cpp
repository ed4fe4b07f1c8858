// Launching menu entries from the real program in a pseudo-terminal: the menu table holds
// the entries of each test, the screen is read through libvterm and the use record is read
// back by an independent reader of dBASE III tables.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "shell_session.h"

namespace zirm::e2e {
namespace {

namespace fs = std::filesystem;

// The NUM_RUNS of each record as dbfread reads them, "name=runs" joined by blanks.
std::string runs_by_reader(const std::string& table) {
  const std::string cmd = "/usr/bin/python3 -c \"import sys\nfrom dbfread import DBF\n"
                          "print(' '.join('%s=%d' % (r['PROGRAM'], r['NUM_RUNS']) for r in DBF(sys.argv[1])))\" '" +
                          table + "'";
  std::string out = testing::run_command(cmd);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

class LaunchE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work());
    const std::string script = work() + "/report.sh";
    std::ofstream(script) << "#!/bin/sh\nenv > '" << dir_.file("env.txt") << "'\npwd > '" << dir_.file("pwd.txt")
                          << "'\n";
    ::chmod(script.c_str(), 0755);
  }

  std::string work() const { return dir_.file("WORK"); }

  PtyOptions options(std::vector<std::string> words = {}) const {
    PtyOptions o = shell(dir_, std::move(words), "bell");
    o.env["COMSPEC"] = "/bin/sh";
    o.env["HOME"] = "/nonexistent";
    o.env["ENV"] = "";
    return o;
  }

  // A first start makes the program's files; the menu table then holds just `entries`,
  // and the INDEX word rebuilds its index.
  void make_menu(const std::vector<Entry>& entries) {
    {
      PtySession first(options());
      ASSERT_TRUE(reach_menu(first));
      quit(first);
    }
    write_entries(dir_.file("ZIRMMENU.DBF"), entries);
    PtySession index(options({"INDEX"}));
    ASSERT_TRUE(index.wait_for_text(24, "Press any key to continue...", kSlow));
    index.type(" ");
    ASSERT_EQ(index.wait_exit(kSlow), 0);
  }

  // Waits until the program has handed the terminal over (mouse reports off) and taken
  // it back (mouse reports on) after the transcript position `from`.
  static bool wait_round_trip(PtySession& s, size_t from) {
    return s.wait_for([&] {
      const size_t off = s.transcript().find("\x1b[?1002l", from);
      return off != std::string::npos && s.transcript().find("\x1b[?1002h", off) != std::string::npos;
    });
  }

  ScratchDir dir_;
};

TEST_F(LaunchE2E, EntryRunsWithTheAdditionsAndTheMenuComesBackOnIt) {
  ASSERT_NO_FATAL_FAILURE(make_menu({{"Other", "true", "", ""}, {"Report", "report.sh", work(), ""}}));
  PtySession s(options());
  ASSERT_TRUE(reach_menu(s));
  ASSERT_TRUE(wait_bar(s, "Other"));
  s.type(keys::kDown);
  ASSERT_TRUE(wait_bar(s, "Report") && wait_quiet(s));
  const std::u32string before = menu_picture(s);
  s.type(keys::kEnter);
  ASSERT_TRUE(s.wait_for([&] { return fs::exists(dir_.file("pwd.txt")); }, kSlow)) << s.screen_text();
  ASSERT_TRUE(s.wait_for([&] { return menu_picture(s) == before; }, kSlow)) << s.screen_text();
  EXPECT_TRUE(s.alternate_screen());

  const std::string env = read_file(dir_.file("env.txt"));
  EXPECT_NE(env.find("\nOVERLAYED=Y\n"), std::string::npos) << env;
  EXPECT_NE(env.find("\nPROMPT=Type EXIT to return to ZIRM MENU...$_$P$G\n"), std::string::npos) << env;
  EXPECT_EQ(read_file(dir_.file("pwd.txt")), work() + "\n");
  EXPECT_EQ(runs_by_reader(dir_.file("ZIRMMENU.DBF")), "Other=0 Report=1");
  EXPECT_EQ(field_values(dir_.file("ZIRMMENU.DBF"), "LASTDATE")[1], "20260214");
  EXPECT_NE(field_values(dir_.file("ZIRMMENU.DBF"), "LASTTIME")[1], std::string(8, ' '));

  // Leaving gives the number of the entry last run as exit code.
  quit(s, 2);
}

// The note drawn before a launch reaches the terminal before the entry's program takes it.
TEST_F(LaunchE2E, StandbyNoteIsShownBeforeTheProgramTakesTheTerminal) {
  ASSERT_NO_FATAL_FAILURE(make_menu({{"Quick", "true", "", ""}}));
  PtySession s(options());
  ASSERT_TRUE(reach_menu(s));
  ASSERT_TRUE(wait_bar(s, "Quick") && wait_quiet(s));
  const size_t from = s.transcript().size();
  EXPECT_FALSE(s.ever_showed("Standby while I load your selection"));
  s.type(keys::kEnter);
  ASSERT_TRUE(wait_round_trip(s, from)) << s.screen_text();
  // Before the hand-over (the alternate screen left), not only when the screen comes back.
  const size_t handed = s.transcript().find("\x1b[?1049l", from);
  ASSERT_NE(handed, std::string::npos);
  EXPECT_TRUE(s.ever_showed("Standby while I load your selection", handed));
  quit(s, 1);
}

TEST_F(LaunchE2E, PasswordEntryRefusesAWrongOneAndTakesTheRightOneInLowerCase) {
  ASSERT_NO_FATAL_FAILURE(make_menu({{"Secret", "report.sh", work(), "AB"}}));
  PtySession s(options());
  ASSERT_TRUE(reach_menu(s));
  s.type(keys::kEnter);
  ASSERT_TRUE(s.wait_for_text(15, "A special password is required")) << s.screen_text();
  const int bells = s.bells();
  s.type("zz\r");
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(15).find("special password") == std::string::npos; }))
      << s.screen_text();
  EXPECT_TRUE(s.wait_for([&] { return s.bells() > bells; }));  // the refusal tones
  EXPECT_FALSE(fs::exists(dir_.file("pwd.txt")));

  s.type(keys::kEnter);
  ASSERT_TRUE(s.wait_for_text(15, "A special password is required"));
  s.type("ab");
  ASSERT_TRUE(s.wait_for([&] { return s.cursor_col() == 25; })) << s.screen_text();
  // White on white, and blanks in the cells: what is typed cannot be seen.
  EXPECT_EQ(s.cell(16, 24).fg, s.cell(16, 24).bg);
  EXPECT_EQ(s.cell(16, 24).ch, U' ');
  s.type("\r");
  ASSERT_TRUE(s.wait_for([&] { return fs::exists(dir_.file("pwd.txt")); }, kSlow));
  ASSERT_TRUE(wait_bar(s, "Secret"));
  EXPECT_EQ(runs_by_reader(dir_.file("ZIRMMENU.DBF")), "Secret=1");
  quit(s, 1);
}

// The typed entry password never reaches the terminal: not on a terminal without colours,
// where white on white would be plainly readable, and not in what the program sends to any
// terminal (its scrollback and copy buffer). The letters chosen are none that the
// terminal's control sequences use.
TEST_F(LaunchE2E, EntryPasswordIsNeverSentToTheTerminal) {
  ASSERT_NO_FATAL_FAILURE(make_menu({{"Secret", "report.sh", work(), "QWYVQWY"}}));
  for (const char* term : {"vt100", "xterm-256color"}) {
    PtyOptions o = options();
    o.term = term;
    PtySession s(o);
    // The bar is found by its text: a terminal without colours shows it in reverse video.
    ASSERT_TRUE(s.wait_for_text(24, "Press any key to continue...", kSlow)) << term;
    s.type(" ");
    ASSERT_TRUE(s.wait_for_text(13, "Secret", kSlow) && wait_quiet(s)) << term << "\n" << s.screen_text();
    s.type(keys::kEnter);
    ASSERT_TRUE(s.wait_for_text(16, "Enter Password:")) << term << "\n" << s.screen_text();
    ASSERT_TRUE(wait_quiet(s));
    const size_t mark = s.transcript().size();
    s.type("qwyv");
    ASSERT_TRUE(s.wait_for([&] { return s.cursor_col() == 27; }) && wait_quiet(s)) << term << "\n" << s.screen_text();
    for (int col = 23; col < 30; ++col) EXPECT_EQ(s.cell(16, col).ch, U' ') << term << " column " << col;
    const std::string sent = s.transcript().substr(mark);
    EXPECT_EQ(sent.find_first_of("QWYVqwyv"), std::string::npos) << term << ": " << sent;
    s.type("qwy\r");
    ASSERT_TRUE(s.wait_for([&] { return fs::exists(dir_.file("pwd.txt")); }, kSlow)) << term;
    ASSERT_TRUE(s.wait_for_text(13, "Secret") && wait_quiet(s)) << term;
    // The bar on "Exit" (row 16), in reverse video or black on white.
    const auto on_exit = [&] { return s.cell(16, 8).reverse || (s.cell(16, 8).bg == 7 && s.cell(16, 8).fg == 0); };
    s.type(keys::kEsc);
    ASSERT_TRUE(s.wait_for(on_exit)) << term << "\n" << s.screen_text();
    s.type(keys::kEnter);
    ASSERT_TRUE(s.wait_for([&] { return s.screen_text().find("QUIT? (Y/N)") != std::string::npos; }))
        << s.screen_text();
    s.type("Y");
    EXPECT_EQ(s.wait_exit(kSlow), 1) << term;
    fs::remove(dir_.file("pwd.txt"));
  }
}

TEST_F(LaunchE2E, EmptyCommandOpensAnInteractiveShellLeftWithExit) {
  ASSERT_NO_FATAL_FAILURE(make_menu({{"Shell", "", "", ""}}));
  PtySession s(options());
  ASSERT_TRUE(reach_menu(s));
  s.type(keys::kEnter);
  ASSERT_TRUE(s.wait_for([&] { return s.screen_text().find("Type EXIT to return to ZIRM MENU...") != std::string::npos; }))
      << s.screen_text();
  ASSERT_TRUE(s.wait_for([&] { return s.screen_text().find(dir_.path().string() + ">") != std::string::npos; }))
      << s.screen_text();
  EXPECT_FALSE(s.alternate_screen());
  s.type("EXIT\r");
  ASSERT_TRUE(s.wait_for([&] { return s.alternate_screen() && bar_text(s).rfind("Shell", 0) == 0; }, kSlow))
      << s.screen_text();
  quit(s, 1);
}

TEST_F(LaunchE2E, FailingKilledAndRawModeCommandsBringTheMenuBackIntact) {
  ASSERT_NO_FATAL_FAILURE(
      make_menu({{"A Gone", "nosuchprog", "", ""}, {"B Killed", "kill -9 $$", "", ""}, {"C Raw", "stty raw", "", ""}}));
  PtySession s(options());
  ASSERT_TRUE(reach_menu(s));
  // A command that is not found is named on the status row until the next key.
  const char* const names[] = {"A Gone", "B Killed", "C Raw"};
  const char* const notes[] = {"Could not start nosuchprog: not found (exit code 127)", "", ""};
  for (int entry = 0; entry < 3; ++entry) {
    SCOPED_TRACE(names[entry]);
    ASSERT_TRUE(wait_bar(s, names[entry]) && wait_quiet(s));
    EXPECT_EQ(s.row_text(24), "");
    const std::u32string menu = menu_picture(s, false);
    const size_t mark = s.transcript().size();
    s.type(keys::kEnter);
    ASSERT_TRUE(wait_round_trip(s, mark)) << s.screen_text();
    ASSERT_TRUE(s.wait_for([&] { return s.alternate_screen() && menu_picture(s, false) == menu; }, kSlow))
        << s.screen_text();
    EXPECT_TRUE(s.wait_for([&] { return s.row_text(24) == notes[entry]; })) << s.row_text(24);
    if (entry < 2) s.type(keys::kDown);
  }
  EXPECT_EQ(runs_by_reader(dir_.file("ZIRMMENU.DBF")), "A Gone=1 B Killed=1 C Raw=1");
  quit(s, 3);
}

// In a terminal the clicked cell is known: a click on an entry launches that entry, the
// pointer passing over the window moves nothing, the wheel steps one entry.
TEST_F(LaunchE2E, ClickOnAnEntryLaunchesThatEntryAndMotionAloneMovesNothing) {
  ASSERT_NO_FATAL_FAILURE(make_menu({{"Other", "true", "", ""}, {"Report", "report.sh", work(), ""}}));
  PtySession s(options());
  ASSERT_TRUE(reach_menu(s));
  ASSERT_TRUE(wait_bar(s, "Other"));
  // Motion reports without a button (SGR button 35) over twenty cells of each axis.
  std::string motion;
  for (int i = 0; i < 20; ++i) motion += "\x1b[<35;" + std::to_string(20 + i) + ";15M";
  for (int i = 0; i < 20; ++i) motion += "\x1b[<35;40;" + std::to_string(3 + i) + "M";
  s.type(motion);
  ASSERT_TRUE(wait_quiet(s, 300));
  EXPECT_EQ(bar_text(s).rfind("Other", 0), 0u) << s.screen_text();
  // The wheel: one entry down, one up.
  s.type("\x1b[<65;40;15M");
  ASSERT_TRUE(wait_bar(s, "Report"));
  s.type("\x1b[<64;40;15M");
  ASSERT_TRUE(wait_bar(s, "Other"));
  // A left click on "Report" (row 14, shown as 15 in the report) launches it.
  s.type("\x1b[<0;20;15M\x1b[<0;20;15m");
  ASSERT_TRUE(s.wait_for([&] { return fs::exists(dir_.file("pwd.txt")); }, kSlow)) << s.screen_text();
  ASSERT_TRUE(wait_bar(s, "Report"));
  EXPECT_EQ(runs_by_reader(dir_.file("ZIRMMENU.DBF")), "Other=0 Report=1");
  quit(s, 2);
}

TEST_F(LaunchE2E, LeftClickChoosesTheHighlightedEntryAndRightClickIsEsc) {
  ASSERT_NO_FATAL_FAILURE(make_menu({{"Report", "report.sh", work(), ""}}));
  PtySession s(options());
  ASSERT_TRUE(reach_menu(s));
  ASSERT_TRUE(s.wait_for([&] { return s.transcript().find("\x1b[?1002h") != std::string::npos; }));
  // A left click (press and release in SGR form) anywhere: Enter.
  s.type("\x1b[<0;40;12M\x1b[<0;40;12m");
  ASSERT_TRUE(s.wait_for([&] { return fs::exists(dir_.file("pwd.txt")); }, kSlow)) << s.screen_text();
  // Reports were switched off for the program and on again for the menu.
  const size_t off = s.transcript().find("\x1b[?1002l");
  ASSERT_NE(off, std::string::npos);
  ASSERT_TRUE(s.wait_for([&] { return s.transcript().find("\x1b[?1002h", off) != std::string::npos; }));
  ASSERT_TRUE(wait_bar(s, "Report"));
  // A right click: Esc, the bar goes to "Exit".
  s.type("\x1b[<2;40;12M\x1b[<2;40;12m");
  ASSERT_TRUE(wait_bar(s, "Exit"));
  s.type(keys::kEnter);
  ASSERT_TRUE(s.wait_for_text(10, "QUIT? (Y/N)")) << s.screen_text();
  s.type("Y");
  EXPECT_EQ(s.wait_exit(kSlow), 1);
  EXPECT_TRUE(s.line_mode_restored());
}

}  // namespace
}  // namespace zirm::e2e
