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

// Removes from the folder (a DOS name, "" for the current directory) the temporary files
// of this program's own (own_temp_name()) that a copy on this machine left when it was
// killed: its process no longer runs and nobody holds the file open. Any other file stays:
// another program's, one of a copy that still runs, one made on another machine. Returns
// the number removed.
int remove_orphaned_temps(std::string_view dos_folder);

}  // namespace zirm
