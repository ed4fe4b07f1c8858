// ERRORLEVEL: the exit code the program returns to the system on its ordinary ways out
// (held by the error service as exit_code()): the number of the last menu entry launched,
// 0 until one is.
#pragma once

#include <optional>

namespace zirm {

// ERRORLEVEL(): the exit code; ERRORLEVEL(n) sets it (its low byte) and returns the old one.
int ERRORLEVEL(std::optional<int> code = std::nullopt);

}  // namespace zirm
