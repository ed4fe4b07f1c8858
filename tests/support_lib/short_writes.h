// A file system over the platform's whose writes can be made to fall short as they do on a
// full disk: half the bytes written and "disk full" as the file's last error. The test
// chooses which files it affects and which writes: every one from now on, or only the nth.
// Its reads can be made to fail as on a damaged disk ("read fault").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support_lib/forwarding_file_system.h"

namespace zirm::testing {

class ShortWriteFileSystem final : public ForwardingFileSystem {
 public:
  // The files whose writes may fall short: all opened through it, or only new
  // temporary files (the replacements that PACK, INDEX and the like write).
  enum class Files { All, NewTemporary };
  explicit ShortWriteFileSystem(Files files = Files::All) : files_(files) {}

  // Every later write falls short.
  void fail_every_write() { every_ = true; }
  // Only the nth later write falls short (0: none); ends fail_every_write().
  void fail_nth_write(int n) {
    every_ = false;
    countdown_ = n;
  }
  // Every later read fails (or succeeds again).
  void fail_every_read(bool fail = true) { reads_fail_ = fail; }
  // How many writes fell short.
  int failures() const { return failures_; }

  OpenResult open(const std::string& path, FileAccess access, FileShare share) override;
  OpenResult open_no_link(const std::string& path, FileAccess access, FileShare share) override;
  OpenResult create(const std::string& path, FileShare share) override;
  OpenResult create_temp(const std::string& beside) override;

 private:
  class ShortFile;
  OpenResult wrap(OpenResult r);
  // Whether the write now being made falls short, counting it when it does.
  bool this_write_fails();

  Files files_;
  bool every_ = false;
  int countdown_ = 0;
  int failures_ = 0;
  bool reads_fail_ = false;
};

}  // namespace zirm::testing
