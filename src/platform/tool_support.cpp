#include "platform/tool_support.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_paths.h"
#include "platform/files.h"

namespace zirm {

int enter_directory(const std::string& linux_path) {
  if (::chdir(linux_path.c_str()) != 0) return dos_error_from_errno(errno, linux_path);
  reset_drives();
  return kDosOk;
}

int rename_as_new(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return kDosOk;
  if (errno == EEXIST) return kDosFileExists;
  // File systems without the no-replace rename: a hard link fails just as surely on an
  // existing name.
  if (errno != EINVAL && errno != ENOSYS) return dos_error_from_errno(errno, to);
  if (::link(from.c_str(), to.c_str()) != 0) {
    return errno == EEXIST ? kDosFileExists : dos_error_from_errno(errno, to);
  }
  ::unlink(from.c_str());
  return kDosOk;
}

}  // namespace zirm
