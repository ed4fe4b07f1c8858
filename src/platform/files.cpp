#include "platform/files.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/runtime_state.h"

namespace zirm {

namespace {

// Whether the directory that would hold `path` exists (tells "file not found" from
// "path not found").
bool parent_exists(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;
  const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int dos_error_from_errno(int err, const std::string& path) {
  switch (err) {
    case 0: return kDosOk;
    case ENOENT: return parent_exists(path) ? kDosFileNotFound : kDosPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kDosPathNotFound;
    case EMFILE:
    case ENFILE: return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EAGAIN:
    case EBUSY: return kDosAccessDenied;
    case EBADF: return kDosInvalidHandle;
    case ENOMEM: return kDosOutOfMemory;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDosDiskFull;
    case EEXIST: return kDosFileExists;
    case EIO: return kDosWriteFault;
    default: return kDosGeneralFailure;
  }
}

namespace {

int dos_error_of(int err, const std::string& path) { return dos_error_from_errno(err, path); }

// One open-file-description lock request.
int ofd_lock(int fd, short type, uint64_t offset, uint64_t length, bool wait) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  const int cmd = wait ? F_OFD_SETLKW : F_OFD_SETLK;
  int rc;
  do {
    rc = ::fcntl(fd, cmd, &fl);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

class PosixView final : public FileView {
 public:
  PosixView(void* address, uint64_t length) {
    data_ = static_cast<const char*>(address);
    size_ = length;
  }
  ~PosixView() override { ::munmap(const_cast<char*>(data_), size_); }
};

class PosixFile final : public File {
 public:
  PosixFile(std::string path, int fd, bool writable)
      : File(std::move(path)), fd_(fd), writable_(writable) {}
  ~PosixFile() override { ::close(fd_); }

  int64_t read_at(uint64_t offset, void* buf, size_t n) override {
    char* p = static_cast<char*>(buf);
    size_t done = 0;
    while (done < n) {
      const ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        last_error_ = errno == EIO ? kDosReadFault : dos_error_of(errno, path_);
        return -1;
      }
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(done);
  }

  int64_t write_at(uint64_t offset, const void* buf, size_t n) override {
    const char* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
      const ssize_t w = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
      if (w < 0) {
        if (errno == EINTR) continue;
        last_error_ = dos_error_of(errno, path_);
        break;
      }
      if (w == 0) {
        last_error_ = kDosDiskFull;
        break;
      }
      done += static_cast<size_t>(w);
    }
    return static_cast<int64_t>(done);
  }

  int64_t size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
      last_error_ = dos_error_of(errno, path_);
      return -1;
    }
    return static_cast<int64_t>(st.st_size);
  }

  bool truncate(uint64_t length) override {
    if (::ftruncate(fd_, static_cast<off_t>(length)) == 0) return true;
    last_error_ = dos_error_of(errno, path_);
    return false;
  }

  bool sync() override {
    if (::fsync(fd_) == 0) return true;
    last_error_ = dos_error_of(errno, path_);
    return false;
  }

  void start_writeback(uint64_t offset, uint64_t length) override {
    // Failures are of no consequence: the sync that follows reports what went wrong.
    (void)::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
  }

  std::unique_ptr<FileView> map(uint64_t length) override {
    if (length == 0) return nullptr;
    void* address = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd_, 0);
    if (address == MAP_FAILED) return nullptr;
    return std::make_unique<PosixView>(address, length);
  }

  bool try_lock(uint64_t offset, uint64_t length) override { return lock(offset, length, false); }
  bool wait_lock(uint64_t offset, uint64_t length) override { return lock(offset, length, true); }

  void unlock(uint64_t offset, uint64_t length) override {
    ofd_lock(fd_, F_UNLCK, offset, length, false);
  }

