// The configuration menu on the headless screen: the menu panel, how each item ends, the
// company and colour editors, the data directory, screen rows and fonts through the
// screen-mode engine, the manual list with ZIRMDOC.CFG, and the system screen with its
// date and time.
#include "config/config_menu.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/scheme_colors.h"
#include "config/config_fixture.h"
#include "config/fonts.h"
#include "config/screen_modes.h"
#include "services/console/colors.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "support/screen_helpers.h"

namespace zirm::testing {
namespace {

uint8_t scheme_attr(const char* variable) {
  ColorSetting c;
  apply_color_string(c, scheme_color(variable));
  return c.standard;
}

constexpr uint8_t kBar = 0x70;  // the enhanced colour of every scheme: black on white

// The rows of a screen image, so that two images can be compared by region.
std::string region(int top, int left, int bottom, int right) { return SAVESCREEN(top, left, bottom, right); }

// The configuration menu's highlighted item, "" when none.
std::string bar_item() {
  for (int row = 4; row <= 15; ++row) {
    if (screen().attr(row, 3) == kBar) return screen().text(row, 3, 20);
  }
  return "";
}

TEST_F(ConfigTest, MenuShowsItsPanelAndEscPutsTheScreenBack) {
  say(5, 10, "under the panel");
  const std::string under = region(0, 0, 20, 27);
  look([] {
    EXPECT_EQ(text(0, 43, 6), "CONFIG");
    EXPECT_EQ(attr(0, 43), scheme_attr("RED"));
    const std::string separator = "\xC7" + std::string(24, '\xC4') + "\xB6";
    EXPECT_EQ(text(3, 1, 26), separator);
    EXPECT_EQ(text(16, 1, 26), separator);
    EXPECT_EQ(text(2, 2, 24), "     CONFIGURATION      ");
    EXPECT_EQ(attr(2, 2), scheme_attr("INVERSE2"));
    EXPECT_EQ(text(17, 2, 24), "     Select Option      ");
    EXPECT_EQ(attr(17, 2), scheme_attr("INVERSE1"));
    EXPECT_EQ(text(4, 3, 20), "Company Name        ");
    EXPECT_EQ(attr(4, 3), kBar);
    EXPECT_EQ(text(15, 3, 20), "System              ");
    EXPECT_EQ(text(19, 0, 1), "\xB0");  // the shadow left of the panel
  });
  keys({keys::kEsc});
  CONFIG();
  EXPECT_TRUE(region(0, 0, 20, 27) == under);
  EXPECT_EQ(text(0, 43, 6), "      ");
  EXPECT_EQ(number_var("OPT1"), 0);
}

TEST_F(ConfigTest, TheRowsOfStarsDoNothingAndTheBarStays) {
  keys({keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kEnter});
  look([] { EXPECT_EQ(bar_item(), std::string(20, '*')); });
  keys({keys::kDown, keys::kEnter});
  look([] {
    EXPECT_EQ(bar_item(), std::string(20, '*'));
    EXPECT_EQ(number_var("OPT1"), 7);
  });
  keys({keys::kEsc});
  const std::string cfg = read_file(config_file());
  CONFIG();
  EXPECT_EQ(read_file(config_file()), cfg);

  PCONFIG(6);
  PCONFIG(7);
  EXPECT_TRUE(typeahead().empty());
}

TEST_F(ConfigTest, AnItemMovesTheBarOnAndTheMenuComesBackToIt) {
  keys({keys::kDown, keys::kDown, keys::kEnter, keys::kEsc});  // item 3, left with Esc
  look([] { EXPECT_EQ(bar_item(), "Printer Driver/Setup"); });
  keys({keys::kEsc});
  CONFIG();
}

struct CompanyCase {
  int item;
  std::vector<const char*> variables;
  std::vector<const char*> typed;
  int field_row;
  int field_col;
};

TEST_F(ConfigTest, CompanyEditorsSaveTrimmedValuesAndEscLeavesTheFileAsItWas) {
  const std::vector<CompanyCase> cases = {
      {kItemCompanyName, {"D_NAME"}, {"Acme Tools"}, 11, 31},
      {kItemCompanyAddress, {"D_ADDR1", "D_ADDR2", "D_CITY"}, {"Ops Office", "12 Main St", "Springfield"}, 12, 24},
      {kItemCompanyTelephone, {"D_TELE"}, {"555-0100"}, 11, 36},
  };
  for (const CompanyCase& c : cases) {
    SCOPED_TRACE(c.item);
    // Esc: the file stays byte for byte, the variables are read back from it.
    const std::string before = read_file(config_file());
    const std::string screen_before = save_screen_image();
    look([&] {
      EXPECT_EQ(display.cursor_row(), c.field_row);
      EXPECT_EQ(display.cursor_col(), c.field_col);
    });
    type("changed");
    keys({keys::kEsc});
    PCONFIG(c.item);
    EXPECT_EQ(read_file(config_file()), before);
    EXPECT_TRUE(save_screen_image() == screen_before);
    EXPECT_EQ(typeahead(), std::vector<int>{keys::kDown});
    for (const char* v : c.variables) EXPECT_EQ(text_var(v), saved_text(v)) << v;

    for (const char* t : c.typed) {
      keys({keys::kCtrlY});
      type(t);
      keys({keys::kEnter});
    }
    PCONFIG(c.item);
    for (size_t i = 0; i < c.variables.size(); ++i) {
      EXPECT_EQ(saved_text(c.variables[i]), c.typed[i]);
      EXPECT_EQ(text_var(c.variables[i]), c.typed[i]);
    }
    EXPECT_EQ(typeahead(), std::vector<int>{keys::kDown});
  }
}

TEST_F(ConfigTest, ALongCompanyNameIsEditedAsItsFirstThirtyCharactersAndEscKeepsItWhole) {
  const std::string forty = "Northern Lights Plumbing and Heating Co.";
  ASSERT_EQ(forty.size(), 40u);
  memvars().assign("D_NAME", Value::character(forty));
  save_config(ConfigCopy::Shared);
  look([&] { EXPECT_EQ(text(11, 31, 31), forty.substr(0, 30) + " "); });
  keys({keys::kEsc});
  PCONFIG(kItemCompanyName);
  EXPECT_EQ(text_var("D_NAME"), forty);
  EXPECT_EQ(saved_text("D_NAME"), forty);
  // Confirmed, the name is what the field holds: its first thirty characters, trimmed.
  keys({keys::kEnter});
  PCONFIG(kItemCompanyName);
  EXPECT_EQ(saved_text("D_NAME"), "Northern Lights Plumbing and H");
}

class DataDirectoryTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    std::filesystem::create_directories(on_c("DATA"));
    std::filesystem::create_directories(on_c("EMPTY"));
    std::filesystem::copy_file(work("ZIRMMENU.DBF"), on_c("DATA/ZIRMMENU.DBF"));
  }
  // Types a location and Enter; looks whether the form refused it (the cursor still in the
  // field, the panel still there), then leaves with Esc.
  void expect_refused(const char* location) {
    keys({keys::kCtrlY});
    type(location);
    keys({keys::kEnter});
    look([this] {
      EXPECT_EQ(display.cursor_row(), 11);
      EXPECT_EQ(text(3, 20, 39), "[ CURRENT DIRECTORY DATABASE LOCATION ]");
    });
    keys({keys::kEsc});
  }
};

