// Resetting the screen services: the console and the widgets built on it together.
#pragma once

namespace zirm {

// Everything process-wide of the screen and keyboard back to its start-up value: the
// screen, colours, settings, type-ahead, last key, hot keys, hooks, the unnamed screen
// image, the print head, the pending form fields, insert mode and the prompt list. Used
// by the tests and by the restart after an error. The attached display and sound sink
// stay.
void reset_screen_services();

}  // namespace zirm
