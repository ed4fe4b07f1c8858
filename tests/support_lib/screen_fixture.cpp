/*
 * Resets the runtime state, then installs the fixture's clock, display and sound sink; TearDown
 * resets it again, and the text helpers read the cells of the current screen.
 */
#include "support_lib/screen_fixture.h"

#include "base/runtime_state.h"
#include "services/console/screen.h"
#include "services/core/value.h"

namespace zirm {

void ScreenTest::SetUp() {
  reset_runtime_state();
  set_clock_source(&clock);
  attach_display(&display);
  attach_sound_sink(&sound);
}

void ScreenTest::TearDown() { reset_runtime_state(); }

std::string ScreenTest::text(int row, int col, int len) { return screen().text(row, col, len); }

// kScreenCols takes the full width from column 0, and rtrim drops the padding blanks.
std::string ScreenTest::row_text(int row) { return rtrim(screen().text(row, 0, kScreenCols)); }

uint8_t ScreenTest::attr(int row, int col) { return screen().attr(row, col); }

}  // namespace zirm