TEST_F(DataDirectoryTest, ALocationWithoutTheMenuTableIsRefusedAndTheCursorStays) {
  const std::string before = read_file(config_file());
  for (const char* location : {"\\EMPTY\\", "\\NOWHERE\\", "\\DATA", "\\DAT?\\", "\\D*\\"}) {
    SCOPED_TRACE(location);
    expect_refused(location);
    PCONFIG(kItemDataDirectory);
    EXPECT_EQ(read_file(config_file()), before);
    EXPECT_EQ(text_var("D_DBLOC"), "");
    EXPECT_EQ(typeahead(), std::vector<int>{keys::kDown});
  }
}

TEST_F(DataDirectoryTest, ADirectoryTypedWithoutItsSlashPassesOnlyWhenTheJoinedNameIsAFile) {
  testing::write_file(on_c("DATAZIRMMENU.DBF"), "");
  keys({keys::kCtrlY});
  type("\\DATA");
  keys({keys::kEnter});
  PCONFIG(kItemDataDirectory);
  EXPECT_EQ(saved_text("D_DBLOC"), "\\DATA");
}

TEST_F(DataDirectoryTest, ALocationHoldingTheMenuTableIsSavedInBothCopies) {
  look([] {
    EXPECT_EQ(text(8, 3, 57), "Be sure to include the rightmost slash, ie:  L:\\ZIRMMENU\\");
    EXPECT_EQ(attr(8, 3), scheme_attr("YELLOW"));
    EXPECT_EQ(text(11, 5, 16), "Enter Location: ");
  });
  keys({keys::kCtrlY});
  type("\\DATA\\");
  keys({keys::kEnter});
  PCONFIG(kItemDataDirectory);
  EXPECT_EQ(text_var("D_DBLOC"), "\\DATA\\");
  EXPECT_EQ(saved_text("D_DBLOC"), "\\DATA\\");
  EXPECT_EQ(saved(on_c("DATA/ZIRMMENU.CFG")).at("D_DBLOC").text(), "\\DATA\\");
  EXPECT_EQ(typeahead(), std::vector<int>{keys::kDown});

  // Empty is the current directory again.
  keys({keys::kCtrlY, keys::kEnter});
  PCONFIG(kItemDataDirectory);
  EXPECT_EQ(saved_text("D_DBLOC"), "");
}

