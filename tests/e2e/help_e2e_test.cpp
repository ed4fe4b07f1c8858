// The context help and the manual end to end: the real program in a pseudo-terminal, F1 on
// the main menu, a note written and shown again (also to a second copy of the shell), the
// manual with its chapter list and search, and the screen as it was after Esc.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "shell_session.h"

namespace zirm::e2e {
namespace {

using testing::write_file;

constexpr std::string_view kF1 = "\x1bOP";
constexpr std::string_view kCtrlW = "\x17";
constexpr std::string_view kHome = "\x1bOH";
constexpr std::string_view kCtrlY = "\x19";
constexpr std::string_view kSummaryHeading = "- Special keys for 'moving around' the Option Box are:";
constexpr std::string_view kNoNote = "No Online Help Messages Exist for this prompt...";
constexpr std::string_view kManualTop = " Esc (Exit)   F1 (Help)   F5 (Find)   PgUp/PgDn";

// Every cell of the screen but the clock's (it stops while the help is open), with its
// colours and attributes, one text per cell.
std::vector<std::string> cells_but_clock(const PtySession& s) {
  std::vector<std::string> cells;
  for (int row = 0; row < s.rows(); ++row) {
    for (int col = 0; col < s.cols(); ++col) {
      if (row == 11 && col >= 60 && col < 68) continue;
      const ScreenCell c = s.cell(row, col);
      cells.push_back(std::to_string(row) + "," + std::to_string(col) + ": " + std::to_string(c.ch) + " " +
                      std::to_string(c.fg) + "/" + std::to_string(c.bg) + (c.bold ? "b" : "") + (c.blink ? "k" : "") +
                      (c.reverse ? "r" : "") + (c.underline ? "u" : ""));
    }
  }
  return cells;
}

bool shows(PtySession& s, std::string_view text, int timeout_ms = 5000) {
  return s.wait_for([&] { return s.screen_text().find(text) != std::string::npos; }, timeout_ms) ||
         fail_with_screen(s, std::string(text).c_str());
}

// The screen is back to what it was: every cell, the clock's aside.
bool back_to(PtySession& s, const std::vector<std::string>& before) {
  if (s.wait_for([&] { return cells_but_clock(s) == before; }, 5000)) return true;
  const std::vector<std::string> now = cells_but_clock(s);
  for (size_t i = 0; i < now.size() && i < before.size(); ++i) {
    if (now[i] != before[i]) {
      ADD_FAILURE() << "first cell that differs: " << now[i] << " (was " << before[i] << ")\n" << s.screen_text();
      break;
    }
  }
  return false;
}

// F1 on the main menu up to the note editor: the pick list's key summary, then (for a
// place without a note) the box that says so.
bool open_note(PtySession& s, bool expect_no_note) {
  s.type(kF1);
  if (!shows(s, kSummaryHeading)) return false;
  s.type(" ");
  if (expect_no_note) {
    if (!shows(s, kNoNote)) return false;
    s.type(" ");
  }
  return s.wait_for_text(22, "Esc  (Exit)   Ctrl W (Save Changes)   F1 (Read Manual)") &&
         s.wait_for([&] { return s.screen_text().find(kNoNote) == std::string::npos; }) && wait_quiet(s);
}

// The entries of the manual's table of contents, as the file in the start folder has them.
std::vector<std::string> contents_entries(const std::string& manual) {
  std::vector<std::string> entries;
  const std::regex leader(R"(\.\.\.\. ([^\r\n]+))");
  for (auto it = std::sregex_iterator(manual.begin(), manual.end(), leader); it != std::sregex_iterator(); ++it) {
    entries.push_back(trimmed((*it)[1]));
    if (entries.back().find("COMPUTER") != std::string::npos) break;
  }
  return entries;
}

TEST(HelpE2E, NoteWrittenOnTheMainMenuIsShownAgainAlsoToASecondCopy) {
  ScratchDir dir;
  PtySession a(shell(dir));
  ASSERT_TRUE(reach_menu(a));
  const std::vector<std::string> menu = cells_but_clock(a);

  ASSERT_TRUE(open_note(a, true));
  EXPECT_NE(a.row_text(1).find("[ ZIRM HELP    Called by Program: ACHOICE   Variable:  ]"), std::string::npos)
      << a.screen_text();
  a.type("Choose a program with the arrows and press Enter.");
  a.type(kCtrlW);
  ASSERT_TRUE(back_to(a, menu));
  EXPECT_EQ(field_values(dir.file("ZIRMHELP.DBF"), "CALLPRG"), std::vector<std::string>{"ACHOICE   "});

  ASSERT_TRUE(open_note(a, false));
  EXPECT_NE(a.row_text(2).find("Choose a program with the arrows and press Enter."), std::string::npos)
      << a.screen_text();
  a.type(keys::kEsc);
  ASSERT_TRUE(back_to(a, menu));

  // A second copy in the same folder, while the first still runs, finds the note.
  PtySession b(shell(dir));
  ASSERT_TRUE(reach_menu(b));
  const std::vector<std::string> menu_b = cells_but_clock(b);
  ASSERT_TRUE(open_note(b, false));
  EXPECT_NE(b.row_text(2).find("Choose a program with the arrows and press Enter."), std::string::npos)
      << b.screen_text();
  b.type(keys::kEsc);
  ASSERT_TRUE(back_to(b, menu_b));
  quit(b);
  quit(a);
}

TEST(HelpE2E, TwoCopiesPressingF1AtTheSameNewPlaceMakeOneRecord) {
  ScratchDir dir;
  PtySession a(shell(dir));
  ASSERT_TRUE(reach_menu(a));
  PtySession b(shell(dir));
  ASSERT_TRUE(reach_menu(b));
  const std::vector<std::string> menu_a = cells_but_clock(a);
  const std::vector<std::string> menu_b = cells_but_clock(b);
  a.type(kF1);
  b.type(kF1);
  ASSERT_TRUE(shows(a, kSummaryHeading));
  ASSERT_TRUE(shows(b, kSummaryHeading));
  // Past both key summaries at once: both look for the new place together.
  a.type(" ");
  b.type(" ");
  ASSERT_TRUE(shows(a, kNoNote));
  ASSERT_TRUE(shows(b, kNoNote));
  for (PtySession* s : {&a, &b}) {
    s->type(" ");
    ASSERT_TRUE(s->wait_for_text(22, "Esc  (Exit)"));
    s->type(keys::kEsc);
  }
  ASSERT_TRUE(back_to(a, menu_a));
  ASSERT_TRUE(back_to(b, menu_b));
  EXPECT_EQ(field_values(dir.file("ZIRMHELP.DBF"), "CALLPRG"), std::vector<std::string>{"ACHOICE   "});
  quit(b);
  quit(a);
}

TEST(HelpE2E, F1InTheHelpOpensTheManualWithItsChaptersAndSearch) {
  ScratchDir dir;
  PtySession s(shell(dir));
  ASSERT_TRUE(reach_menu(s));
  const std::vector<std::string> menu = cells_but_clock(s);
  const std::string manual = read_file(dir.file("ZIRMMENU.DOC"));
  ASSERT_FALSE(manual.empty()) << "the first start copies the manual into the start folder";
  const std::vector<std::string> entries = contents_entries(manual);
  ASSERT_GT(entries.size(), 10u);

  // F1 in the box of a place without a note opens the manual as the editor starts.
  s.type(kF1);
  ASSERT_TRUE(shows(s, kSummaryHeading));
  s.type(" ");
  ASSERT_TRUE(shows(s, kNoNote));
  s.type(kF1);
  ASSERT_TRUE(s.wait_for_text(0, kManualTop)) << s.screen_text();
  // It opens on its title.
  ASSERT_TRUE(s.wait_for_text(3, "ZIRM MENU")) << s.screen_text();

  // The chapter list: "Find Any String: " and then the table of contents, in order.
  s.type(keys::kF5);
  ASSERT_TRUE(shows(s, "[ Select Chapter or Find A String ]"));
  ASSERT_TRUE(wait_quiet(s));
  EXPECT_NE(s.row_text(4).find("Find Any String:"), std::string::npos) << s.screen_text();
  for (size_t i = 0; i < 15 && i < entries.size(); ++i) {
    EXPECT_NE(s.row_text(5 + static_cast<int>(i)).find(entries[i]), std::string::npos) << entries[i];
  }

  // A chapter far down the list: its heading is on the screen.
  const std::string chapter = "CONTEXT HELP AND THE MANUAL";
  const auto at = std::find(entries.begin(), entries.end(), chapter);
  ASSERT_NE(at, entries.end());
  for (long i = 0; i <= at - entries.begin(); ++i) s.type(keys::kDown);
  s.type(keys::kEnter);
  ASSERT_TRUE(shows(s, "\u25A0 " + chapter));

  // From the start, a search finds a text far down; a text before the page shown is found
  // on the search's second pass, from the start.
  s.type(kHome);
  ASSERT_TRUE(shows(s, "TABLE OF CONTENTS"));
  for (const char* text : {"share/zirmmenu", "131, 137"}) {
    s.type(keys::kF5);
    ASSERT_TRUE(shows(s, "[ Select Chapter or Find A String ]"));
    s.type(keys::kEnter);
    ASSERT_TRUE(shows(s, "Find String:"));
    s.type(kCtrlY);
    s.type(text);
    s.type(keys::kEnter);
    ASSERT_TRUE(shows(s, text)) << text << "\n" << s.screen_text();
  }

  // Esc leaves the manual, and with no stored note the note editor too: the menu again,
  // every cell as it was.
  s.type(keys::kEsc);
  ASSERT_TRUE(back_to(s, menu));
  quit(s);
}

// F1 in a form, at a place without a note; F1 again in the box for the manual; Esc out of
// the manual (and so out of the help). The form is then as it was: every cell of the
// screen and the cursor, and it still reads keys.
bool help_keeps_the_form(PtySession& s) {
  if (!wait_quiet(s)) return fail_with_screen(s, "the form never settled");
  const std::vector<std::string> before = cells_but_clock(s);
  const int row = s.cursor_row();
  const int col = s.cursor_col();
  s.type(kF1);
  const auto shown = [&](std::string_view text) { return s.screen_text().find(text) != std::string::npos; };
  if (!s.wait_for([&] { return shown(kNoNote) || shown("- Special keys"); })) return fail_with_screen(s, "no help");
  if (!shown(kNoNote)) {
    s.type(" ");  // past a key summary
    if (!shows(s, kNoNote)) return false;
  }
  s.type(kF1);
  if (!s.wait_for_text(0, kManualTop)) return fail_with_screen(s, "no manual");
  s.type(keys::kEsc);
  if (!back_to(s, before)) return false;
  EXPECT_EQ(s.cursor_row(), row);
  EXPECT_EQ(s.cursor_col(), col);
  return s.cursor_row() == row && s.cursor_col() == col;
}

TEST(HelpE2E, HelpAndTheManualLeaveTheMenuEditorsFormAsItWas) {
  ScratchDir dir;
  {
    PtySession first(shell(dir));
    ASSERT_TRUE(reach_menu(first));
    quit(first);
  }
  PtyOptions demo = shell(dir);
  demo.argv = {ZIRM_EDITOR_DEMO, "MENUBROW"};
  PtySession s(demo);
  ASSERT_TRUE(s.wait_for_text(23, " Esc (Exit)   F1 (Help)   F2 (Edit)", kSlow)) << s.screen_text();
  ASSERT_TRUE(wait_quiet(s));
  s.type("\x1bOQ");  // F2: the form of the entry under the bar
  ASSERT_TRUE(s.wait_for_text(24, " Press   Esc  to Abort,  PgUp/PgDn  to Save and Exit")) << s.screen_text();
  s.type(std::string(kCtrlY) + "Help Kept\r");  // the program's name, stored
  s.type(std::string(kCtrlY) + "abc");           // the command, typed but not yet left
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(10).find("Name: abc") != std::string::npos; })) << s.screen_text();
  ASSERT_TRUE(help_keeps_the_form(s));
  s.type("def");
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(10).find("Name: abcdef") != std::string::npos; })) << s.screen_text();
  s.type("\x17");  // Ctrl-W
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(24).find("PgUp/PgDn") == std::string::npos; })) << s.screen_text();
  s.type(keys::kEsc);
  ASSERT_TRUE(s.wait_for_text(0, "Done", kSlow)) << s.screen_text();
  s.type("q");
  EXPECT_EQ(s.wait_exit(kSlow), 0);
  const std::vector<std::string> programs = field_values(dir.file("ZIRMMENU.DBF"), "PROGRAM");
  const std::vector<std::string> commands = field_values(dir.file("ZIRMMENU.DBF"), "PROG_NAME");
  bool saved = false;
  for (size_t i = 0; i < programs.size(); ++i) {
    saved = saved || (trimmed(programs[i]) == "Help Kept" && trimmed(commands[i]) == "abcdef");
  }
  EXPECT_TRUE(saved);
}

