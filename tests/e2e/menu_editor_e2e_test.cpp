// The menu editor and the printer drivers end to end: the editor and the printer-driver
// screen run in the demo program that calls them by name (editor_demo.cpp), the main menu
// is the real program; both in a pseudo-terminal on one folder, the files read back by
// independent readers.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "menu_screen.h"
#include "pty_harness.h"
#include "shell_session.h"

namespace zirm::e2e {
namespace {

// The text of `len` cells of a row from a column; the blanks row_text() trims off count.
std::string cells_at(const PtySession& s, int row, int col, int len) {
  std::string text = s.row_text(row);
  text.resize(std::max(text.size(), static_cast<size_t>(col + len)), ' ');
  return text.substr(static_cast<size_t>(col), static_cast<size_t>(len));
}

// The characters of `len` cells of a row from a column, each cell one character (cells
// outside ASCII read as '?').
std::string ascii_cells(const PtySession& s, int row, int col, int len) {
  std::string text;
  for (int c = col; c < col + len; ++c) {
    const char32_t ch = s.cell(row, c).ch;
    text += ch < 128 ? static_cast<char>(ch) : '?';
  }
  return text;
}

namespace fs = std::filesystem;

constexpr std::string_view kCtrlN = "\x0e";
constexpr std::string_view kCtrlU = "\x15";
constexpr std::string_view kCtrlY = "\x19";
constexpr std::string_view kCtrlPgUp = "\x1b[5;5~";
constexpr std::string_view kF2 = "\x1bOQ";
constexpr std::string_view kAltP = "\x1bp";
constexpr const char* kKeyHelp = " Esc (Exit)   F1 (Help)   F2 (Edit)   Ctrl N (Add)   Ctrl U (Delete)";
constexpr const char* kFormHelp = " Press   Esc  to Abort,  PgUp/PgDn  to Save and Exit";


// What python3-dbfread prints for an expression over the table `t`.
std::string dbfread(const std::string& table, const std::string& expression) {
  return testing::run_command("/usr/bin/python3 -c \"import sys\nfrom dbfread import DBF\nt = DBF(sys.argv[1])\nprint(" +
                   expression + ")\" '" + table + "' 2>&1");
}

// The entries of an NTX index as Perl's XBase::Index walks it: "key<TAB>recno" lines.
std::vector<std::string> ntx_walk(const std::string& index) {
  const std::string out = testing::run_command("perl " ZIRM_TEST_TOOLS_DIR "/ntx_dump.pl '" + index + "' 2>&1");
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = out.substr(start, end - start);
    if (line.find('\t') != std::string::npos) lines.push_back(line);
  }
  return lines;
}

class MenuEditorE2E : public ::testing::Test {
 protected:
  PtyOptions zirm() const {
    PtyOptions o = shell(dir_, {}, "bell");
    o.env["COMSPEC"] = "/bin/sh";
    o.env["HOME"] = "/nonexistent";
    o.env["ENV"] = "";
    o.env["ZIRM_PRN"] = dir_.file("printer.out");
    return o;
  }

  PtyOptions demo(const std::string& procedure, bool pack = false) const {
    PtyOptions o = zirm();
    o.argv = {ZIRM_EDITOR_DEMO, procedure};
    if (pack) o.argv.push_back("--pack");
    return o;
  }

  void first_start() {
    PtySession s(zirm());
    ASSERT_TRUE(reach_menu(s));
    quit(s);
  }

  // A script of the folder's "tools" directory that writes a marker file named after it.
  void write_script(const std::string& name, const std::string& body) {
    fs::create_directories(tools());
    const std::string path = tools() + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
  }

  std::string tools() const { return dir_.file("tools"); }
  std::string marker(const std::string& name) const { return dir_.file(name + ".ran"); }

  // The editor's screen, ready for keys.
  static bool editor_ready(PtySession& s) {
    return (s.wait_for_text(23, kKeyHelp, kSlow) && wait_quiet(s)) || fail_with_screen(s, "no editor");
  }

  // Esc out of the screen, then q out of the demo.
  static void leave_demo(PtySession& s, int escapes = 1) {
    for (int i = 0; i < escapes; ++i) s.type(keys::kEsc);
    ASSERT_TRUE(s.wait_for_text(0, "Done", kSlow)) << s.screen_text();
    s.type("q");
    EXPECT_EQ(s.wait_exit(kSlow), 0);
  }

