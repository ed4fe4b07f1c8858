// Reading a secret (a password) from standard input without showing it.
#pragma once

#include <string>
#include <string_view>

namespace zirm {

// Whether standard input is a terminal.
bool stdin_is_terminal();

// Reads one line from standard input, without its line end. At a terminal the prompt is
// written to standard error and the typed characters are not echoed (echo is put back
// however the read ends); from a pipe or a file the line is read as it comes. Returns
// false at the end of the input or on a read error.
bool read_secret_line(std::string_view prompt, std::string* line);

}  // namespace zirm
