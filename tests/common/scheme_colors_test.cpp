#include <gtest/gtest.h>

#include "common/scheme_colors.h"
#include "services/console/colors.h"
#include "services/console/screen.h"
#include "services/core/memvars.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

class SchemeColorTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    set_color("GR+/B,B/GR,,,B/GR");  // a colour no scheme gives, left by an earlier panel
  }
  static const ColorSetting& colors() { return screen().colors(); }
};

TEST_F(SchemeColorTest, AVariableThatHoldsAColourStringGivesIt) {
  memvars().assign("RED", Value::character("R+/N,N/W,N/W,,N/W"));
  set_scheme_color("RED");
  EXPECT_EQ(colors().standard, 0x0C);
  EXPECT_EQ(colors().enhanced, 0x70);
}

// Before COLORSET filled it, after a release, or holding anything but text: the variable's
// value in the monochrome scheme, never the colour an earlier panel left behind.
TEST_F(SchemeColorTest, AMissingVariableGivesItsMonochromeValue) {
  struct Case {
    const char* variable;
    Value held;  // undefined: no variable at all
    uint8_t standard;
  } cases[] = {
      {"RED", Value(), 0x07},                   // W/N
      {"INVERSE", Value(), 0x70},               // N/W
      {"RBLINK", Value::number(4), 0x87},       // W*/N
      {"WHITE", Value::character(""), 0x07},
      {"BINVERSE", Value::logical(true), 0xF0},  // N*/W
  };
  for (const Case& c : cases) {
    memvars().release_all();
    if (!c.held.is_undefined()) memvars().assign(c.variable, c.held);
    set_color("GR+/B,B/GR,,,B/GR");
    set_scheme_color(c.variable);
    EXPECT_EQ(colors().standard, c.standard) << c.variable;
    EXPECT_EQ(colors().enhanced, 0x70) << c.variable;
    EXPECT_EQ(scheme_color(c.variable), builtin_scheme_color(c.variable, ColorScheme::Monochrome)) << c.variable;
  }
}

}  // namespace
}  // namespace zirm