  // Types a search for a name and waits until the form shows it.
  static bool find(PtySession& s, const std::string& name) {
    s.type(name.substr(0, 1));
    if (!s.wait_for_text(15, "Enter PROGRAM:")) return fail_with_screen(s, "no search");
    s.type(name.substr(1) + "\r");
    return s.wait_for([&] { return s.row_text(10).find("Program: " + name) != std::string::npos; }) ||
           fail_with_screen(s, name.c_str());
  }

  // Finds an entry by typing its name and opens its edit form with F2.
  static bool open_form(PtySession& s, const std::string& name) {
    if (!find(s, name)) return false;
    s.type(kF2);
    return s.wait_for_text(24, kFormHelp) || fail_with_screen(s, "no form");
  }

  // The row of the main menu's window that shows an entry, -1 when none does.
  static int menu_row(const PtySession& s, const std::string& program) {
    for (int row = 13; row <= 19; ++row) {
      if (window_text(s, row).rfind(program, 0) == 0) return row;
    }
    return -1;
  }

  ScratchDir dir_;
};

TEST_F(MenuEditorE2E, AddedEntryLaunchesEditedShowsDeletedStaysListedAndFindByTyping) {
  ASSERT_NO_FATAL_FAILURE(first_start());
  write_script("mark.sh", "echo ran > '" + marker("mark") + "'");
  ASSERT_LT(tools().size(), 40u);
  {
    PtySession s(demo("MENUBROW"));
    ASSERT_TRUE(editor_ready(s));
    s.type(kCtrlN);
    ASSERT_TRUE(s.wait_for_text(24, kFormHelp)) << s.screen_text();
    // The location offered is the folder with a "/"; it is replaced by the tools folder.
    EXPECT_TRUE(s.wait_for_text(12, "Location: " + dir_.path().string() + "/")) << s.screen_text();
    s.type("Aaa Marker\r");
    s.type("mark.sh\r");
    s.type("\r");
    s.type("Writes a marker file\r");
    s.type(kCtrlY);
    s.type(tools() + "\r");
    s.type(keys::kPgDn);
    ASSERT_TRUE(s.wait_for([&] { return s.row_text(24).find("Press") == std::string::npos; })) << s.screen_text();
    EXPECT_TRUE(s.wait_for_text(10, "Program: Aaa Marker")) << s.screen_text();
    leave_demo(s);
  }
  {
    PtySession s(zirm());
    ASSERT_TRUE(reach_menu(s));
    ASSERT_TRUE(wait_bar(s, "Aaa Marker"));
    EXPECT_NE(bar_text(s).find("Writes a marker file"), std::string::npos);
    s.type(keys::kEnter);
    ASSERT_TRUE(s.wait_for([&] { return fs::exists(marker("mark")); }, kSlow)) << s.screen_text();
    ASSERT_TRUE(s.wait_for([&] { return s.alternate_screen() && bar_text(s).rfind("Aaa Marker", 0) == 0; }, kSlow));
    quit(s, 1);
  }
  {
    PtySession s(demo("MENUBROW"));
    ASSERT_TRUE(editor_ready(s));
    ASSERT_TRUE(find(s, "Payroll"));
    ASSERT_TRUE(find(s, "Aaa Marker"));
    s.type(kF2);
    ASSERT_TRUE(s.wait_for_text(24, kFormHelp)) << s.screen_text();
    s.type("\r\r\r");
    s.type(kCtrlY);
    s.type("Edited description\r");
    s.type(keys::kPgDn);
    ASSERT_TRUE(s.wait_for_text(11, "Description: Edited description")) << s.screen_text();
    s.type(kCtrlU);
    ASSERT_TRUE(s.wait_for([&] { return cells_at(s, 24, 28, 9) == "<DELETED>"; })) << s.screen_text();
    leave_demo(s);
  }
  const std::string table = dir_.file("ZIRMMENU.DBF");
  EXPECT_EQ(dbfread(table, "[r['DESC'] for r in t.deleted]"), "['Edited description']\n");
  {
    // The main menu lists a deleted entry like the others.
    PtySession s(zirm());
    ASSERT_TRUE(reach_menu(s));
    ASSERT_TRUE(wait_bar(s, "Aaa Marker"));
    EXPECT_NE(bar_text(s).find("Edited description"), std::string::npos) << s.screen_text();
    quit(s);
  }
  {
    PtySession s(demo("MENUBROW"));
    ASSERT_TRUE(editor_ready(s));
    s.type(kCtrlU);
    ASSERT_TRUE(s.wait_for([&] { return s.row_text(24).find("32/32") != std::string::npos; })) << s.screen_text();
    EXPECT_EQ(cells_at(s, 24, 28, 9), std::string(9, ' '));
    leave_demo(s);
  }
  EXPECT_EQ(dbfread(table, "len(t.deleted)"), "0\n");
}

TEST_F(MenuEditorE2E, TableAndIndexReadCorrectlyByOtherReadersAndByAShellRunningMeanwhile) {
  ASSERT_NO_FATAL_FAILURE(first_start());
  PtySession b(zirm());
  ASSERT_TRUE(reach_menu(b));
  ASSERT_TRUE(wait_bar(b, "Accts Payable"));
  {
    // Three entries added, the first sample entry renamed, another deleted.
    PtySession a(demo("MENUBROW"));
    ASSERT_TRUE(editor_ready(a));
    for (const char* name : {"Mmm Middle", "Aab First", "Zzz Last"}) {
      a.type(kCtrlN);
      ASSERT_TRUE(a.wait_for_text(24, kFormHelp)) << a.screen_text();
      a.type(std::string(name) + "\r");
      a.type(keys::kPgDn);
      ASSERT_TRUE(a.wait_for_text(10, std::string("Program: ") + name)) << a.screen_text();
    }
    ASSERT_TRUE(find(a, "Accts Payable"));
    a.type(kF2);
    ASSERT_TRUE(a.wait_for_text(24, kFormHelp)) << a.screen_text();
    a.type("Yyy Payables");
    a.type(kCtrlY);
    a.type("\r");
    a.type(keys::kPgDn);
    ASSERT_TRUE(a.wait_for_text(10, "Program: Yyy Payables")) << a.screen_text();
    ASSERT_TRUE(find(a, "Inventory"));
    a.type(kCtrlU);
    ASSERT_TRUE(a.wait_for([&] { return cells_at(a, 24, 28, 9) == "<DELETED>"; })) << a.screen_text();
    leave_demo(a);
  }
  const std::string table = dir_.file("ZIRMMENU.DBF");
  // python3-dbfread: 34 records, the new ones at the end, the renamed one in its place.
  EXPECT_EQ(dbfread(table, "len(list(t)), len(t.deleted)"), "33 1\n");
  EXPECT_EQ(dbfread(table, "[r['PROGRAM'] for r in list(t)[-3:]]"), "['Mmm Middle', 'Aab First', 'Zzz Last']\n");
  EXPECT_EQ(dbfread(table, "list(t)[1]['PROGRAM']"), "Yyy Payables\n");

  // The index, walked by XBase::Index, holds every record once in the order of its key.
  const std::vector<std::string> walk = ntx_walk(dir_.file("ZIRMMENU.NTX"));
  ASSERT_EQ(walk.size(), 34u);
  std::vector<std::string> keys;
  for (const std::string& line : walk) keys.push_back(line.substr(0, line.find('\t')));
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(keys.front(), std::string("Aab First") + std::string(6, ' '));
  EXPECT_EQ(walk.front().substr(walk.front().find('\t') + 1), "33");
  const std::string programs = dbfread(table, "'|'.join(r['PROGRAM'] for r in list(t) + list(t.deleted))");
  for (const std::string& key : keys) EXPECT_NE(programs.find(trimmed(key)), std::string::npos) << key;

  // The shell that ran meanwhile: its bar's entry was renamed, so Enter launches nothing
  // and the menu it then shows is the table in the index's order.
  const int bells = b.bells();
  b.type(keys::kEnter);
  ASSERT_TRUE(b.wait_for_text(24, "The menu has changed", kSlow)) << b.screen_text();
  EXPECT_TRUE(b.wait_for([&] { return b.bells() > bells; }));
  ASSERT_TRUE(wait_quiet(b));
  for (int row = 13; row <= 19; ++row) {
    const std::string key = walk[static_cast<size_t>(row - 13)].substr(0, 15);
    EXPECT_EQ(window_text(b, row).substr(0, 15), key) << b.screen_text();
  }
  EXPECT_EQ(dbfread(table, "list(t)[1]['NUM_RUNS'] or 0"), "0\n");
  quit(b);
}

TEST_F(MenuEditorE2E, MenuIsBuiltAgainAfterAModuleWithTheBarMovingOnFromTheSameFixedEntry) {
  ASSERT_NO_FATAL_FAILURE(first_start());
  PtySession b(zirm());
  ASSERT_TRUE(reach_menu(b));
  {
    PtySession a(demo("MENUBROW"));
    ASSERT_TRUE(editor_ready(a));
    a.type(kCtrlN);
    ASSERT_TRUE(a.wait_for_text(24, kFormHelp)) << a.screen_text();
    a.type("Aaa New Entry\r");
    a.type(keys::kPgDn);
    ASSERT_TRUE(a.wait_for_text(10, "Program: Aaa New Entry")) << a.screen_text();
    leave_demo(a);
  }
  // The utilities open after the login; leaving them, the menu is built again from the table.
  b.type(keys::kEsc);
  ASSERT_TRUE(wait_bar(b, "Exit"));
  b.type(std::string(keys::kUp) + std::string(keys::kUp));
  ASSERT_TRUE(wait_bar(b, "Misc Routines"));
  b.type(keys::kEnter);
  ASSERT_TRUE(b.wait_for_text(14, "Enter Your Name:")) << b.screen_text();
  b.type("Bob\r");
  ASSERT_TRUE(b.wait_for_text(2, "MISC ROUTINES")) << b.screen_text();
  b.type(keys::kEsc);
  ASSERT_TRUE(wait_bar(b, "Configuration"));
  b.type("\x1b[H");  // Home: the first entry
  ASSERT_TRUE(wait_bar(b, "Aaa New Entry"));
  quit(b);
}

TEST_F(MenuEditorE2E, TwoShellsAPackWhileOneIsInsideAProgramAndItsNextLaunchSeesTheChange) {
  ASSERT_NO_FATAL_FAILURE(first_start());
  for (const char* name : {"alpha", "beta", "gamma", "aardvark"}) {
    write_script(std::string(name) + ".sh", "echo ran > '" + marker(name) + "'");
  }
  write_script("wait.sh", "while [ ! -f '" + dir_.file("go") + "' ]; do sleep 0.05; done");
  write_entries(dir_.file("ZIRMMENU.DBF"), {{"Alpha", "alpha.sh", tools(), ""},
                                            {"Beta", "beta.sh", tools(), ""},
                                            {"Gamma", "gamma.sh", tools(), ""},
                                            {"Wait", "wait.sh", tools(), ""}});
  {
    PtySession index(shell(dir_, {"INDEX"}));
    ASSERT_TRUE(index.wait_for_text(24, "Press any key to continue...", kSlow));
    index.type(" ");
    ASSERT_EQ(index.wait_exit(kSlow), 0);
  }
  // B starts the waiting program: its menu table is closed while the program runs.
  PtySession b(zirm());
  ASSERT_TRUE(reach_menu(b));
  b.type(std::string(keys::kDown) + std::string(keys::kDown) + std::string(keys::kDown));
  ASSERT_TRUE(wait_bar(b, "Wait"));
  b.type(keys::kEnter);
  ASSERT_TRUE(b.wait_for([&] { return !b.alternate_screen(); }, kSlow)) << b.screen_text();
  {
    // A adds an entry, deletes another and packs the table, which it then has alone.
    PtySession a(demo("MENUBROW", true));
    ASSERT_TRUE(editor_ready(a));
    a.type(kCtrlN);
    ASSERT_TRUE(a.wait_for_text(24, kFormHelp)) << a.screen_text();
    a.type("Aardvark\raardvark.sh\r\r\r");
    a.type(kCtrlY);
    a.type(tools() + "\r");
    a.type(keys::kPgDn);
    ASSERT_TRUE(a.wait_for_text(10, "Program: Aardvark")) << a.screen_text();
    ASSERT_TRUE(find(a, "Alpha"));
    a.type(kCtrlU);
    ASSERT_TRUE(a.wait_for([&] { return cells_at(a, 24, 28, 9) == "<DELETED>"; })) << a.screen_text();
    a.type(keys::kEsc);
    ASSERT_TRUE(a.wait_for_text(0, "Done, packed", kSlow)) << a.screen_text();
    a.type("q");
    EXPECT_EQ(a.wait_exit(kSlow), 0);
  }
  EXPECT_EQ(dbfread(dir_.file("ZIRMMENU.DBF"), "[r['PROGRAM'] for r in t]"),
            "['Beta', 'Gamma', 'Wait', 'Aardvark']\n");
  // B's program ends; B shows its menu as it was, bar on "Wait".
  std::ofstream(dir_.file("go")) << "go";
  ASSERT_TRUE(b.wait_for([&] { return b.alternate_screen() && bar_text(b).rfind("Wait", 0) == 0; }, kSlow))
      << b.screen_text();
  EXPECT_EQ(menu_row(b, "Alpha"), 13);
  // "Gamma" was record 3, which now holds "Wait": nothing runs, the menu is built again.
  b.type(keys::kUp);
  ASSERT_TRUE(wait_bar(b, "Gamma"));
  const int bells = b.bells();
  b.type(keys::kEnter);
  ASSERT_TRUE(b.wait_for_text(24, "The menu has changed", kSlow)) << b.screen_text();
  EXPECT_TRUE(b.wait_for([&] { return b.bells() > bells; }));
  ASSERT_TRUE(b.wait_for([&] { return menu_row(b, "Aardvark") == 13; })) << b.screen_text();
  EXPECT_EQ(menu_row(b, "Alpha"), -1);
  EXPECT_TRUE(wait_bar(b, "Gamma"));
  for (const char* name : {"alpha", "beta", "gamma", "aardvark"}) EXPECT_FALSE(fs::exists(marker(name))) << name;
  // Enter again launches the entry on the bar, and only that one.
  b.type(keys::kEnter);
  ASSERT_TRUE(b.wait_for([&] { return fs::exists(marker("gamma")); }, kSlow)) << b.screen_text();
  ASSERT_TRUE(b.wait_for([&] { return b.alternate_screen() && bar_text(b).rfind("Gamma", 0) == 0; }, kSlow));
  for (const char* name : {"alpha", "beta", "aardvark"}) EXPECT_FALSE(fs::exists(marker(name))) << name;
  // The exit code is the entry's number in the menu as it now stands.
  quit(b, 3);
}

// Ctrl-N, then Esc on the new entry's form, leaves nothing: no record in the table or its
// index, and no empty line at the top of the main menu (which would start the command
// processor without a password); the editor's bar is back on the entry it was on.
TEST_F(MenuEditorE2E, NewEntryLeftWithEscLeavesNothingInTheTableTheIndexOrTheMainMenu) {
  ASSERT_NO_FATAL_FAILURE(first_start());
  const std::string table = dir_.file("ZIRMMENU.DBF");
  const std::string counts = dbfread(table, "len(list(t)), len(t.deleted)");
  const size_t entries = ntx_walk(dir_.file("ZIRMMENU.NTX")).size();
  ASSERT_GT(entries, 0u);
  {
    PtySession s(demo("MENUBROW"));
    ASSERT_TRUE(editor_ready(s));
    ASSERT_TRUE(find(s, "Payroll"));
    s.type(kCtrlN);
    ASSERT_TRUE(s.wait_for_text(24, kFormHelp)) << s.screen_text();
    s.type(keys::kEsc);
    ASSERT_TRUE(s.wait_for([&] { return s.row_text(24).find("Press") == std::string::npos; })) << s.screen_text();
    EXPECT_TRUE(s.wait_for_text(10, "Program: Payroll")) << s.screen_text();
    leave_demo(s);
  }
  EXPECT_EQ(dbfread(table, "len(list(t)), len(t.deleted)"), counts);
  EXPECT_EQ(ntx_walk(dir_.file("ZIRMMENU.NTX")).size(), entries);
  PtySession s(zirm());
  ASSERT_TRUE(reach_menu(s));
  EXPECT_EQ(window_text(s, 13).rfind("Accts Payable", 0), 0u) << s.screen_text();
  EXPECT_TRUE(wait_bar(s, "Accts Payable"));
  quit(s);
}

// The entry password shows one "*" per character typed and never the characters; a
// command longer than the Name field stops at the field's end with a tone, where it ran
// on into the hidden password (and the description) before.
TEST_F(MenuEditorE2E, PasswordShowsStarsAndTypingStopsAtTheEndOfTheFieldBeforeIt) {
  ASSERT_NO_FATAL_FAILURE(first_start());
  const std::string table = dir_.file("ZIRMMENU.DBF");
  const unsigned width = field_slot(read_file(table), "PROG_NAME").width;
  ASSERT_GT(width, 0u);
  std::string command = "less /etc/os-release";
  command.resize(width + 8, 'x');
  const std::string payroll = "[r for r in t if r['PROGRAM'] == 'Payroll'][0]";
  const std::string desc = dbfread(table, payroll + "['DESC']");
  ASSERT_GT(desc.size(), 1u);
  PtySession s(demo("MENUBROW"));
  ASSERT_TRUE(editor_ready(s));
  ASSERT_TRUE(open_form(s, "Payroll"));
  s.type("\r");
  s.type(kCtrlY);
  int bells = s.bells();
  s.type(command);
  // The characters past the field's end went nowhere, with a tone; the cursor waits at
  // the end of the Name field (a 12-column window at column 39).
  ASSERT_TRUE(s.wait_for([&] { return s.bells() > bells && s.cursor_row() == 10 && s.cursor_col() == 51; }))
      << s.screen_text() << s.cursor_row() << "," << s.cursor_col();
  EXPECT_EQ(ascii_cells(s, 10, 66, 7), std::string(7, ' '));
  EXPECT_TRUE(s.wait_for_text(11, "Description: " + desc.substr(0, desc.size() - 1))) << s.screen_text();
  s.type("\r");
  s.type("qzx");
  EXPECT_TRUE(s.wait_for([&] { return ascii_cells(s, 10, 66, 7) == "***    "; })) << s.screen_text();
  bells = s.bells();
  s.type(keys::kPgDn);
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(24).find("Press") == std::string::npos; })) << s.screen_text();
  leave_demo(s);
  EXPECT_FALSE(s.ever_showed("QZX"));
  EXPECT_FALSE(s.ever_showed("qzx"));
  EXPECT_EQ(dbfread(table, payroll + "['PROG_NAME']"), command.substr(0, width) + "\n");
  EXPECT_EQ(dbfread(table, payroll + "['PASSWORD']"), "QZX\n");
  EXPECT_EQ(dbfread(table, payroll + "['DESC']"), desc);
}

