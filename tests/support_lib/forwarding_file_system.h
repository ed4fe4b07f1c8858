#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

namespace zirm::testing {

// The platform's file system, every call passed on: a test's file system derives from it
// and overrides only the calls it changes (open_no_link stays the base's, which goes
// through open(), so that an override of open() sees those opens too).
class ForwardingFileSystem : public FileSystem {
 public:
  OpenResult open(const std::string& path, FileAccess access, FileShare share) override {
    return base().open(path, access, share);
  }
  OpenResult create(const std::string& path, FileShare share) override { return base().create(path, share); }
  OpenResult create_temp(const std::string& beside) override { return base().create_temp(beside); }
  int replace(const std::string& from, const std::string& to) override { return base().replace(from, to); }
  int remove(const std::string& path) override { return base().remove(path); }
  int rename(const std::string& from, const std::string& to) override { return base().rename(from, to); }
  bool exists(const std::string& path) override { return base().exists(path); }
  bool is_dir(const std::string& path) override { return base().is_dir(path); }
  std::vector<DirEntry> list_dir(const std::string& path) override { return base().list_dir(path); }

 protected:
  static FileSystem& base() { return platform_filesystem(); }
};

}  // namespace zirm::testing
