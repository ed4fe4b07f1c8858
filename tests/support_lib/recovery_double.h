// A stand-in for the main procedure's guarded work and its recovery, for the tests of the
// error procedures: runs a body through run_guarded() and, when an error screen breaks
// out, does what the recovery does (close every table and handle, restore the screen
// found at the start, set output, colour and cursor back, stop the clock, release the
// memory variables). It also records every distinct screen shown while a key is awaited.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zirm::testing {

struct RecoveryRun {
  bool recovered = false;  // the body ended in the break to the recovery point
  // The text of each screen (rows joined by "\n") that differed from the one before,
  // taken whenever a key was awaited.
  std::vector<std::vector<std::string>> screens;
};

RecoveryRun run_with_recovery(const std::function<void()>& body);

// Row `row` of a recorded screen, with trailing blanks removed.
std::string screen_row(const std::vector<std::string>& screen, int row);

}  // namespace zirm::testing
