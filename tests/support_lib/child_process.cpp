/*
 * Forks test children and bounds every wait for them. Child owns one forked process in its own
 * process group and reaps it through ended(), wait() or kill(). Once reaped, the exit code is
 * cached in code_ and later calls answer from it. Pipe carries single bytes with a deadline.
 * ChildProcess joins two Pipes and a Child into a handshake: the child runs setup, sends 'r' on
 * ready_pipe_, then blocks on go_pipe_ until release() sends 'g'. Its members are declared so that
 * both pipes exist before the fork in child_'s constructor.
 */
#include "support_lib/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <thread>

namespace zirm::testing {

namespace {

using Clock = std::chrono::steady_clock;

// The code follows the shell's convention: a normal exit gives its status, and a signal gives 128
// plus its number, so SIGKILL (9) reads as 137.
int code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

int run_guarded(const std::function<int()>& fn) {
  try {
    return fn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[ child    ] process %d: %s\n", static_cast<int>(::getpid()), e.what());
  } catch (...) {
    std::fprintf(stderr, "[ child    ] process %d: an exception\n", static_cast<int>(::getpid()));
  }
  std::fflush(stderr);
  // 99 marks a thrown exception. stderr is flushed because the child leaves by _exit, which skips
  // stdio flushing.
  return 99;
}

void prepare_child(int parent, std::chrono::seconds lifetime) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // PR_SET_PDEATHSIG covers only a parent that dies after the call. A parent that died earlier has
  // already left the child reparented, so getppid no longer matches.
  if (::getppid() != parent) ::_exit(kChildHung);  // the test program is already gone
  // SIGALRM's default action ends the child after lifetime seconds, and wait() then reports 128 +
  // SIGALRM.
  if (lifetime.count() > 0) ::alarm(static_cast<unsigned>(lifetime.count()));
}

Child::Child(const std::function<int()>& fn, std::chrono::seconds lifetime) {
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  // fork returns 0 in the child, which never leaves this block. A failed fork leaves pid_
  // negative, and ended() then reports true while wait() returns 128.
  if (pid_ == 0) {
    prepare_child(parent, lifetime);
    ::_exit(run_guarded(fn));
  }
  // Set on both sides, so that the group exists whichever side runs first.
  if (pid_ > 0) ::setpgid(pid_, pid_);
}

Child Child::adopt(int pid) {
  // No setpgid from this side: a child that makes a session of its own (forkpty) could
  // not, once it leads a group.
  Child c;
  c.pid_ = pid;
  return c;
}

// The moved-from object gets pid_ -1, so its destructor kills nothing.
Child::Child(Child&& other) noexcept : pid_(other.pid_), code_(other.code_) { other.pid_ = -1; }

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    kill();
    pid_ = other.pid_;
    code_ = other.code_;
    other.pid_ = -1;
  }
  return *this;
}

Child::~Child() {
  // Only a child that has not been reaped is killed, and kill() blocks until it is reaped.
  if (pid_ > 0 && code_ < 0) kill();
}

bool Child::ended() {
  if (pid_ <= 0 || code_ >= 0) return true;
  int status = 0;
  const pid_t got = ::waitpid(pid_, &status, WNOHANG);
  // waitpid returns 0 while the child still runs. EINTR leaves code_ unset, so the next call
  // simply tries again.
  if (got == pid_) code_ = code_of(status);
  else if (got < 0 && errno != EINTR) code_ = 128;  // not ours to wait for any more
  return code_ >= 0;
}

