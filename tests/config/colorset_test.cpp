/*
 * Checks how COLORSET fills the scheme variables: a built-in scheme is picked from the adapter's
 * colour flag, the call's argument and D_INTEN, then non-blank text fields named X plus a
 * variable's name in colorset.dat's first record replace that variable. Each test runs in the
 * scratch directory, where colorset.dat is written. Results are read back through memvars and
 * compared with builtin_scheme_color, and scheme rules are checked on attribute bytes decoded with
 * apply_color_string.
 */
#include "config/colorset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/dos_paths.h"
#include "services/console/colors.h"
#include "services/core/memvars.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "support_lib/current_directory.h"
#include "support_lib/scratch_dir.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

class ColorSetTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    in_dir_.emplace(dir.path());
  }
  // Resetting the optional ends the directory guard here, before the screen fixture's own
  // tear-down, rather than when the fixture object is destroyed.
  void TearDown() override {
    in_dir_.reset();
    ScreenTest::TearDown();
  }
  static std::string var(const std::string& name) { return memvars().find(name)->text(); }
  // The colour setting a scheme variable gives.
  static ColorSetting setting_of(const std::string& name) {
    ColorSetting s;
    apply_color_string(s, var(name));
    return s;
  }
  // Only when record is non-empty is one row appended, with fields set by index, so an empty list
  // leaves a table with no rows. The table is opened in area 9, not the current area, and closed
  // before COLORSET runs.
  void make_color_table(const std::vector<FieldDesc>& fields, const std::vector<std::pair<int, Value>>& record) {
    ASSERT_EQ(create_table(dir.file("colorset.dat"), fields), 0);
    WorkArea& a = workareas().area(9);
    a.use(dir.file("colorset.dat"), true);
    if (!record.empty()) {
      a.append_blank();
      for (const auto& [i, v] : record) a.put_field(i, v);
    }
    a.close();
  }

  testing::ScratchDir dir;
  std::optional<testing::CurrentDirectory> in_dir_;
};

// A name blinks when it contains BLINK or begins with BINVERSE, e.g. RBLINK blinks and INVERSE1
// does not.
bool is_blinking(const std::string& name) {
  return name.find("BLINK") != std::string::npos || name.rfind("BINVERSE", 0) == 0;
}

TEST_F(ColorSetTest, TheAdapterTheArgumentAndHighIntensityChooseTheScheme) {
  struct Case {
    bool colors;
    bool argument;
    bool inten;
    ColorScheme want;
  };
  // Bright needs colour, no argument and D_INTEN true; intensity off gives Normal; a true argument
  // or no colour gives Monochrome.
  const Case cases[] = {
      {true, false, true, ColorScheme::Bright},
      {true, false, false, ColorScheme::Normal},
      {true, true, true, ColorScheme::Monochrome},  // D_COLOR false passes an argument
      {false, false, true, ColorScheme::Monochrome},
  };
  for (const Case& c : cases) {
    display.set_colors(c.colors);
    memvars().assign("D_INTEN", Value::logical(c.inten));
    COLORSET(c.argument);
    for (const std::string& name : scheme_variables()) {
      EXPECT_EQ(var(name), builtin_scheme_color(name, c.want)) << name;
    }
  }
}