TEST_F(DataDirectoryTest, ALocationLongerThanThirtyCharactersIsKeptWhole) {
  const std::string deep = "\\DATA\\SHARED\\MENUTABLES\\OFFICE\\BRANCH\\";
  ASSERT_GT(deep.size(), 30u);
  std::filesystem::create_directories(on_c("DATA/SHARED/MENUTABLES/OFFICE/BRANCH"));
  std::filesystem::copy_file(work("ZIRMMENU.DBF"), on_c("DATA/SHARED/MENUTABLES/OFFICE/BRANCH/ZIRMMENU.DBF"));
  keys({keys::kCtrlY});
  type(deep.c_str());
  keys({keys::kEnter});
  PCONFIG(kItemDataDirectory);
  EXPECT_EQ(saved_text("D_DBLOC"), deep);
  // Reopened and confirmed, the location stays whole.
  keys({keys::kEnter});
  PCONFIG(kItemDataDirectory);
  EXPECT_EQ(saved_text("D_DBLOC"), deep);
}

TEST_F(ConfigTest, ColorAndIntensityAreAnsweredYesOrNo) {
  look([] {
    EXPECT_EQ(text(6, 31, 17), "[ COLOR MONITOR ]");
    EXPECT_EQ(text(11, 5, 34), "Do you have a color monitor? (Y/N)");
    EXPECT_EQ(attr(11, 35), kBar);  // the bar starts on Y: the setting is on
  });
  type("N");
  PCONFIG(kItemColor);
  EXPECT_FALSE(saved(config_file()).at("D_COLOR").boolean());
  EXPECT_EQ(typeahead(), std::vector<int>{keys::kDown});

  look([] {
    EXPECT_EQ(text(11, 5, 30), "Set Color Intensity On?  (Y/N)");
    EXPECT_EQ(attr(11, 31), kBar);
  });
  keys({keys::kRight, keys::kEnter});
  PCONFIG(kItemIntensity);
  EXPECT_FALSE(saved(config_file()).at("D_INTEN").boolean());

  // Esc reads the file back, whatever the variable held.
  const std::string before = read_file(config_file());
  memvars().assign("D_INTEN", Value::logical(true));
  keys({keys::kEsc});
  PCONFIG(kItemIntensity);
  EXPECT_FALSE(logical_var("D_INTEN", true));
  EXPECT_EQ(read_file(config_file()), before);
}

// Replaces a registered procedure for the length of a test.
class StandIn {
 public:
  StandIn(const char* name, Procedure proc) : name_(name), original_(*find_procedure(name)) {
    register_procedure(name, std::move(proc));
  }
  ~StandIn() { register_procedure(name_, original_); }

 private:
  const char* name_;
  Procedure original_;
};

TEST_F(ConfigTest, PrinterDriversAndMenuEditorAreCalledByName) {
  int calls = 0;
  StandIn pdriver("PDRIVER", [&](std::vector<Value>&) {
    ++calls;
    KEYBOARD(std::string{static_cast<char>(keys::kDown), static_cast<char>(keys::kUp)});
    return Value::character("");
  });
  StandIn menubrow("MENUBROW", [&](std::vector<Value>&) {
    ++calls;
    return Value::character("");
  });
  PCONFIG(kItemPrinterDrivers);
  EXPECT_EQ(typeahead(), (std::vector<int>{keys::kDown, keys::kUp}));
  PCONFIG(kItemMenuTable);
  EXPECT_EQ(typeahead(), std::vector<int>{keys::kDown});
  EXPECT_EQ(calls, 2);
}

// Screen rows and fonts ---------------------------------------------------------------------

class ScreenModeTest : public ConfigTest {
 protected:
  // A terminal of that many rows, as the screen-mode engine finds it.
  void terminal_rows(int rows) {
    display.set_device_rows(rows);
    VINIT();
  }
  int saved_number(const char* name) const { return static_cast<int>(saved(config_file()).at(name).num()); }
};

TEST_F(ScreenModeTest, RowsTheTerminalCannotShowAreRefusedSilently) {
  struct Case {
    int terminal_rows;
    int downs;  // from "Normal: 25 lines"
  };
  for (const Case& c : {Case{25, 1}, Case{25, 2}, Case{43, 2}}) {
    SCOPED_TRACE(c.terminal_rows * 100 + c.downs);
    terminal_rows(c.terminal_rows);
    const std::string before = read_file(config_file());
    const std::string screen_before = save_screen_image();
    for (int i = 0; i < c.downs; ++i) keys({keys::kDown});
    keys({keys::kEnter});
    PCONFIG(kItemScreenRows);
    EXPECT_EQ(screen().rows(), 25);
    EXPECT_EQ(read_file(config_file()), before);
    EXPECT_EQ(number_var("D_SMODE"), 1);
    EXPECT_TRUE(save_screen_image() == screen_before);
    EXPECT_EQ(typeahead(), std::vector<int>{keys::kDown});
    EXPECT_TRUE(sound.tones.empty());
  }
}

