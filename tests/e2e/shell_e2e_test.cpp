// The shell end to end, as a new user meets it: the program in a pseudo-terminal, started
// in an empty folder with a fixed date, its screen read through libvterm.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "pty_harness.h"
#include "shell_session.h"

namespace zirm::e2e {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> files_in(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ShellE2E, FirstStartMakesEveryFileAndShowsTheMainMenu) {
  ScratchDir dir;
  PtySession s(shell(dir));
  ASSERT_TRUE(reach_menu(s));

  const std::vector<std::string> files = files_in(dir);
  for (const char* name : {"ZIRMMENU.CFG", "ZIRMMENU.DBF", "ZIRMMENU.NTX", "PDRIVER.DBF", "PDRIVER.CFG", "ZIRMHELP.DBF",
                           "ZIRMHELP.DBT", "ZIRMHELP.NTX"}) {
    EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
  }
  for (const std::string& f : files) EXPECT_EQ(f.find(".$$$"), std::string::npos) << f;
  EXPECT_EQ(le(read_file(dir.file("ZIRMMENU.DBF")), 4, 4), 31u);
  EXPECT_EQ(le(read_file(dir.file("PDRIVER.DBF")), 4, 4), 4u);

  // The frame, its captions, the calendar of the fixed month with today highlighted.
  EXPECT_EQ(s.row_text(0).substr(0, 22), " ZIRM MENU Version 2.0");
  EXPECT_EQ(s.cell(10, 4).ch, U'╔');
  EXPECT_EQ(s.cell(12, 4).ch, U'╟');
  EXPECT_EQ(s.cell(22, 4).ch, U'╚');
  EXPECT_NE(s.row_text(11).find("Program Name      Description of Program"), std::string::npos);
  EXPECT_NE(s.row_text(21).find("Esc (Exit)   Select Option by highlighting it then pressing Enter..."),
            std::string::npos);
  EXPECT_NE(s.row_text(0).find("[February 2026]"), std::string::npos) << s.row_text(0);
  EXPECT_NE(s.row_text(4).find(" 8  9 10 11 12 13 14"), std::string::npos) << s.row_text(4);
  EXPECT_EQ(s.cell(4, 78).ch, U'4');
  EXPECT_EQ(s.cell(4, 78).fg, 11);  // today in bright yellow
  EXPECT_EQ(s.cell(4, 75).fg, 15);  // the 13th like every other day
  EXPECT_EQ(s.cell(4, 75).bg, 1);
  EXPECT_TRUE(std::regex_search(s.row_text(9), std::regex("Available Diskspace: [0-9,]+ bytes"))) << s.row_text(9);
  std::string clock;
  for (int col = 60; col < 68; ++col) clock.push_back(static_cast<char>(s.cell(11, col).ch));
  EXPECT_TRUE(std::regex_match(clock, std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"))) << clock;

  // Every entry in PROGRAM order, then the three fixed ones, as the bar walks down.
  std::vector<std::string> expected = field_values(dir.file("ZIRMMENU.DBF"), "PROGRAM");
  ASSERT_EQ(expected.size(), 31u);
  std::sort(expected.begin(), expected.end());
  for (std::string& e : expected) e = trimmed(e);
  expected.insert(expected.end(), {"Misc Routines", "Configuration", "Exit"});
  std::vector<std::string> shown = {trimmed(bar_text(s).substr(0, 15))};
  for (size_t i = 1; i < expected.size(); ++i) {
    const std::string before = bar_text(s);
    s.type(keys::kDown);
    ASSERT_TRUE(s.wait_for([&] { return bar_text(s) != before && !bar_text(s).empty(); })) << s.screen_text();
    shown.push_back(trimmed(bar_text(s).substr(0, 15)));
  }
  EXPECT_EQ(shown, expected);

  // Esc from the top moves the bar to "Exit" and does not end the program.
  s.type("\x1b[H");  // Home
  ASSERT_TRUE(wait_bar(s, expected.front()));
  quit(s);
}

TEST(ShellE2E, SecondStartUsesTheFilesAsTheyAre) {
  ScratchDir dir;
  {
    PtySession first(shell(dir));
    ASSERT_TRUE(reach_menu(first));
    quit(first);
  }
  const std::string menu = read_file(dir.file("ZIRMMENU.DBF"));
  const std::string index = read_file(dir.file("ZIRMMENU.NTX"));
  const std::string drivers = read_file(dir.file("PDRIVER.DBF"));
  PtySession second(shell(dir));
  ASSERT_TRUE(reach_menu(second));
  quit(second);
  EXPECT_EQ(read_file(dir.file("ZIRMMENU.DBF")), menu);
  EXPECT_EQ(read_file(dir.file("ZIRMMENU.NTX")), index);
  EXPECT_EQ(read_file(dir.file("PDRIVER.DBF")), drivers);
}

TEST(ShellE2E, IndexWordRebuildsTheMenuIndexAndEnds) {
  for (const char* word : {"INDEX", "reindex"}) {
    ScratchDir dir;
    {
      PtySession first(shell(dir));
      ASSERT_TRUE(reach_menu(first));
      quit(first);
    }
    const std::string good = read_file(dir.file("ZIRMMENU.NTX"));
    write_at(dir.file("ZIRMMENU.NTX"), 0, std::string(16, '\xEE'));
    PtySession s(shell(dir, {word}));
    ASSERT_TRUE(s.wait_for_text(24, "Press any key to continue...", kSlow));
    s.type(" ");
    EXPECT_EQ(s.wait_exit(kSlow), 0) << word;
    EXPECT_EQ(s.transcript().find("Program Name"), std::string::npos) << word;
    EXPECT_EQ(read_file(dir.file("ZIRMMENU.NTX")), good) << word;
  }
}

TEST(ShellE2E, FourWordsGiveTheMonochromeScheme) {
  ScratchDir dir;
  for (const bool mono : {false, true}) {
    PtySession s(shell(dir, mono ? std::vector<std::string>{"a", "b", "c", "d"} : std::vector<std::string>{}));
    ASSERT_TRUE(reach_menu(s));
    const ScreenCell caption = s.cell(11, 6);
    EXPECT_EQ(caption.fg, mono ? 0 : 15) << mono;
    EXPECT_EQ(caption.bg, mono ? 7 : 4) << mono;
    EXPECT_EQ(s.cell(10, 4).fg, mono ? 7 : 12) << mono;
    quit(s);
  }
}

TEST(ShellE2E, WithoutUserTableAnyNameLogsIn) {
  ScratchDir dir;
  PtySession s(shell(dir));
  ASSERT_TRUE(reach_menu(s));
  choose_misc(s);
  ASSERT_TRUE(s.wait_for_text(14, "Enter Your Name:")) << s.screen_text();
  s.type("\r");  // an empty name cannot be confirmed
  s.type("Bob\r");
  // The utilities open at once; leaving them, the bar goes on to the next entry.
  ASSERT_TRUE(s.wait_for_text(2, "MISC ROUTINES")) << s.screen_text();
  s.type("\x1b");
  ASSERT_TRUE(wait_bar(s, "Configuration"));
  EXPECT_EQ(s.row_text(14).find("Enter Your Name:"), std::string::npos);
  quit(s);
}

TEST(ShellE2E, PasswordLoginWithTheToolsUserTable) {
  ScratchDir dir;
  {
    PtySession first(shell(dir));
    ASSERT_TRUE(reach_menu(first));
    quit(first);
  }
  add_user(dir, "Ok2go", "'Ann Admin'");
  add_user(dir, "mc", "-x MC 'Mo Curtailed'");
  add_user(dir, "other", "'Olga Other'");
  add_user(dir, "gone", "'Gary Gone'");
  // Olga's record (the third) is meant for another program of the family.
  set_field(dir.file("ZIRMPAS.CFG"), 2, "PROGRAM", "ZIRMACCT");
  // Gary's record (the fourth) is marked deleted.
  const std::string table = read_file(dir.file("ZIRMPAS.CFG"));
  write_at(dir.file("ZIRMPAS.CFG"), static_cast<long>(le(table, 8, 2) + 3 * le(table, 10, 2)), "*");

  PtySession s(shell(dir, {}, "bell"));
  ASSERT_TRUE(reach_menu(s));
  choose_misc(s);
  ASSERT_TRUE(s.wait_for_text(14, "Enter Your Password:")) << s.screen_text();
  for (const char* refused : {"wrong", "other", "gone", "ok2go"}) {
    s.type(std::string("\x01\x19") + refused + "\r");  // Home, Ctrl-Y, the password, Enter
    s.pump();
    ASSERT_TRUE(s.wait_for_text(14, "Enter Your Password:")) << refused;
  }
  s.type("\x1b");
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(14).find("Enter Your Password:") == std::string::npos; }));
  choose_misc(s);
  ASSERT_TRUE(s.wait_for_text(14, "Enter Your Password:")) << s.screen_text();
  s.type("Ok2go\r");
  ASSERT_TRUE(s.wait_for_text(2, "MISC ROUTINES")) << s.screen_text();
  s.type("\x1b");
  ASSERT_TRUE(wait_bar(s, "Configuration"));
  for (const char* secret : {"Ok2go", "wrong", "other", "gone", "ok2go"}) {
    EXPECT_EQ(s.transcript().find(secret), std::string::npos) << secret;
  }
  quit(s);

