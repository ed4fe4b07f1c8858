// Code page 437 on terminals of single bytes.
#include "platform/cp437_narrow.h"

#include <gtest/gtest.h>

#include <string>

namespace zirm {
namespace {

// Walks all 256 byte values: every ascii fallback must lie between space and tilde, and each byte
// that is already printable ASCII (20h through 7Eh) must map to itself. Streaming b into each
// expectation names the failing byte.
TEST(Cp437Narrow, EveryByteHasAPrintableAsciiCharacter) {
  for (int b = 0; b < 256; ++b) {
    const char c = cp437_narrow(static_cast<uint8_t>(b)).ascii;
    EXPECT_GE(c, ' ') << b;
    EXPECT_LE(c, '~') << b;
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(c, static_cast<char>(b));
    }
  }
}

// For each byte from 179 through 218, line_drawing must be one of the eleven letters in lines, and
// the ascii fallback one of plus, minus, bar or equals.
TEST(Cp437Narrow, EveryLineOfTheBoxCharactersHasItsLineDrawingCharacter) {
  // 179-218 are the single, double and mixed lines, corners, tees and crosses.
  const std::string lines = "jklmnqtuvwx";
  for (int b = 179; b <= 218; ++b) {
    const NarrowGlyph g = cp437_narrow(static_cast<uint8_t>(b));
    EXPECT_NE(lines.find(g.line_drawing), std::string::npos) << b;
    EXPECT_NE(std::string("+-|=").find(g.ascii), std::string::npos) << b;
  }
}

// A zero in a case's line_drawing means the test expects no line-drawing letter for that byte, so
// only its ascii fallback is compared meaningfully.
TEST(Cp437Narrow, KnownGlyphs) {
  struct Case {
    uint8_t byte;
    char line_drawing;
    char ascii;
  } cases[] = {
      {0xC9, 'l', '+'}, {0xBB, 'k', '+'}, {0xC8, 'm', '+'}, {0xBC, 'j', '+'}, {0xCD, 'q', '='},
      {0xC4, 'q', '-'}, {0xBA, 'x', '|'}, {0xC7, 't', '+'}, {0xB0, 'a', ':'}, {0xDB, '0', '#'},
      {0xDF, '0', '#'}, {0xFE, 0, '#'},   {0x82, 0, 'e'},   {0x9A, 0, 'U'},   {0x1A, '+', '>'},
      {0xF8, 'f', 'o'}, {0x00, 0, ' '},   {'A', 0, 'A'},
  };
  for (const Case& c : cases) {
    const NarrowGlyph g = cp437_narrow(c.byte);
    EXPECT_EQ(g.line_drawing, c.line_drawing) << int(c.byte);
    EXPECT_EQ(g.ascii, c.ascii) << int(c.byte);
  }
}

}  // namespace
}  // namespace zirm
