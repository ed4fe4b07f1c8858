// The note after a launched command that did not start: the command processor answers
// 126 when the command cannot be run and 127 when it is not found, and its own message
// would be gone behind the redrawn menu.
#pragma once

#include <string>
#include <string_view>

namespace zirm {

// The status-row text for a command that ended with `exit_code`; "" for every code but
// 126 and 127.
std::string start_failure_note(std::string_view command, int exit_code);

// After the launch of `command`: when the command processor ran it (not for interactive
// use) and ended with 126 or 127, writes its note on the status row, where it stays
// until the next key.
void show_start_failure(std::string_view command);

}  // namespace zirm