// Two stations' menu editors on one table: what A confirms shows in B's browse row and
// form as soon as B's bar moves onto the entry, and B's F2 form starts from the entry as
// stored, also when B's bar has not moved since A's change.
TEST_F(MenuEditorE2E, AnotherStationsConfirmedEditShowsInTheRowTheFormAndTheEditForm) {
  ASSERT_NO_FATAL_FAILURE(first_start());
  // A changes the entry's command (a column of the browse) and its description.
  const auto edit_entry = [&](const std::string& command, const std::string& text) {
    PtySession a(demo("MENUBROW"));
    ASSERT_TRUE(editor_ready(a));
    ASSERT_TRUE(open_form(a, "Payroll"));
    a.type("\r");
    a.type(kCtrlY);
    a.type(command + "\r\r");
    a.type(kCtrlY);
    a.type(text + "\r");
    a.type(keys::kPgDn);
    ASSERT_TRUE(a.wait_for_text(11, "Description: " + text)) << a.screen_text();
    leave_demo(a);
  };
  // Whether a row of the browse shows the entry with this command.
  const auto row_shows = [](const PtySession& s, const std::string& command) {
    for (int row = 17; row <= 20; ++row) {
      const std::string text = s.row_text(row);
      if (text.find("Payroll") != std::string::npos && text.find(command) != std::string::npos) return true;
    }
    return false;
  };
  PtySession b(demo("MENUBROW"));
  ASSERT_TRUE(editor_ready(b));
  ASSERT_TRUE(find(b, "Payroll"));
  ASSERT_TRUE(b.wait_for([&] { return row_shows(b, "PAYROLL"); })) << b.screen_text();
  ASSERT_NO_FATAL_FAILURE(edit_entry("fresh-cmd", "Fresh description"));
  b.type(keys::kDown);
  ASSERT_TRUE(b.wait_for([&] { return b.row_text(10).find("Program: Payroll") == std::string::npos; }));
  b.type(keys::kUp);
  EXPECT_TRUE(b.wait_for_text(10, "Program: Payroll             Name: fresh-cmd")) << b.screen_text();
  EXPECT_TRUE(b.wait_for_text(11, "Description: Fresh description")) << b.screen_text();
  EXPECT_TRUE(b.wait_for([&] { return row_shows(b, "fresh-cmd"); })) << b.screen_text();
  // A changes the entry again while B's bar stays on it: B's form starts from the change.
  ASSERT_NO_FATAL_FAILURE(edit_entry("second-cmd", "Second description"));
  b.type(kF2);
  ASSERT_TRUE(b.wait_for_text(24, kFormHelp)) << b.screen_text();
  EXPECT_TRUE(b.wait_for_text(10, "Name: second-cmd")) << b.screen_text();
  EXPECT_TRUE(b.wait_for_text(11, "Description: Second description")) << b.screen_text();
  b.type(keys::kEsc);
  ASSERT_TRUE(b.wait_for([&] { return b.row_text(24).find("Press") == std::string::npos; })) << b.screen_text();
  leave_demo(b);
  EXPECT_EQ(dbfread(dir_.file("ZIRMMENU.DBF"), "[(r['PROG_NAME'], r['DESC']) for r in t if r['PROGRAM'] == 'Payroll']"),
            "[('second-cmd', 'Second description')]\n");
}

