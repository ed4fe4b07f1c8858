// Colour strings: the text form of the five-position colour setting
// ("W+/N,N/W,N,N,N/W": standard, enhanced, border, background, unselected).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "services/console/screen.h"

namespace zirm {

// Reads a colour string into a setting. Positions with a valid colour pair replace
// theirs; empty and invalid ones leave theirs as they are; a string in which every
// position is empty puts back the start-up setting.
void apply_color_string(ColorSetting& setting, std::string_view text);

// The colour string of a setting. Applying it to any setting gives this one again.
std::string color_string(const ColorSetting& setting);

// One attribute as a foreground/background pair ("GR+/B", "W*/R").
std::string color_pair_text(uint8_t attr);

// SETCOLOR: returns the current colour string and, when given a string, applies it.
std::string SETCOLOR(std::optional<std::string_view> text = std::nullopt);
// Applies a colour string without returning anything.
void set_color(std::string_view text);
// ISCOLOR(): whether the display shows colours.
bool ISCOLOR();

}  // namespace zirm
