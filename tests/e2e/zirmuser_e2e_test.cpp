// zirmuser at a terminal, each of its changes read back by the shell's login in a
// pseudo-terminal: the password typed without echo, never on the command line, on the
// screen or in any file in clear.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "shell_session.h"

namespace zirm::e2e {
namespace {

namespace fs = std::filesystem;

PtyOptions user_tool(const ScratchDir& dir, std::vector<std::string> args) {
  PtyOptions o;
  o.argv = {ZIRM_USER_TOOL};
  for (std::string& a : args) o.argv.push_back(std::move(a));
  o.cwd = dir.path().string();
  return o;
}

// The program's command line as the system shows it to every user.
std::string command_line_of(int pid) {
  std::string text = read_file("/proc/" + std::to_string(pid) + "/cmdline");
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  return text;
}

// Runs the tool at the terminal, typing the password at each prompt; returns what the
// terminal showed.
std::string run_with_password(const ScratchDir& dir, std::vector<std::string> args, const std::string& password) {
  PtySession s(user_tool(dir, std::move(args)));
  for (const char* prompt : {"Password:", "Password again:"}) {
    EXPECT_TRUE(s.wait_for([&] { return s.screen_text().find(prompt) != std::string::npos; })) << s.screen_text();
    EXPECT_EQ(command_line_of(s.pid()).find(password), std::string::npos);
    s.type(password + "\r");
  }
  EXPECT_EQ(s.wait_exit(kSlow), 0) << s.screen_text();
  s.pump();
  EXPECT_EQ(s.transcript().find(password), std::string::npos) << s.transcript();
  EXPECT_TRUE(s.line_mode_restored());
  return s.screen_text();
}

std::string run_plain(const ScratchDir& dir, std::vector<std::string> args, int expected = 0) {
  PtySession s(user_tool(dir, std::move(args)));
  EXPECT_EQ(s.wait_exit(kSlow), expected) << s.screen_text();
  s.pump();
  return s.screen_text();
}

// Whether the shell's login takes the password: the utilities entry asks for it, and a
// password that logs in sends the bar on to the next entry. The passwords here are
// shorter than the field, so that Enter ends the field rather than a full field ending it.
bool login_takes(const ScratchDir& dir, const std::string& password) {
  PtySession s(shell(dir));
  if (!reach_menu(s)) return false;
  s.type(keys::kEsc);
  if (!wait_bar(s, "Exit")) return false;
  s.type(keys::kUp);
  s.type(keys::kUp);
  if (!wait_bar(s, "Misc Routines")) return false;
  s.type(keys::kEnter);
  if (!s.wait_for_text(14, "Enter Your Password:")) return fail_with_screen(s, "no password prompt");
  s.type(password + "\r");
  // Logged in, the utilities menu opens; leaving it, the bar goes on to the next entry.
  const bool taken = s.wait_for_text(2, "MISC ROUTINES", 1500);
  s.type(keys::kEsc);  // leaves the utilities, or gives up the password field kept open
  if (taken && !wait_bar(s, "Configuration")) return fail_with_screen(s, "no way back to the menu");
  EXPECT_EQ(s.transcript().find(password), std::string::npos);
  quit(s);
  return taken;
}

// No file of the folder holds the password as it was typed.
void expect_not_in_files(const ScratchDir& dir, const std::string& password) {
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    if (!e.is_regular_file()) continue;
    EXPECT_EQ(read_file(e.path().string()).find(password), std::string::npos) << e.path();
  }
}

TEST(ZirmuserE2E, EachChangeIsReadBackByTheShellsLogin) {
  ScratchDir dir;
  {
    PtySession first(shell(dir));
    ASSERT_TRUE(reach_menu(first));
    quit(first);
  }
  run_with_password(dir, {"add", "Ann Admin"}, "Secre1");
  run_with_password(dir, {"add", "-x", "m", "Bob"}, "BobPw");
  const std::string listed = run_plain(dir, {"list"});
  EXPECT_NE(listed.find("Ann Admin"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Bob"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("Secre1"), std::string::npos) << listed;
  EXPECT_TRUE(login_takes(dir, "Secre1"));
  EXPECT_FALSE(login_takes(dir, "secre1"));

  run_with_password(dir, {"passwd", "Ann Admin"}, "New2pw");
  EXPECT_FALSE(login_takes(dir, "Secre1"));
  EXPECT_TRUE(login_takes(dir, "New2pw"));

  const std::string removed = run_plain(dir, {"remove", "Ann Admin"});
  EXPECT_NE(removed.find("Ann Admin removed"), std::string::npos) << removed;
  EXPECT_FALSE(login_takes(dir, "New2pw"));
  // Bob is still there; only the utilities are closed to him (the refusal tones).
  const std::string after = run_plain(dir, {"list"});
  EXPECT_EQ(after.find("Ann Admin"), std::string::npos) << after;
  EXPECT_NE(after.find("Bob"), std::string::npos) << after;
  EXPECT_NE(run_plain(dir, {"remove", "Ann Admin"}, 1).find("no user named Ann Admin"), std::string::npos);

  for (const char* password : {"Secre1", "New2pw", "BobPw"}) expect_not_in_files(dir, password);
}

TEST(ZirmuserE2E, TwoDifferentPasswordsAtTheTerminalAddNobody) {
  ScratchDir dir;
  PtySession s(user_tool(dir, {"add", "Ann"}));
  ASSERT_TRUE(s.wait_for([&] { return s.screen_text().find("Password:") != std::string::npos; }));
  s.type("One1\r");
  ASSERT_TRUE(s.wait_for([&] { return s.screen_text().find("Password again:") != std::string::npos; }));
  s.type("Two2\r");
  EXPECT_EQ(s.wait_exit(kSlow), 1);
  s.pump();
  EXPECT_NE(s.screen_text().find("the two passwords differ"), std::string::npos) << s.screen_text();
  EXPECT_FALSE(fs::exists(dir.file("ZIRMPAS.CFG")));
}

}  // namespace
}  // namespace zirm::e2e
