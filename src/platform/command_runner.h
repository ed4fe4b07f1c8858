// Running a command through the command processor and waiting for it: RUN, and the
// program launch that builds on it. The command processor is the program named by the
// environment variable COMSPEC, or by SHELL when COMSPEC is not set; it is started with
// "-c" and the command, or with no arguments for interactive use when the command is
// empty. The caller hands the terminal over around the call.
#pragma once

#include <string>
#include <vector>

namespace zirm {

struct CommandRequest {
  std::string command;                   // "" starts the processor for interactive use
  std::vector<std::string> environment;  // "NAME=value" additions for the child
  std::string directory;                 // where the child starts; "" keeps the current one
};

struct CommandOutcome {
  bool started = false;  // false: no processor named, or it could not be executed
  int exit_code = 0;     // the child's exit status (128 + signal when a signal ended it)
  int error = 0;         // when not started: the errno of the failure (ENOENT when unnamed)
  std::string processor; // the program that was (or would have been) run
};

// The command processor named by the environment ("" when neither variable is set).
std::string command_processor();

// Runs the request and waits for the child to end.
CommandOutcome run_command_processor(const CommandRequest& request);

}  // namespace zirm
