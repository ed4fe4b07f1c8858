/*
 * Copies the manual shipped in the program's data directory into the current directory as
 * ZIRMMENU.DOC when no manual is there yet. The data directory is the program's directory plus a
 * relative path set by the build, unless set_shipped_manual_dir has set an override, which the
 * runtime state reset clears. The copy is written to a temporary file, synced and then renamed
 * onto the target, so a failed write leaves no partial manual behind.
 */
#include "help/shipped_manual.h"

#include <vector>

#include "base/build_info.h"
#include "base/runtime_state.h"
#include "common/file_checks.h"
#include "platform/files.h"
#include "platform/host_info.h"
#include "platform/tool_support.h"

namespace zirm {

namespace {

constexpr char kManualName[] = "ZIRMMENU.DOC";

std::string& dir_override() {
  static std::string dir;
  return dir;
}

std::string data_dir() {
  // A set override replaces the program-relative directory entirely.
  if (!dir_override().empty()) return dir_override();
  const std::string program = platform::program_directory();
  // When the program directory is not known, there is no shipped manual and the path is empty.
  if (program.empty()) return "";
  return program + "/" + build_info::kDataDirFromProgram;
}

// The whole content of a file, or false when it cannot be read.
bool read_all(const std::string& path, std::vector<char>* out) {
  OpenResult source = filesystem().open(path, FileAccess::Read, FileShare::Private);
  if (!source.file) return false;
  const int64_t size = source.file->size();
  if (size < 0) return false;
  out->resize(static_cast<size_t>(size));
  // A file of size zero counts as read without calling read_at; otherwise a short read fails.
  return size == 0 || source.file->read_at(0, out->data(), out->size()) == size;
}

}  // namespace

std::string shipped_manual_path() {
  const std::string dir = data_dir();
  if (dir.empty()) return "";
  const std::string path = dir + "/" + kManualName;
  return filesystem().exists(path) && !filesystem().is_dir(path) ? path : "";
}

bool install_shipped_manual() {
  // An existing manual is never replaced; false means that nothing was copied.
  if (shell_file_exists(kManualName)) return false;
  const std::string source = shipped_manual_path();
  const std::string target = shell_file_path(kManualName);
  std::vector<char> content;
  if (source.empty() || target.empty() || !read_all(source, &content)) return false;
  OpenResult temp = filesystem().create_temp(target);
  if (!temp.file) return false;
  const std::string temp_path = temp.file->path();
  const bool written = content.empty() || temp.file->write_at(0, content.data(), content.size()) ==
                                              static_cast<int64_t>(content.size());
  const bool synced = written && temp.file->sync();
  // The temporary file is closed before it is renamed onto the target.
  temp.file.reset();
  if (synced && rename_as_new(temp_path, target) == kDosOk) return true;
  // On any failure the temporary file is removed and false is returned.
  filesystem().remove(temp_path);
  return false;
}

void set_shipped_manual_dir(const std::string& linux_dir) { dir_override() = linux_dir; }

ZIRM_RUNTIME_STATE(shipped_manual_dir, Modules, [] { dir_override().clear(); });

}  // namespace zirm