TEST_F(ScreenModeTest, FiftyRowsOnAFiftyRowTerminalAndBack) {
  terminal_rows(50);
  memvars().assign("D_FONT", Value::number(6));
  save_config(ConfigCopy::Shared);
  look([] {
    EXPECT_EQ(text(6, 16, 48), "[ SCREEN MODE: 25, 43 (EGA), or 50 (VGA) lines ]");
    EXPECT_EQ(text(11, 5, 16), "Select Option ->");
    EXPECT_EQ(text(11, 22, 16), "Normal: 25 lines");
    EXPECT_EQ(attr(11, 22), kBar);
  });
  keys({keys::kDown, keys::kDown, keys::kEnter});
  PCONFIG(kItemScreenRows);
  EXPECT_EQ(screen().rows(), 50);
  EXPECT_EQ(saved_number("D_SMODE"), 3);
  EXPECT_EQ(saved_number("D_FONT"), 1);  // decorative fonts exist for 25 rows only
  EXPECT_EQ(typeahead(), std::vector<int>{keys::kEsc});
  // The main frame, drawn for 50 rows, is what the main menu puts back.
  EXPECT_TRUE(text_var("HEADSCRN") == save_screen_image());
  EXPECT_NE(row_text(0).find("ZIRM"), std::string::npos);

  look([] { EXPECT_EQ(attr(13, 22), kBar); });  // the bar starts on the rows in force
  keys({keys::kUp, keys::kUp, keys::kEnter});
  PCONFIG(kItemScreenRows);
  EXPECT_EQ(screen().rows(), 25);
  EXPECT_EQ(saved_number("D_SMODE"), 1);
  EXPECT_EQ(typeahead(), std::vector<int>{keys::kEsc});
}

// The rows offered follow the terminal as it is when the choice is made: a window that
// started with 25 rows and was enlarged to 50 afterwards takes "VGA: 50 lines", one that
// shrank to 43 rows since the start no longer does.
TEST_F(ScreenModeTest, TheRowsOfferedFollowTheTerminalWhenAsked) {
  terminal_rows(25);
  display.set_device_rows(50);  // enlarged after the start, no re-initialisation since
  keys({keys::kDown, keys::kDown, keys::kEnter});
  PCONFIG(kItemScreenRows);
  EXPECT_EQ(screen().rows(), 50);
  EXPECT_EQ(saved_number("D_SMODE"), 3);
  typeahead();

  display.set_device_rows(43);  // shrunk since
  keys({keys::kEnter});  // the bar stands on "VGA: 50 lines"
  PCONFIG(kItemScreenRows);
  EXPECT_EQ(saved_number("D_SMODE"), 3);
  EXPECT_EQ(typeahead(), std::vector<int>{keys::kDown});
}

TEST_F(ScreenModeTest, FortyThreeRowsResetTheFontAndEscKeepsTheRows) {
  terminal_rows(50);
  FFONTS(6);
  keys({keys::kDown, keys::kEnter});
  PCONFIG(kItemScreenRows);
  EXPECT_EQ(screen().rows(), 43);
  EXPECT_EQ(GETMODE(), 43);
  EXPECT_EQ(loaded_font(), 1);
  EXPECT_EQ(saved_number("D_SMODE"), 2);
  typeahead();

  keys({keys::kEsc});
  PCONFIG(kItemScreenRows);
  EXPECT_EQ(screen().rows(), 43);
  EXPECT_EQ(number_var("D_SMODE"), 2);
  EXPECT_EQ(typeahead(), std::vector<int>{keys::kDown});
}

TEST_F(ScreenModeTest, FontsAreRefusedWithTwoTonesBelowEgaOrBeyondTwentyFiveRows) {
  terminal_rows(25);  // a colour terminal of 25 rows counts as CGA
  const std::string screen_before = save_screen_image();
  PCONFIG(kItemScreenFont);
  terminal_rows(50);
  memvars().assign("D_SMODE", Value::number(2));
  PCONFIG(kItemScreenFont);
  ASSERT_EQ(sound.tones.size(), 4u);
  EXPECT_EQ(sound.tones[0].frequency_hz, 4323);
  EXPECT_EQ(sound.tones[1].frequency_hz, 2323);
  EXPECT_EQ(sound.tones[2].frequency_hz, 4323);
  EXPECT_EQ(sound.tones[3].frequency_hz, 2323);
  EXPECT_TRUE(save_screen_image() == screen_before);
  EXPECT_EQ(typeahead(), (std::vector<int>{keys::kDown, keys::kDown}));
}

