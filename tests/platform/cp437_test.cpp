// Code page 437 glyphs for the terminal.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace zirm {
namespace {

TEST(Cp437, EveryByteHasAVisibleGlyphThatIsNeverAControlCharacter) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    char32_t u = cp437_to_unicode(static_cast<uint8_t>(b));
    EXPECT_GE(u, 0x20u) << b;
    EXPECT_FALSE(u >= 0x7F && u < 0xA0) << b;  // DEL and the C1 controls
    if (b != 0) seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 255u) << "bytes 01h-FFh show as distinct glyphs";
}

TEST(Cp437, KnownGlyphs) {
  const std::pair<int, char32_t> cases[] = {
      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x1B, U'\u2190'}, {0x7F, U'\u2302'},
      {0xB0, U'\u2591'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'},
      {0xDA, U'\u250C'}, {0xFE, U'\u25A0'}, {0x82, U'\u00E9'}, {'A', U'A'},
  };
  for (auto [b, u] : cases) EXPECT_EQ(cp437_to_unicode(static_cast<uint8_t>(b)), u) << b;
}

TEST(Cp437, TypedCharactersMapBackToTheirBytes) {
  for (int b = 0x20; b < 256; ++b) {
    if (b == 0x7F) continue;
    EXPECT_EQ(cp437_of_unicode(cp437_to_unicode(static_cast<uint8_t>(b))), b) << b;
  }
  EXPECT_EQ(cp437_of_unicode(U'\u263A'), -1);  // symbols of control bytes are not typed keys
  EXPECT_EQ(cp437_of_unicode(U'\u20AC'), -1);  // the euro sign is not in code page 437
}

TEST(Cp437, Utf8Encoding) {
  std::string s;
  append_utf8(s, U'A');
  append_utf8(s, U'\u00E9');
  append_utf8(s, U'\u2554');
  append_utf8(s, U'\U0001F600');
  EXPECT_EQ(s, "A\xc3\xa9\xe2\x95\x94\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace zirm
