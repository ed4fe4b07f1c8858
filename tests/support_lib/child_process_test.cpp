// The children of the tests end with their test: a wait that runs out, an object that
// goes, a test program that dies and a child that lives too long each end the child's
// whole process group.
#include "support_lib/child_process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace zirm::testing {
namespace {

using namespace std::chrono_literals;

// Whether a process still runs (a zombie waiting for its parent does not).
bool runs(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z' && line[paren + 2] != 'X';
}

// Whether the process has stopped running within two seconds.
bool ends_soon(int pid) {
  for (int i = 0; i < 200 && runs(pid); ++i) std::this_thread::sleep_for(10ms);
  return !runs(pid);
}

// A child that starts a grandchild of its own (in its process group), reports the
// grandchild's process id through `report` (as four bytes), and then hangs.
std::function<int()> hanging_with_grandchild(const Pipe& report) {
  return [&report] {
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::pause();
      ::_exit(0);
    }
    for (int shift = 0; shift < 32; shift += 8) report.send(static_cast<char>((grandchild >> shift) & 0xFF));
    ::pause();
    return 0;
  };
}

int read_pid(const Pipe& report, Child* writer) {
  unsigned pid = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::optional<char> byte = report.receive(writer);
    if (!byte) return -1;
    pid |= static_cast<unsigned>(static_cast<unsigned char>(*byte)) << shift;
  }
  return static_cast<int>(pid);
}

TEST(ChildProcessHelper, AWaitThatRunsOutKillsTheWholeGroup) {
  Pipe report;
  Child child(hanging_with_grandchild(report));
  const int grandchild = read_pid(report, &child);
  ASSERT_GT(grandchild, 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(child.wait(300ms), kChildHung);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(child.ended());
  EXPECT_TRUE(ends_soon(grandchild));
}

TEST(ChildProcessHelper, TheObjectGoingKillsTheGroupItStarted) {
  Pipe report;
  int child_pid = -1;
  int grandchild = -1;
  {
    Child child(hanging_with_grandchild(report));
    child_pid = child.pid();
    grandchild = read_pid(report, &child);
    ASSERT_GT(grandchild, 0);
  }
  EXPECT_FALSE(runs(child_pid));
  EXPECT_TRUE(ends_soon(grandchild));
}

TEST(ChildProcessHelper, ExitCodesSignalsAndExceptionsAreReported) {
  EXPECT_EQ(run_in_child([] { return 7; }), 7);
  EXPECT_EQ(run_in_child([]() -> int { throw std::runtime_error("thrown in the child"); }), 99);
  EXPECT_EQ(run_in_child([] {
              ::raise(SIGTERM);
              return 0;
            }),
            128 + SIGTERM);
}

TEST(ChildProcessHelper, AChildThatOutlivesItsLifetimeEnds) {
  Child child([] {
    ::pause();
    return 0;
  }, 1s);
  EXPECT_EQ(child.wait(10s), 128 + SIGALRM);
}

TEST(ChildProcessHelper, AWordAChildNeverSendsIsNotWaitedForPastItsEnd) {
  Pipe word;
  Child child([] { return 5; });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(word.receive(&child).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(child.wait(), 5);
  // A word sent just before the end still arrives.
  Child sender([&] { return word.send('w') ? 0 : 1; });
  EXPECT_EQ(word.receive(&sender), std::optional<char>('w'));
  EXPECT_EQ(sender.wait(), 0);
}

TEST(ChildProcessHelper, AStationThatNeverGetsReadyIsKilledAtTheDeadline) {
  ChildProcess stuck(
      [] {
        ::pause();
        return 0;
      },
      300ms);
  EXPECT_FALSE(stuck.wait_ready());
  EXPECT_EQ(stuck.release(), kChildHung);
  ChildProcess ready([] { return 0; }, 300ms);
  EXPECT_TRUE(ready.wait_ready());
  EXPECT_EQ(ready.release(), 0);
}

TEST(ChildProcessHelper, AChildDiesWithTheProgramThatStartedIt) {
  // The middle process starts a child and ends without waiting for it (a test program
  // killed while its child hangs): the child ends too.
  Pipe report;
  Child middle([&] {
    auto* orphan = new Child([] {
      ::pause();
      return 0;
    });
    const int pid = orphan->pid();
    for (int shift = 0; shift < 32; shift += 8) report.send(static_cast<char>((pid >> shift) & 0xFF));
    ::_exit(0);  // no destructor runs, as when the program is killed
    return 0;
  });
  const int orphan = read_pid(report, &middle);
  ASSERT_GT(orphan, 0);
  EXPECT_EQ(middle.wait(), 0);
  EXPECT_TRUE(ends_soon(orphan));
}

}  // namespace
}  // namespace zirm::testing
