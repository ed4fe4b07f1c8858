// The swap-and-run routine: runs one command through the command processor with the
// terminal handed to it, and comes back to the program as it was. On Linux the waiting
// program keeps its memory, so nothing is swapped; the arguments, the environment, the
// result and the error codes that can occur keep their meaning.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/command_runner.h"

namespace zirm {

// Error codes of the routine that can occur here (0: none).
enum OverlayError : int {
  kOverlayOk = 0,
  kOverlayCommandTooLong = 2,   // a command longer than 115 characters
  kOverlayLocationTooLong = 3,  // a swap location text too long
  kOverlayEnvironmentTooBig = 4,  // the command's environment larger than 32 KB
  kOverlayNoProcessor = 20,     // neither COMSPEC nor SHELL names a command processor
  kOverlayCannotStart = 21,     // the command processor could not be started
  kOverlayTerminalLost = 24,    // the terminal could not be taken back (fatal)
};

constexpr size_t kOverlayMaxCommand = 115;
constexpr size_t kOverlayMaxEnvironment = 32 * 1024;

// What the last call did, for the tests and the benchmark.
struct OverlayReport {
  int error = kOverlayOk;
  bool ran = false;        // the command processor was started
  int exit_code = 0;       // its exit status when it ran
  std::string first_location;   // where swap files could be made
  std::string second_location;
  CommandRequest request;  // what was handed to the command runner
};

// The limits a call is checked against. A procedure's call keeps the DOS limits; the
// menu's launch runs whatever command and folder its table holds, since Linux commands and
// paths outgrow them (a location too long for a swap place is then not used as one).
struct OverlayLimits {
  size_t command = kOverlayMaxCommand;
  bool locations = true;  // a swap location text too long refuses the call
};

// OVERLAY(command, memory, locations, additions): runs the command ("" or COMMAND /
// COMMAND.COM: the command processor for interactive use). `memory` is accepted and
// has no effect; `locations` are checked for length; `additions` are "NAME=value"
// entries separated by characters of code 0 ("NAME=" removes NAME). Returns true when
// the run ended with error code 0. When the terminal cannot be taken back afterwards the
// program ends with the fatal message and error code 24.
bool OVERLAY(std::string_view command, double memory, std::string_view locations,
             std::string_view additions, const OverlayLimits& limits = {});

const OverlayReport& overlay_last_report();

// The DOS prompt text ($_ $P $G ...) as the prompt of a POSIX command processor.
std::string overlay_prompt_from_dos(std::string_view dos_prompt);

// Replaces the command runner (tests); nullptr puts the real one back.
using OverlayRunner = std::function<CommandOutcome(const CommandRequest&)>;
void set_overlay_runner(OverlayRunner runner);

// The fatal end: the message on the console, one key, and the program ends with the code
// through its ordinary way out (ProgramExit), which hands the terminal back.
[[noreturn]] void overlay_fatal(int code);

}  // namespace zirm
