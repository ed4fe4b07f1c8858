// The two questions the zirmmenu program answers without starting the shell: --help and
// --version (also -h and -V).
#pragma once

#include <string>
#include <vector>

namespace zirm {

// The text to print for a command line that is exactly one of --help, -h, --version or
// -V, spelled so; "" for every other command line, which the shell takes as its words.
std::string program_info_text(const std::vector<std::string>& words);

}  // namespace zirm
