// A second process for the sharing tests: it runs a function in a forked child that
// opens its own files (and so holds its own locks), tells the parent when it is ready,
// and waits for the parent's word before it ends.
#pragma once

#include <functional>

namespace zirm::testing {

class ChildProcess {
 public:
  // `setup` runs in the child; its result is the child's exit code unless it is 0, in
  // which case the child reports ready, waits for release() and exits 0. An exception
  // in the child exits 99.
  explicit ChildProcess(std::function<int()> setup);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits until the child has run its set-up; false when it ended instead.
  bool wait_ready();
  // Lets the child end (once it is ready), and returns its exit code.
  int release();

 private:
  int pid_ = -1;
  int ready_fd_ = -1;
  int go_fd_ = -1;
  int status_ = -1;
  bool ready_ = false;
};

// Runs a function in a forked child and returns its result (the exit code, 0-255).
int run_in_child(const std::function<int()>& fn);

}  // namespace zirm::testing
