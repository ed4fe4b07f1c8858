// Writing files without ever reporting as written what was not: the "disk full"
// question after a short write, and whole-file replacements that leave either the old
// file or the new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/files.h"
#include "services/core/errors.h"

namespace zirm {

// Answers the "disk full" question after a write could not complete: true writes it
// again (the operator has made room), false raises the "disk full" error; a handler may
// also abandon the operation (OperationAbandoned, which write_whole() completes with the
// file's path). Without a handler the error is raised. Returns the previous handler.
using DiskFullHandler = std::function<bool()>;
DiskFullHandler set_disk_full_handler(DiskFullHandler handler);

// Writes all bytes or, while that fails, asks the "disk full" question: returns once the
// write succeeded, so that nothing is ever taken as written that was not; raises the
// "disk full" error when the answer is not to go on.
void write_whole(File& file, uint64_t offset, const void* data, size_t n);

// Sets DOSERROR() to the code and raises the open error naming the file.
[[noreturn]] void raise_open_error(const std::string& name, int dos_error);
// Sets DOSERROR() to the code ("disk full" when the failed write gave none) and raises
// "disk full" naming the file.
[[noreturn]] void raise_disk_full(const std::string& name, int dos_error);

// The error of a write or read that cannot be carried on.
RuntimeError io_failure(const std::string& path, int dos_error);
// The error of a file the system refuses to open, make or rename into place.
RuntimeError open_failure(const std::string& path, int dos_error);

// Writes exactly n bytes to a replacement file, else throws io_failure() (never the
// "disk full" question: carrying on would put an incomplete file in place).
void write_exact(File& out, uint64_t offset, const void* data, size_t n);

// Writes a whole replacement of a file beside it (`fill` writes the content) and puts it
// in the file's place in one step. The new file is held exclusive from before it takes
// the name; it is returned open. A failure removes the half-made file, leaves the old
// one as it was and raises the error (the open error when no file can be made beside
// it, else "disk full"). The error names the file `name` (the name the caller was given,
// when it has one), else its path.
std::unique_ptr<File> write_replacement(const std::string& path, const std::function<void(File&)>& fill,
                                        const std::string& name = {});

// The first half of write_replacement(): the new file written whole and on the disk under
// a temporary name beside `path`, held exclusive and returned open; it does not take the
// name. The caller renames it into place (see table_swap.h) or removes it. Fails as
// write_replacement() does, leaving no half-made file.
std::unique_ptr<File> write_staged(const std::string& path, const std::function<void(File&)>& fill,
                                   const std::string& name = {});

}  // namespace zirm
