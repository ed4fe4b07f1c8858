// The manual the program ships (ZIRMMENU.DOC in the installed data folder, found from the
// program's own folder) and its copy in the folder the shell starts in, where the manual
// reader and the configuration's manual list look for it.
#pragma once

#include <string>

namespace zirm {

// The Linux path of the shipped manual, "" when the program has none beside it.
std::string shipped_manual_path();

// Puts a copy of the shipped manual into the current directory when no file of its name
// (in any case) is there. The copy is written under a temporary name and given its name
// only while that name is still free, so a manual someone put there meanwhile is kept.
// Returns whether a copy was made.
bool install_shipped_manual();

// Where the shipped manual is looked for instead of the program's data folder ("" puts
// the data folder back); for the tests.
void set_shipped_manual_dir(const std::string& linux_dir);

}  // namespace zirm