  bool set_share(FileShare share) override {
    if (share == FileShare::Private) {
      ofd_lock(fd_, F_UNLCK, kShareLockOffset, 1, false);
      return true;
    }
    // An exclusive open that cannot write takes the read lock: it still keeps out every
    // writer's exclusive open, and a read-only descriptor cannot hold a write lock.
    const short type = share == FileShare::Exclusive && writable_ ? F_WRLCK : F_RDLCK;
    const int err = ofd_lock(fd_, type, kShareLockOffset, 1, false);
    if (err == 0) return true;
    last_error_ = kDosAccessDenied;
    return false;
  }

 private:
  bool lock(uint64_t offset, uint64_t length, bool wait) {
    const int err = ofd_lock(fd_, writable_ ? F_WRLCK : F_RDLCK, offset, length, wait);
    if (err == 0) return true;
    last_error_ = kDosAccessDenied;
    return false;
  }

  int fd_;
  bool writable_;
};

// Whether the name still leads to the open file. A file replaced under its name (PACK,
// ZAP, a changed structure) is renamed over while its old copy is held exclusive; an
// opener that reached the old copy just before takes its sharing lock only once the
// old copy is let go, and must then open the name again instead of working on a file
// that no longer has one.
bool still_named(int fd, const std::string& path) {
  struct stat by_fd;
  struct stat by_name;
  if (::fstat(fd, &by_fd) != 0 || ::stat(path.c_str(), &by_name) != 0) return false;
  return by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

// Attempts at opening a name that keeps being replaced while it is opened.
constexpr int kRenamedAttempts = 20;

// A file made in a folder its group may write is made readable and writable for the group
// too, whatever the umask, so that every account of the group can use it (as a shared
// repository's files are). Only a file of this account's own is changed.
void share_with_folder_group(int fd, const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  struct stat folder;
  struct stat st;
  if (::stat(dir.c_str(), &folder) != 0 || !(folder.st_mode & S_IWGRP)) return;
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || !S_ISREG(st.st_mode)) return;
  const mode_t wanted = (st.st_mode | S_IRGRP | S_IWGRP) & 07777;
  if (wanted != (st.st_mode & 07777)) ::fchmod(fd, wanted);
}

// Whether the name is a symbolic link itself.
bool is_symlink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

OpenResult open_fd_once(const std::string& path, int flags, FileShare share, bool truncate, bool& renamed) {
  OpenResult out;
  renamed = false;
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int err = errno;
    // A link refused by O_NOFOLLOW is a refusal of access, not a missing path.
    out.dos_error = (flags & O_NOFOLLOW) && err == ELOOP && is_symlink(path) ? kDosAccessDenied : dos_error_of(err, path);
    return out;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    out.dos_error = kDosAccessDenied;
    return out;
  }
  if (flags & O_CREAT) share_with_folder_group(fd, path);
  auto file = std::make_unique<PosixFile>(path, fd, (flags & O_ACCMODE) != O_RDONLY);
  if (share != FileShare::Private && !file->set_share(share)) {
    out.dos_error = kDosAccessDenied;
    out.share_refused = true;
    return out;
  }
  if (share != FileShare::Private && !still_named(fd, path)) {
    renamed = true;
    out.dos_error = kDosAccessDenied;
    out.share_refused = true;
    return out;
  }
  // Emptied only once the sharing lock is held, so that a file another process holds
  // exclusive is never cut.
  if (truncate && !file->truncate(0)) {
    out.dos_error = file->last_error();
    return out;
  }
  out.file = std::move(file);
  return out;
}

OpenResult open_fd(const std::string& path, int flags, FileShare share, bool truncate) {
  OpenResult out;
  for (int attempt = 0; attempt < kRenamedAttempts; ++attempt) {
    bool renamed = false;
    out = open_fd_once(path, flags, share, truncate, renamed);
    if (!renamed) return out;
  }
  return out;
}

class PosixFileSystem final : public FileSystem {
 public:
  OpenResult open(const std::string& path, FileAccess access, FileShare share) override {
    const int flags = access == FileAccess::Read ? O_RDONLY : O_RDWR;
    return open_fd(path, flags, share, false);
  }

