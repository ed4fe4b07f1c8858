/*
 * Resolves DOS names to Linux paths through dos_to_linux and match_existing, and removes this
 * program's orphaned temporary files from a folder.
 */
#include "common/file_checks.h"

#include "platform/dos_paths.h"
#include "platform/files.h"

namespace zirm {

std::string shell_file_path(std::string_view dos_name) {
  const std::string path = dos_to_linux(dos_name);
  // An empty path (no such drive) is returned as it is, without matching.
  return path.empty() ? path : match_existing(path);
}

bool shell_file_exists(std::string_view dos_name) {
  const std::string path = shell_file_path(dos_name);
  return !path.empty() && filesystem().exists(path) && !filesystem().is_dir(path);
}

int remove_orphaned_temps(std::string_view dos_folder) {
  int removed = 0;
  // Only names that begin with Z are candidates; own_temp_orphaned decides which of them belong to
  // a dead copy of this program.
  for (const DirEntry& e : dos_find(std::string(dos_folder) + "Z*.*")) {
    if (e.is_dir || !own_temp_orphaned(e.name)) continue;
    const std::string path = dos_to_linux(std::string(dos_folder) + e.name);
    // Held by nobody: an open for this process alone succeeds (never through a link).
    OpenResult held = filesystem().open_no_link(path, FileAccess::ReadWrite, FileShare::Exclusive);
    // A file another process holds fails the exclusive open and is kept; the handle is released
    // before the file is removed.
    if (!held.file) continue;
    held.file.reset();
    if (filesystem().remove(path) == kDosOk) ++removed;
  }
  return removed;
}

}  // namespace zirm
