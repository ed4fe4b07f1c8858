// Several copies of the shell on one folder, started at the same moment: real processes
// in their own pseudo-terminals, racing for the same files.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pty_harness.h"
#include "shell_session.h"

namespace zirm::e2e {
namespace {

constexpr int kCopies = 8;
constexpr int kRuns = 20;

// What one copy showed once it settled: the main menu, or the error panel.
enum class Settled { Menu, ErrorPanel, Nothing };

Settled settled(const PtySession& s) {
  if (s.row_text(6).find("An unrecoverable error has occurred") != std::string::npos) return Settled::ErrorPanel;
  if (s.row_text(11).find("Program Name") != std::string::npos && !bar_text(s).empty()) return Settled::Menu;
  return Settled::Nothing;
}

// Starts `kCopies` copies in the folder, lets them all past the banner with one key each,
// typed one right after the other, and counts the copies that showed the error panel.
int errors_of_simultaneous_start(const ScratchDir& dir, std::string* shown) {
  std::vector<std::unique_ptr<PtySession>> copies;
  for (int i = 0; i < kCopies; ++i) copies.push_back(std::make_unique<PtySession>(shell(dir)));
  for (auto& s : copies) {
    EXPECT_TRUE(s->wait_for_text(24, "Press any key to continue...", kSlow)) << s->screen_text();
  }
  for (auto& s : copies) s->type(" ");
  // Every copy is read in turn, so that none waits on a full terminal while the others run.
  std::vector<Settled> state(copies.size(), Settled::Nothing);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSlow);
  for (size_t left = copies.size(); left > 0 && std::chrono::steady_clock::now() < deadline;) {
    left = 0;
    for (size_t i = 0; i < copies.size(); ++i) {
      if (state[i] != Settled::Nothing) continue;
      copies[i]->pump();
      state[i] = settled(*copies[i]);
      if (state[i] == Settled::Nothing) ++left;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int errors = 0;
  for (size_t i = 0; i < copies.size(); ++i) {
    EXPECT_NE(state[i], Settled::Nothing) << copies[i]->screen_text();
    if (state[i] != Settled::ErrorPanel) continue;
    ++errors;
    *shown = copies[i]->screen_text();
  }
  for (auto& s : copies) {
    s->send_signal(SIGTERM);
    s->wait_exit();
  }
  return errors;
}

TEST(SharedFolderE2E, EightCopiesStartedAtOnceReadTheConfigurationWithoutAnError) {
  ScratchDir dir;
  {
    PtySession first(shell(dir));
    ASSERT_TRUE(reach_menu(first));
    quit(first);
  }
  int errors = 0;
  std::string shown;
  for (int run = 0; run < kRuns; ++run) errors += errors_of_simultaneous_start(dir, &shown);
  EXPECT_EQ(errors, 0) << kRuns << " runs of " << kCopies << " copies; the last error shown:\n" << shown;
}

}  // namespace
}  // namespace zirm::e2e
