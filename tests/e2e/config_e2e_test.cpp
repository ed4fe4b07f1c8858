// The configuration menu end to end: the real program in a pseudo-terminal, "Configuration"
// reached after the login, the settings read back from ZIRMMENU.CFG and ZIRMDOC.CFG by the
// memory-file reader, the data directory moved, 50 rows on a 50-row terminal, the manuals,
// two copies of the shell on one data directory, and bad input.
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "menu_screen.h"
#include "pty_harness.h"
#include "services/data/memvar_file.h"
#include "shell_session.h"

namespace zirm::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHome = "\x1b[H";
constexpr std::string_view kCtrlY = "\x19";

// The variables of a settings file as the memory-file reader reads them.
std::map<std::string, Value> settings_in(const std::string& path) {
  std::map<std::string, Value> out;
  for (MemvarEntry& e : decode_memvar_file(read_file(path))) out[e.name] = e.value;
  return out;
}

// Changes one text setting of a settings file in place of the program.
void put_setting(const std::string& path, const std::string& name, const std::string& value) {
  std::vector<MemvarEntry> entries = decode_memvar_file(read_file(path));
  for (MemvarEntry& e : entries) {
    if (e.name == name) e.value = Value::character(value);
  }
  testing::write_file(path, encode_memvar_file(entries));
}

// The main menu's highlighted entry on a screen of any height, "" when none.
std::string menu_bar(const PtySession& s) {
  for (int row = 13; row < s.rows(); ++row) {
    const ScreenCell c = s.cell(row, 8);
    if (c.bg == 7 && c.fg == 0) return trimmed(window_text(s, row));
  }
  return {};
}

bool config_shown(PtySession& s) {
  return s.wait_for_text(2, "CONFIGURATION") || fail_with_screen(s, "no configuration menu");
}

// From the main menu to the configuration menu, with the login when nobody is logged in.
bool open_config(PtySession& s, bool login) {
  s.type(keys::kEsc);
  if (!s.wait_for([&] { return menu_bar(s).rfind("Exit", 0) == 0; })) return fail_with_screen(s, "no Exit");
  s.type(keys::kUp);
  if (!s.wait_for([&] { return menu_bar(s).rfind("Configuration", 0) == 0; })) {
    return fail_with_screen(s, "no Configuration");
  }
  s.type(keys::kEnter);
  if (login) {
    if (!s.wait_for_text(14, "Enter Your Name:")) return fail_with_screen(s, "no login");
    s.type("Ann\r");
  }
  return config_shown(s);
}

// Chooses item n of the configuration menu.
void choose(PtySession& s, int item) {
  s.type(kHome);
  for (int i = 1; i < item; ++i) s.type(keys::kDown);
  s.type(keys::kEnter);
}

bool bar_on(PtySession& s, const std::string& item) {
  return s.wait_for([&] { return config_bar(s) == item; }) || fail_with_screen(s, item.c_str());
}

// Leaves the configuration menu for the main menu, where the bar moves on to Exit.
bool leave_config(PtySession& s) {
  s.type(keys::kEsc);
  return s.wait_for([&] { return menu_bar(s).rfind("Exit", 0) == 0; }) || fail_with_screen(s, "not back in the menu");
}

// Ends the program with "QUIT? (Y/N)". The bar is moved off "Exit" first, so that the Esc
// that quit() types moves it back only once the program has told Esc from a key sequence:
// an Esc and an Enter typed within 25 ms would read as Alt-Enter. The screen is let settle
// before the bar is read, so that neither a bar drawn late nor an Up that wraps round from
// the first entry to Exit passes for the state the Esc is typed in.
void finish(PtySession& s) {
  ASSERT_TRUE(wait_quiet(s)) << s.screen_text();
  if (menu_bar(s).rfind("Exit", 0) == 0) {
    s.type(keys::kUp);
    ASSERT_TRUE(s.wait_for([&] { return menu_bar(s).rfind("Exit", 0) != 0; })) << s.screen_text();
    ASSERT_TRUE(wait_quiet(s)) << s.screen_text();
  }
  quit(s);
}

