/*
 * Forks a child onto a new 25-by-80 pseudo-terminal and collects what it writes from the master
 * side. wait_for() polls in 100 ms steps until the text turns up past what earlier waits consumed.
 * finish() keeps reading while the child runs so it cannot block on output, waits out the rest of
 * the deadline, then takes what is still buffered.
 */
#include "support_lib/pty_child.h"

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace zirm::testing {

namespace {

constexpr int kDeadlineMs = 20000;

// forkpty, with the child prepared as every test child is.
int fork_on_pty(int* master, const std::function<int()>& fn) {
  struct winsize ws = {25, 80, 0, 0};
  const pid_t parent = ::getpid();
  const pid_t pid = ::forkpty(master, nullptr, nullptr, &ws);
  // The child ends with _exit and run_guarded(fn)'s result, so it never returns into the test.
  if (pid == 0) {
    prepare_child(parent);
    ::_exit(run_guarded(fn));
  }
  return pid;
}

}  // namespace

PtyChild::PtyChild(const std::function<int()>& fn) : child_(Child::adopt(fork_on_pty(&master_, fn))) {}

PtyChild::~PtyChild() {
  child_.kill();
  if (master_ >= 0) ::close(master_);
}

bool PtyChild::read_some(int timeout_ms) {
  struct pollfd p = {master_, POLLIN, 0};
  const int n = ::poll(&p, 1, timeout_ms);
  // A timeout or an interrupted poll counts as keep going; only a poll error stops the caller.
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
    // Starting at seen_ makes two waits for the same text need two separate appearances.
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
  if (status_ >= 0) return status_;
  // Keep draining the terminal so the child never blocks on a full buffer.
  const auto deadline = std::chrono::steady_clock::now() + kChildDeadline;
  while (!child_.ended() && std::chrono::steady_clock::now() < deadline) {
    if (!read_some(50)) break;  // the terminal is closed: the child is ending
  }
  // The wait gets what is left of the deadline, clamped to zero when draining used it all.
  status_ = child_.wait(std::chrono::duration_cast<std::chrono::milliseconds>(
      std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration(0))));
  for (;;) {
    struct pollfd p = {master_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || !read_some(0)) break;
  }
  return status_;
}

}  // namespace zirm::testing
