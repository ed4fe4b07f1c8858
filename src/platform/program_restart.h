// Starting the program afresh in place of the running one.
#pragma once

namespace zirm {

// Replaces the running program by a new start of the same program file with the same
// arguments (argv as main() received it). Returns only when that fails.
void restart_program(char** argv);

}  // namespace zirm
