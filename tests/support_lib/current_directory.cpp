/*
 * Makes a directory current for the object's lifetime and re-reads the drive map after each
 * change.
 */
#include "support_lib/current_directory.h"

#include "platform/dos_paths.h"

namespace zirm::testing {

CurrentDirectory::CurrentDirectory(const std::filesystem::path& dir) : before_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
  reset_drives();
}

CurrentDirectory::~CurrentDirectory() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing when the earlier directory is gone.
  std::filesystem::current_path(before_, ec);
  reset_drives();
}

}  // namespace zirm::testing
