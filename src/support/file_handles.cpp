#include "support/file_handles.h"

#include <map>
#include <memory>
#include <string>

#include "base/runtime_state.h"
#include "platform/dos_paths.h"
#include "platform/files.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/value.h"

namespace zirm {

namespace {

// DOS gives the program handles 0-4 for its standard devices; files get the next ones.
constexpr int kFirstHandle = 5;
constexpr int kDosInvalidFunction = 1;
constexpr int kDosSeekError = 25;

struct OpenHandle {
  std::unique_ptr<File> file;
  uint64_t position = 0;
};

struct HandleTable {
  std::map<int, OpenHandle> open;
  int error = 0;
};

HandleTable& table() {
  static HandleTable t;
  return t;
}

int fail(int code) {
  table().error = code;
  return -1;
}

OpenHandle* find(int handle) {
  auto it = table().open.find(handle);
  return it == table().open.end() ? nullptr : &it->second;
}

int add(std::unique_ptr<File> file) {
  int handle = kFirstHandle;
  while (table().open.count(handle)) ++handle;
  table().open[handle] = OpenHandle{std::move(file), 0};
  return handle;
}

FileShare share_of(int access) {
  switch (access & 0x70) {
    case kFileDenyAll:
    case kFileDenyWrite:
    case kFileDenyRead: return FileShare::Exclusive;
    default: return FileShare::Shared;
  }
}

// The Linux path of a file name; "" (after recording the error) for a drive that does
// not exist.
std::string path_of(std::string_view name) {
  const std::string path = dos_to_linux(rtrim(name));
  if (path.empty()) table().error = kDosInvalidDrive;
  return path;
}

Value FOPEN_proc(std::vector<Value>& args) {
  return Value::number(FOPEN(text_arg(args, 0), int_arg(args, 1, kFileReadWrite)));
}

Value FCREATE_proc(std::vector<Value>& args) {
  return Value::number(FCREATE(text_arg(args, 0), int_arg(args, 1, 0)));
}

Value FCLOSE_proc(std::vector<Value>& args) { return Value::logical(FCLOSE(int_arg(args, 0, -1))); }

Value FWRITE_proc(std::vector<Value>& args) {
  std::optional<int64_t> count;
  if (arg_is_number(args, 2)) count = int_arg(args, 2, 0);
  return Value::number(static_cast<double>(FWRITE(int_arg(args, 0, -1), text_arg(args, 1), count)));
}

Value FSEEK_proc(std::vector<Value>& args) {
  return Value::number(static_cast<double>(FSEEK(int_arg(args, 0, -1), int_arg(args, 1, 0), int_arg(args, 2, 0))));
}

Value FERROR_proc(std::vector<Value>&) { return Value::number(FERROR()); }

}  // namespace

int FOPEN(std::string_view name, int access) {
  table().error = kDosOk;
  const std::string path = path_of(name);
  if (path.empty()) return -1;
  const FileAccess mode = (access & 3) == kFileRead ? FileAccess::Read : FileAccess::ReadWrite;
  OpenResult r = filesystem().open(path, mode, share_of(access));
  if (!r.file) return fail(r.dos_error);
  return add(std::move(r.file));
}

int FCREATE(std::string_view name, int /*attribute*/) {
  table().error = kDosOk;
  const std::string path = path_of(name);
  if (path.empty()) return -1;
  OpenResult r = filesystem().create(path, FileShare::Shared);
  if (!r.file) return fail(r.dos_error);
  return add(std::move(r.file));
}

bool FCLOSE(int handle) {
  table().error = kDosOk;
  if (table().open.erase(handle) == 0) {
    fail(kDosInvalidHandle);
    return false;
  }
  return true;
}

int64_t FWRITE(int handle, std::string_view bytes, std::optional<int64_t> count) {
  table().error = kDosOk;
  OpenHandle* h = find(handle);
  if (!h) {
    fail(kDosInvalidHandle);
    return 0;
  }
  if (count && *count >= 0 && static_cast<uint64_t>(*count) < bytes.size()) bytes = bytes.substr(0, *count);
  if (bytes.empty()) return 0;
  const int64_t written = h->file->write_at(h->position, bytes.data(), bytes.size());
  if (written < 0) {
    fail(h->file->last_error() ? h->file->last_error() : kDosWriteFault);
    return 0;
  }
  h->position += static_cast<uint64_t>(written);
  if (static_cast<size_t>(written) < bytes.size()) fail(kDosWriteFault);
  return written;
}

int64_t FSEEK(int handle, int64_t offset, int origin) {
  table().error = kDosOk;
  OpenHandle* h = find(handle);
  if (!h) return fail(kDosInvalidHandle);
  int64_t base = 0;
  switch (origin) {
    case 0: break;
    case 1: base = static_cast<int64_t>(h->position); break;
    case 2:
      base = h->file->size();
      if (base < 0) return fail(h->file->last_error() ? h->file->last_error() : kDosSeekError);
      break;
    default: return fail(kDosInvalidFunction);
  }
  const int64_t target = base + offset;
  if (target < 0) return fail(kDosSeekError);
  h->position = static_cast<uint64_t>(target);
  return target;
}

int FERROR() { return table().error; }
void set_ferror(int code) { table().error = code; }

void close_all_file_handles() { table().open.clear(); }

ZIRM_PROCEDURE(FOPEN, FOPEN_proc);
ZIRM_PROCEDURE(FCREATE, FCREATE_proc);
ZIRM_PROCEDURE(FCLOSE, FCLOSE_proc);
ZIRM_PROCEDURE(FWRITE, FWRITE_proc);
ZIRM_PROCEDURE(FSEEK, FSEEK_proc);
ZIRM_PROCEDURE(FERROR, FERROR_proc);

ZIRM_RUNTIME_STATE(file_handles, Support, [] { table() = HandleTable{}; });

}  // namespace zirm
