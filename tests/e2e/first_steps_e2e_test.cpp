// The README's first steps, end to end on the real program in a pseudo-terminal: a new
// folder, the banner and the main menu, the login of the configuration menu, a program
// with a 60-character command added through the menu editor and launched from the menu,
// then a program added with zirmentry while the shell runs and seen on its menu after the
// next module. The table is read back by an independent reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "menu_screen.h"
#include "pty_harness.h"
#include "shell_session.h"

namespace zirm::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHome = "\x1b[H";
constexpr std::string_view kCtrlN = "\x0e";
constexpr std::string_view kCtrlY = "\x19";
constexpr const char* kEditorHelp = " Esc (Exit)   F1 (Help)   F2 (Edit)   Ctrl N (Add)   Ctrl U (Delete)";
constexpr const char* kFormHelp = " Press   Esc  to Abort,  PgUp/PgDn  to Save and Exit";
constexpr int kBrowseMenuDatabase = 5;  // its place in the configuration menu

class FirstStepsE2E : public ::testing::Test {
 protected:
  // The shell as `bash scripts/start.sh DIR` starts it, the commands run by /bin/sh.
  PtyOptions zirm() const {
    PtyOptions o = shell(dir_, {}, "off");
    o.env["COMSPEC"] = "/bin/sh";
    o.env["HOME"] = "/nonexistent";
    o.env["ENV"] = "";
    return o;
  }

  // A module of the main menu chosen from anywhere (Esc to "Exit", then `ups` entries up),
  // with the login when one is asked: the first time only.
  static bool open_module(PtySession& s, int ups, const char* title) {
    s.type(keys::kEsc);
    if (!wait_bar(s, "Exit")) return false;
    for (int i = 0; i < ups; ++i) s.type(keys::kUp);
    s.type(keys::kEnter);
    if (!s.wait_for([&] { return s.row_text(14).find("Enter Your Name:") != std::string::npos ||
                                 s.row_text(2).find(title) != std::string::npos; },
                    kSlow)) {
      return fail_with_screen(s, "neither the login nor the module");
    }
    if (s.row_text(14).find("Enter Your Name:") != std::string::npos) s.type("Ann Admin\r");
    return s.wait_for_text(2, title, kSlow) || fail_with_screen(s, title);
  }

  // Moves the bar to the first entry, `first`, then down to the entry `program`, each
  // step waiting for the bar to move.
  static bool bar_to(PtySession& s, const std::string& first, const std::string& program) {
    s.type(kHome);
    if (!wait_bar(s, first)) return false;
    for (int i = 0; i < 40 && bar_text(s).rfind(program, 0) != 0; ++i) {
      const std::string before = bar_text(s);
      s.type(keys::kDown);
      if (!s.wait_for([&] { return !bar_text(s).empty() && bar_text(s) != before; })) break;
    }
    return bar_text(s).rfind(program, 0) == 0 || fail_with_screen(s, program.c_str());
  }

  // The command ran in the entry's folder: its marker file holds the line it wrote.
  bool ran(PtySession& s, const std::string& marker, const std::string& line) const {
    const std::string path = dir_.file(marker);
    return s.wait_for([&] { return fs::exists(path) && testing::read_file(path) == line + "\n"; }, kSlow) ||
           fail_with_screen(s, marker.c_str());
  }

  // Back from a launched command: the menu again, the bar on the entry.
  static bool menu_back_on(PtySession& s, const std::string& program) {
    return s.wait_for([&] { return s.alternate_screen() && bar_text(s).rfind(program, 0) == 0; }, kSlow) ||
           fail_with_screen(s, "the menu did not come back");
  }

  ScratchDir dir_;
};

