// The Linux printer: ports and the default printer lead to a device file or to a command's
// standard input; any other target is a file.
#include "platform/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/runtime_state.h"
#include "base/text.h"
#include "platform/dos_paths.h"

namespace zirm {
namespace {

// The destination a target resolves to.
struct Destination {
  enum class Kind { NotReady, Device, Command, File } kind = Kind::NotReady;
  std::string path_or_command;
};

// A port or default-printer setting: "|command" or a device path.
Destination destination_of_setting(const std::string& value) {
  if (value.empty()) return {};
  if (value[0] == '|') return {Destination::Kind::Command, value.substr(1)};
  return {Destination::Kind::Device, value};
}

Destination resolve(const PrinterSettings& settings, std::string_view target) {
  std::string name = upper(alltrim(target));
  if (!name.empty() && name.back() == ':') name.pop_back();
  if (name.empty() || name == "PRN") {
    if (settings.prn) return destination_of_setting(*settings.prn);
    if (!settings.fallback_command.empty()) {
      return {Destination::Kind::Command, settings.fallback_command};
    }
    return {};
  }
  if (name.size() == 4 && name.compare(0, 3, "LPT") == 0 && name[3] >= '1' && name[3] <= '3') {
    int port = name[3] - '1';
    if (!settings.lpt[port].empty()) return destination_of_setting(settings.lpt[port]);
    return {Destination::Kind::Device, "/dev/lp" + std::to_string(port)};
  }
  // A file target is a DOS path: drives, either separator, any case of an existing name.
  std::string path = dos_to_linux(alltrim(target));
  if (path.empty()) return {};
  return {Destination::Kind::File, path};
}

bool executable_on_path(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs(path);
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Writes everything or reports failure. SIGPIPE is held back for the duration so that a
// command that stopped reading yields EPIPE instead of ending the program.
bool write_all(int fd, std::string_view bytes, bool* broken_pipe) {
  sigset_t pipe_set, old_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigset_t pending_before;
  sigpending(&pending_before);
  bool was_pending = sigismember(&pending_before, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);

  bool ok = true;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE) *broken_pipe = true;
    ok = false;
    break;
  }

  if (*broken_pipe && !was_pending) {
    // Consume the SIGPIPE this write raised, so that it is not delivered on unblocking.
    struct timespec zero = {0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  return ok;
}

class SystemPrinter : public Printer {
 public:
  explicit SystemPrinter(PrinterSettings settings) : settings_(std::move(settings)) {}
  ~SystemPrinter() override { close(); }

  bool write(std::string_view target, std::string_view bytes) override {
    if (fd_ < 0 || target != target_) {
      close();
      if (!open(target)) return false;
    }
    bool broken_pipe = false;
    if (write_all(fd_, bytes, &broken_pipe)) return true;
    // A command that stopped reading is finished; a retry starts it again. Files and
    // devices stay open so that a retry continues the same output.
    if (broken_pipe) close();
    return false;
  }

  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (child_ > 0) {
      int status = 0;
      while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    child_ = -1;
    target_.clear();
  }

 private:
  bool open(std::string_view target) {
    Destination dest = resolve(settings_, target);
    switch (dest.kind) {
      case Destination::Kind::NotReady:
        return false;
      case Destination::Kind::Device:
        fd_ = open_device(dest.path_or_command);
        break;
      case Destination::Kind::File:
        fd_ = ::open(dest.path_or_command.c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
        break;
      case Destination::Kind::Command:
        fd_ = start_command(dest.path_or_command);
        break;
    }
    if (fd_ < 0) return false;
    target_ = std::string(target);
    return true;
  }

  // A device path is appended to; outside /dev a missing file is made, so that a port can
  // be pointed at a plain file, but nothing is ever created under /dev.
  static int open_device(const std::string& path) {
    int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY;
    if (path.rfind("/dev/", 0) != 0) flags |= O_CREAT;
    return ::open(path.c_str(), flags, 0666);
  }

  // Starts `/bin/sh -c command` with its standard input on a pipe; its own output goes to
  // /dev/null so that it cannot disturb the screen.
  int start_command(const std::string& command) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    pid_t pid = ::fork();
    if (pid < 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      return -1;
    }
    if (pid == 0) {
      ::dup2(fds[0], STDIN_FILENO);
      int null_fd = ::open("/dev/null", O_WRONLY);
      if (null_fd >= 0) {
        ::dup2(null_fd, STDOUT_FILENO);
        ::dup2(null_fd, STDERR_FILENO);
      }
      ::signal(SIGPIPE, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[0]);
    child_ = pid;
    return fds[1];
  }

  PrinterSettings settings_;
  std::string target_;
  int fd_ = -1;
  pid_t child_ = -1;
};

std::unique_ptr<Printer>& installed_printer() {
  static std::unique_ptr<Printer> p;
  return p;
}

}  // namespace

PrinterSettings PrinterSettings::from_environment() {
  PrinterSettings s;
  for (int i = 0; i < 3; ++i) {
    std::string name = "ZIRM_LPT" + std::to_string(i + 1);
    if (const char* v = std::getenv(name.c_str())) s.lpt[i] = v;
  }
  if (const char* v = std::getenv("ZIRM_PRN")) s.prn = std::string(v);
  if (executable_on_path("lpr")) s.fallback_command = "lpr -o raw";
  return s;
}

std::unique_ptr<Printer> make_system_printer(PrinterSettings settings) {
  return std::make_unique<SystemPrinter>(std::move(settings));
}

Printer& printer() {
  auto& p = installed_printer();
  if (!p) p = make_system_printer(PrinterSettings::from_environment());
  return *p;
}

void set_printer(std::unique_ptr<Printer> p) { installed_printer() = std::move(p); }

ZIRM_RUNTIME_STATE(printer, Platform, [] { set_printer(nullptr); });

}  // namespace zirm