  OpenResult open_no_link(const std::string& path, FileAccess access, FileShare share) override {
    const int flags = access == FileAccess::Read ? O_RDONLY : O_RDWR;
    return open_fd(path, flags | O_NOFOLLOW, share, false);
  }

  OpenResult create(const std::string& path, FileShare share) override {
    return open_fd(path, O_RDWR | O_CREAT | O_NOFOLLOW, share, true);
  }

  OpenResult create_temp(const std::string& beside) override {
    const size_t slash = beside.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : beside.substr(0, slash + 1);
    OpenResult out;
    for (int attempt = 0; attempt < 100; ++attempt) {
      out = open_fd(dir + own_temp_name('T'), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, FileShare::Private, false);
      if (out.file || out.dos_error != kDosFileExists) return out;
    }
    return out;
  }

  int replace(const std::string& from, const std::string& to) override {
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) {
      // Renaming over a link would put a file where the link was and leave its target
      // behind, the way an administrator never meant a linked file to change.
      if (S_ISLNK(st.st_mode)) return kDosAccessDenied;
      // A file the user may not write (a read-only file in a folder the user may write)
      // is not replaced either: the folder's right is not the file's.
      if (::faccessat(AT_FDCWD, to.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) return kDosAccessDenied;
      ::chmod(from.c_str(), st.st_mode & 07777);
    }
    if (::rename(from.c_str(), to.c_str()) != 0) return dos_error_of(errno, to);
    sync_parent(to);
    return kDosOk;
  }

  int remove(const std::string& path) override {
    if (::unlink(path.c_str()) == 0) return kDosOk;
    return dos_error_of(errno, path);
  }

  int rename(const std::string& from, const std::string& to) override {
    // DOS never renames over a file. The test and the rename are one step, so that of
    // several copies putting a file in place at once exactly one succeeds.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return renamed(to);
    if (errno == EEXIST) return kDosAccessDenied;
    if (errno != EINVAL && errno != ENOSYS) return dos_error_of(errno, from);
    // A file system without that rename (some network ones): a second name for the file
    // then the old one removed, which fails as well when the name is taken.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return renamed(to);
    }
    if (errno == EEXIST) return kDosAccessDenied;
    // A directory has no second name: tested, then renamed.
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) return kDosAccessDenied;
    if (::rename(from.c_str(), to.c_str()) == 0) return renamed(to);
    return dos_error_of(errno, from);
  }

  bool exists(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }

  bool is_dir(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  std::vector<DirEntry> list_dir(const std::string& path) override {
    std::vector<DirEntry> out;
    DIR* d = ::opendir(path.empty() ? "." : path.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      DirEntry entry;
      entry.name = name;
      struct stat st;
      const std::string full = (path.empty() || path.back() == '/') ? path + name : path + "/" + name;
      if (::stat(full.c_str(), &st) == 0) {
        entry.is_dir = S_ISDIR(st.st_mode);
        entry.size = static_cast<int64_t>(st.st_size);
        entry.mtime = static_cast<int64_t>(st.st_mtime);
      }
      out.push_back(std::move(entry));
    }
    ::closedir(d);
    return out;
  }

 private:
  // Makes a rename durable: the directory entry reaches the disk.
  static int renamed(const std::string& to) {
    sync_parent(to);
    return kDosOk;
  }

  static void sync_parent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
  }
};

FileSystem*& installed() {
  static FileSystem* fs = nullptr;
  return fs;
}

}  // namespace

FileSystem& platform_filesystem() {
  static PosixFileSystem fs;
  return fs;
}

FileSystem& filesystem() {
  FileSystem* fs = installed();
  return fs ? *fs : platform_filesystem();
}

void set_filesystem(FileSystem* fs) { installed() = fs; }

