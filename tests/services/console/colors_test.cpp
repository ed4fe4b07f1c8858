#include <gtest/gtest.h>

#include "services/console/colors.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

// A setting unlike the start-up one in every position, so that a position left unchanged
// is told from one set to its start-up value.
constexpr ColorSetting kBase{0x1E, 0x4F, 0x02, 0x03, 0x5A};

struct ColorCase {
  const char* text;
  ColorSetting want;
};

TEST(ColorStrings, ApplyToASetting) {
  const ColorCase cases[] = {
      // Border black (ended by "/"), background white, unselected a copy of the enhanced
      // pair with its foreground replaced by nothing, i.e. black.
      {"W+/n,n/w,n/w,,n/w", {0x0F, 0x70, 0x00, 0x07, 0x70}},
      // The string ends before the unselected position: it stays.
      {"W+/N,N/W,N/W", {0x0F, 0x70, 0x00, 0x07, 0x5A}},
      {"W/N,N/W,N,N,", {0x07, 0x70, 0x00, 0x00, 0x5A}},
      // The unselected pair starts as a copy of the enhanced one.
      {"W/N,GR/B,N,N,W", {0x07, 0x16, 0x00, 0x00, 0x17}},
      {"W/N,N/W,N,N,/R", {0x07, 0x70, 0x00, 0x00, 0x40}},
      {"W/N,N/W,B,R+,GR+/B", {0x07, 0x70, 0x01, 0x0C, 0x1E}},
      // Empty positions keep their values.
      {",GR+/B", {0x1E, 0x1E, 0x02, 0x03, 0x5A}},
      {"W/N,,,,", {0x07, 0x4F, 0x02, 0x03, 0x5A}},
      // Case, blanks, colour mixtures, the side "+" and "*" are written on.
      {"w/N", {0x07, 0x4F, 0x02, 0x03, 0x5A}},
      {" W + / B , N / W ", {0x1F, 0x70, 0x02, 0x03, 0x5A}},
      {"BG+/B,RB/GR", {0x1B, 0x65, 0x02, 0x03, 0x5A}},
      {"BR+/B,GR+/RG", {0x1D, 0x6E, 0x02, 0x03, 0x5A}},
      {"W/N*,N/W+", {0x87, 0x78, 0x02, 0x03, 0x5A}},
      {"R+*/B", {0x9C, 0x4F, 0x02, 0x03, 0x5A}},
      // A foreground alone has a black background; I, X, U and raw numbers.
      {"GR+", {0x0E, 0x4F, 0x02, 0x03, 0x5A}},
      {"I,X", {0x70, 0x00, 0x02, 0x03, 0x5A}},
      {"U/W,31", {0x71, 0x1F, 0x02, 0x03, 0x5A}},
      // An invalid colour pair changes nothing in its position only.
      {"Q/N,GR+/B", {0x1E, 0x1E, 0x02, 0x03, 0x5A}},
      {"W/W,W/W", {0x77, 0x77, 0x02, 0x03, 0x5A}},
      // Nothing given at all: the start-up setting.
      {"", {0x07, 0x70, 0x00, 0x00, 0x70}},
      {" , , , , ", {0x07, 0x70, 0x00, 0x00, 0x70}},
  };
  for (const ColorCase& c : cases) {
    ColorSetting s = kBase;
    apply_color_string(s, c.text);
    EXPECT_EQ(color_string(s), color_string(c.want)) << '"' << c.text << '"';
  }
}

TEST(ColorStrings, BlinkAndIntensityMeanTheSameOnEitherSide) {
  ColorSetting before{}, after{};
  apply_color_string(before, "W*/B");
  apply_color_string(after, "W/B*");
  EXPECT_EQ(before.standard, 0x97);
  EXPECT_EQ(after.standard, before.standard);
  apply_color_string(before, "N/W+");
  EXPECT_EQ(before.standard, 0x78);
}

TEST(ColorStrings, EverySettingSurvivesItsOwnString) {
  for (int a = 0; a < 256; ++a) {
    const auto v = static_cast<uint8_t>(a);
    const ColorSetting want{v, static_cast<uint8_t>(255 - a), static_cast<uint8_t>(a & 0x0F),
                            static_cast<uint8_t>((a >> 4) & 0x0F), static_cast<uint8_t>(a ^ 0x5A)};
    ColorSetting got = kBase;
    apply_color_string(got, color_string(want));
    EXPECT_EQ(got, want) << color_string(want);
  }
}

class SetColorTest : public ScreenTest {};

TEST_F(SetColorTest, ReturnsTheOldSettingAndRestoresIt) {
  const ColorSetting scheme{0x1F, 0x4E, 0x00, 0x00, 0x17};
  const std::string startup = SETCOLOR("W+/B,GR+/R,N,N,W/B");
  EXPECT_EQ(screen().colors(), scheme);
  const std::string saved = SETCOLOR(startup);
  EXPECT_EQ(screen().colors(), ColorSetting{});
  set_color(saved);
  EXPECT_EQ(screen().colors(), scheme);
}

TEST_F(SetColorTest, IsColorFollowsTheDisplay) {
  EXPECT_TRUE(ISCOLOR());
  display.set_colors(false);
  EXPECT_FALSE(ISCOLOR());
}

}  // namespace
}  // namespace zirm
