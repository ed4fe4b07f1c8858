// The launch of a program entry of the main menu: the call point of the main loop's
// program rule.
#pragma once

namespace zirm {

// Launches the program of main-menu entry `opt` (ARRMENU[opt] carries the record number
// of its menu record; work area 1 holds the menu table). The program launch is built
// separately and takes this place; until it does, the choice is answered on the status
// row, never by pretending that a program ran.
void launch_menu_entry(int opt);

}  // namespace zirm
