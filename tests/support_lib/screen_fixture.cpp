#include "support_lib/screen_fixture.h"

#include "services/console/screen.h"
#include "services/core/value.h"
#include "services/ui/screen_reset.h"

namespace zirm {

void ScreenTest::SetUp() {
  reset_screen_services();
  set_clock_source(&clock);
  attach_display(&display);
  attach_sound_sink(&sound);
}

void ScreenTest::TearDown() {
  attach_display(nullptr);
  attach_sound_sink(nullptr);
  set_clock_source(nullptr);
  reset_screen_services();
}

std::string ScreenTest::text(int row, int col, int len) { return screen().text(row, col, len); }

std::string ScreenTest::row_text(int row) { return rtrim(screen().text(row, 0, kScreenCols)); }

uint8_t ScreenTest::attr(int row, int col) { return screen().attr(row, col); }

}  // namespace zirm
