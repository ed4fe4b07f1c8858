#include "support_lib/pty_child.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>

namespace zirm::testing {

namespace {
constexpr int kDeadlineMs = 20000;
}

PtyChild::PtyChild(const std::function<int()>& fn) {
  struct winsize ws = {25, 80, 0, 0};
  pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ == 0) {
    int code = 99;
    try {
      code = fn();
    } catch (...) {
    }
    ::_exit(code);
  }
}

PtyChild::~PtyChild() {
  if (status_ < 0 && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

bool PtyChild::read_some(int timeout_ms) {
  struct pollfd p = {master_, POLLIN, 0};
  const int n = ::poll(&p, 1, timeout_ms);
  if (n <= 0) return n == 0 || errno == EINTR;
  char buf[1024];
  const ssize_t got = ::read(master_, buf, sizeof buf);
  if (got <= 0) return false;  // EIO: the child side is closed
  output_.append(buf, static_cast<size_t>(got));
  return true;
}

bool PtyChild::wait_for(std::string_view text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
  for (;;) {
    const size_t at = output_.find(text, seen_);
    if (at != std::string::npos) {
      seen_ = at + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (!read_some(100)) return false;
  }
}

void PtyChild::type(std::string_view bytes) {
  [[maybe_unused]] ssize_t n = ::write(master_, bytes.data(), bytes.size());
}

int PtyChild::finish() {
  if (status_ >= 0) return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  // Keep draining the terminal so the child never blocks on a full buffer.
  for (;;) {
    int st = 0;
    const pid_t got = ::waitpid(pid_, &st, WNOHANG);
    if (got == pid_) {
      status_ = st;
      break;
    }
    if (!read_some(50)) {
      ::waitpid(pid_, &st, 0);
      status_ = st;
      break;
    }
  }
  for (;;) {
    struct pollfd p = {master_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !read_some(0)) break;
  }
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

}  // namespace zirm::testing
