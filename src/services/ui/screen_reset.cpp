/*
 * Puts every process-wide screen and keyboard service back to its start-up state by calling the
 * reset of each in turn.
 */
#include "services/ui/screen_reset.h"

#include "services/console/keyboard.h"
#include "services/console/printer_output.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/settings.h"
#include "services/ui/forms.h"
#include "services/ui/lightbar_menu.h"

namespace zirm {

void reset_screen_services() {
  // The screen itself is reset first, before the services that draw on it.
  screen().reset();
  reset_settings();
  reset_keyboard();
  reset_screen_output();
  reset_print_head();
  reset_forms();
  reset_menus();
}

}  // namespace zirm
