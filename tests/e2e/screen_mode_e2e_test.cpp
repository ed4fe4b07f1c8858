// A saved screen mode on a terminal that shows fewer rows than it needs: the largest mode
// the terminal shows is used, every row of the main screen laid out for it, and the saved
// mode stays in the configuration for a taller terminal.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "pty_harness.h"
#include "shell_session.h"

namespace zirm::e2e {
namespace {

constexpr std::string_view kKeyHint = "Esc (Exit)   Select Option by highlighting it then pressing Enter...";

// The offset of a numeric setting's value in a configuration file: each entry is a
// 32-byte head (the name first, zero-padded) followed by the number as 8 bytes.
size_t number_offset(const std::string& config, const std::string& name) {
  for (size_t at = 0; at + 32 <= config.size();) {
    const char type = static_cast<char>(config[at + 11] & 0x7F);
    if (type == 'N' && config.compare(at, name.size() + 1, name.c_str(), name.size() + 1) == 0) return at + 32;
    size_t length = type == 'L' ? 1 : 8;
    if (type == 'C') length = le(config, at + 16, 2);
    at += 32 + length;
  }
  return std::string::npos;
}

double config_number(const std::string& path, const std::string& name) {
  const std::string config = read_file(path);
  const size_t at = number_offset(config, name);
  double value = -12345;
  if (at != std::string::npos) std::memcpy(&value, config.data() + at, sizeof value);
  return value;
}

void set_config_number(const std::string& path, const std::string& name, double value) {
  const std::string config = read_file(path);
  const size_t at = number_offset(config, name);
  ASSERT_NE(at, std::string::npos) << name;
  write_at(path, static_cast<long>(at), std::string(reinterpret_cast<const char*>(&value), sizeof value));
}

int row_of(const PtySession& s, std::string_view text) {
  for (int row = 0; row < s.rows(); ++row) {
    if (s.row_text(row).find(text) != std::string::npos) return row;
  }
  return -1;
}

// The highlighted entry of the main menu on any row of a screen of any height.
std::string bar_anywhere(const PtySession& s) {
  for (int row = 13; row < s.rows(); ++row) {
    const ScreenCell c = s.cell(row, 8);
    if (c.bg == 7 && c.fg == 0) return s.row_text(row);
  }
  return {};
}

// Esc to "Exit", Enter, "QUIT? (Y/N)" answered Y, on a screen of any height.
void quit_tall(PtySession& s) {
  s.type(keys::kEsc);
  ASSERT_TRUE(s.wait_for([&] { return bar_anywhere(s).find("Exit ") != std::string::npos; })) << s.screen_text();
  s.type(keys::kEnter);
  ASSERT_TRUE(s.wait_for_text(10, "QUIT? (Y/N)")) << s.screen_text();
  s.type("Y");
  EXPECT_EQ(s.wait_exit(kSlow), 0);
}

TEST(ScreenModeE2E, SavedModeIsFittedToTheRowsTheTerminalShows) {
  struct Case {
    double mode;
    int terminal_rows;
    int key_hint_row;  // the main frame's key hint: 21 with 25 rows, 40 with 43, 47 with 50
  } cases[] = {{3, 30, 21}, {3, 45, 40}, {2, 42, 21}, {2, 50, 40}, {3, 50, 47}, {99, 25, 21}, {-7, 30, 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "D_SMODE " << c.mode << " on " << c.terminal_rows << " rows");
    ScratchDir dir;
    {
      PtySession first(shell(dir));
      ASSERT_TRUE(reach_menu(first));
      quit(first);
    }
    ASSERT_NO_FATAL_FAILURE(set_config_number(dir.file("ZIRMMENU.CFG"), "D_SMODE", c.mode));
    PtyOptions o = shell(dir);
    o.rows = c.terminal_rows;
    PtySession s(o);
    ASSERT_TRUE(reach_menu(s));
    EXPECT_EQ(s.screen_text().find("needs 80x"), std::string::npos) << s.screen_text();
    EXPECT_EQ(row_of(s, kKeyHint), c.key_hint_row) << s.screen_text();
    // The frame's corners stand on the row below the key hint; the list stays above it.
    EXPECT_EQ(s.cell(c.key_hint_row + 1, 4).ch, U'\u255A') << s.screen_text();
    EXPECT_EQ(s.cell(c.key_hint_row + 1, 76).ch, U'\u255D') << s.screen_text();
    ASSERT_NO_FATAL_FAILURE(quit_tall(s));
    EXPECT_EQ(config_number(dir.file("ZIRMMENU.CFG"), "D_SMODE"), c.mode);
  }
}

// The program in a folder of its own whose saved mode is `mode`, started in a window of
// `rows` rows and past the banner to the main menu.
struct TallShell {
  TallShell(double mode, int rows) {
    {
      PtySession first(shell(dir));
      EXPECT_TRUE(reach_menu(first));
      quit(first);
    }
    set_config_number(dir.file("ZIRMMENU.CFG"), "D_SMODE", mode);
    PtyOptions o = shell(dir);
    o.rows = rows;
    s = std::make_unique<PtySession>(o);
  }
  ScratchDir dir;
  std::unique_ptr<PtySession> s;
};

std::string rows_text(const PtySession& s, int first, int last);

// Esc to "Exit", two entries up to "Misc Routines" (where the rows from 25 down are kept in
// `menu_below`), the login, the utilities menu.
bool open_utilities(PtySession& s, std::string* menu_below) {
  s.type(keys::kEsc);
  if (!s.wait_for([&] { return bar_anywhere(s).find("Exit ") != std::string::npos; })) return fail_with_screen(s, "Exit");
  s.type(keys::kUp);
  s.type(keys::kUp);
  if (!s.wait_for([&] { return bar_anywhere(s).find("Misc Routines") != std::string::npos; })) {
    return fail_with_screen(s, "Misc Routines");
  }
  if (!wait_quiet(s)) return false;
  *menu_below = rows_text(s, 25, 48);
  s.type(keys::kEnter);
  if (!s.wait_for_text(14, "Enter Your Name:")) return fail_with_screen(s, "no login");
  s.type("Bob\r");
  return s.wait_for_text(2, "MISC ROUTINES") || fail_with_screen(s, "no utilities menu");
}

// BROWSE DATABASES chosen in the utilities menu (Home, Down, Enter) and the menu table
// named: its browse, the bar moved to the second entry; `status_row` then shows the record
// status ("n/31").
bool browse_menu_table(PtySession& s, int status_row) {
  s.type("\x1b[H");
  s.type(keys::kDown);
  if (!wait_quiet(s)) return false;
  s.type(keys::kEnter);
  if (!s.wait_for_text(17, "Enter Database Name:")) return fail_with_screen(s, "no name field");
  s.type("ZIRMMENU\r");
  if (!s.wait_for_text(1, "[ BROWSE ZIRMMENU ]")) return fail_with_screen(s, "no browse");
  s.type(keys::kDown);
  return s.wait_for([&] { return s.row_text(status_row).find("/31") != std::string::npos; }) ||
         fail_with_screen(s, "no record status");
}

// The rows from `first` to `last` (both included) as one text, one line each.
std::string rows_text(const PtySession& s, int first, int last) {
  std::string text;
  for (int row = first; row <= last; ++row) text += s.row_text(row) + "\n";
  return text;
}

// The utilities at 50 rows, end to end: the browse of the menu table and the table picker
// stand in the top rows with their status on row 49 and nothing between; a window shrunk
// below the mode and grown back shows the browse again as it was; leaving puts the main
// menu's rows back.
TEST(ScreenModeE2E, TheUtilitiesAtFiftyRowsKeepTheirStatusOnTheLastRow) {
  TallShell t(3, 50);
  PtySession& s = *t.s;
  ASSERT_TRUE(reach_menu(s));
  std::string menu_below;
  ASSERT_TRUE(open_utilities(s, &menu_below));
  ASSERT_NE(menu_below.find(std::string(kKeyHint)), std::string::npos) << menu_below;

  s.type("\x1b[H");  // Home, Down: BROWSE DATABASES
  s.type(keys::kDown);
  ASSERT_TRUE(wait_quiet(s));
  s.type(keys::kEnter);
  ASSERT_TRUE(s.wait_for_text(17, "Enter Database Name:")) << s.screen_text();
  s.type(keys::kEnter);  // no name: the table picker
  ASSERT_TRUE(s.wait_for_text(49, "PRESS  Esc  TO ABORT...")) << s.screen_text();
  ASSERT_TRUE(wait_quiet(s));
  EXPECT_EQ(rows_text(s, 24, 48), std::string(25, '\n')) << s.screen_text();
  s.type(keys::kEsc);
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(49).empty() && s.row_text(17).find("Enter Database") == std::string::npos; }))
      << s.screen_text();

  // The record status: the second entry in the index's order, of 31.
  ASSERT_TRUE(browse_menu_table(s, 49));
  EXPECT_EQ(s.row_text(49).find("3/31"), 58u) << s.row_text(49);
  s.type("\x15");  // Ctrl-U
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(49).find("<DELETED>") != std::string::npos; })) << s.screen_text();
  ASSERT_TRUE(wait_quiet(s));
  EXPECT_EQ(s.row_text(49).find("<DELETED>"), 28u);
  EXPECT_EQ(rows_text(s, 24, 48), std::string(25, '\n')) << s.screen_text();

  // Shrunk below the mode and grown back: the browse as it was.
  const std::string browse = s.screen_text();
  s.resize(30, 80);
  ASSERT_TRUE(s.wait_for([&] { return s.screen_text().find("needs 80x50") != std::string::npos; })) << s.screen_text();
  s.resize(50, 80);
  ASSERT_TRUE(s.wait_for([&] { return s.screen_text() == browse; })) << s.screen_text();

  s.type("\x15");  // Ctrl-U again: the mark goes
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(49).find("<DELETED>") == std::string::npos; })) << s.screen_text();
  s.type(keys::kEsc);
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(23).find("Select Option") != std::string::npos; })) << s.screen_text();
  ASSERT_TRUE(wait_quiet(s));
  EXPECT_EQ(rows_text(s, 25, 48), menu_below) << s.screen_text();
  s.type(keys::kEsc);
  ASSERT_TRUE(s.wait_for([&] { return bar_anywhere(s).find("Configuration") != std::string::npos; })) << s.screen_text();
  ASSERT_NO_FATAL_FAILURE(quit_tall(s));
}