TEST_F(ScreenModeTest, EachFontChosenIsAppliedAndSavedAtOnce) {
  terminal_rows(43);  // EGA, in the 25-row mode
  const std::string screen_before = save_screen_image();
  look([] {
    EXPECT_EQ(text(6, 5, 16), "[ SCREEN FONTS ]");
    EXPECT_EQ(text(13, 5, 10), "Esc (Exit)");
    EXPECT_EQ(attr(13, 5), scheme_attr("RBLINK"));
    EXPECT_EQ(attr(13, 9), scheme_attr("RED"));
    EXPECT_EQ(text(8, 20, 17), "Standard (Normal)");
  });
  keys({keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kEnter});  // Broadway
  look([this] {
    EXPECT_EQ(saved_number("D_FONT"), 6);
    EXPECT_EQ(loaded_font(), 6);
    // The list again, on the font chosen.
    bool on_broadway = false;
    for (int row = 8; row <= 20; ++row) on_broadway |= attr(row, 20) == kBar && text(row, 20, 8) == "Broadway";
    EXPECT_TRUE(on_broadway);
  });
  keys({keys::kDown, keys::kEnter, keys::kEsc});
  PCONFIG(kItemScreenFont);
  EXPECT_EQ(saved_number("D_FONT"), 7);
  EXPECT_EQ(number_var("D_FONT"), 7);
  EXPECT_EQ(loaded_font(), 7);
  EXPECT_TRUE(save_screen_image() == screen_before);
  EXPECT_EQ(typeahead(), std::vector<int>{keys::kDown});
}

// The manual list --------------------------------------------------------------------------

class ManualsTest : public ConfigTest {
 protected:
  std::string doc_file() const { return work("ZIRMDOC.CFG"); }
  // The list's highlighted entry text.
  static std::string highlighted() {
    for (int row = 9; row <= 21; ++row) {
      if (attr(row, 30) == kBar) return rtrim(text(row, 30, 45));
    }
    return "";
  }
  // Keys that move the list from entry 1 to an entry.
  void to_entry(int entry) {
    for (int i = 1; i < entry; ++i) keys({keys::kDown});
  }
};

TEST_F(ManualsTest, TheEntriesHaveVariablesOfTheirModulesAndDefaultPathsOfTheirKind) {
  const std::vector<ManualEntry>& entries = manual_entries();
  ASSERT_EQ(entries.size(), 24u);
  for (size_t i = 0; i < 23; ++i) {
    const ManualEntry& e = entries[i];
    SCOPED_TRACE(e.text);
    EXPECT_LE(e.text.size(), 45u);
    ASSERT_EQ(e.variable.substr(0, 2), "E_");
    EXPECT_LE(e.variable.size(), 10u);
    const std::string module(e.variable.substr(2));
    if (i < 19) {
      EXPECT_EQ(e.path, "\\" + module + "\\" + module + ".DOC");
    } else {
      EXPECT_EQ(e.path, module + ".DOC");
    }
  }
  EXPECT_EQ(entries[21].text, "This Menu Program (or Press F1)");
  EXPECT_EQ(entries[21].variable, "E_ZIRMMENU");
  EXPECT_EQ(entries[22].text, "Notice of Enhancements & Features");
  EXPECT_EQ(entries[23].text, "*** Other File ***");
  EXPECT_EQ(entries[23].path, "***");
  EXPECT_EQ(entries[23].variable, "");
}

TEST_F(ManualsTest, AMissingFileIsMadeWithTheDefaultsAndEscLeavesWithATone) {
  const std::string screen_before = save_screen_image();
  look([] {
    EXPECT_EQ(text(1, 22, 36), "[ READ ZIRM USER MANUALS/DOCUMENTS ]");
    EXPECT_EQ(text(24, 2, 60), "Esc (Exit/Abort)   Alt S (Find String)   Alt A (Repeat Find)");
    EXPECT_EQ(attr(24, 2), scheme_attr("WHITE"));
    EXPECT_EQ(attr(24, 6), scheme_attr("GREEN"));
    EXPECT_EQ(text(9, 5, 24), "Select Manual To Read ->");
    EXPECT_EQ(highlighted(), "General Ledger");
  });
  keys({keys::kEsc});
  PCONFIG(kItemManuals);
  const auto vars = saved(doc_file());
  EXPECT_EQ(vars.size(), 24u);
  for (const ManualEntry& e : manual_entries()) {
    if (!e.variable.empty()) {
      EXPECT_EQ(vars.at(std::string(e.variable)).text(), e.path);
    }
  }
  EXPECT_EQ(vars.at("E_OPT").num(), 1);
  EXPECT_EQ(sound.tones.size(), 1u);
  EXPECT_TRUE(typeahead().empty());  // the bar stays
  EXPECT_TRUE(save_screen_image() == screen_before);
  EXPECT_FALSE(memvars().exists("E_GL"));
}

