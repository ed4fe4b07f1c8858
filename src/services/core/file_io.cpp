#include "services/core/file_io.h"

#include "base/runtime_state.h"

namespace zirm {

namespace {

DiskFullHandler& disk_full_slot() {
  static DiskFullHandler handler;
  return handler;
}

ErrorInfo file_error(ErrorKind kind, const std::string& name, int dos_error) {
  ErrorInfo info;
  info.kind = kind;
  info.name = name;
  info.dos_error = dos_error;
  return info;
}

}  // namespace

DiskFullHandler set_disk_full_handler(DiskFullHandler handler) {
  DiskFullHandler old = std::move(disk_full_slot());
  disk_full_slot() = std::move(handler);
  return old;
}

void write_whole(File& file, uint64_t offset, const void* data, size_t n) {
  for (;;) {
    const int64_t written = file.write_at(offset, data, n);
    if (written == static_cast<int64_t>(n)) return;
    set_doserror(file.last_error() ? file.last_error() : kDosDiskFull);
    bool again = false;
    try {
      again = disk_full_slot() && disk_full_slot()();
    } catch (OperationAbandoned& abandoned) {
      if (abandoned.file.empty()) abandoned.file = file.path();
      throw;
    }
    if (!again) break;
  }
  raise_disk_full(file.path(), doserror());
}

void raise_open_error(const std::string& name, int dos_error) {
  set_doserror(dos_error);
  // Not a sharing conflict: the open error is shown, whatever an earlier open left.
  set_neterr(false);
  raise_error(file_error(ErrorKind::OpenError, name, dos_error));
}

void raise_disk_full(const std::string& name, int dos_error) {
  set_doserror(dos_error ? dos_error : kDosDiskFull);
  raise_error(file_error(ErrorKind::DiskFull, name, dos_error));
}

RuntimeError io_failure(const std::string& path, int dos_error) {
  return RuntimeError(file_error(ErrorKind::DiskFull, path, dos_error));
}

RuntimeError open_failure(const std::string& path, int dos_error) {
  return RuntimeError(file_error(ErrorKind::OpenError, path, dos_error));
}

namespace {

// Writes a file beside `path` (`fill` writes its content), forces it to the disk and, when
// `take_name`, renames it to `path`. A failure removes it and raises the error as
// write_replacement() tells.
std::unique_ptr<File> write_beside(const std::string& path, const std::function<void(File&)>& fill,
                                   const std::string& name, bool take_name) {
  OpenResult tmp = filesystem().create_temp(path);
  if (!tmp.file) raise_open_error(name.empty() ? path : name, tmp.dos_error);
  const std::string tmp_path = tmp.file->path();
  try {
    // The new file is held exclusive before it takes the old one's name, so that no
    // other process can open it in between.
    tmp.file->set_share(FileShare::Exclusive);
    fill(*tmp.file);
    if (!tmp.file->sync()) throw io_failure(path, tmp.file->last_error());
    const int rc = take_name ? filesystem().replace(tmp_path, path) : kDosOk;
    // A name the system will not let the new file take (a directory, a link, a file of
    // another user in a folder with the sticky bit) is an open error, not a full disk.
    if (rc != kDosOk && rc != kDosDiskFull) throw open_failure(path, rc);
    if (rc != kDosOk) throw io_failure(path, rc);
  } catch (const RuntimeError& e) {
    filesystem().remove(tmp_path);
    ErrorInfo info = e.info();
    info.procname.clear();
    if (!name.empty()) info.name = name;
    set_doserror(info.dos_error ? info.dos_error : kDosDiskFull);
    if (info.kind == ErrorKind::OpenError) set_neterr(false);
    raise_error(std::move(info));
  } catch (...) {
    filesystem().remove(tmp_path);
    throw;
  }
  return std::move(tmp.file);
}

}  // namespace

std::unique_ptr<File> write_replacement(const std::string& path, const std::function<void(File&)>& fill,
                                        const std::string& name) {
  return write_beside(path, fill, name, true);
}

std::unique_ptr<File> write_staged(const std::string& path, const std::function<void(File&)>& fill,
                                   const std::string& name) {
  return write_beside(path, fill, name, false);
}

void write_exact(File& out, uint64_t offset, const void* data, size_t n) {
  if (out.write_at(offset, data, n) == static_cast<int64_t>(n)) return;
  throw io_failure(out.path(), out.last_error() ? out.last_error() : kDosDiskFull);
}

ZIRM_RUNTIME_STATE(disk_full_handler, Core, [] { set_disk_full_handler(nullptr); });

}  // namespace zirm