class ConfigE2E : public ::testing::Test {
 protected:
  // The first start makes the folder's files.
  void first_start(const ScratchDir& dir) {
    PtySession s(shell(dir));
    ASSERT_TRUE(reach_menu(s));
    quit(s);
  }
  std::string cfg(const ScratchDir& dir) const { return dir.file("ZIRMMENU.CFG"); }

  ScratchDir dir_;
};

TEST_F(ConfigE2E, CompanyNameIsSavedShownAgainAndEscLeavesTheFileAsItWas) {
  ASSERT_NO_FATAL_FAILURE(first_start(dir_));
  const std::string forty = "Northern Lights Plumbing and Heating Co.";
  put_setting(cfg(dir_), "D_NAME", forty);

  PtySession s(shell(dir_));
  ASSERT_TRUE(reach_menu(s));
  ASSERT_TRUE(open_config(s, true));
  EXPECT_NE(s.row_text(0).find("CONFIG"), std::string::npos);
  const std::string before = read_file(cfg(dir_));
  choose(s, 1);
  ASSERT_TRUE(s.wait_for_text(10, "[ COMPANY NAME ]")) << s.screen_text();
  ASSERT_TRUE(s.wait_for_text(11, "Enter Your Company Name:  " + forty.substr(0, 30)));
  EXPECT_EQ(s.row_text(11).find(forty.substr(30)), std::string::npos);
  s.type("Scratched");
  s.type(keys::kEsc);
  // A busy machine shows states late: wait for the panel to go as well as for the bar.
  const auto panel_gone = [&] { return s.row_text(10).find("[ COMPANY NAME ]") == std::string::npos; };
  ASSERT_TRUE(s.wait_for(panel_gone)) << s.screen_text();
  ASSERT_TRUE(bar_on(s, "Company Address"));
  EXPECT_EQ(read_file(cfg(dir_)), before);
  EXPECT_EQ(settings_in(cfg(dir_)).at("D_NAME").text(), forty);

  choose(s, 1);
  ASSERT_TRUE(s.wait_for_text(11, "Enter Your Company Name:  " + forty.substr(0, 30))) << s.screen_text();
  s.type(std::string(kHome) + std::string(kCtrlY));
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(11).find("Northern") == std::string::npos; })) << s.screen_text();
  s.type("Acme Tools\r");
  ASSERT_TRUE(s.wait_for(panel_gone)) << s.screen_text();
  ASSERT_TRUE(bar_on(s, "Company Address"));
  EXPECT_EQ(settings_in(cfg(dir_)).at("D_NAME").text(), "Acme Tools") << s.screen_text();

  choose(s, 1);
  ASSERT_TRUE(s.wait_for_text(11, "Enter Your Company Name:  Acme Tools")) << s.screen_text();
  s.type(keys::kEsc);
  ASSERT_TRUE(bar_on(s, "Company Address"));
  ASSERT_TRUE(leave_config(s));
  finish(s);
}

