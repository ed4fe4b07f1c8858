// What the zirmmenu program answers without starting the shell: --help and --version
// (also -h and -V), and a command line of options it does not know.
#pragma once

#include <string>
#include <vector>

namespace zirm {

// The answer to a command line that the shell does not take as its words.
struct ProgramInfo {
  bool answered = false;  // false: the shell starts with the words
  int status = 0;         // the exit status
  std::string out;        // for standard output
  std::string err;        // for standard error
};

// A command line that is exactly one of --help, -h, --version or -V, spelled so, gets the
// help or the version (status 0). Any other command line whose first word begins with
// "-" (an unknown option, a known one with further words) gets the usage on standard
// error and status 2, before anything touches a file or the terminal. Every other command
// line is the shell's words.
ProgramInfo program_info(const std::vector<std::string>& words);

}  // namespace zirm