TEST_F(MenuEditorE2E, PrinterDriverDefaultLandscapeToAPrinterFileAndAltPAfterwards) {
  ASSERT_NO_FATAL_FAILURE(first_start());
  const std::string printed = dir_.file("printer.out");
  PtySession s(demo("PDRIVER"));
  // No printer chosen yet: the driver list opens at once.
  ASSERT_TRUE(s.wait_for_text(23, "Enter/Return (Make Default)", kSlow)) << s.screen_text();
  ASSERT_TRUE(wait_quiet(s));
  s.type(keys::kDown);
  s.type(keys::kEnter);
  ASSERT_TRUE(s.wait_for_text(9, "Current Default Printer is set to: HP Laser & Compatibles")) << s.screen_text();
  s.type(keys::kEsc);
  ASSERT_TRUE(s.wait_for_text(21, "HP Laser & Compatibles")) << s.screen_text();
  s.type("P");  // the first item beginning with P: "Print Landscape (Laser Only)"
  s.type(keys::kEnter);
  ASSERT_TRUE(s.wait_for([&] { return read_file(printed).size() >= 5; })) << s.screen_text();
  EXPECT_EQ(read_file(printed), "\x1b&l1O");
  s.type(keys::kEsc);
  ASSERT_TRUE(s.wait_for_text(0, "Done", kSlow)) << s.screen_text();
  // Once left, Alt-P opens the screen from any wait for a key.
  s.type(kAltP);
  ASSERT_TRUE(s.wait_for([&] {
    return s.row_text(9).find("Select Option") != std::string::npos &&
           s.row_text(21).find("HP Laser & Compatibles") != std::string::npos;
  })) << s.screen_text();
  s.type(keys::kEsc);
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(9).find("Select Option") == std::string::npos; }));
  s.type("q");
  EXPECT_EQ(s.wait_exit(kSlow), 0);
  const std::string cfg = read_file(dir_.file("PDRIVER.CFG"));
  EXPECT_NE(cfg.find("CHR(27)+CHR(38)+CHR(108)+CHR(49)+CHR(79)"), std::string::npos);
  EXPECT_NE(cfg.find("HP Laser & Compatibles"), std::string::npos);
}

}  // namespace
}  // namespace zirm::e2e
