#include "support_lib/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zirm::testing {

namespace {

int wait_for(int pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

int guarded(const std::function<int()>& fn) {
  try {
    return fn();
  } catch (...) {
    return 99;
  }
}

}  // namespace

ChildProcess::ChildProcess(std::function<int()> setup) {
  // A child that ended early must not take the test program down with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  int ready[2], go[2];
  if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(ready[0]);
    ::close(go[1]);
    const int rc = guarded(setup);
    if (rc != 0) ::_exit(rc);
    char c = 'r';
    if (::write(ready[1], &c, 1) != 1) ::_exit(98);
    [[maybe_unused]] const ssize_t r = ::read(go[0], &c, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(go[0]);
  ready_fd_ = ready[0];
  go_fd_ = go[1];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && status_ < 0) release();
}

bool ChildProcess::wait_ready() {
  if (ready_) return true;
  char c;
  ready_ = ::read(ready_fd_, &c, 1) == 1;
  return ready_;
}

int ChildProcess::release() {
  if (status_ >= 0) return status_;
  // The child reports ready (or ends) before it is let go.
  wait_ready();
  char c = 'g';
  [[maybe_unused]] const ssize_t w = ::write(go_fd_, &c, 1);
  ::close(go_fd_);
  ::close(ready_fd_);
  status_ = wait_for(pid_);
  return status_;
}

int run_in_child(const std::function<int()>& fn) {
  const int pid = ::fork();
  if (pid == 0) ::_exit(guarded(fn));
  return wait_for(pid);
}

}  // namespace zirm::testing
