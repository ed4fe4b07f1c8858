// A saved screen mode on a terminal that shows fewer rows than it needs: the largest mode
// the terminal shows is used, every row of the main screen laid out for it, and the saved
// mode stays in the configuration for a taller terminal.
#include <gtest/gtest.h>

#include <cstring>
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

}  // namespace
}  // namespace zirm::e2e
