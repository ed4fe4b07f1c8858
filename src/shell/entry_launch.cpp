/*
 * Answers a main-menu program choice with a notice on the bottom row, a tone and a short wait,
 * then clears that row again.
 */
#include "shell/entry_launch.h"

#include "config/colorset.h"
#include "services/colors.h"
#include "services/keyboard.h"
#include "services/screen.h"
#include "services/screen_output.h"
#include "support/tone.h"

namespace zirm {

void launch_menu_entry(int) {
  // The status row is the screen's last row, whatever the mode.
  const int status_row = screen().max_row();
  set_color(scheme_color("YELLOW"));
  clear_to_eol(status_row, 0);
  say(status_row, 0, "Starting programs from the menu is not available in this version");
  set_color(scheme_color("WHITE"));
  TONE(2323, 1);
  INKEY(3);
  clear_to_eol(status_row, 0);
}

}  // namespace zirm