TEST_F(ManualsTest, AManualThatExistsIsViewedWithEnterMovingDownAndTheEntryIsKept) {
  testing::write_file(work("ZIRMMENU.DOC"), "ZIRM MENU manual\r\nsecond line\r\nthird line\r\n");
  to_entry(22);
  keys({keys::kEnter});
  look([] {
    EXPECT_EQ(text(2, 2, 16), "ZIRM MENU manual");
    EXPECT_EQ(attr(2, 2), 0x71);  // the active row: 31 reversed
    EXPECT_NE(row_text(21).find("This Menu Program (or Press F1)"), std::string::npos);  // the title
  });
  keys({keys::kEnter});  // bound to Down while the viewer runs
  look([] { EXPECT_EQ(attr(3, 2), 0x71); });
  keys({keys::kEsc});
  PCONFIG(kItemManuals);
  EXPECT_EQ(saved(doc_file()).at("E_OPT").num(), 22);
  EXPECT_EQ(hot_key(keys::kEnter), "");

  look([] { EXPECT_EQ(highlighted(), "This Menu Program (or Press F1)"); });
  keys({keys::kEsc});
  PCONFIG(kItemManuals);
}

TEST_F(ManualsTest, AMissingManualAsksForAnotherPathThatIsViewedAndKept) {
  std::filesystem::create_directories(on_c("DOCS"));
  testing::write_file(on_c("DOCS/LEDGER.TXT"), "General ledger notes\n");
  keys({keys::kEnter});  // General Ledger: \GL\GL.DOC is not there
  look([] {
    EXPECT_EQ(text(16, 12, 31), "File Not Found!  General Ledger");
    EXPECT_EQ(attr(16, 12), scheme_attr("RBLINK"));
    EXPECT_EQ(text(17, 12, 23), "Enter Name & Location: ");
  });
  type("\\DOCS\\NONE.TXT");
  keys({keys::kEnter});
  look([this] { EXPECT_EQ(display.cursor_row(), 17); });  // refused: the field stays
  keys({keys::kHome, keys::kCtrlY});
  type("\\DOCS\\LEDGER.TXT");
  keys({keys::kEnter});
  look([] { EXPECT_EQ(text(2, 2, 20), "General ledger notes"); });
  keys({keys::kEsc});
  PCONFIG(kItemManuals);
  EXPECT_EQ(saved(doc_file()).at("E_GL").text(), "\\DOCS\\LEDGER.TXT");
  EXPECT_EQ(sound.tones.front().frequency_hz, 2321);

  // Esc in the panel views nothing and writes nothing.
  const std::string before = read_file(doc_file());
  keys({keys::kDown, keys::kEnter, keys::kEsc});
  PCONFIG(kItemManuals);
  EXPECT_EQ(read_file(doc_file()), before);
}

TEST_F(ManualsTest, OtherFileAlwaysAsksAndKeepsItsStars) {
  testing::write_file(work("NOTES.TXT"), "notes\n");
  to_entry(24);
  keys({keys::kEnter});
  look([] {
    EXPECT_EQ(text(16, 12, 19), "*** Other File *** ");
    EXPECT_EQ(row_text(16).find("File Not Found"), std::string::npos);
  });
  type("notes.txt");
  keys({keys::kEnter});
  look([] { EXPECT_EQ(text(2, 2, 5), "notes"); });
  keys({keys::kEsc});
  PCONFIG(kItemManuals);
  const auto vars = saved(doc_file());
  EXPECT_EQ(vars.at("E_OPT").num(), 24);
  for (const auto& [name, value] : vars) EXPECT_NE(value.text(), "notes.txt") << name;
}

TEST_F(ManualsTest, AFileCutInHalfIsSetAsideAndItsWholeEntriesAreKept) {
  keys({keys::kEsc});
  PCONFIG(kItemManuals);
  std::vector<MemvarEntry> entries = decode_memvar_file(read_file(doc_file()));
  ASSERT_EQ(entries.front().name, "E_AP");  // the names in order: the first is kept whole
  entries.front().value = Value::character("\\MINE\\AP.DOC");
  const std::string whole = encode_memvar_file(entries);
  const std::string half = whole.substr(0, whole.size() / 2);
  testing::write_file(doc_file(), half);

  keys({' '});  // ends the wait of the status row's message
  look([] {
    EXPECT_EQ(highlighted(), "General Ledger");
    EXPECT_EQ(text(24, 2, 16), "Esc (Exit/Abort)");
  });
  keys({keys::kEsc});
  PCONFIG(kItemManuals);
  EXPECT_EQ(read_file(work("ZIRMDOC.BAD")), half);
  const auto vars = saved(doc_file());
  EXPECT_EQ(vars.size(), 24u);
  EXPECT_EQ(vars.at("E_AP").text(), "\\MINE\\AP.DOC");
  EXPECT_EQ(vars.at("E_ZIRMNEWS").text(), "ZIRMNEWS.DOC");
  EXPECT_NE(read_file(work("ZIRMERR.TXT")).find("ZIRMDOC.CFG is damaged (cut short): kept as ZIRMDOC.BAD"),
            std::string::npos);
}

