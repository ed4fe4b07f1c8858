#include "common/file_checks.h"

#include "platform/dos_paths.h"
#include "platform/files.h"

namespace zirm {

std::string shell_file_path(std::string_view dos_name) {
  const std::string path = dos_to_linux(dos_name);
  return path.empty() ? path : match_existing(path);
}

bool shell_file_exists(std::string_view dos_name) {
  const std::string path = shell_file_path(dos_name);
  return !path.empty() && filesystem().exists(path) && !filesystem().is_dir(path);
}

}  // namespace zirm
