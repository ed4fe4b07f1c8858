// The main menu follows its table while it waits: another shell's menu editor, a PACK in
// another shell's utilities, a program that writes the table; each change shows on the
// waiting menu within three seconds, the bar on its entry and row, the rest of the screen
// as it was; nothing changes while a key (the help) is being handled; and a menu left
// waiting reads nothing of its table.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "menu_screen.h"
#include "pty_harness.h"
#include "shell_session.h"

namespace zirm::e2e {
namespace {

constexpr std::string_view kCtrlN = "\x0e";
constexpr std::string_view kCtrlY = "\x19";
constexpr std::string_view kF1 = "\x1bOP";
constexpr const char* kEditorHelp = " Esc (Exit)   F1 (Help)   F2 (Edit)   Ctrl N (Add)   Ctrl U (Delete)";
constexpr const char* kFormHelp = " Press   Esc  to Abort,  PgUp/PgDn  to Save and Exit";
// How soon a waiting menu shows a change of its table.
constexpr int kSeenWithin = 3000;

// The row of the light bar, -1 when none shows.
int bar_row(const PtySession& s) {
  for (int row = 13; row <= 19; ++row) {
    const ScreenCell c = s.cell(row, 8);
    if (c.bg == 7 && c.fg == 0) return row;
  }
  return -1;
}

// The screen outside the menu's window, without what changes by itself (the clock, the
// free disk space).
std::u32string around_the_window(const PtySession& s) {
  std::u32string picture = menu_picture(s);
  std::u32string kept;
  int row = 0;
  for (char32_t ch : picture) {
    // menu_picture leaves out row 9, so its rows from 12 on are screen rows 13 on.
    const int screen_row = row < 9 ? row : row + 1;
    if (screen_row < 13 || screen_row > 19) kept.push_back(ch);
    if (ch == U'\n') ++row;
  }
  return kept;
}

class MenuFollowsTableE2E : public ::testing::Test {
 protected:
  PtyOptions zirm() const {
    PtyOptions o = shell(dir_);
    o.env["COMSPEC"] = "/bin/sh";
    return o;
  }

  void first_start() {
    PtySession s(zirm());
    ASSERT_TRUE(reach_menu(s));
    quit(s);
  }

  // A waiting menu with the bar on `program`, found by its first letter and Down.
  static bool bar_on(PtySession& s, const std::string& program, int downs = 0) {
    s.type(program.substr(0, 1));
    for (int i = 0; i < downs; ++i) s.type(keys::kDown);
    return wait_bar(s, program) && wait_quiet(s);
  }

  // Whether the menu shows `program` on `row` and the bar on `bar` at `bar_at`.
  static bool shows(const PtySession& s, int row, const std::string& program, const std::string& bar, int bar_at) {
    return window_text(s, row).rfind(program, 0) == 0 && bar_text(s).rfind(bar, 0) == 0 && bar_row(s) == bar_at;
  }

  // The menu editor of a second shell, through "Configuration" and "Browse Menu Database".
  static bool open_editor(PtySession& s) {
    if (!reach_menu(s) || !open_configuration(s, "Ann")) return false;
    s.type("\x1b[H");
    for (int i = 1; i < 5; ++i) s.type(keys::kDown);
    s.type("\r");
    return s.wait_for_text(23, kEditorHelp) || fail_with_screen(s, "no menu editor");
  }

  // Saves the form of the editor and waits until it has closed.
  static bool save_form(PtySession& s) {
    s.type(keys::kPgDn);
    return s.wait_for([&] { return s.row_text(24).find("Press") == std::string::npos; }) ||
           fail_with_screen(s, "form still open");
  }

  // Leaves the editor and the configuration, then the program. The bar, which comes back
  // on "Exit", is moved off it first, so that quit()'s Esc is not read together with its
  // Enter as Alt-Enter.
  static void leave_editor(PtySession& s) {
    s.type(keys::kEsc);
    ASSERT_TRUE(s.wait_for_text(2, "CONFIGURATION")) << s.screen_text();
    s.type(keys::kEsc);
    ASSERT_TRUE(wait_bar(s, "Exit"));
    s.type(keys::kUp);
    ASSERT_TRUE(wait_bar(s, "Configuration"));
    quit(s);
  }

  // Marks the entry of `program` deleted straight in the menu table's file, as another
  // program would.
  void mark_deleted(const std::string& program) {
    const std::string table = dir_.file("ZIRMMENU.DBF");
    const std::vector<std::string> programs = field_values(table, "PROGRAM");
    const std::string b = read_file(table);
    const unsigned header = le(b, 8, 2), length = le(b, 10, 2);
    for (unsigned r = 0; r < programs.size(); ++r) {
      if (trimmed(programs[r]) == program) {
        write_at(table, static_cast<long>(header + r * length), "*");
        return;
      }
    }
    ADD_FAILURE() << "no entry " << program;
  }