TEST_F(ConfigE2E, TheDataDirectoryMovesToAFolderWithAMenuTableAndTheMainMenuReadsIt) {
  ASSERT_NO_FATAL_FAILURE(first_start(dir_));
  fs::create_directories(dir_.path() / "empty");
  fs::create_directories(dir_.path() / "other");
  fs::copy_file(dir_.file("ZIRMMENU.DBF"), dir_.file("other/ZIRMMENU.DBF"));
  // The other folder holds its own menu, without an index yet.
  write_entries(dir_.file("other/ZIRMMENU.DBF"), {{"Other Ledger", "true", "", ""}, {"Other Payroll", "true", "", ""}});
  const std::string other = dir_.file("other") + "/";

  PtySession s(shell(dir_));
  ASSERT_TRUE(reach_menu(s));
  ASSERT_TRUE(open_config(s, true));
  choose(s, 8);
  ASSERT_TRUE(s.wait_for_text(3, "[ CURRENT DIRECTORY DATABASE LOCATION ]")) << s.screen_text();
  // A folder without the menu table is refused: the cursor stays in the field.
  s.type(std::string(kCtrlY) + dir_.file("empty") + "/\r");
  ASSERT_TRUE(wait_quiet(s, 300));
  EXPECT_TRUE(s.wait_for([&] { return s.cursor_row() == 11; })) << s.cursor_row();
  EXPECT_NE(s.row_text(3).find("[ CURRENT DIRECTORY DATABASE LOCATION ]"), std::string::npos);
  EXPECT_EQ(settings_in(cfg(dir_)).at("D_DBLOC").text(), "");

  s.type(std::string(kHome) + std::string(kCtrlY) + other + "\r");
  ASSERT_TRUE(bar_on(s, "Screen Mode/Lines"));
  EXPECT_EQ(settings_in(cfg(dir_)).at("D_DBLOC").text(), other);
  EXPECT_EQ(settings_in(dir_.file("other/ZIRMMENU.CFG")).at("D_DBLOC").text(), other);

  // Back in the main menu, the entries are those of the other folder's table.
  s.type(keys::kEsc);
  // The rows may reach the terminal in more than one piece: wait for the last of them.
  ASSERT_TRUE(s.wait_for([&] {
    return trimmed(window_text(s, 13)).rfind("Other Ledger", 0) == 0 &&
           trimmed(window_text(s, 14)).rfind("Other Payroll", 0) == 0 &&
           trimmed(window_text(s, 15)).rfind("Misc Routines", 0) == 0;
  })) << s.screen_text();
  EXPECT_TRUE(fs::exists(dir_.file("other/ZIRMMENU.NTX")));
  finish(s);

  // The next start finds the new directory too.
  PtySession again(shell(dir_));
  ASSERT_TRUE(reach_menu(again));
  EXPECT_EQ(trimmed(window_text(again, 13)).rfind("Other Ledger", 0), 0u) << again.screen_text();
  finish(again);
}

TEST_F(ConfigE2E, FiftyRowsOnAFiftyRowTerminalAndBack) {
  ASSERT_NO_FATAL_FAILURE(first_start(dir_));
  PtyOptions o = shell(dir_);
  o.rows = 50;
  PtySession s(o);
  ASSERT_TRUE(reach_menu(s));
  ASSERT_TRUE(open_config(s, true));
  choose(s, 9);
  ASSERT_TRUE(s.wait_for_text(6, "[ SCREEN MODE: 25, 43 (EGA), or 50 (VGA) lines ]")) << s.screen_text();
  s.type(std::string(keys::kDown) + std::string(keys::kDown) + "\r");
  // The configuration menu closes and the main menu shows itself in 50 rows: the list
  // reaches row 45 and the bar moves on from "Configuration" to "Exit".
  ASSERT_TRUE(s.wait_for([&] { return menu_bar(s).rfind("Exit", 0) == 0; })) << s.screen_text();
  EXPECT_EQ(s.row_text(2).find("CONFIGURATION"), std::string::npos);
  EXPECT_FALSE(trimmed(window_text(s, 45)).empty()) << s.screen_text();
  EXPECT_EQ(settings_in(cfg(dir_)).at("D_SMODE").num(), 3);

  ASSERT_TRUE(open_config(s, false));
  choose(s, 9);
  ASSERT_TRUE(s.wait_for_text(6, "[ SCREEN MODE:"));
  s.type(std::string(keys::kUp) + std::string(keys::kUp) + "\r");
  ASSERT_TRUE(s.wait_for([&] { return menu_bar(s).rfind("Exit", 0) == 0; })) << s.screen_text();
  ASSERT_TRUE(wait_quiet(s));
  EXPECT_EQ(s.row_text(45), "") << s.screen_text();
  EXPECT_TRUE(bar_text(s).rfind("Exit", 0) == 0);  // within the 25-row list
  EXPECT_EQ(settings_in(cfg(dir_)).at("D_SMODE").num(), 1);
  finish(s);
}

