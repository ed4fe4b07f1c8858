#include "services/data/text_files.h"

#include <algorithm>
#include <vector>

#include "platform/dos_paths.h"
#include "platform/files.h"
#include "services/core/errors.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"

namespace zirm {

namespace {

constexpr char kEndOfFile = 26;

// The Linux path of a DOS file name, or "" (with DOSERROR() set) when it names no drive.
std::string linux_path_of(std::string_view dos_name) {
  const std::string path = dos_to_linux(alltrim(dos_name));
  if (path.empty()) set_doserror(kDosInvalidDrive);
  return path;
}

// Writes the bytes to a new file beside `path`; returns its path, or "" after removing
// whatever was made. DOSERROR() tells why it failed.
std::string write_beside(const std::string& path, const std::string& bytes) {
  OpenResult tmp = filesystem().create_temp(path);
  if (!tmp.file) {
    set_doserror(tmp.dos_error);
    return "";
  }
  const std::string tmp_path = tmp.file->path();
  const bool written = tmp.file->write_at(0, bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size()) &&
                       tmp.file->sync();
  const int error = tmp.file->last_error();
  tmp.file.reset();
  if (written) return tmp_path;
  set_doserror(error ? error : kDosDiskFull);
  filesystem().remove(tmp_path);
  return "";
}

Value MEMOREAD_proc(std::vector<Value>& args) { return Value::character(MEMOREAD(text_arg(args, 0))); }

Value MEMOWRIT_proc(std::vector<Value>& args) {
  return Value::logical(MEMOWRIT(text_arg(args, 0), text_arg(args, 1)));
}

}  // namespace

std::string MEMOREAD(std::string_view dos_name) {
  const std::string path = linux_path_of(dos_name);
  if (path.empty()) return "";
  OpenResult in = filesystem().open(path, FileAccess::Read, FileShare::Shared);
  if (!in.file) {
    set_doserror(in.dos_error);
    return "";
  }
  const int64_t size = in.file->size();
  std::string text(static_cast<size_t>(std::clamp<int64_t>(size, 0, kMemoReadLimit)), '\0');
  const int64_t got = in.file->read_at(0, text.data(), text.size());
  if (got < 0) {
    set_doserror(in.file->last_error());
    return "";
  }
  text.resize(static_cast<size_t>(got));
  if (!text.empty() && text.back() == kEndOfFile) text.pop_back();
  set_doserror(kDosOk);
  return text;
}

bool MEMOWRIT(std::string_view dos_name, std::string_view text) {
  const std::string path = linux_path_of(dos_name);
  if (path.empty()) return false;
  // A file another program holds for itself alone may not be replaced, as creating it
  // over that program's open would be refused.
  std::unique_ptr<File> current;
  if (filesystem().exists(path)) {
    OpenResult open = filesystem().open(path, FileAccess::Read, FileShare::Shared);
    if (!open.file) {
      set_doserror(open.dos_error);
      return false;
    }
    current = std::move(open.file);
  }
  std::string bytes(text);
  bytes += kEndOfFile;
  const std::string written = write_beside(path, bytes);
  if (written.empty()) return false;
  const int rc = filesystem().replace(written, path);
  if (rc != kDosOk) {
    filesystem().remove(written);
    set_doserror(rc);
    return false;
  }
  set_doserror(kDosOk);
  return true;
}

ZIRM_PROCEDURE(MEMOREAD, MEMOREAD_proc);
ZIRM_PROCEDURE(MEMOWRIT, MEMOWRIT_proc);

}  // namespace zirm
