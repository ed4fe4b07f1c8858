// What the command-line tools need of the system beside the runtime's file layer: working
// in a given folder, and putting a newly made file in place under a name that must not
// exist yet.
#pragma once

#include <string>

namespace zirm {

// Makes a Linux directory the process's working directory and the current directory of
// the current drive, as if the program had been started there. Returns the DOS error
// (kDosOk, kDosPathNotFound, kDosAccessDenied).
int enter_directory(const std::string& linux_path);

// Gives the file `from` the name `to` when no file of that name exists, in one step that
// another process doing the same cannot interleave with; `from` is gone afterwards on
// success. kDosFileExists when `to` exists (then `from` is left as it is), another DOS
// error when the rename failed.
int rename_as_new(const std::string& from, const std::string& to);

}  // namespace zirm
