/*
 * Answers questions about the machine from Linux sources: sysinfo and /proc/meminfo for memory,
 * uname for the kernel release, statvfs for disk space recast as DOS sectors and clusters, udev's
 * by-label links for volume labels, getrlimit and setrlimit for the open-file limit, and /sys,
 * /dev and the environment for ports. The functions keep no state and do not depend on each other
 * except through the two file-reading helpers. Failure shows as 0, an empty string or a DOS error
 * code.
 */
#include "platform/host_info.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/files.h"

namespace zirm::platform {

namespace {

// The sector size used to split the file system's allocation unit into DOS sectors.
constexpr int64_t kSectorBytes = 512;

// The value of a "Name:   1234 kB" line of /proc/meminfo, or -1.
int64_t meminfo_value(const std::string& text, const std::string& name) {
  // A line matches only when the name is followed directly by ':', so "Active" does not match
  // "Active(anon):". strtoll skips the spaces and stops at " kB": "MemTotal:   16318412 kB" gives
  // 16318412.
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, name.size() + 1, name + ":") != 0) continue;
    return std::strtoll(line.c_str() + name.size() + 1, nullptr, 10);
  }
  return -1;
}

// A file that cannot be opened gives an empty string, which the callers treat as absent.
std::string read_small_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Reads the "\xNN" escapes udev uses in /dev/disk/by-label names.
std::string unescape_label(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    // The check i + 3 < size makes sure all four bytes of the escape are present. The end check
    // accepts only two hex digits, so "My\x20Disk" becomes "My Disk", and a malformed escape is
    // copied unchanged.
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
      const std::string hex = name.substr(i + 2, 2);
      char* end = nullptr;
      const long v = std::strtol(hex.c_str(), &end, 16);
      if (end == hex.c_str() + 2) {
        out += static_cast<char>(v);
        i += 3;
        continue;
      }
    }
    out += name[i];
  }
  return out;
}

}  // namespace