bool write_refused_in(const std::string& dir) {
  if (::access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK) == 0) return false;
  return errno == EACCES || errno == EPERM || errno == EROFS;
}

namespace {

constexpr char kOwnTempPrefix = 'Z';
constexpr char kOwnTempSeparator = '-';
constexpr size_t kOwnTempHostMost = 40;
// The extensions the files of a temporary name carry: the file itself, and the memo file
// and index of a temporary table.
constexpr std::string_view kOwnTempExtensions[] = {".TMP", ".DBT", ".NTX"};

// This machine's name as a temporary name carries it: letters and digits in upper case
// and "-", at most 40 characters ("LOCAL" when the machine has no name).
const std::string& temp_host() {
  static const std::string host = [] {
    char buf[256] = {};
    std::string out;
    if (::gethostname(buf, sizeof buf - 1) == 0) {
      for (const char* p = buf; *p && out.size() < kOwnTempHostMost; ++p) {
        const char c = *p;
        if (c >= 'a' && c <= 'z') out += static_cast<char>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') out += c;
      }
    }
    return out.empty() ? std::string("LOCAL") : out;
  }();
  return host;
}

bool all_digits(std::string_view s) {
  if (s.empty() || s.size() > 10) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The parts of a temporary name of this program's own; false for any other name.
struct OwnTempParts {
  std::string_view host;
  unsigned long pid = 0;
};
bool parse_own_temp(std::string_view name, OwnTempParts& out) {
  bool known_extension = false;
  for (const std::string_view ext : kOwnTempExtensions) known_extension = known_extension || name.ends_with(ext);
  if (!known_extension || name.size() < 3 + 4) return false;
  name.remove_suffix(4);
  if (name[0] != kOwnTempPrefix || name[1] < 'A' || name[1] > 'Z' || name[2] != kOwnTempSeparator) return false;
  name.remove_prefix(3);
  // HOST-PID-NUMBER: the host may hold "-" itself, so the numbers are taken from the end.
  const size_t last = name.rfind(kOwnTempSeparator);
  if (last == std::string_view::npos || !all_digits(name.substr(last + 1))) return false;
  const size_t before = name.rfind(kOwnTempSeparator, last == 0 ? 0 : last - 1);
  if (before == std::string_view::npos || before == 0 || !all_digits(name.substr(before + 1, last - before - 1))) {
    return false;
  }
  out.host = name.substr(0, before);
  out.pid = std::stoul(std::string(name.substr(before + 1, last - before - 1)));
  return true;
}

}  // namespace

std::string own_temp_name(char kind) {
  static std::atomic<unsigned> made{0};
  const std::string sep(1, kOwnTempSeparator);
  return std::string{kOwnTempPrefix, kind} + sep + temp_host() + sep + std::to_string(::getpid()) + sep +
         std::to_string(++made) + ".TMP";
}

bool is_own_temp_name(const std::string& name) {
  OwnTempParts parts;
  return parse_own_temp(name, parts);
}

bool own_temp_orphaned(const std::string& name) {
  OwnTempParts parts;
  if (!parse_own_temp(name, parts) || parts.host != temp_host()) return false;
  if (parts.pid == 0 || parts.pid > 0x7FFFFFFFul || parts.pid == static_cast<unsigned long>(::getpid())) return false;
  return ::kill(static_cast<pid_t>(parts.pid), 0) != 0 && errno == ESRCH;
}

std::string file_identity(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(st.st_ino));
}

FileStamp file_stamp(const std::string& path) {
  FileStamp stamp;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return stamp;
  struct stat st;
  if (::fstat(fd, &st) == 0) {
    stamp.exists = true;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<int64_t>(st.st_size);
    stamp.changed_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  }
  ::close(fd);
  return stamp;
}

void sleep_ms(int ms) {
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

ZIRM_RUNTIME_STATE(file_system, Platform, [] { set_filesystem(nullptr); });

}  // namespace zirm
