// The shapes the utilities' panels share: a cleared and framed box in a scheme colour, a
// title centred on a row, and the message on the status row that a refusal gives (the
// full text, a tone, a wait of a few seconds or a key, the row cleared again).
#pragma once

#include <string_view>

namespace zirm {

enum class FrameLine { Single, Double };

// Sets the scheme colour, clears the rectangle and draws the frame on its edges; the
// colour stays set.
void framed_panel(int top, int left, int bottom, int right, std::string_view color,
                  FrameLine frame = FrameLine::Single);

// Sets the scheme colour and writes the text centred on the row (CENTER1).
void panel_title(std::string_view text, int row, std::string_view color);

// The status row: the last row of the screen.
int status_row();

// A message that needs attention: clears the status row, writes the text at its column
// 0, sounds TTONE(frequency, duration), waits up to `seconds` for a key and clears the
// row again.
void status_alert(std::string_view text, double frequency = 2323, double duration = 3, double seconds = 6);

}  // namespace zirm