// A window that grows while a utility is up keeps the utility where it stands, the rows
// below it empty, and shrinking back changes nothing; the help over it, shrunk below the
// mode and grown back, is drawn again as it was, and so is the utility after it.
TEST(ScreenModeE2E, AWindowThatGrowsWhileAUtilityIsUpKeepsItInPlace) {
  TallShell t(3, 25);  // 50 rows saved, a window of 25 at the start: 25 rows used
  PtySession& s = *t.s;
  ASSERT_TRUE(reach_menu(s));
  std::string menu_below;
  ASSERT_TRUE(open_utilities(s, &menu_below));
  ASSERT_TRUE(browse_menu_table(s, 24));
  ASSERT_TRUE(wait_quiet(s));
  const std::string browse = rows_text(s, 0, 24);

  s.resize(50, 80);
  ASSERT_TRUE(wait_quiet(s, 300));
  EXPECT_EQ(rows_text(s, 0, 24), browse) << s.screen_text();
  EXPECT_EQ(rows_text(s, 25, 49), std::string(25, '\n')) << s.screen_text();
  s.resize(25, 80);
  ASSERT_TRUE(wait_quiet(s, 300));
  EXPECT_EQ(rows_text(s, 0, 24), browse) << s.screen_text();

  s.type("\x1bOP");  // F1: the help over the browse
  ASSERT_TRUE(s.wait_for([&] { return s.screen_text().find("HELP") != std::string::npos; })) << s.screen_text();
  ASSERT_TRUE(wait_quiet(s, 300));
  const std::string help = s.screen_text();
  s.resize(20, 80);
  ASSERT_TRUE(s.wait_for([&] { return s.screen_text().find("needs 80x25") != std::string::npos; })) << s.screen_text();
  s.resize(25, 80);
  ASSERT_TRUE(s.wait_for([&] { return s.screen_text() == help; })) << s.screen_text();
  // Space through the key summary and the note box, Esc out of the note editor: the browse.
  constexpr std::string_view kNoNote = "No Online Help Messages Exist";
  s.type(" ");
  ASSERT_TRUE(s.wait_for([&] { return s.screen_text().find(kNoNote) != std::string::npos; })) << s.screen_text();
  s.type(" ");
  ASSERT_TRUE(s.wait_for([&] { return s.screen_text().find(kNoNote) == std::string::npos; })) << s.screen_text();
  s.type(keys::kEsc);
  const std::string browse_top = browse.substr(0, browse.rfind('\n', browse.size() - 2) + 1);
  ASSERT_TRUE(s.wait_for([&] { return rows_text(s, 0, 23) == browse_top; })) << s.screen_text();
  s.type(keys::kEsc);
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(23).find("Select Option") != std::string::npos; })) << s.screen_text();
  s.type(keys::kEsc);
  ASSERT_TRUE(s.wait_for([&] { return bar_anywhere(s).find("Configuration") != std::string::npos; })) << s.screen_text();
  ASSERT_NO_FATAL_FAILURE(quit_tall(s));
}

}  // namespace
}  // namespace zirm::e2e
