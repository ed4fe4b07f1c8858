// The SVG picture of a screen: colours, lines that join, glyphs, escaping.
#include "tools/screen_svg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zirm {
namespace {

std::vector<Cell> row_of(const std::vector<uint8_t>& bytes, uint8_t attr) {
  std::vector<Cell> cells;
  for (uint8_t b : bytes) cells.push_back(Cell{b, attr});
  return cells;
}

bool has(const std::string& svg, const std::string& part) { return svg.find(part) != std::string::npos; }

TEST(ScreenSvg, DoubleCornerJoinsItsLinesAndSingleTeeMeetsTheInnerLine) {
  // A double upper-left corner, a double horizontal line and a tee from a double
  // vertical to a single horizontal, bright blue on black.
  const std::string svg = screen_to_svg(row_of({0xC9, 0xCD, 0xC7}, 0x09), 1, 3, "t");
  // The corner's outer strokes meet at (2.5, 6); its inner ones at (6.5, 10).
  EXPECT_TRUE(has(svg, "M2.5 6H9")) << svg;
  EXPECT_TRUE(has(svg, "M6.5 10H9")) << svg;
  EXPECT_TRUE(has(svg, "M2.5 6V16")) << svg;
  EXPECT_TRUE(has(svg, "M6.5 10V16")) << svg;
  // The double line runs from edge to edge twice.
  EXPECT_TRUE(has(svg, "M13.5 6H9M13.5 10H9M13.5 6H18M13.5 10H18")) << svg;
  // The tee's single line starts at the inner stroke of the vertical (x 18 + 6.5).
  EXPECT_TRUE(has(svg, "M24.5 8H27")) << svg;
  EXPECT_TRUE(has(svg, "stroke=\"#5555ff\"")) << svg;
}

TEST(ScreenSvg, BackgroundsGlyphsAndEscaping) {
  std::vector<Cell> cells = row_of({'a', '<', '&', 0x82, ' ', 'z'}, 0x1E);  // yellow on blue
  cells.push_back(Cell{'x', 0x77});                                         // white on white
  cells.push_back(Cell{0xDB, 0x04});                                        // a red block
  const std::string svg = screen_to_svg(cells, 1, 8, "A & B");
  EXPECT_TRUE(has(svg, "<title>A &amp; B</title>")) << svg;
  EXPECT_TRUE(has(svg, "<rect x=\"0\" y=\"0\" width=\"54\" height=\"16\" fill=\"#0000aa\"/>")) << svg;
  EXPECT_TRUE(has(svg, "fill=\"#ffff55\">a&lt;&amp;\xC3\xA9 z</text>")) << svg;
  EXPECT_TRUE(has(svg, "textLength=\"54\"")) << svg;
  // What the screen hides stays hidden: the glyph in the colour of its background.
  EXPECT_TRUE(has(svg, "fill=\"#aaaaaa\">x</text>")) << svg;
  EXPECT_TRUE(has(svg, "<rect x=\"54\" y=\"0\" width=\"9\" height=\"16\" fill=\"#aaaaaa\"/>")) << svg;
  EXPECT_TRUE(has(svg, "<rect x=\"63\" y=\"0\" width=\"9\" height=\"16\" fill=\"#aa0000\"/>")) << svg;
}

TEST(ScreenSvg, SameCellsGiveTheSameBytesAndTooFewCellsNone) {
  const std::vector<Cell> cells = row_of({0xB3, 'Q', 0xB0, 0xFE}, 0x4F);
  EXPECT_EQ(screen_to_svg(cells, 1, 4, "x"), screen_to_svg(cells, 1, 4, "x"));
  EXPECT_EQ(screen_to_svg(cells, 2, 4, "x"), "");
}

}  // namespace
}  // namespace zirm