TEST(HelpE2E, HelpAndTheManualLeaveAConfigurationFormAsItWas) {
  ScratchDir dir;
  PtySession s(shell(dir));
  ASSERT_TRUE(reach_menu(s));
  s.type(keys::kEsc);
  ASSERT_TRUE(wait_bar(s, "Exit"));
  s.type(keys::kUp);
  ASSERT_TRUE(wait_bar(s, "Configuration"));
  s.type(keys::kEnter);
  ASSERT_TRUE(s.wait_for_text(14, "Enter Your Name:")) << s.screen_text();
  s.type("Ann\r");
  ASSERT_TRUE(s.wait_for_text(2, "CONFIGURATION")) << s.screen_text();
  ASSERT_TRUE(wait_quiet(s));
  s.type(std::string(kHome) + std::string(keys::kDown) + "\r");  // Company Address
  ASSERT_TRUE(s.wait_for_text(11, "[ COMPANY ADDRESS ]")) << s.screen_text();
  s.type(std::string(kCtrlY) + "12 High Street\r");
  s.type(std::string(kCtrlY) + "Unit");
  ASSERT_TRUE(s.wait_for_text(13, "Address Line 2:  Unit")) << s.screen_text();
  ASSERT_TRUE(help_keeps_the_form(s));
  s.type(" 5\r");
  s.type(std::string(kCtrlY) + "Springfield\r");
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(11).find("[ COMPANY ADDRESS ]") == std::string::npos; }))
      << s.screen_text();
  ASSERT_TRUE(wait_quiet(s));
  s.type(keys::kEsc);
  ASSERT_TRUE(wait_bar(s, "Exit"));
  const std::string cfg = read_file(dir.file("ZIRMMENU.CFG"));
  EXPECT_NE(cfg.find("12 High Street"), std::string::npos);
  EXPECT_NE(cfg.find("Unit 5"), std::string::npos);
  EXPECT_NE(cfg.find("Springfield"), std::string::npos);
  s.type(keys::kUp);
  ASSERT_TRUE(wait_quiet(s));
  quit(s);
}

