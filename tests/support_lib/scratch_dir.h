// A fresh directory under the system's temporary directory for one test, removed with
// everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zirm::testing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of a file in the directory, as text.
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The whole content of a file ("" when it cannot be read).
std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);

// Runs a command through the shell, as a child (child_process.h) with a deadline, and
// returns its standard output; `status` gets the exit status (-1 when it did not end
// in time and was killed).
std::string run_command(const std::string& command, int* status = nullptr);

}  // namespace zirm::testing