TEST_F(ConfigE2E, RowsTheTerminalCannotShowAreRefusedAndTheBarMovesOn) {
  ASSERT_NO_FATAL_FAILURE(first_start(dir_));
  PtySession s(shell(dir_));
  ASSERT_TRUE(reach_menu(s));
  ASSERT_TRUE(open_config(s, true));
  const std::string before = read_file(cfg(dir_));
  choose(s, 9);
  ASSERT_TRUE(s.wait_for_text(6, "[ SCREEN MODE:"));
  s.type(std::string(keys::kDown) + std::string(keys::kDown) + "\r");
  ASSERT_TRUE(bar_on(s, "Screen Font"));
  EXPECT_EQ(read_file(cfg(dir_)), before);
  EXPECT_EQ(s.row_text(6).find("SCREEN MODE"), std::string::npos);
  ASSERT_TRUE(leave_config(s));
  finish(s);
}

TEST_F(ConfigE2E, AManualIsOpenedThroughTheListAndAMissingOneAsksForAnotherPath) {
  ASSERT_NO_FATAL_FAILURE(first_start(dir_));
  testing::write_file(dir_.file("ZIRMMENU.DOC"), "THE ZIRM MENU MANUAL\r\n\r\nTABLE OF CONTENTS\r\n");
  testing::write_file(dir_.file("ledger-notes.txt"), "Notes on the general ledger\n");
  PtySession s(shell(dir_));
  ASSERT_TRUE(reach_menu(s));
  ASSERT_TRUE(open_config(s, true));
  choose(s, 11);
  ASSERT_TRUE(s.wait_for_text(1, "[ READ ZIRM USER MANUALS/DOCUMENTS ]")) << s.screen_text();
  ASSERT_TRUE(s.wait_for_text(24, "Esc (Exit/Abort)   Alt S (Find String)   Alt A (Repeat Find)"));
  for (int i = 1; i < 22; ++i) s.type(keys::kDown);
  s.type(keys::kEnter);
  ASSERT_TRUE(s.wait_for_text(2, "THE ZIRM MENU MANUAL")) << s.screen_text();
  ASSERT_TRUE(s.wait_for_text(21, "This Menu Program (or Press F1)"));
  s.type(keys::kEsc);
  ASSERT_TRUE(bar_on(s, "Read ZIRM Manuals"));  // no Down after the manuals
  EXPECT_EQ(settings_in(dir_.file("ZIRMDOC.CFG")).at("E_OPT").num(), 22);

  // General Ledger's manual is not in its folder: another path can be typed.
  choose(s, 11);
  ASSERT_TRUE(s.wait_for_text(1, "[ READ ZIRM USER MANUALS/DOCUMENTS ]"));
  s.type(kHome);
  s.type(keys::kEnter);
  ASSERT_TRUE(s.wait_for_text(16, "File Not Found!  General Ledger")) << s.screen_text();
  s.type(dir_.file("no-such-file.txt") + "\r");
  ASSERT_TRUE(wait_quiet(s, 300));
  EXPECT_TRUE(s.wait_for([&] { return s.cursor_row() == 17; })) << s.cursor_row();  // refused: the field stays
  s.type(std::string(kHome) + std::string(kCtrlY) + dir_.file("ledger-notes.txt") + "\r");
  ASSERT_TRUE(s.wait_for_text(2, "Notes on the general ledger")) << s.screen_text();
  s.type(keys::kEsc);
  ASSERT_TRUE(bar_on(s, "Read ZIRM Manuals"));
  EXPECT_EQ(settings_in(dir_.file("ZIRMDOC.CFG")).at("E_GL").text(), dir_.file("ledger-notes.txt"));
  ASSERT_TRUE(leave_config(s));
  finish(s);
}

