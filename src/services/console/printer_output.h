// Output to the printer device: the print head's position (PROW, PCOL), positioned writes
// while the output device is the printer, and console output while printer output is on.
#pragma once

#include <string_view>

namespace zirm {

int PROW();
int PCOL();

// Moves the print head to (row, col) and prints the text there: a row above the head's
// first ends the page with a form feed, carriage return and line feed pairs reach the
// row, blanks reach the column (after a carriage return when the column lies to the left).
void printer_say(int row, int col, std::string_view text);
// Prints console output; carriage return, line feed and form feed move the head.
void printer_console(std::string_view bytes);
// Ends the page with a form feed; the head goes back to (0, 0).
void printer_eject();
// Sends bytes to the printer target as they are. Output the printer does not accept goes
// to the printer error procedure, whose answer tries it again (true) or drops it; returns
// whether it was printed.
bool printer_send(std::string_view bytes);

}  // namespace zirm
