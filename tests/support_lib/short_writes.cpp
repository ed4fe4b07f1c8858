/*
 * Wraps the files that the platform file system opens or creates in a ShortFile, which asks its
 * owning ShortWriteFileSystem before each read and write. The owner's flags and countdown are
 * shared by every file it has wrapped, so one countdown spans writes to all of them. In
 * NewTemporary mode, open, open_no_link and create return the platform's result unwrapped; only
 * create_temp wraps.
 */
#include "support_lib/short_writes.h"

#include "support_lib/forwarding_file_system.h"

namespace zirm::testing {

class ShortWriteFileSystem::ShortFile final : public ForwardingFile {
 public:
  ShortFile(std::unique_ptr<File> inner, ShortWriteFileSystem& owner) : ForwardingFile(std::move(inner)), owner_(owner) {}
  int64_t read_at(uint64_t o, void* b, size_t n) override {
    if (!owner_.reads_fail_) return ForwardingFile::read_at(o, b, n);
    // The read touches nothing and reports -1 with the read-fault code as the file's last error.
    last_error_ = kDosReadFault;
    return -1;
  }
  int64_t write_at(uint64_t o, const void* b, size_t n) override {
    if (!owner_.this_write_fails()) return ForwardingFile::write_at(o, b, n);
    // Half the request is passed on, rounded down: a 100-byte write stores 50 and returns what the
    // inner file reports.
    const int64_t written = inner().write_at(o, b, n / 2);
    last_error_ = kDosDiskFull;
    return written;
  }

 private:
  ShortWriteFileSystem& owner_;
};

bool ShortWriteFileSystem::this_write_fails() {
  // every_ short-circuits, so the countdown is not consumed while it is set. After
  // fail_nth_write(3), the countdown goes 3→2, then 2→1, then 1→0, and only that third write
  // fails. At 0 it stays 0.
  const bool fails = every_ || (countdown_ > 0 && --countdown_ == 0);
  if (fails) ++failures_;
  return fails;
}

OpenResult ShortWriteFileSystem::wrap(OpenResult r) {
  // A failed open with no file is returned as it is.
  if (r.file) r.file = std::make_unique<ShortFile>(std::move(r.file), *this);
  return r;
}

OpenResult ShortWriteFileSystem::open(const std::string& path, FileAccess access, FileShare share) {
  OpenResult r = platform_filesystem().open(path, access, share);
  if (files_ == Files::NewTemporary) return r;
  return wrap(std::move(r));
}

OpenResult ShortWriteFileSystem::open_no_link(const std::string& path, FileAccess access, FileShare share) {
  OpenResult r = platform_filesystem().open_no_link(path, access, share);
  if (files_ == Files::NewTemporary) return r;
  return wrap(std::move(r));
}

OpenResult ShortWriteFileSystem::create(const std::string& path, FileShare share) {
  OpenResult r = platform_filesystem().create(path, share);
  if (files_ == Files::NewTemporary) return r;
  return wrap(std::move(r));
}

OpenResult ShortWriteFileSystem::create_temp(const std::string& beside) {
  return wrap(platform_filesystem().create_temp(beside));
}


}  // namespace zirm::testing
