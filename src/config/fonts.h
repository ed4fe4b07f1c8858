// Screen fonts. A terminal cannot load character sets, so a font has no visible effect:
// the loaders answer as the adapter class allows, switch to the 25-row text mode a font
// needs, and keep which font is loaded; the choice itself lives in D_FONT.
#pragma once

#include <string>

namespace zirm {

constexpr int kFontCount = 18;

// The font's name as the configuration menu shows it (1 to 18), "" for other numbers.
std::string font_name(int number);
// The font loaded now: 1 the adapter's own.
int loaded_font();

// FFONTS(n): applies font n (1 resets to the adapter's own, keeping the screen text).
void FFONTS(int number);
// FLRESET(): the adapter's own font; false on adapters below EGA.
bool FLRESET();
// The common loader behind FLOLDENG ... FLROMANY: font 2 to 18 into block 1 to 4.
bool load_font(int number, int block = 1);

}  // namespace zirm
