// The on-screen clock: a 24-hour time text ("hh:mm:ss") kept at a fixed place of the cell
// array while the program waits for keys. The key-wait loop's idle hook drives it, so it
// costs nothing between waits and shows again within a second after the screen under it
// was redrawn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zirm {

// The clock text for a count of timer ticks since midnight, by the integer arithmetic of
// the PC's clock: hours from half the count, then minutes and seconds from the rest, with
// a seconds or minutes value of 60 carried on and an hour of 24 shown as 00.
std::string clock_text_of_ticks(int64_t ticks);

// CLOCK24(): whether the clock runs. CLOCK24(row, col[, attribute]): starts it at that
// position (0-based; the text continues on the next row past column 79) in the attribute,
// the current standard colour when none is given; while it runs, moves or recolours it.
// Returns whether it runs.
bool CLOCK24();
bool CLOCK24(int row, int col, std::optional<int> attribute = std::nullopt);
// UNCLOCK24: stops the clock unless another idle hook has been put in front of it.
void UNCLOCK24();

}  // namespace zirm
