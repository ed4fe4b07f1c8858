#include "platform/command_runner.h"

#include "base/text.h"
#include "platform/dos_paths.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace zirm {

namespace {

std::string entry_name(const std::string& entry) { return entry.substr(0, entry.find('=')); }

bool is_removal(const std::string& entry) {
  const size_t eq = entry.find('=');
  return eq != std::string::npos && eq + 1 == entry.size();
}

std::string base_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The terminal the program runs in, when it runs in its foreground: the runner then does
// the job control a shell would do for its child.
struct TerminalOwner {
  int fd = -1;
  pid_t program_group = 0;
  struct termios modes;
};

bool find_terminal(TerminalOwner* t) {
  if (!::isatty(STDIN_FILENO)) return false;
  const pid_t fg = ::tcgetpgrp(STDIN_FILENO);
  if (fg < 0 || fg != ::getpgrp()) return false;
  if (::tcgetattr(STDIN_FILENO, &t->modes) != 0) return false;
  t->fd = STDIN_FILENO;
  t->program_group = ::getpgrp();
  return true;
}

int retry_tcsetattr(int fd, const struct termios& modes) {
  int rc;
  do {
    rc = ::tcsetattr(fd, TCSADRAIN, &modes);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// Every spelling of "exit" but the lower-case one, which every processor knows already.
std::string exit_aliases() {
  std::string out;
  for (int mask = 1; mask < 16; ++mask) {
    std::string word = "exit";
    for (int i = 0; i < 4; ++i) {
      if (mask & (1 << i)) word[static_cast<size_t>(i)] = static_cast<char>(word[static_cast<size_t>(i)] - 32);
    }
    out += "alias " + word + "=exit\n";
  }
  return out;
}

std::string single_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// A start-up file an interactive processor reads after the user's own, setting the prompt
// and the aliases. Removed when the run ends.
class StartFile {
 public:
  ~StartFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  bool create(const std::string& text) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zirm-start-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    path_ = name.data();
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
    return done == text.size();
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The argument vector and environment for the processor. For interactive use with a
// prompt, bash reads the start file through --rcfile (after ~/.bashrc, which it sources),
// the other POSIX shells through ENV (after the user's own ENV file).
void prepare_interactive(const CommandRequest& request, const std::string& processor,
                         std::vector<std::string>* args, std::vector<std::string>* env,
                         StartFile* start) {
  if (request.interactive_prompt.empty() && !request.exit_in_any_case) return;
  const bool bash = base_name(processor) == "bash";
  std::string text;
  if (bash) {
    text = "if [ -f ~/.bashrc ]; then . ~/.bashrc; fi\n";
  } else {
    text =
        "if [ -n \"${ZIRM_USER_ENV-}\" ]; then ENV=$ZIRM_USER_ENV; . \"$ZIRM_USER_ENV\"; "
        "else unset ENV; fi\nunset ZIRM_USER_ENV\n";
  }
  if (!request.interactive_prompt.empty()) {
    text += "PS1=" + single_quoted(request.interactive_prompt) + "\n";
    *env = merge_environment(*env, {"PS1=" + request.interactive_prompt});
  }
  if (request.exit_in_any_case) text += exit_aliases();
  if (!start->create(text)) return;
  if (bash) {
    args->insert(args->end(), {"--rcfile", start->path(), "-i"});
    return;
  }
  std::vector<std::string> extra = {"ENV=" + start->path()};
  for (const std::string& e : *env) {
    if (entry_name(e) == "ENV") extra.push_back("ZIRM_USER_ENV=" + e.substr(4));
  }
  *env = merge_environment(*env, extra);
  args->push_back("-i");
}

// In the child, between fork and exec: its own process group in the terminal's
// foreground, the signal dispositions of a fresh program, the start directory.
void child_prepare(const TerminalOwner* tty, const CommandRequest& request, int report_fd) {
  if (tty) {
    ::setpgid(0, 0);
    ::tcsetpgrp(tty->fd, ::getpid());  // SIGTTOU is still blocked here
  }
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGCHLD}) ::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!request.directory.empty() && ::chdir(request.directory.c_str()) != 0) {
    const int err = errno;
    [[maybe_unused]] ssize_t n = ::write(report_fd, &err, sizeof err);
    ::_exit(127);
  }
}

// Waits for the child to end. A stop (Ctrl-Z) gives the child the modes it started with
// and continues it in the foreground.
int wait_for_child(pid_t pid, const TerminalOwner* tty, int* stops) {
  int status = 0;
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, WUNTRACED);
    if (got < 0) {
      if (errno == EINTR) continue;
      return 127;
    }
    if (WIFSTOPPED(status)) {
      ++*stops;
      if (tty) {
        retry_tcsetattr(tty->fd, tty->modes);
        ::tcsetpgrp(tty->fd, pid);
        ::kill(-pid, SIGCONT);
      } else {
        ::kill(pid, SIGCONT);
      }
      continue;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
}

// Takes the terminal's foreground back and puts back the program's modes.
bool take_terminal_back(const TerminalOwner& tty) {
  int rc;
  do {
    rc = ::tcsetpgrp(tty.fd, tty.program_group);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return false;
  return retry_tcsetattr(tty.fd, tty.modes) == 0;
}

std::vector<char*> c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::vector<std::string> process_environment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

std::optional<std::string> environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> merge_environment(const std::vector<std::string>& base,
                                           const std::vector<std::string>& additions) {
  std::vector<std::string> env;
  auto overridden = [&](const std::string& name) {
    for (const std::string& add : additions) {
      if (entry_name(add) == name) return true;
    }
    return false;
  };
  for (const std::string& entry : base) {
    if (!overridden(entry_name(entry))) env.push_back(entry);
  }
  for (const std::string& add : additions) {
    if (add.find('=') == std::string::npos || is_removal(add)) continue;
    // A later addition of the same name wins.
    bool later = false;
    for (auto it = additions.rbegin(); &*it != &add; ++it) later = later || entry_name(*it) == entry_name(add);
    if (!later) env.push_back(add);
  }
  return env;
}

bool is_interactive_command(const std::string& command) {
  const std::string u = upper(command);
  return u.empty() || u == "COMMAND" || u == "COMMAND.COM";
}

std::string command_processor() {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec && *comspec) return comspec;
  const char* shell = std::getenv("SHELL");
  if (shell && *shell) return shell;
  return "";
}

CommandOutcome run_command_processor(const CommandRequest& request) {
  CommandOutcome out;
  out.processor = request.processor.empty() ? command_processor() : request.processor;
  if (out.processor.empty()) {
    out.error = ENOENT;
    return out;
  }
  std::vector<std::string> args = {out.processor};
  std::vector<std::string> env = merge_environment(process_environment(), request.environment);
  StartFile start;
  if (request.command.empty()) {
    prepare_interactive(request, out.processor, &args, &env, &start);
  } else {
    args.push_back("-c");
    args.push_back(request.command);
  }
  std::vector<char*> argv = c_strings(args);
  std::vector<char*> envp = c_strings(env);

  TerminalOwner tty;
  const bool have_tty = find_terminal(&tty);
  // SIGTTOU stays blocked for the whole run: the program changes the terminal's
  // foreground and modes while it is in the background.
  sigset_t ttou, saved_mask;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &ttou, &saved_mask);