TEST(HelpE2E, HelpAndTheManualLeaveTheFullScreenRecordFormAsItWas) {
  ScratchDir dir;
  int status = 0;
  const std::string made = testing::run_command(
      "/usr/bin/python3 " ZIRM_TEST_TOOLS_DIR "/dbf_stock.py " + dir.file("STOCK.DBF") + " 3 2>&1", &status);
  ASSERT_EQ(status, 0) << made;
  PtySession s(shell(dir));
  ASSERT_TRUE(reach_menu(s));
  choose_misc(s);
  ASSERT_TRUE(s.wait_for_text(14, "Enter Your Name:")) << s.screen_text();
  s.type("Bob\r");
  ASSERT_TRUE(s.wait_for_text(2, "MISC ROUTINES")) << s.screen_text();
  ASSERT_TRUE(wait_quiet(s));
  s.type(std::string(kHome) + std::string(keys::kDown) + "\r");  // BROWSE DATABASES
  ASSERT_TRUE(s.wait_for_text(17, "Enter Database Name:")) << s.screen_text();
  s.type("STOCK\r");
  ASSERT_TRUE(s.wait_for_text(1, "[ BROWSE STOCK ]")) << s.screen_text();
  ASSERT_TRUE(wait_quiet(s));
  s.type("\x1bOQ");  // F2: the whole record in the form
  ASSERT_TRUE(s.wait_for_text(1, "[ FULL SCREEN EDIT ]")) << s.screen_text();
  s.type(std::string(kCtrlY) + "HELPKEPT\r");  // NAME, stored
  s.type("7");                                  // QTY: the first digit clears it
  ASSERT_TRUE(wait_quiet(s));
  ASSERT_TRUE(help_keeps_the_form(s));
  s.type("5");  // goes on from the 7: the field was not entered again
  s.type(keys::kPgDn);
  ASSERT_TRUE(s.wait_for_text(1, "[ BROWSE STOCK ]")) << s.screen_text();
  s.type(keys::kEsc);
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(1).find("[ BROWSE STOCK ]") == std::string::npos; }))
      << s.screen_text();
  EXPECT_EQ(field_values(dir.file("STOCK.DBF"), "NAME")[0], "HELPKEPT" + std::string(12, ' '));
  EXPECT_EQ(field_values(dir.file("STOCK.DBF"), "QTY")[0], " 75.00");
  s.type(keys::kEsc);
  ASSERT_TRUE(wait_bar(s, "Configuration"));
  quit(s);
}