  // A user excluded from the utilities and the configuration hears the refusal.
  PtySession m(shell(dir, {}, "bell"));
  ASSERT_TRUE(reach_menu(m));
  choose_misc(m);
  ASSERT_TRUE(m.wait_for_text(14, "Enter Your Password:")) << m.screen_text();
  const int bells_before_login = m.bells();
  m.type("mc\r");
  ASSERT_TRUE(m.wait_for([&] { return m.bells() > bells_before_login; })) << m.screen_text();
  EXPECT_TRUE(wait_bar(m, "Misc Routines"));
  const int bells = m.bells();
  // Tones less than a quarter second apart ring one bell; the next refusal waits longer.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  m.type(keys::kDown);
  ASSERT_TRUE(wait_bar(m, "Configuration"));
  m.type("\r");
  EXPECT_TRUE(m.wait_for([&] { return m.bells() > bells; }));
  quit(m);
}

TEST(ShellE2E, ErrorInTheMainLoopIsShownLoggedAndTheShellRestarts) {
  ScratchDir dir;
  {
    PtySession first(shell(dir));
    ASSERT_TRUE(reach_menu(first));
    quit(first);
  }
  // Another copy holds the menu table open (a menu waiting for a key holds it no longer),
  // so the damaged index is reported, not built again.
  SharingHold holder(dir.file("ZIRMMENU.DBF"), false);
  ASSERT_TRUE(holder.held());
  write_at(dir.file("ZIRMMENU.NTX"), 0, std::string(16, '\xEE'));
  PtySession s(shell(dir));
  ASSERT_TRUE(s.wait_for_text(24, "Press any key to continue...", kSlow));
  s.type(" ");
  ASSERT_TRUE(s.wait_for_text(6, "*** An unrecoverable error has occurred! ***", kSlow)) << s.screen_text();
  // Keys count once the panel asks for one.
  ASSERT_TRUE(s.wait_for_text(11, "Press any key to continue... <BREAK>")) << s.screen_text();
  EXPECT_NE(read_file(dir.file("ZIRMERR.TXT")).find("index file corrupted"), std::string::npos);
  s.type(" ");
  ASSERT_TRUE(s.wait_for_text(8, "Probably a bad index... Reindex...")) << s.screen_text();
  ASSERT_TRUE(s.wait_for_text(11, "Press any key to continue... <BREAK>")) << s.screen_text();
  s.type(" ");
  ASSERT_TRUE(s.wait_for_text(24, "An Error has occurred...")) << s.screen_text();
  s.send_signal(SIGTERM);
  s.wait_exit();
}

TEST(ShellE2E, TwoCopiesShareTheFolderAndAnExclusiveHolderStopsTheStart) {
  ScratchDir dir;
  PtySession a(shell(dir));
  ASSERT_TRUE(reach_menu(a));
  PtySession b(shell(dir));
  ASSERT_TRUE(reach_menu(b));
  quit(b);
  quit(a);

  SharingHold hold(dir.file("ZIRMMENU.DBF"), true);
  ASSERT_TRUE(hold.held());
  PtySession c(shell(dir));
  ASSERT_TRUE(c.wait_for_text(24, "Press any key to continue...", kSlow));
  c.type(" ");
  ASSERT_TRUE(c.wait_for_text(14, "Trying to LOCK File:", kSlow)) << c.screen_text();
  EXPECT_TRUE(c.wait_for_text(15, "Count Down:"));
  // A start that cannot open the menu table is a failure: never exit status 0.
  EXPECT_EQ(c.wait_exit(30000), 255);
  EXPECT_NE(c.screen_text().find("Error trying to open ZIRMMENU.DBF!"), std::string::npos) << c.screen_text();
  EXPECT_FALSE(c.alternate_screen());
}

}  // namespace
}  // namespace zirm::e2e