int Child::wait(std::chrono::milliseconds deadline) {
  if (pid_ <= 0) return 128;
  const auto until = Clock::now() + deadline;
  // The polling sleeps 1, 2, 4, 8 and 16 ms, then 20 ms each round, so a quick child is seen soon
  // and a slow one costs few wakeups.
  auto pause = std::chrono::milliseconds(1);
  while (!ended()) {
    if (Clock::now() >= until) {
      std::fprintf(stderr, "[ child    ] process %d did not end within %lld ms: its process group is killed\n", pid_,
                   static_cast<long long>(deadline.count()));
      kill();
      return kChildHung;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  return code_;
}

int Child::kill() {
  // A reaped child returns its cached code, and an object without a child returns code_ unchanged.
  if (pid_ <= 0 || code_ >= 0) return code_;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);  // in case the group was never made
  int status = 0;
  // Without WNOHANG this blocks until the killed child is reaped, retrying on EINTR.
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) return code_ = 128;
  }
  return code_ = code_of(status);
}

Pipe::Pipe() {
  // A failed pipe leaves both ends at -1, so send() returns false and receive() returns nothing at
  // once.
  if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
}

Pipe::~Pipe() {
  for (int fd : fds_) {
    if (fd >= 0) ::close(fd);
  }
}

// A write that does not put exactly one byte counts as a failure.
bool Pipe::send(char byte) const { return fds_[1] >= 0 && ::write(fds_[1], &byte, 1) == 1; }

std::optional<char> Pipe::receive(Child* writer, std::chrono::milliseconds deadline) const {
  if (fds_[0] < 0) return std::nullopt;
  const auto until = Clock::now() + deadline;
  for (;;) {
    struct pollfd p = {fds_[0], POLLIN, 0};
    // Polling in 20 ms slices lets the writer's end and the deadline be checked between them.
    if (::poll(&p, 1, 20) > 0) {
      char byte = 0;
      if (::read(fds_[0], &byte, 1) == 1) return byte;
    }
    // A writer that ended may have written just before: one more look without waiting.
    const bool gone = writer != nullptr && writer->ended();
    if (gone || Clock::now() >= until) {
      struct pollfd last = {fds_[0], POLLIN, 0};
      char byte = 0;
      if (::poll(&last, 1, 0) > 0 && ::read(fds_[0], &byte, 1) == 1) return byte;
      return std::nullopt;
    }
  }
}

ChildProcess::ChildProcess(std::function<int()> setup, std::chrono::milliseconds deadline)
    : deadline_(deadline),
      child_([this, setup = std::move(setup)] {
        // A non-zero setup result becomes the exit code without a ready byte, so wait_ready() sees
        // the child end instead.
        const int rc = setup();
        if (rc != 0) return rc;
        // 98 means the ready byte could not be written.
        if (!ready_pipe_.send('r')) return 98;
        // The child waits at most kChildLifetime for the go byte and exits 0 either way.
        go_pipe_.receive(nullptr, kChildLifetime);
        return 0;
      }) {}

bool ChildProcess::wait_ready() {
  if (ready_) return true;
  if (status_ >= 0) return false;
  // Passing child_ stops the wait early when the child ends without sending.
  ready_ = ready_pipe_.receive(&child_, deadline_).has_value();
  // A child that ended without sending the ready byte is not marked hung. release() collects its
  // own exit code.
  if (!ready_ && !child_.ended()) {
    std::fprintf(stderr, "[ child    ] process %d did not get ready within %lld ms: its process group is killed\n",
                 child_.pid(), static_cast<long long>(deadline_.count()));
    child_.kill();
    // With status_ set, later calls to wait_ready() and release() return at once.
    status_ = kChildHung;
  }
  return ready_;
}

int ChildProcess::release() {
  if (status_ >= 0) return status_;
  // The go byte is sent only to a ready child. Otherwise release() just waits for the child to end
  // on its own.
  if (wait_ready()) go_pipe_.send('g');
  if (status_ < 0) status_ = child_.wait(deadline_);
  return status_;
}

int run_in_child(const std::function<int()>& fn, std::chrono::milliseconds deadline) {
  // After wait() the child is reaped or killed, so the destructor kills nothing more.
  Child child(fn);
  return child.wait(deadline);
}

}  // namespace zirm::testing
