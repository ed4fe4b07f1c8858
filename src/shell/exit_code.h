// The exit code the program returns to the system when it ends: the number of the last
// menu entry launched, 0 until one is.
#pragma once

#include <optional>

namespace zirm {

// ERRORLEVEL(): the exit code; ERRORLEVEL(n) sets it (0 to 255) and returns the old one.
int ERRORLEVEL(std::optional<int> code = std::nullopt);

}  // namespace zirm
