// Running a command through the command processor and waiting for it: RUN, and the
// program launch that builds on it. The command processor is the program named by the
// environment variable COMSPEC, or by SHELL when COMSPEC is not set; it is started with
// "-c" and the command, or for interactive use when the command is empty. The caller
// hands the screen over around the call (Display::suspend / resume); this runner hands
// the terminal itself to the child and takes it back.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zirm {

struct CommandRequest {
  std::string command;  // "" starts the processor for interactive use
  // "NAME=value" entries for the child: each replaces the variable of that name or is
  // added; an entry "NAME=" with nothing after the "=" removes NAME.
  std::vector<std::string> environment;
  std::string directory;  // where the child starts; "" keeps the current one
  // The processor to run; "" takes it from the environment (command_processor()).
  std::string processor;
  // For interactive use: the prompt the processor shows (in the POSIX shells' PS1 form,
  // "${PWD}" expanded by the processor), and whether "exit" typed in any case ends it.
  // Empty: the processor's own prompt.
  std::string interactive_prompt;
  bool exit_in_any_case = false;
};

struct CommandOutcome {
  bool started = false;  // false: no processor named, or it could not be executed
  int exit_code = 0;     // the child's exit status (128 + signal when a signal ended it)
  int error = 0;         // when not started: the errno of the failure (ENOENT when unnamed)
  std::string processor; // the program that was (or would have been) run
  int stops = 0;         // how often the child stopped (Ctrl-Z) and was continued
  // False when the program had the terminal before the run and could not take it back
  // (foreground and modes) afterwards: the terminal is gone or was taken away.
  bool terminal_restored = true;
};

// The command processor named by the environment ("" when neither variable is set).
std::string command_processor();

// Whether a command asks for the command processor itself, for interactive use: an empty
// command, or COMMAND or COMMAND.COM in any case (the DOS habit kept in the data).
bool is_interactive_command(const std::string& command);

// The environment a child gets: `base` ("NAME=value" entries) with the additions applied
// as CommandRequest::environment describes.
std::vector<std::string> merge_environment(const std::vector<std::string>& base,
                                           const std::vector<std::string>& additions);
// This process's environment as "NAME=value" entries.
std::vector<std::string> process_environment();
// One variable of this process's environment; nullopt when it is not set.
std::optional<std::string> environment_variable(const std::string& name);

// Runs the request and waits for the child to end. When the program runs in the
// foreground of a terminal, the child gets a process group of its own and the terminal's
// foreground, so that Ctrl-C, Ctrl-\ and Ctrl-Z reach the child alone; a child stopped
// with Ctrl-Z gets the terminal modes it started with and is continued, since the program
// cannot carry on while its command waits in the background. Afterwards the program takes
// the foreground back and puts back the terminal modes it had before the run, whatever the
// child left behind.
CommandOutcome run_command_processor(const CommandRequest& request);

// The file a command word names in a directory when it is an executable program there,
// its name matched whatever its case; "" otherwise (and for words holding a "/").
std::string program_in_directory(const std::string& directory, const std::string& word);

// Writes text to the terminal (or standard output) directly, for messages shown while no
// screen is up, and waits for one key read without echo, at most timeout_ms when that is
// not negative (the rest of a key's escape sequence is taken with it); returns false when
// no key came (no terminal, end of input, the time ran out).
void console_write_direct(const std::string& text);
bool console_wait_key_direct(int timeout_ms = -1);

}  // namespace zirm
