#include "platform/command_runner.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zirm {

namespace {

// The child's environment: the program's own with the additions replacing variables of
// the same name.
std::vector<std::string> child_environment(const std::vector<std::string>& additions) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& add : additions) replaced = replaced || add.substr(0, add.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), additions.begin(), additions.end());
  return env;
}

}  // namespace

std::string command_processor() {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec && *comspec) return comspec;
  const char* shell = std::getenv("SHELL");
  if (shell && *shell) return shell;
  return "";
}

CommandOutcome run_command_processor(const CommandRequest& request) {
  CommandOutcome out;
  out.processor = command_processor();
  if (out.processor.empty()) {
    out.error = ENOENT;
    return out;
  }
  std::vector<std::string> args = {out.processor};
  if (!request.command.empty()) {
    args.push_back("-c");
    args.push_back(request.command);
  }
  const std::vector<std::string> env = child_environment(request.environment);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  // The child reports a failed exec through a pipe that a successful exec closes.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    out.error = errno;
    return out;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    out.error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return out;
  }
  if (pid == 0) {
    ::close(report[0]);
    if (!request.directory.empty() && ::chdir(request.directory.c_str()) != 0) {
      const int err = errno;
      [[maybe_unused]] ssize_t n = ::write(report[1], &err, sizeof err);
      ::_exit(127);
    }
    ::execve(out.processor.c_str(), argv.data(), envp.data());
    const int err = errno;
    [[maybe_unused]] ssize_t n = ::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(report[1]);
  int child_error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    out.error = child_error;
    return out;
  }
  out.started = true;
  out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return out;
}

}  // namespace zirm