// Closes the manual list with Esc once it is drawn whole (its key line comes last), and
// waits until it is gone: a bar seen through a list still being drawn does not count, and
// an Enter typed within 25 ms of the Esc would be read as Alt-Enter by the open list.
bool close_manual_list(PtySession& s) {
  constexpr std::string_view kTitle = "[ READ ZIRM USER MANUALS/DOCUMENTS ]";
  if (!s.wait_for_text(24, "Esc (Exit/Abort)   Alt S (Find String)   Alt A (Repeat Find)")) {
    return fail_with_screen(s, "manual list");
  }
  s.type(keys::kEsc);
  return s.wait_for([&] {
    return s.row_text(1).find(kTitle) == std::string::npos && config_bar(s) == "Read ZIRM Manuals";
  }) || fail_with_screen(s, "manual list still open");
}

TEST_F(ConfigE2E, ADocumentFileCutInHalfIsSetAsideAndTheListStillOpens) {
  ASSERT_NO_FATAL_FAILURE(first_start(dir_));
  PtySession s(shell(dir_));
  ASSERT_TRUE(reach_menu(s));
  ASSERT_TRUE(open_config(s, true));
  choose(s, 11);
  ASSERT_TRUE(s.wait_for_text(1, "[ READ ZIRM USER MANUALS/DOCUMENTS ]"));
  ASSERT_TRUE(close_manual_list(s));
  const std::string whole = read_file(dir_.file("ZIRMDOC.CFG"));
  ASSERT_EQ(settings_in(dir_.file("ZIRMDOC.CFG")).size(), 24u);
  testing::write_file(dir_.file("ZIRMDOC.CFG"), whole.substr(0, whole.size() / 2));

  const size_t mark = s.transcript().size();
  s.type(keys::kEnter);
  // The note stays for three seconds: on a busy machine the harness may read it and what
  // replaces it in one piece, so the bytes sent count as well as the screen.
  constexpr std::string_view kNote = "Damaged ZIRMDOC.CFG kept as ZIRMDOC.BAD: cut short";
  ASSERT_TRUE(s.wait_for([&] {
    return s.row_text(24).find(kNote) != std::string::npos || s.transcript().find(kNote, mark) != std::string::npos;
  }, 15000)) << s.screen_text() << "\nZIRMERR.TXT:\n" << read_file(dir_.file("ZIRMERR.TXT"));
  s.type(" ");
  ASSERT_TRUE(s.wait_for_text(1, "[ READ ZIRM USER MANUALS/DOCUMENTS ]"));
  ASSERT_TRUE(close_manual_list(s));
  EXPECT_EQ(read_file(dir_.file("ZIRMDOC.BAD")), whole.substr(0, whole.size() / 2));
  EXPECT_EQ(settings_in(dir_.file("ZIRMDOC.CFG")).size(), 24u);
  ASSERT_TRUE(leave_config(s));
  finish(s);
}

// Today's date by the system's own clock, as the system screen's date field takes it.
std::string system_date_text() {
  const time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d%02d%02d", (local.tm_mon + 1) % 100, local.tm_mday % 100, local.tm_year % 100);
  return text;
}

