// Screen modes: the display adapter the terminal counts as, the text mode (25, 43 or 50
// rows of 80 columns), the re-initialisation after a switch, and the standard and enhanced
// colours as attribute bytes. A terminal with colours counts as a VGA colour adapter when
// it shows at least 50 rows, as EGA colour with at least 43, as CGA otherwise; one without
// colours counts as a monochrome adapter.
#pragma once

#include <cstdint>
#include <optional>

namespace zirm {

// Adapter classes.
enum AdapterClass : int {
  kAdapterUnknown = -1,
  kAdapterMda = 0,
  kAdapterCga = 1,
  kAdapterEga = 2,
  kAdapterVga = 3,
  kAdapterMcga = 4,
  kAdapterPga = 5,
};

// What the last re-initialisation found.
struct VideoState {
  int adapter_class = kAdapterCga;
  int display_code = 2;   // the display-combination code of the adapter
  int video_mode = 3;     // the BIOS video mode number (3 colour text, 7 monochrome text)
  int char_height = 8;    // scan lines of one character
  int cursor_start = 6;   // the cursor's scan lines
  int cursor_end = 7;
};

const VideoState& video_state();

// GETMODE(): 43 in 43-row mode, otherwise the video mode number.
int GETMODE();
// SETMODE(n): 43 or 50 rows where the adapter allows them, any other number as a video
// mode of 25 rows; nothing at all on a monochrome adapter. Ends with __VINIT.
void SETMODE(int mode);
// The screen mode a D_SMODE value asks for, fitted to the terminal: 50 rows for 3, 43 rows
// for 2 (and for 3 when the terminal shows 43 but not 50), the start-up mode `start_mode`
// for 1, for any other value and when the terminal shows fewer rows. Ends with __VINIT.
void set_fitted_mode(int d_smode, int start_mode);
// __VINIT(): detects the adapter again, sets the cursor shape, puts the cursor at (0, 0),
// turns it on and hides the mouse cursor.
void VINIT();
// MONTYPE(): 1 MDA, 2 CGA, 4 EGA colour, 8 VGA colour (the adapter's display code).
int MONTYPE();
// STANDARD / ENHANCED: the colour as an attribute byte, after setting it when given.
int STANDARD(std::optional<int> attribute = std::nullopt);
int ENHANCED(std::optional<int> attribute = std::nullopt);

// For the font loaders: the 25-row mode 3 without clearing the top 25 rows, with
// characters of the given height (0: the adapter's own font again).
void set_text_mode_for_font(int char_height_lines);

// Back to the start-up state (tests, restart).
void reset_video_state();

}  // namespace zirm