  // The child reports a failed exec through a pipe that a successful exec closes.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    out.error = errno;
    ::sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
    return out;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    out.error = errno;
    ::close(report[0]);
    ::close(report[1]);
    ::sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
    return out;
  }
  if (pid == 0) {
    ::close(report[0]);
    child_prepare(have_tty ? &tty : nullptr, request, report[1]);
    ::execve(out.processor.c_str(), argv.data(), envp.data());
    const int err = errno;
    [[maybe_unused]] ssize_t n = ::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  if (have_tty) {
    ::setpgid(pid, pid);
    ::tcsetpgrp(tty.fd, pid);
  }
  ::close(report[1]);
  int child_error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  const int code = wait_for_child(pid, have_tty ? &tty : nullptr, &out.stops);
  if (have_tty) out.terminal_restored = take_terminal_back(tty);
  ::sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    out.error = child_error;
    return out;
  }
  out.started = true;
  out.exit_code = code;
  return out;
}

std::string program_in_directory(const std::string& directory, const std::string& word) {
  if (word.empty() || word.find('/') != std::string::npos || word == "." || word == "..") return "";
  const std::string path = match_existing(directory + "/" + word);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) return "";
  return path;
}

void console_write_direct(const std::string& text) {
  const int fd = STDOUT_FILENO;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

bool console_wait_key_direct(int timeout_ms) {
  struct termios saved;
  const bool tty = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (tty) {
    struct termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    retry_tcsetattr(STDIN_FILENO, raw);
  }
  // Whether a byte arrives within the time (negative: without limit).
  const auto byte_within = [](int ms) {
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    int rc;
    do {
      rc = ::poll(&p, 1, ms);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
  };
  char c;
  ssize_t n = 0;
  if (timeout_ms < 0 || byte_within(timeout_ms)) {
    do {
      n = ::read(STDIN_FILENO, &c, 1);
    } while (n < 0 && errno == EINTR);
    // The rest of a key's sequence (a cursor or function key) follows at once.
    constexpr int kSequenceMs = 25;
    while (n == 1 && byte_within(kSequenceMs) && ::read(STDIN_FILENO, &c, 1) == 1) {
    }
  }
  if (tty) retry_tcsetattr(STDIN_FILENO, saved);
  return n == 1;
}

}  // namespace zirm
