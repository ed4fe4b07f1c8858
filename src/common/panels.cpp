/*
 * Draws the utilities' panel shapes: framed_panel and panel_title always set the named scheme
 * colour, and status_alert writes on the last screen row. status_alert clears that row before the
 * message and again after the tone and its wait for a key.
 */
#include "common/panels.h"

#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "services/console/keyboard.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"

namespace zirm {

void framed_panel(int top, int left, int bottom, int right, std::string_view color, FrameLine frame) {
  set_scheme_color(color);
  clear_region(top, left, bottom, right);
  if (frame == FrameLine::Double) {
    draw_double_frame(top, left, bottom, right);
  } else {
    draw_single_frame(top, left, bottom, right);
  }
}

void panel_title(std::string_view text, int row, std::string_view color) {
  set_scheme_color(color);
  CENTER1(text, row);
}

int status_row() { return screen().max_row(); }

void status_alert(std::string_view text, double frequency, double duration, double seconds) {
  const int row = status_row();
  clear_to_eol(row, 0);
  say(row, 0, text);
  TTONE(frequency, duration);
  INKEY(seconds);
  clear_to_eol(row, 0);
}

}  // namespace zirm