TEST_F(ColorSetTest, TheSchemesKeepTheirCommonRules) {
  for (const std::string& name : scheme_variables()) {
    ColorSetting bright, normal, mono;
    apply_color_string(bright, builtin_scheme_color(name, ColorScheme::Bright));
    apply_color_string(normal, builtin_scheme_color(name, ColorScheme::Normal));
    apply_color_string(mono, builtin_scheme_color(name, ColorScheme::Monochrome));
    // Colour schemes: black on white for the light bar, a black border, and the bright
    // one is the normal one made intense.
    EXPECT_EQ(bright.enhanced, 0x70) << name;
    EXPECT_EQ(normal.enhanced, 0x70) << name;
    EXPECT_EQ(bright.border, 0) << name;
    // 0x08 is the intensity bit and 0x80 the blink bit of the standard attribute; INVERSE1 is
    // exempt from bright being normal plus intensity.
    EXPECT_EQ(normal.standard & 0x08, 0) << name;
    if (name != "INVERSE1") {
      EXPECT_EQ(bright.standard, normal.standard | 0x08) << name;
    }
    EXPECT_EQ(bool(bright.standard & 0x80), is_blinking(name)) << name;
    // Monochrome: panels black on white, text white on black, inactive fields and
    // unselectable items black on white.
    const bool panel = name.find("INVERSE") != std::string::npos;
    // Masking with 0x7F drops the blink bit, leaving 0x70 for INVERSE names and 0x07 for the rest.
    EXPECT_EQ(mono.standard & 0x7F, panel ? 0x70 : 0x07) << name;
    EXPECT_EQ(bool(mono.standard & 0x80), is_blinking(name)) << name;
    EXPECT_EQ(mono.unselected, 0x70) << name;
  }
  EXPECT_EQ(builtin_scheme_color("NOSUCH", ColorScheme::Bright), "");
}

TEST_F(ColorSetTest, TheColourTableOverridesFieldByField) {
  // XWHITE gets text and XBLUE the number 7, while XRED stays blank, so only WHITE may change.
  make_color_table({{"XWHITE", 'C', 20, 0, 0}, {"XRED", 'C', 20, 0, 0}, {"XBLUE", 'N', 5, 0, 0}},
                   {{0, Value::character("GR+/B,W/R")}, {2, Value::number(7)}});
  display.set_colors(false);  // the table wins over the adapter ...
  workareas().select(3);
  COLORSET(true);             // ... and over the argument
  EXPECT_EQ(var("WHITE"), "GR+/B,W/R");
  EXPECT_EQ(var("RED"), builtin_scheme_color("RED", ColorScheme::Monochrome));   // blank field
  EXPECT_EQ(var("BLUE"), builtin_scheme_color("BLUE", ColorScheme::Monochrome)); // not text
  EXPECT_EQ(var("CYAN"), builtin_scheme_color("CYAN", ColorScheme::Monochrome)); // no field
  // Area 3 was selected before the call, yet afterwards area 1 is selected and area 10 is unused.
  EXPECT_FALSE(workareas().area(10).used());
  EXPECT_EQ(workareas().selected(), 1);
}

TEST_F(ColorSetTest, AnEmptyOrUnreadableColourTableLeavesTheBuiltInScheme) {
  memvars().assign("D_INTEN", Value::logical(true));
  make_color_table({{"XWHITE", 'C', 20, 0, 0}}, {});
  COLORSET();
  EXPECT_EQ(var("WHITE"), builtin_scheme_color("WHITE", ColorScheme::Bright));

  testing::write_file(dir.file("colorset.dat"), "not a table at all");
  COLORSET();
  EXPECT_EQ(var("WHITE"), builtin_scheme_color("WHITE", ColorScheme::Bright));

  // A table whose memo file is missing cannot be opened: still no error screen.
  std::filesystem::remove(dir.file("colorset.dat"));
  make_color_table({{"XWHITE", 'C', 20, 0, 0}, {"NOTE", 'M', 10, 0, 0}}, {{0, Value::character("R/B")}});
  // Either case of the memo extension is removed, so the table cannot be opened.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    if (e.path().extension() == ".DBT" || e.path().extension() == ".dbt") std::filesystem::remove(e.path());
  }
  COLORSET();
  EXPECT_EQ(var("WHITE"), builtin_scheme_color("WHITE", ColorScheme::Bright));
  EXPECT_FALSE(workareas().area(10).used());
}

TEST_F(ColorSetTest, SchemeColorFallsBackBeforeTheSchemeIsLoaded) {
  // Before WHITE has been assigned, the monochrome built-in is returned; once assigned, the
  // variable's value is.
  EXPECT_EQ(scheme_color("WHITE"), builtin_scheme_color("WHITE", ColorScheme::Monochrome));
  memvars().assign("WHITE", Value::character("G/N"));
  EXPECT_EQ(scheme_color("WHITE"), "G/N");
}

}  // namespace
}  // namespace zirm
