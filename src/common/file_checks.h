// File tests of the shell's procedures on DOS names.
#pragma once

#include <string>
#include <string_view>

namespace zirm {

// Whether a file (not a directory) exists under the DOS name, whatever the case of each
// component. Wildcards are not expanded.
bool shell_file_exists(std::string_view dos_name);

// The Linux path of an existing file under the DOS name (matched whatever its case), or
// the path it would be created under; "" for a drive that does not exist.
std::string shell_file_path(std::string_view dos_name);

}  // namespace zirm
