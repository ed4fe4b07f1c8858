// Making a directory current for a test, with the drive map following it.
#pragma once

#include <filesystem>

namespace zirm::testing {

// Makes a directory the process's current directory, with the drive map read afresh, for
// as long as it lives; the directory before it is current again at its end.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& dir);
  ~CurrentDirectory();
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::filesystem::path before_;
};

}  // namespace zirm::testing