std::string host_name() {
  char buf[256] = {};
  // Passing one byte less than the buffer keeps a terminating zero even if the name is truncated.
  if (gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

int64_t available_memory_kb() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  // The sysinfo counts are in units of mem_unit bytes, and 0 is treated as 1: freeram 1000 and
  // bufferram 0 with a unit of 4096 give 4000 kB.
  const auto unit = static_cast<int64_t>(info.mem_unit == 0 ? 1 : info.mem_unit);
  return static_cast<int64_t>(info.freeram + info.bufferram) * unit / 1024;
}

MemoryInfo memory_info() {
  MemoryInfo out;
  const std::string text = read_small_file("/proc/meminfo");
  out.total_kb = meminfo_value(text, "MemTotal");
  out.available_kb = meminfo_value(text, "MemAvailable");
  struct sysinfo info {};
  const bool have_sysinfo = sysinfo(&info) == 0;
  const auto unit = static_cast<int64_t>(have_sysinfo && info.mem_unit != 0 ? info.mem_unit : 1);
  // Each field falls back on its own: the total comes from sysinfo or is 0, and the available
  // amount comes from free plus buffer memory.
  if (out.total_kb < 0) out.total_kb = have_sysinfo ? static_cast<int64_t>(info.totalram) * unit / 1024 : 0;
  if (out.available_kb < 0) out.available_kb = available_memory_kb();
  return out;
}

KernelVersion kernel_version() {
  struct utsname u {};
  if (uname(&u) != 0) return {};
  KernelVersion v;
  char* end = nullptr;
  v.major = static_cast<int>(std::strtol(u.release, &end, 10));
  // "5.15.0" gives 5 and 15. A release without a '.' keeps minor 0, and a failed uname gives 0 and
  // 0.
  if (end && *end == '.') v.minor = static_cast<int>(std::strtol(end + 1, nullptr, 10));
  return v;
}

DiskGeometry disk_geometry(const std::string& linux_path) {
  DiskGeometry g;
  struct statvfs st {};
  if (statvfs(linux_path.c_str(), &st) != 0) {
    g.dos_error = dos_error_from_errno(errno, linux_path);
    return g;
  }
  // A 4096-byte unit becomes 8 sectors of 512 bytes. A 1000-byte unit becomes one sector of 1000
  // bytes. When statvfs fails, every count stays 0.
  const auto unit = static_cast<int64_t>(st.f_frsize != 0 ? st.f_frsize : st.f_bsize);
  const bool whole_sectors = unit >= kSectorBytes && unit % kSectorBytes == 0;
  g.bytes_per_sector = whole_sectors ? kSectorBytes : unit;
  g.sectors_per_cluster = whole_sectors ? unit / kSectorBytes : 1;
  g.total_clusters = static_cast<int64_t>(st.f_blocks);
  g.free_clusters = static_cast<int64_t>(st.f_bavail);
  g.dos_error = kDosOk;
  return g;
}

bool directory_readable(const std::string& linux_path) {
  struct stat st {};
  if (stat(linux_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Both read and search permission are needed to list the entries.
  return access(linux_path.c_str(), R_OK | X_OK) == 0;
}

std::string volume_label(const std::string& linux_path, int* dos_error) {
  *dos_error = kDosNoMoreFiles;
  struct stat target {};
  if (stat(linux_path.c_str(), &target) != 0) {
    *dos_error = dos_error_from_errno(errno, linux_path);
    return "";
  }
  const std::string dir = "/dev/disk/by-label";
  DIR* d = opendir(dir.c_str());
  if (!d) return "";
  std::string label;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat dev {};
    // stat follows the link to its block device. That device's number (st_rdev) is compared with
    // the device of the file system holding the path, and the first match wins.
    if (stat((dir + "/" + name).c_str(), &dev) != 0 || !S_ISBLK(dev.st_mode)) continue;
    if (dev.st_rdev != target.st_dev) continue;
    label = unescape_label(name);
    *dos_error = kDosOk;
    break;
  }
  closedir(d);
  return label;
}

int64_t open_file_limit() {
  struct rlimit lim {};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 0;
  // An unlimited soft limit is reported as INT32_MAX.
  return lim.rlim_cur == RLIM_INFINITY ? INT32_MAX : static_cast<int64_t>(lim.rlim_cur);
}

int64_t raise_open_file_limit(int64_t n) {
  struct rlimit lim {};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 0;
  if (lim.rlim_cur != RLIM_INFINITY && static_cast<int64_t>(lim.rlim_cur) < n) {
    rlim_t wanted = static_cast<rlim_t>(n);
    if (lim.rlim_max != RLIM_INFINITY && wanted > lim.rlim_max) wanted = lim.rlim_max;
    lim.rlim_cur = wanted;
    // The setrlimit result is ignored because the limit is read again afterwards: with soft 1024,
    // hard 4096 and n 8192, the soft limit is set to 4096 and 4096 is returned.
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  return open_file_limit();
}

bool serial_port_exists(int n) {
  if (n < 1) return false;
  const std::string type = read_small_file("/sys/class/tty/ttyS" + std::to_string(n - 1) + "/type");
  // COM1 reads ttyS0's type. The kernel writes 0 there when no UART was found, and a missing file
  // reads as empty.
  return !type.empty() && std::strtol(type.c_str(), nullptr, 10) != 0;
}

bool parallel_port_exists(int n) {
  if (n < 1) return false;
  const char* mapped = std::getenv(("ZIRM_LPT" + std::to_string(n)).c_str());
  // Any non-empty ZIRM_LPTn counts as a port, even when /dev/lp(n-1) is absent.
  if (mapped && *mapped) return true;
  struct stat st {};
  return stat(("/dev/lp" + std::to_string(n - 1)).c_str(), &st) == 0;
}

std::string program_directory() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink does not add a terminator. A result that fills the whole buffer may be cut off, so it
  // gives "". A program in the root directory gives "/".
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return "";
  path.resize(static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace zirm::platform
