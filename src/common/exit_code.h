// ERRORLEVEL: the exit code the program returns to the system on its ordinary ways out
// (held by the error service as exit_code()): the number of the last menu entry launched,
// 0 until one is.
//
// The codes a wrapper script can rely on:
//   0              no entry was launched;
//   1 to 254       the number of the last entry launched (254 also for every entry after
//                  the 254th, whose number does not fit);
//   255            kExitAbandoned: the user left with Esc from a state the shell could not
//                  get past (an error that came back at every start before the menu was
//                  ever shown, a window too small for the screen), a start in a folder
//                  the account may not write, or an end on a failure (the menu table
//                  lost, an error inside the error handling, out of memory, Quit at the
//                  printer prompt); never an entry number, and a failure never ends with 0;
//   2              kExitUsage, before the shell starts: a first word that begins with "-"
//                  and is no option the program knows (it can also be an entry number).
#pragma once

#include <optional>

namespace zirm {

// The exit code of a command line the program refuses before it starts.
inline constexpr int kExitUsage = 2;

// The exit code of a program left with Esc from a state it could not get past, and of
// one that ends on a failure.
inline constexpr int kExitAbandoned = 255;
// The highest exit code an entry number gives.
inline constexpr int kExitLastEntry = 254;

// The exit code for the launch of menu entry `entry` (from 1): its number, or
// kExitLastEntry for entries beyond it, so that no entry gives 0 or kExitAbandoned.
constexpr int entry_exit_code(int entry) { return entry < kExitLastEntry ? entry : kExitLastEntry; }

// ERRORLEVEL(): the exit code; ERRORLEVEL(n) sets it (its low byte) and returns the old one.
int ERRORLEVEL(std::optional<int> code = std::nullopt);

}  // namespace zirm
