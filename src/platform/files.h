// Floor platform/: the only code that talks to Linux and the terminal (files and locks,
// DOS paths and drives, clocks, the terminal display and its keys, sound, printers, child
// processes, machine facts). It alone includes POSIX, Linux and ncurses headers and reads
// the environment; it includes nothing of the program above it.
//
// The file layer: every read, write, lock and directory operation of the runtime goes
// through the small interfaces below, so that tests can hand the services a file system
// that fails a chosen write and see the failure handled.
//
// Sharing convention. A file opened shared holds an open-file-description read lock, and
// a file opened exclusive a write lock, on the reserved byte kShareLockOffset (above every
// record-lock range and below 2^31, which some network file systems cannot lock). The two
// exclude each other across processes and machines the way DOS share modes did. Record,
// file and header locks are open-file-description write locks at the offsets the table
// service chooses. Process-wide fcntl locks are never used: closing any descriptor of a
// file would drop them all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zirm {

// DOS error codes, as DOSERROR() and the error screens report them.
enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosOutOfMemory = 8,
  kDosInvalidDrive = 15,
  kDosNoMoreFiles = 18,
  kDosWriteFault = 29,
  kDosReadFault = 30,
  kDosGeneralFailure = 31,
  kDosDiskFull = 39,
  kDosFileExists = 80,
};

// The reserved byte whose lock carries the sharing mode of an open.
constexpr uint64_t kShareLockOffset = 2000000016;

enum class FileAccess { Read, ReadWrite };
// Shared and Exclusive take the sharing lock; Private takes none (files only this
// process uses, such as temporary files, until set_share() gives them a mode).
enum class FileShare { Shared, Exclusive, Private };

// A read-only view of the first bytes of a file, shared with the system's page cache:
// whatever any open of the file writes shows in it at once. Unmapped when destroyed.
class FileView {
 public:
  virtual ~FileView() = default;
  const char* data() const { return data_; }
  uint64_t size() const { return size_; }

 protected:
  const char* data_ = nullptr;
  uint64_t size_ = 0;
};

class File {
 public:
  virtual ~File() = default;

  const std::string& path() const { return path_; }

  // Reads up to n bytes at the offset. Returns the number read (fewer at the end of the
  // file) or -1 on an error, whose DOS code last_error() then gives.
  virtual int64_t read_at(uint64_t offset, void* buf, size_t n) = 0;
  // Writes n bytes at the offset. Returns the number written: fewer than n (or -1) when
  // the disk is full or the write failed.
  virtual int64_t write_at(uint64_t offset, const void* buf, size_t n) = 0;
  // The file's length in bytes, or -1 on an error.
  virtual int64_t size() = 0;
  virtual bool truncate(uint64_t length) = 0;
  // Forces the data to the disk.
  virtual bool sync() = 0;
  // Asks the system to start writing the given bytes to the disk now, without waiting
  // for them: a later sync() then waits only for what is still on its way. A hint that
  // may do nothing; it makes nothing durable by itself.
  virtual void start_writeback(uint64_t offset, uint64_t length) {
    (void)offset;
    (void)length;
  }

  // One attempt at an exclusive byte-range lock; false when another open holds any part
  // of the range.
  virtual bool try_lock(uint64_t offset, uint64_t length) = 0;
  // Waits until the exclusive byte-range lock is granted.
  virtual bool wait_lock(uint64_t offset, uint64_t length) = 0;
  virtual void unlock(uint64_t offset, uint64_t length) = 0;
  // Takes the sharing lock for the mode (one attempt); false when another open
  // conflicts. Private releases it.
  virtual bool set_share(FileShare share) = 0;

  // Maps the first `length` bytes of the file for reading; the length may run past the
  // file's end, to leave room for it to grow. Touching a byte of the view that lies
  // beyond the file's end at that moment is a fatal fault (SIGBUS), so a caller reads
  // only bytes it knows the file to hold, and maps only a file nobody else can cut (one
  // opened exclusive). nullptr when the file cannot be mapped.
  virtual std::unique_ptr<FileView> map(uint64_t length) {
    (void)length;
    return nullptr;
  }

  // The DOS error code of the last failed operation.
  int last_error() const { return last_error_; }

 protected:
  explicit File(std::string path) : path_(std::move(path)) {}
  std::string path_;
  int last_error_ = 0;
};

struct OpenResult {
  std::unique_ptr<File> file;  // nullptr on failure
  int dos_error = 0;
  // The open failed because another open holds the file in a conflicting sharing mode
  // (dos_error is then kDosAccessDenied). A file the system refuses (no permission, a
  // directory, a link refused) also gives kDosAccessDenied, without this.
  bool share_refused = false;
};