// The tall modes -----------------------------------------------------------------------------

// In every mode each editor is laid out for the rows shown (the printer drivers, the
// manuals' viewer) or stands in the top rows with the rows below cleared while it is up
// (the company details, the driver form); the status row, the screen's last, holds the
// record status and the key help of the forms; the screen underneath comes back after.
class TallModesConfigTest : public ManualsTest {
 protected:
  void screen_of_rows(int mode, int rows) {
    memvars().assign("D_SMODE", Value::number(mode));
    ASSERT_TRUE(screen().set_rows(rows));
    for (int row = 0; row < rows; ++row) say(row, 0, "underneath " + std::to_string(row));
  }
  // No row from `first` on shows the screen underneath, and those before `last` are empty.
  static void cleared(int first, int last) {
    for (int row = first; row < last; ++row) EXPECT_EQ(row_text(row), "") << "row " << row;
    EXPECT_EQ(row_text(last).find("underneath"), std::string::npos);
  }
};

TEST_F(TallModesConfigTest, EveryEditorIsLaidOutForTheRowsOrStandsInTheTopRows) {
  testing::write_file(work("ZIRMMENU.DOC"), "ZIRM MENU manual\r\n");
  // A first start's printer file: the driver list opens at once.
  const std::string no_printer = read_file(work("PDRIVER.CFG"));
  for (const int rows : {25, 43, 50}) {
    SCOPED_TRACE(rows);
    const int mode = rows == 25 ? 1 : rows == 43 ? 2 : 3;
    const int last = rows - 1;
    const bool tall = rows > 25;
    screen_of_rows(mode, rows);
    const std::string before = save_screen_image();

    look([=] {
      EXPECT_EQ(text(10, 32, 16), "[ COMPANY NAME ]");
      if (tall) cleared(24, last);
    });
    keys({keys::kEsc});
    PCONFIG(kItemCompanyName);
    EXPECT_TRUE(save_screen_image() == before);
    typeahead();

    testing::write_file(work("PDRIVER.CFG"), no_printer);
    display.push_key(keys::kDown, 40);
    look(
        [=] {
          EXPECT_EQ(row_text(last - 1), " Esc (Exit)   Enter/Return (Make Default)   F2 (Edit)   Ctrl N (Add)");
          EXPECT_EQ(text(last, 58, 2), "2/");
        },
        40);
    keys({-1});  // F2: the driver's form
    look([=] {
      EXPECT_EQ(row_text(last), " Press   Esc  to Abort,  PgUp/PgDn  to Save and Exit");
      if (tall) cleared(24, last);
    });
    keys({keys::kEsc, keys::kEsc, keys::kEsc});
    PCONFIG(kItemPrinterDrivers);
    EXPECT_TRUE(save_screen_image() == before);
    typeahead();

    std::filesystem::remove(doc_file());  // the list starts on the first entry
    to_entry(22);
    keys({keys::kEnter});
    look([=] {
      EXPECT_EQ(text(2, 2, 16), "ZIRM MENU manual");
      // The viewer's window ends on row 22, 41 or 48, its title on the row above.
      const int title_row = (rows == 25 ? 22 : last - 1) - 1;
      EXPECT_NE(row_text(title_row).find("This Menu Program (or Press F1)"), std::string::npos);
      EXPECT_EQ(text(last, 2, 16), "Esc (Exit/Abort)");
    });
    keys({keys::kEsc});
    PCONFIG(kItemManuals);
    EXPECT_TRUE(save_screen_image() == before);
    EXPECT_EQ(display.keys_left(), 0u);
    typeahead();
  }
}

// The system screen -------------------------------------------------------------------------

class SystemScreenTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    clock.calendar = LocalDate{2026, 2, 14};
  }
  // The time of day has moved only by the waits of the screen (tones, messages), never to
  // a time typed.
  bool clock_untouched() {
    const int64_t moved = clock.ms_since_midnight() - 10 * 3'600'000;
    return moved >= 0 && moved < 10'000;
  }
};

