// Second processes for the tests: other stations that open their own files (and so hold
// their own locks), programs killed at random moments, a terminal's job control.
//
// Every child ends with its test, whatever the test's assertions do: it runs in a process
// group of its own; every wait for it (for a word from it, for its end) has a deadline,
// after which the group is killed and the wait fails; the object that started it kills
// a group still running when it goes (so an assertion that leaves the test early leaves
// nothing behind); and the child itself dies with the test program and when it outlives
// kChildLifetime, which frees a parent stuck in a lock the child holds.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace zirm::testing {

// How long a test waits on a child before it takes the child to hang. Generous: the
// children of these tests end in seconds even on a loaded machine.
inline constexpr std::chrono::milliseconds kChildDeadline{60000};
// How long a child may live at all.
inline constexpr std::chrono::seconds kChildLifetime{120};
// What a wait reports for a child that had not ended by its deadline (and was killed).
inline constexpr int kChildHung = 124;

// A forked child running a function in a process group of its own.
class Child {
 public:
  // `fn` runs in the child; its result is the child's exit code (99 when it throws).
  explicit Child(const std::function<int()>& fn, std::chrono::seconds lifetime = kChildLifetime);
  // Takes over a child forked elsewhere (by forkpty, say) that called prepare_child().
  static Child adopt(int pid);
  // None yet.
  Child() = default;
  ~Child();
  Child(Child&& other) noexcept;
  // Kills the child this one held, if it still runs, and takes over the other's.
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int pid() const { return pid_; }
  // Waits for the child to end: its exit code, 128 + the signal that ended it, or
  // kChildHung when the deadline passed first (the group is killed then).
  int wait(std::chrono::milliseconds deadline = kChildDeadline);
  // Whether the child has ended (it is reaped then), without waiting.
  bool ended();
  // Kills the child's process group now and reaps the child; what wait() reports.
  int kill();

 private:
  int pid_ = -1;
  int code_ = -1;  // once reaped
};

// What a child forked elsewhere does first, as Child does for its own: a process group
// of its own (unless it leads a session already), death with the test program (`parent`,
// the test's process id from before the fork), and an end after `lifetime` (0: none; the
// end survives an exec).
void prepare_child(int parent, std::chrono::seconds lifetime = kChildLifetime);

// Runs a child's function: its result, or 99 when it throws (what it threw is printed).
int run_guarded(const std::function<int()>& fn);

// A one-way channel for single bytes between a test and its children: made before the
// fork, so that both ends are open on both sides.
class Pipe {
 public:
  Pipe();
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool send(char byte) const;
  // The next byte; nothing when the deadline passes first, or when `writer` (the child
  // that should send it) ends without sending it.
  std::optional<char> receive(Child* writer = nullptr, std::chrono::milliseconds deadline = kChildDeadline) const;

 private:
  int fds_[2] = {-1, -1};
};

// A child that runs its set-up, tells the test it is ready, and holds on (to its open
// files and locks) until the test lets it go.
class ChildProcess {
 public:
  // `setup` runs in the child; its result is the child's exit code unless it is 0, in
  // which case the child reports ready, waits for release() and exits 0. An exception
  // in the child exits 99. `deadline` bounds each wait for the child.
  explicit ChildProcess(std::function<int()> setup, std::chrono::milliseconds deadline = kChildDeadline);
  ~ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits until the child has run its set-up; false when it ended instead, or hung.
  bool wait_ready();
  // Lets the child end (once it is ready), and returns its exit code (kChildHung when it
  // did not report or end in time).
  int release();

 private:
  std::chrono::milliseconds deadline_;
  Pipe ready_pipe_;
  Pipe go_pipe_;
  Child child_;
  bool ready_ = false;
  int status_ = -1;
};

// Runs a function in a forked child and returns what Child::wait() reports.
int run_in_child(const std::function<int()>& fn, std::chrono::milliseconds deadline = kChildDeadline);

}  // namespace zirm::testing