struct DirEntry {
  std::string name;
  bool is_dir = false;
  int64_t size = 0;
  int64_t mtime = 0;  // seconds since the epoch, local time as the clock shows it
};

// The operating system's file services. Paths are Linux paths (see dos_paths.h for the
// DOS forms the procedures use).
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file with the sharing mode. A sharing conflict fails with
  // kDosAccessDenied. A symbolic link is followed (a table an administrator has linked
  // to shared storage opens through its link).
  virtual OpenResult open(const std::string& path, FileAccess access, FileShare share) = 0;
  // Opens an existing file like open(), but never through a symbolic link: a name that is
  // one fails with kDosAccessDenied. For the program's own files that it writes in place
  // (the error log), so that a link planted under their name cannot send the writes to
  // another file.
  virtual OpenResult open_no_link(const std::string& path, FileAccess access, FileShare share) {
    return open(path, access, share);
  }
  // Creates a file or, when it exists and the sharing mode can be had, empties it. A name
  // that is a symbolic link is refused (kDosAccessDenied): what is created or emptied is
  // always the file of that name itself.
  virtual OpenResult create(const std::string& path, FileShare share) = 0;
  // Creates a new, empty file with a unique name in the directory of `beside`, for
  // writing a replacement of that file: a name of this process's own (own_temp_name(),
  // kind "T"), so that a later start can tell a file a killed copy left. The new file is
  // Private.
  virtual OpenResult create_temp(const std::string& beside) = 0;
  // Replaces `to` by `from` in one step (rename), so that a reader sees either the old
  // file or the new one. Keeps the permission bits of the replaced file. A `to` that is a
  // symbolic link, or a file the user may not write, is refused (kDosAccessDenied) and
  // left as it is.
  virtual int replace(const std::string& from, const std::string& to) = 0;
  // Removes a name (a symbolic link itself, never what it points to).
  virtual int remove(const std::string& path) = 0;
  // Renames a file; a `to` that exists (a symbolic link too, even one that leads nowhere)
  // is refused with kDosAccessDenied, as DOS never renames over a file.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // Whether a file or directory exists under exactly this path.
  virtual bool exists(const std::string& path) = 0;
  virtual bool is_dir(const std::string& path) = 0;
  // The entries of a directory (without "." and ".."); an empty list when unreadable.
  virtual std::vector<DirEntry> list_dir(const std::string& path) = 0;
};

// The process's file system: the platform's, unless a test installed another.
FileSystem& filesystem();
// The platform's own file system (for wrappers in tests).
FileSystem& platform_filesystem();
// Installs a file system (tests); nullptr puts the platform's back. Not owned.
void set_filesystem(FileSystem* fs);

// The DOS error code of an errno value from an operation on `path` (ENOENT is "file not
// found" when the directory exists, else "path not found").
int dos_error_from_errno(int err, const std::string& path);

// Whether the system refuses this account the making, renaming and removing of files in
// an existing directory (no write or search permission, or a file system mounted
// read-only); false also when the directory does not exist.
bool write_refused_in(const std::string& dir);

// What tells a file apart from every other file that exists at the same time, whatever
// its name (the device and inode numbers, which a rename keeps), as text; "" when no
// file has that path.
std::string file_identity(const std::string& path);

// What a file looked like when it was looked at: which file it is (device and inode,
// which a rename keeps), its length and the time of its last change. Two stamps of one
// path differ when anything wrote the file, cut it or put another file in its place.
struct FileStamp {
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t changed_ns = 0;  // the last change of the contents, in nanoseconds
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path` (exists false when there is none). The file is opened
// for it (and closed again, reading nothing), so that a network file system asks its
// server rather than the attributes it cached.
FileStamp file_stamp(const std::string& path);

// A temporary file name of this program's own, new at each call, that tells the machine
// and the process that made it: "Z", the kind letter, "-", the machine's name (letters,
// digits and "-", upper case), "-", the process id, "-", a number counting the names
// this process made, ".TMP" (ZT-BOX1-4711-3.TMP). A temporary table's memo file and
// index take the same name with ".DBT" and ".NTX".
std::string own_temp_name(char kind);
// Whether `name` (without a directory) is such a name, of any kind, with one of those
// extensions.
bool is_own_temp_name(const std::string& name);
// Whether `name` is such a name made on this machine by a process that no longer runs (a
// copy that was killed): never a name of this process, of a process that still runs, or
// of another machine, whose processes this one cannot see.
bool own_temp_orphaned(const std::string& name);

// Sleeps for the given milliseconds (lock retries).
void sleep_ms(int ms);

}  // namespace zirm
