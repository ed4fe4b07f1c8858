// Program launch: runs the command of the menu entry the user picked and brings the menu
// back as it was.
#pragma once

#include <cstdint>

namespace zirm {

enum class LaunchOutcome {
  Refused,        // wrong, empty or abandoned entry password: nothing recorded
  Returned,       // the command ran (or could not start); the menu table is open again
  MenuTableLost,  // the menu table could not be opened again: the caller's fatal exit
};

// Launches entry `opt` of ARRMENU, whose menu record is `recno` (the number the menu
// keeps beside the entry's text): the entry password when the record has one, the use
// record under a record lock, the screen mode, clock, mouse, exit code, environment and
// directory for the command, OVERLAY, and the menu table re-opened on the same record
// with the screen SCRN5 restored.
LaunchOutcome launch_entry(int opt, int64_t recno);

// The environment additions every launched command gets.
extern const char kLaunchPrompt[];
extern const char kLaunchMarker[];

}  // namespace zirm
