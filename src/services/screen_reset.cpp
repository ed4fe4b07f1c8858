/*
 * Puts the screen back into its reset state, then the settings, keyboard, screen output, print
 * head, forms and menus, one after another.
 */
#include "services/forms.h"
#include "services/keyboard.h"
#include "services/lightbar_menu.h"
#include "services/printer_output.h"
#include "services/screen.h"
#include "services/screen_output.h"
#include "services/settings.h"

namespace zirm {

void reset_screen_services() {
  screen().reset();
  reset_settings();
  reset_keyboard();
  reset_screen_output();
  reset_print_head();
  reset_forms();
  reset_menus();
}

}  // namespace zirm
