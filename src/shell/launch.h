// Program launch: runs the command of the menu entry the user picked and brings the menu
// back as it was.
#pragma once

#include <cstdint>
#include <string_view>

#include "services/data/workareas.h"

namespace zirm {

enum class LaunchOutcome {
  Refused,        // wrong, empty or abandoned entry password: nothing recorded
  Returned,       // the command ran (or could not start); the menu table is open again
  MenuTableLost,  // the menu table could not be opened again: the caller's fatal exit
  MenuChanged,    // the record no longer holds the entry shown: nothing ran or was recorded
};

// Launches entry `opt` of ARRMENU, whose menu record is `recno` (the number the menu
// keeps beside the entry's text): the entry password when the record has one, the use
// record under a record lock, the screen mode, clock, mouse, exit code, environment and
// directory for the command, OVERLAY, and the menu table re-opened on the same record
// with the screen SCRN5 restored. Another station may have changed the menu table since the
// menu was built: before the password and again once the record is locked, the record must
// still hold the entry shown (a record number within the table's count, the PROGRAM and DESC
// the entry's text shows); otherwise nothing runs and nothing is recorded. The use record
// (LASTDATE, LASTTIME, NUM_RUNS), which every station's launches rewrite, is no change.
LaunchOutcome launch_entry(int opt, int64_t recno);

// Whether the current record of the area is record `recno` of the table as its file now
// stands, with the name and description the entry text `shown` shows.
bool record_holds_entry(WorkArea& area, int64_t recno, std::string_view shown);

// The environment additions every launched command gets.
extern const char kLaunchPrompt[];
extern const char kLaunchMarker[];

}  // namespace zirm