  ScratchDir dir_;
};

TEST_F(MenuFollowsTableE2E, AnotherShellsMenuEditorAddsAndChangesAnEntry) {
  ASSERT_NO_FATAL_FAILURE(first_start());
  PtySession a(zirm());
  ASSERT_TRUE(reach_menu(a));
  ASSERT_TRUE(bar_on(a, "Point of Sale", 1));
  a.type(keys::kUp);
  ASSERT_TRUE(wait_bar(a, "Payroll"));
  const int row = bar_row(a);
  ASSERT_LT(row, 19);
  ASSERT_EQ(window_text(a, row + 1).rfind("Point of Sale", 0), 0u) << a.screen_text();
  const std::u32string around = around_the_window(a);

  PtySession b(zirm());
  ASSERT_TRUE(open_editor(b));
  // "Pb Added" sorts between "Payroll" and "Point of Sale".
  b.type(kCtrlN);
  ASSERT_TRUE(b.wait_for_text(24, kFormHelp)) << b.screen_text();
  b.type("Pb Added\r");
  ASSERT_TRUE(save_form(b));
  EXPECT_TRUE(a.wait_for([&] { return shows(a, row + 1, "Pb Added", "Payroll", row); }, kSeenWithin))
      << a.screen_text();
  ASSERT_TRUE(wait_quiet(a));
  EXPECT_TRUE(around_the_window(a) == around) << a.screen_text();

  // A new description of the entry below the bar.
  b.type("\x1bOQ");  // F2 on the new entry, where the editor's bar stands
  ASSERT_TRUE(b.wait_for_text(24, kFormHelp)) << b.screen_text();
  b.type("\r\r\r");
  b.type(kCtrlY);
  b.type("Added by the other shell\r");
  ASSERT_TRUE(save_form(b));
  const std::string changed = "Pb Added" + std::string(10, ' ') + "Added by the other shell";
  EXPECT_TRUE(a.wait_for([&] { return shows(a, row + 1, changed, "Payroll", row); }, kSeenWithin)) << a.screen_text();

  // B leaves its editor and the configuration.
  ASSERT_NO_FATAL_FAILURE(leave_editor(b));
  quit(a);
}

// While a key is being handled (F1: the help is open over the menu) a change of the table
// changes nothing on the screen; the menu shows it once it waits again.
TEST_F(MenuFollowsTableE2E, AChangeSeenWhileAKeyIsHandledWaitsForTheNextIdleMoment) {
  ASSERT_NO_FATAL_FAILURE(first_start());
  PtySession a(zirm());
  ASSERT_TRUE(reach_menu(a));
  ASSERT_TRUE(bar_on(a, "Point of Sale", 1));
  a.type(keys::kUp);
  ASSERT_TRUE(wait_bar(a, "Payroll"));
  const int row = bar_row(a);
  const std::string menu = a.screen_text();
  a.type(kF1);
  ASSERT_TRUE(a.wait_for([&] { return a.screen_text() != menu; })) << a.screen_text();
  ASSERT_TRUE(wait_quiet(a, 500));
  const std::string help = a.screen_text();

  PtySession b(zirm());
  ASSERT_TRUE(open_editor(b));
  b.type(kCtrlN);
  ASSERT_TRUE(b.wait_for_text(24, kFormHelp)) << b.screen_text();
  b.type("Pb Added\r");
  ASSERT_TRUE(save_form(b));
  std::this_thread::sleep_for(std::chrono::milliseconds(kSeenWithin + 500));
  a.pump();
  EXPECT_EQ(a.screen_text(), help);

  // Esc leaves the help's screens one by one, back to the menu.
  for (int i = 0; i < 4 && bar_row(a) < 0; ++i) {
    a.type(keys::kEsc);
    a.wait_for([&] { return bar_row(a) >= 0; }, 1500);
  }
  EXPECT_TRUE(a.wait_for([&] { return shows(a, row + 1, "Pb Added", "Payroll", row); }, kSeenWithin))
      << a.screen_text();
  ASSERT_NO_FATAL_FAILURE(leave_editor(b));
  quit(a);
}

// Another shell's utilities pack the menu table (the waiting menu holds it no longer): the
// entry under the bar is gone, so the bar goes to the nearest one, the next in name order.
TEST_F(MenuFollowsTableE2E, APackInAnotherShellsUtilitiesMovesTheBarToTheNearestEntry) {
  ASSERT_NO_FATAL_FAILURE(first_start());
  PtySession a(zirm());
  ASSERT_TRUE(reach_menu(a));
  ASSERT_TRUE(bar_on(a, "Point of Sale", 1));
  const int row = bar_row(a);
  ASSERT_GT(row, 13);
  mark_deleted("Point of Sale");

  PtySession b(zirm());
  ASSERT_TRUE(reach_menu(b));
  ASSERT_NO_FATAL_FAILURE(choose_misc(b));
  ASSERT_TRUE(b.wait_for_text(14, "Enter Your Name:")) << b.screen_text();
  b.type("Bob\r");
  ASSERT_TRUE(b.wait_for_text(2, "MISC ROUTINES")) << b.screen_text();
  b.type("\x1b[H");
  for (int i = 1; i < 10; ++i) b.type(keys::kDown);  // "PACK DATABASE"
  b.type("\r");
  ASSERT_TRUE(b.wait_for_text(17, "Enter Database Name:")) << b.screen_text();
  b.type("zirmmenu\r");
  ASSERT_TRUE(b.wait_for_text(14, "Are you sure you want to PACK")) << b.screen_text();
  b.type("Y");
  ASSERT_TRUE(b.wait_for([&] {
    return b.row_text(23).find("Select Option") != std::string::npos &&
           b.row_text(17).find("Enter Database Name") == std::string::npos;
  })) << b.screen_text();
  EXPECT_EQ(field_values(dir_.file("ZIRMMENU.DBF"), "PROGRAM").size(), 30u);

  EXPECT_TRUE(a.wait_for([&] { return shows(a, row - 1, "Payroll", "Procomm", row); }, kSeenWithin))
      << a.screen_text();
  for (int r = 13; r <= 19; ++r) EXPECT_EQ(window_text(a, r).find("Point of Sale"), std::string::npos) << r;
  b.type(keys::kEsc);
  ASSERT_TRUE(wait_bar(b, "Configuration"));
  quit(b);
  quit(a);
}

// The menu-keeping tool adds an entry next to the bar's, then removes the bar's entry (and,
// the table held by nobody, packs it away): the waiting menu shows each change, the bar
// staying on its entry and then going to the nearest one.
TEST_F(MenuFollowsTableE2E, ZirmentryAddAndRemoveAreSeenWithTheBarInPlace) {
  ASSERT_NO_FATAL_FAILURE(first_start());
  PtySession a(zirm());
  ASSERT_TRUE(reach_menu(a));
  ASSERT_TRUE(bar_on(a, "Point of Sale", 1));
  a.type(keys::kUp);
  ASSERT_TRUE(wait_bar(a, "Payroll"));
  const int row = bar_row(a);
  ASSERT_LT(row, 19);
  const auto zirmentry = [&](const std::string& args) {
    return std::system((std::string(ZIRM_ENTRY_TOOL) + " -d '" + dir_.path().string() + "' " + args +
                        " < /dev/null > /dev/null 2>&1")
                           .c_str());
  };
  ASSERT_EQ(zirmentry("add 'Pb Added' true -D 'Added by zirmentry'"), 0);
  const std::string added = "Pb Added" + std::string(10, ' ') + "Added by zirmentry";
  EXPECT_TRUE(a.wait_for([&] { return shows(a, row + 1, added, "Payroll", row); }, kSeenWithin)) << a.screen_text();

  ASSERT_EQ(zirmentry("remove Payroll"), 0);
  EXPECT_EQ(field_values(dir_.file("ZIRMMENU.DBF"), "PROGRAM").size(), 31u) << "packed: 31 + 1 - 1";
  EXPECT_TRUE(a.wait_for([&] { return shows(a, row, added, "Pb Added", row); }, kSeenWithin)) << a.screen_text();
  for (int r = 13; r <= 19; ++r) EXPECT_NE(window_text(a, r).rfind("Payroll", 0), 0u) << r;
  quit(a);
}

// A new entry left with Esc in a shell's editor after another shell appended behind it is
// only marked deleted, with neither a name nor a command; once the index holds it again
// (the INDEX start), it would sort first. The menu leaves it out, so no blank entry opens
// the command processor.
TEST_F(MenuFollowsTableE2E, ANewEntryLeftWithEscBehindAnotherAppendShowsOnNoMenu) {
  ASSERT_NO_FATAL_FAILURE(first_start());
  {
    PtySession b(zirm());
    ASSERT_TRUE(open_editor(b));
    b.type(kCtrlN);
    ASSERT_TRUE(b.wait_for_text(24, kFormHelp)) << b.screen_text();
    // A second shell's editor appends behind it (as b did, under a record lock).
    PtySession c(zirm());
    ASSERT_TRUE(open_editor(c));
    c.type(kCtrlN);
    ASSERT_TRUE(c.wait_for_text(24, kFormHelp)) << c.screen_text();
    c.type("Zz Behind\r");
    ASSERT_TRUE(save_form(c));
    b.type(keys::kEsc);
    ASSERT_TRUE(b.wait_for_text(23, kEditorHelp)) << b.screen_text();
    ASSERT_NO_FATAL_FAILURE(leave_editor(b));
    ASSERT_NO_FATAL_FAILURE(leave_editor(c));
  }
  // The abandoned entry is in the table still, deleted, until a PACK.
  ASSERT_EQ(field_values(dir_.file("ZIRMMENU.DBF"), "PROGRAM").size(), 33u) << "31, the abandoned entry and the one behind it";
  {
    PtyOptions o = zirm();
    o.argv.push_back("INDEX");
    PtySession index(o);
    ASSERT_TRUE(index.wait_for_text(24, "Press any key to continue...", kSlow)) << index.screen_text();
    index.type(" ");
    ASSERT_EQ(index.wait_exit(kSlow), 0);
  }
  PtySession a(zirm());
  ASSERT_TRUE(reach_menu(a));
  EXPECT_TRUE(wait_bar(a, "Accts Payable")) << a.screen_text();
  for (int r = 13; r <= 19; ++r) EXPECT_NE(trimmed(window_text(a, r)), "") << r << "\n" << a.screen_text();
  quit(a);
}

// The index damaged under a waiting menu that holds the table alone: the index is built
// again, as at start-up, and the menu goes on with the bar where it was.
TEST_F(MenuFollowsTableE2E, AWaitingMenuBuildsADamagedIndexAgainWhenNoOtherCopyHoldsTheTable) {
  ASSERT_NO_FATAL_FAILURE(first_start());
  PtySession a(zirm());
  ASSERT_TRUE(reach_menu(a));
  ASSERT_TRUE(bar_on(a, "Payroll"));
  const int row = bar_row(a);
  const std::string index = dir_.file("ZIRMMENU.NTX");
  const std::string garbage(1024, '\xff');
  testing::write_file(index, garbage);
  ASSERT_TRUE(a.wait_for([&] { return read_file(index) != garbage; }, kSeenWithin + kSlow)) << a.screen_text();
  EXPECT_TRUE(a.wait_for([&] { return shows(a, row, "Payroll", "Payroll", row); })) << a.screen_text();
  a.type(keys::kDown);
  EXPECT_TRUE(wait_bar(a, "Point of Sale"));
  quit(a);
}

// A menu left waiting for a minute with nothing changed reads nothing of its table or
// index (the system-call trace of the program), and looks at them at most every two
// seconds; the change that follows is seen.
TEST_F(MenuFollowsTableE2E, AMenuLeftWaitingReadsNothingOfItsTable) {
  ASSERT_NO_FATAL_FAILURE(first_start());
  const std::string trace = dir_.file("trace.txt");
  PtyOptions o = zirm();
  o.argv.insert(o.argv.begin(), {"/usr/bin/strace", "-f", "-qq", "-ttt", "-y", "-e", "trace=openat,read,pread64", "-o", trace});
  // A sanitized build's leak check cannot run under a tracer and would end the program
  // with status 1.
  o.env["ASAN_OPTIONS"] = "detect_leaks=0";
  PtySession a(o);
  ASSERT_TRUE(reach_menu(a));
  ASSERT_TRUE(wait_quiet(a, 500));
  const auto epoch = [] {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  const double from = epoch();
  std::this_thread::sleep_for(std::chrono::seconds(60));
  a.pump();
  const double to = epoch();
  // The change that follows: a new description of the entry under the bar.
  const std::string table = dir_.file("ZIRMMENU.DBF");
  const std::vector<std::string> programs = field_values(table, "PROGRAM");
  unsigned record = 0;
  while (record < programs.size() && trimmed(programs[record]) != "Accts Payable") ++record;
  ASSERT_LT(record, programs.size());
  set_field(table, record, "DESC", "Seen after a minute");
  const std::string changed = "Accts Payable" + std::string(5, ' ') + "Seen after a minute";
  EXPECT_TRUE(a.wait_for([&] { return shows(a, 13, changed, "Accts Payable", 13); }, kSeenWithin)) << a.screen_text();
  quit(a);

  std::ifstream in(trace);
  ASSERT_TRUE(in) << trace;
  int reads = 0;
  int looks = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string pid;
    double at = 0;
    words >> pid >> at;
    if (at < from || at > to || line.find("ZIRMMENU.") == std::string::npos) continue;
    if (line.find(" read(") != std::string::npos || line.find(" pread64(") != std::string::npos) ++reads;
    if (line.find(" openat(") != std::string::npos && line.find("ZIRMMENU.DBF") != std::string::npos) ++looks;
  }
  EXPECT_LE(reads, 30);
  // It looks (an open of the table without a read) about every two seconds.
  EXPECT_GE(looks, 10);
  EXPECT_LE(looks, 31);
  std::printf("idle minute: %d reads of the menu table and index, %d looks\n", reads, looks);
}

}  // namespace
}  // namespace zirm::e2e
