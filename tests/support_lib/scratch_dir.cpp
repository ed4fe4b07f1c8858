/*
 * Makes a fresh scratch directory for each test and removes it with its contents, reads and writes
 * whole files as raw bytes, and runs a shell command as a Child whose standard output comes back
 * through a pipe. In run_command, reading the output and waiting for the child draw on one shared
 * deadline, so the second wait gets only what the first one left.
 */
#include "support_lib/scratch_dir.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "support_lib/child_process.h"

namespace zirm::testing {

ScratchDir::ScratchDir() {
  // The serial is shared by all instances, so two directories made in this process differ in name
  // even when random_device repeats a number; create_directory returns false for a name that
  // already exists, and the loop tries again up to 100 times.
  static std::atomic<unsigned> serial{0};
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = base / ("zirm-test-" + std::to_string(rd()) + "-" + std::to_string(serial++));
    if (std::filesystem::create_directory(path_)) return;
  }
  throw std::runtime_error("cannot make a scratch directory");
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing; a directory that cannot be removed
  // is left behind.
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string run_command(const std::string& command, int* status) {
  // The command is a child like any other: its own process group, a deadline on the wait.
  std::string out;
  int fds[2];
  if (::pipe(fds) != 0) {
    if (status) *status = -1;
    return out;
  }
  // In the child, standard output is redirected into the pipe's write end and both original ends
  // are closed; 127 is returned only when execl fails to start the shell.
  Child child([&] {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    return 127;
  });
  ::close(fds[1]);
  const auto until = std::chrono::steady_clock::now() + kChildDeadline;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    struct pollfd p = {fds[0], POLLIN, 0};
    // The loop ends on the deadline, a poll timeout or poll error, or (below) end of file or a
    // read error.
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[4096];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  // A negative remainder is clamped to zero, so a child still running is not given extra time;
  // kChildHung becomes status -1.
  const int code = child.wait(std::max(left, std::chrono::milliseconds(0)));
  if (status) *status = code == kChildHung ? -1 : code;
  return out;
}

}  // namespace zirm::testing