TEST_F(ConfigE2E, AnInvalidDateOrTimeKeepsTheCursorAndARefusedClockIsTold) {
  ASSERT_NO_FATAL_FAILURE(first_start(dir_));
  PtyOptions o = shell(dir_);
  // The shell may not set the clock: as root its bounding set loses the right to.
  if (::geteuid() == 0) {
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is needed to run without the clock right";
    o.argv.insert(o.argv.begin(), {"/usr/bin/setpriv", "--bounding-set=-sys_time", "--inh-caps=-sys_time"});
  }
  PtySession s(o);
  ASSERT_TRUE(reach_menu(s));
  ASSERT_TRUE(open_config(s, true));
  choose(s, 12);
  ASSERT_TRUE(s.wait_for_text(1, "[ SYSTEM ]")) << s.screen_text();
  ASSERT_TRUE(s.wait_for_text(20, "Date: 02/14/26"));
  s.type("Y1345\r");
  ASSERT_TRUE(s.wait_for_text(24, "Not a valid date")) << s.screen_text();
  EXPECT_TRUE(s.wait_for([&] { return s.cursor_row() == 20; })) << s.cursor_row();
  s.type(std::string(kHome) + "0214\r2561\r");
  ASSERT_TRUE(s.wait_for_text(24, "Not a valid time")) << s.screen_text();
  EXPECT_TRUE(s.wait_for([&] { return s.cursor_row() == 21; })) << s.cursor_row();
  s.type(keys::kEsc);
  ASSERT_TRUE(bar_on(s, "Color"));

  // The date typed is the system's own today (the shell is shown another one), so that
  // even a clock that took it would not move.
  choose(s, 12);
  ASSERT_TRUE(s.wait_for_text(1, "[ SYSTEM ]"));
  s.type("Y" + system_date_text() + "\r\r");
  ASSERT_TRUE(s.wait_for_text(24, "Date not set: permission denied")) << s.screen_text();
  ASSERT_TRUE(bar_on(s, "Color"));
  ASSERT_TRUE(leave_config(s));
  finish(s);
}

TEST_F(ConfigE2E, TwoCopiesOnOneDataDirectorySeeEachOthersSavesThroughTheSharedCopy) {
  ScratchDir other;
  ASSERT_NO_FATAL_FAILURE(first_start(dir_));
  ASSERT_NO_FATAL_FAILURE(first_start(other));
  fs::create_directories(dir_.path() / "shared");
  fs::copy_file(dir_.file("ZIRMMENU.DBF"), dir_.file("shared/ZIRMMENU.DBF"));
  const std::string shared = dir_.file("shared") + "/";
  put_setting(cfg(dir_), "D_DBLOC", shared);
  put_setting(cfg(other), "D_DBLOC", shared);

  PtySession a(shell(dir_));
  PtySession b(shell(other));
  ASSERT_TRUE(reach_menu(a));
  ASSERT_TRUE(reach_menu(b));

  ASSERT_TRUE(open_config(a, true));
  choose(a, 1);
  ASSERT_TRUE(a.wait_for_text(10, "[ COMPANY NAME ]"));
  a.type(std::string(kCtrlY) + "Alpha Works\r");
  ASSERT_TRUE(bar_on(a, "Company Address"));
  EXPECT_EQ(settings_in(dir_.file("shared/ZIRMMENU.CFG")).at("D_NAME").text(), "Alpha Works");

  // B opens the configuration after A's save: it shows A's name.
  ASSERT_TRUE(open_config(b, true));
  choose(b, 1);
  ASSERT_TRUE(b.wait_for_text(11, "Enter Your Company Name:  Alpha Works")) << b.screen_text();
  b.type(keys::kEsc);
  ASSERT_TRUE(bar_on(b, "Company Address"));
  // B's own save of another setting keeps A's name.
  choose(b, 3);
  ASSERT_TRUE(b.wait_for_text(10, "[ COMPANY TELEPHONE ]"));
  b.type(std::string(kCtrlY) + "555-0199\r");
  ASSERT_TRUE(bar_on(b, "Printer Driver/Setup"));
  const auto saved = settings_in(dir_.file("shared/ZIRMMENU.CFG"));
  EXPECT_EQ(saved.at("D_NAME").text(), "Alpha Works");
  EXPECT_EQ(saved.at("D_TELE").text(), "555-0199");
  // Each start folder's own copy is not touched by these saves.
  EXPECT_EQ(settings_in(cfg(other)).at("D_TELE").text(), "800-555-5555  ");

  ASSERT_TRUE(leave_config(a));
  ASSERT_TRUE(leave_config(b));
  finish(a);
  finish(b);
}

}  // namespace
}  // namespace zirm::e2e