TEST_F(SystemScreenTest, ShowsTheMachinesFiguresAndNLeavesTheClockAlone) {
  const std::string screen_before = save_screen_image();
  look([] {
    EXPECT_EQ(text(1, 35, 10), "[ SYSTEM ]");
    EXPECT_EQ(text(2, 5, 18), "     DOS Version: ");
    EXPECT_EQ(attr(2, 5), scheme_attr("CYAN"));
    EXPECT_EQ(attr(2, 23), scheme_attr("GREEN"));
    EXPECT_EQ(text(9, 23, 5), "80386");
    EXPECT_EQ(text(10, 23, 4), "VGA ");
    EXPECT_EQ(text(12, 23, 2), "C:");
    EXPECT_EQ(text(20, 5, 26), "            Date: 02/14/26");
    EXPECT_EQ(text(21, 5, 26), "            Time: 10:00:00");
    EXPECT_EQ(text(22, 5, 31), "Change Date and/or Time?  (Y/N)");
    EXPECT_EQ(attr(22, 34), kBar);  // the bar starts on N
    EXPECT_NE(row_text(15).find("% of Disk Open..."), std::string::npos);
  });
  keys({keys::kEnter});
  PCONFIG(kItemSystem);
  EXPECT_TRUE(save_screen_image() == screen_before);
  EXPECT_EQ(typeahead(), std::vector<int>{keys::kDown});
  EXPECT_EQ(clock.date_set.year, 0);
}

// The monitor type is the terminal's as it is when the screen is shown, not as it was
// at the start.
TEST_F(SystemScreenTest, TheMonitorTypeFollowsTheTerminalWhenAsked) {
  struct Case {
    int rows_now;
    const char* shown;
  };
  for (const Case& c : {Case{25, "CGA"}, Case{43, "EGA"}, Case{50, "VGA"}, Case{30, "CGA"}}) {
    SCOPED_TRACE(c.rows_now);
    display.set_device_rows(c.rows_now);
    look([&] { EXPECT_EQ(text(10, 23, 3), c.shown); });
    keys({keys::kEnter});
    PCONFIG(kItemSystem);
    typeahead();
  }
}

TEST_F(SystemScreenTest, AChangedDateIsSetWithItsCenturyAndAnUnchangedTimeIsNot) {
  type("Y03");
  keys({keys::kEnter, keys::kEnter});
  PCONFIG(kItemSystem);
  EXPECT_EQ(clock.date_set.year, 2026);
  EXPECT_EQ(clock.date_set.month, 3);
  EXPECT_EQ(clock.date_set.day, 14);
  EXPECT_TRUE(clock_untouched());

  type("Y");
  keys({keys::kEnter});
  type("231530");  // a full field ends the form
  PCONFIG(kItemSystem);
  EXPECT_GE(clock.ms_since_midnight(), (23 * 3600 + 15 * 60 + 30) * 1000 + 990);
  EXPECT_LT(clock.ms_since_midnight(), (23 * 3600 + 15 * 60 + 40) * 1000);
}

TEST_F(SystemScreenTest, ADateOrTimeThatIsNotValidKeepsTheCursorInItsField) {
  struct Case {
    const char* keys_typed;
    int row;
    const char* message;
  };
  for (const Case& c : {Case{"Y1345", 20, "Not a valid date: mm/dd/yy"}, Case{"Y0230", 20, "Not a valid date"},
                        Case{"Y\r2500", 21, "Not a valid time: hh:mm:ss"}, Case{"Y\r1260", 21, "Not a valid time"}}) {
    SCOPED_TRACE(c.keys_typed);
    type(c.keys_typed);
    keys({keys::kEnter});
    look([&] {
      EXPECT_EQ(display.cursor_row(), c.row);
      EXPECT_EQ(row_text(24).rfind(c.message, 0), 0u) << row_text(24);
    });
    keys({keys::kEsc});
    PCONFIG(kItemSystem);
    EXPECT_EQ(clock.date_set.year, 0);
    EXPECT_TRUE(clock_untouched());
    typeahead();
  }
}

TEST_F(SystemScreenTest, AClockTheSystemWillNotSetIsToldOnTheStatusRow) {
  clock.refusal = "permission denied";
  type("Y03");
  keys({keys::kEnter});
  type("11");
  keys({keys::kEnter, keys::kEnter});  // the key that ends the first message's wait
  PCONFIG(kItemSystem);
  EXPECT_EQ(row_text(24), "Time not set: permission denied");
  EXPECT_EQ(clock.date_set.year, 0);
  EXPECT_TRUE(clock_untouched());
  ASSERT_GE(sound.tones.size(), 4u);
}

TEST(MonitorTypeName, NamesEachAnswerOfMontype) {
  const std::vector<std::pair<int, const char*>> names = {{-1, "???"}, {0, "???"}, {1, "MDA"}, {2, "CGA"},
                                                          {3, "EGA"},  {5, "EGA"}, {6, "PGA"}, {7, "VGA"},
                                                          {9, "VGA"},  {10, "MCGA"}, {12, "MCGA"}};
  for (const auto& [montype, name] : names) EXPECT_EQ(monitor_type_name(montype), name) << montype;
}

}  // namespace
}  // namespace zirm::testing
