// Facts about the machine that expressions can ask for.
#pragma once

#include <cstdint>
#include <string>

namespace zirm::platform {

// The machine's network name (NETNAME()); "" when it has none.
std::string host_name();

// Memory still available to the program, in kilobytes (MEMORY()).
int64_t available_memory_kb();

}  // namespace zirm::platform