TEST_F(FirstStepsE2E, LogInAddWithTheEditorLaunchAndAddWithZirmentryWhileTheShellRuns) {
  const std::string command = "echo launched from the menu editor >> launched-by-editor.txt";
  ASSERT_EQ(command.size(), 60u);
  const std::string folder = dir_.path().string();
  ASSERT_LE(folder.size(), 120u);

  PtySession s(zirm());
  // Start: the banner, any key, the main menu with the samples and the fixed entries.
  ASSERT_TRUE(reach_menu(s));
  ASSERT_TRUE(wait_bar(s, "Accts Payable"));

  // Configuration, log in, Browse Menu Database.
  ASSERT_TRUE(open_module(s, 1, "CONFIGURATION"));
  s.type(kHome);
  for (int i = 1; i < kBrowseMenuDatabase; ++i) s.type(keys::kDown);
  ASSERT_TRUE(s.wait_for([&] { return config_bar(s) == "Browse Menu Database"; })) << s.screen_text();
  s.type(keys::kEnter);
  ASSERT_TRUE(s.wait_for_text(23, kEditorHelp, kSlow) && wait_quiet(s)) << s.screen_text();

  // Ctrl-N, the form: Program, Name (the command), password, Description, Location; PgDn.
  s.type(kCtrlN);
  ASSERT_TRUE(s.wait_for_text(24, kFormHelp)) << s.screen_text();
  s.type("Aaa Report\r");
  s.type(command + "\r");
  s.type("\r");
  s.type("Sixty characters of command\r");
  s.type(kCtrlY);
  s.type(folder + "\r");
  s.type(keys::kPgDn);
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(24).find("Press") == std::string::npos; })) << s.screen_text();
  ASSERT_TRUE(s.wait_for_text(10, "Program: Aaa Report")) << s.screen_text();
  const std::string table = dir_.file("ZIRMMENU.DBF");
  const std::string by_reader = testing::run_command(
      "/usr/bin/python3 -c \"import sys\nfrom dbfread import DBF\n"
      "print([(r['PROG_NAME'], r['LOCATION']) for r in DBF(sys.argv[1]) if r['PROGRAM'] == 'Aaa Report'])\" '" +
      table + "' 2>&1");
  EXPECT_EQ(by_reader, "[('" + command + "', '" + folder + "')]\n");

  // Esc leaves the editor, Esc the configuration menu: the main menu shows the entry.
  s.type(keys::kEsc);
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(23).find("Ctrl N (Add)") == std::string::npos && !config_bar(s).empty(); },
                         kSlow) && wait_quiet(s))
      << s.screen_text();
  s.type(keys::kEsc);
  ASSERT_TRUE(wait_bar(s, "Exit"));
  ASSERT_TRUE(bar_to(s, "Aaa Report", "Aaa Report"));
  EXPECT_NE(bar_text(s).find("Sixty characters of command"), std::string::npos) << s.screen_text();

  // Enter runs the whole command in its folder; the menu comes back when it ends.
  s.type(keys::kEnter);
  ASSERT_TRUE(ran(s, "launched-by-editor.txt", "launched from the menu editor"));
  ASSERT_TRUE(menu_back_on(s, "Aaa Report"));

  // zirmentry adds a program while the shell runs.
  const std::string add = std::string(ZIRM_ENTRY_TOOL) + " -d '" + folder +
                          "' add 'Aab Notes' 'echo added by zirmentry > added-by-zirmentry.txt'"
                          " -D 'Office notes' -l '" + folder + "' 2>&1";
  ASSERT_EQ(testing::run_command(add + "; echo status $?"), "Aab Notes added\nstatus 0\n");

  // After the next module (here the utilities) the menu shows it, whether or not the
  // waiting menu showed it before; chosen, it runs.
  ASSERT_TRUE(open_module(s, 2, "MISC ROUTINES"));
  s.type(keys::kEsc);
  ASSERT_TRUE(wait_bar(s, "Configuration"));
  ASSERT_TRUE(bar_to(s, "Aaa Report", "Aab Notes"));
  EXPECT_NE(bar_text(s).find("Office notes"), std::string::npos) << s.screen_text();
  s.type(keys::kEnter);
  ASSERT_TRUE(ran(s, "added-by-zirmentry.txt", "added by zirmentry"));
  ASSERT_TRUE(menu_back_on(s, "Aab Notes"));
  ASSERT_TRUE(wait_quiet(s));
  // The exit status is the place of the last entry launched: second in name order.
  quit(s, 2);
}

}  // namespace
}  // namespace zirm::e2e