// Bad input with the real program: a damaged memo file, a manual of 0 bytes, a manual
// without a table of contents, no manual, no help table. Each time the shell goes on and
// the menu comes back as it was.
TEST(HelpE2E, BadInputsLeaveTheShellRunningAndTheScreenAsItWas) {
  ScratchDir dir;
  {
    PtySession first(shell(dir));
    ASSERT_TRUE(reach_menu(first));
    ASSERT_TRUE(open_note(first, true));
    first.type("A note that will be damaged.");
    first.type(kCtrlW);
    ASSERT_TRUE(first.wait_for([&] { return first.row_text(22).find("Ctrl W") == std::string::npos; }));
    quit(first);
  }
  // The memo file cut after its header: the note's memo lies past its end.
  const std::string memo = read_file(dir.file("ZIRMHELP.DBT"));
  ASSERT_GT(memo.size(), 512u);
  ASSERT_EQ(::truncate(dir.file("ZIRMHELP.DBT").c_str(), 512), 0);
  const std::string memo_cut = read_file(dir.file("ZIRMHELP.DBT"));

  PtySession s(shell(dir));
  ASSERT_TRUE(reach_menu(s));
  const std::vector<std::string> menu = cells_but_clock(s);
  ASSERT_TRUE(open_note(s, false));
  EXPECT_NE(s.row_text(24).find("Help note damaged in ZIRMHELP.DBT: shown empty, not saved"), std::string::npos)
      << s.screen_text();
  s.type("typed over it");
  s.type(kCtrlW);
  ASSERT_TRUE(back_to(s, menu));
  EXPECT_EQ(read_file(dir.file("ZIRMHELP.DBT")), memo_cut);

  // Manuals: empty, without a table of contents, missing. The place's note counts as
  // empty (it is damaged), so leaving the manual leaves the help too.
  write_file(dir.file("ZIRMMENU.DOC"), "");
  ASSERT_TRUE(open_note(s, false));
  s.type(kF1);
  ASSERT_TRUE(shows(s, "End or Beginning of File!"));
  s.type(keys::kEsc);
  ASSERT_TRUE(back_to(s, menu));

  write_file(dir.file("ZIRMMENU.DOC"), "A manual without chapters.\r\n");
  ASSERT_TRUE(open_note(s, false));
  s.type(kF1);
  ASSERT_TRUE(shows(s, "A manual without chapters."));
  s.type(keys::kF5);
  ASSERT_TRUE(shows(s, "Find Any String:"));
  ASSERT_TRUE(wait_quiet(s));
  EXPECT_EQ(trimmed(s.row_text(5).substr(0, 70)), "       \u2551") << s.screen_text();
  s.type(keys::kEsc);
  ASSERT_TRUE(back_to(s, menu));

  std::filesystem::remove(dir.file("ZIRMMENU.DOC"));
  ASSERT_TRUE(open_note(s, false));
  s.type(kF1);
  ASSERT_TRUE(back_to(s, menu));

  // No help table: only the key summary.
  for (const char* name : {"ZIRMHELP.DBF", "ZIRMHELP.DBT", "ZIRMHELP.NTX"}) std::filesystem::remove(dir.file(name));
  s.type(kF1);
  ASSERT_TRUE(shows(s, kSummaryHeading));
  s.type(" ");
  ASSERT_TRUE(back_to(s, menu));
  EXPECT_FALSE(std::filesystem::exists(dir.file("ZIRMHELP.DBF")));
  quit(s);
}

}  // namespace
}  // namespace zirm::e2e
