/*
 * Replaces the running process with a new run of its own executable.
 */
#include "platform/program_restart.h"

#include <unistd.h>

namespace zirm {

// On Linux, /proc/self/exe links to the file the running process was started from.
void restart_program(char** argv) { execv("/proc/self/exe", argv); }

}  // namespace zirm
