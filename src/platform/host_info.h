// Facts about the machine that expressions and the machine-information routines ask for,
// and the few machine settings they may change.
#pragma once

#include <cstdint>
#include <string>

namespace zirm::platform {

// The machine's network name (NETNAME()); "" when it has none.
std::string host_name();

// Memory still available to the program, in kilobytes (MEMORY()).
int64_t available_memory_kb();

// The memory of the machine as the kernel reports it, in kilobytes.
struct MemoryInfo {
  int64_t total_kb = 0;
  // What programs can still obtain without swapping (MemAvailable).
  int64_t available_kb = 0;
};
MemoryInfo memory_info();

// The running kernel's version ("6.1.0-18-amd64" gives 6 and 1).
struct KernelVersion {
  int major = 0;
  int minor = 0;
};
KernelVersion kernel_version();

// The file system that holds a path, counted the way DOS counts a drive: the file
// system's allocation unit is the cluster, made of 512-byte sectors when it is a
// multiple of 512 (else one sector of its own size). Free clusters are those an
// ordinary user may take.
struct DiskGeometry {
  int64_t bytes_per_sector = 0;
  int64_t sectors_per_cluster = 0;
  int64_t total_clusters = 0;
  int64_t free_clusters = 0;
  int dos_error = 0;  // kDosOk when the numbers are valid
};
DiskGeometry disk_geometry(const std::string& linux_path);

// Whether a directory exists and its entries can be read.
bool directory_readable(const std::string& linux_path);

// The label of the file system holding a path, as udev publishes it under
// /dev/disk/by-label; "" with *dos_error set (18, no more files) when it has none.
std::string volume_label(const std::string& linux_path, int* dos_error);

// The process's limit on open files (the soft RLIMIT_NOFILE).
int64_t open_file_limit();
// Raises the soft limit to n where the hard limit allows (never lowers it); returns the
// limit in force afterwards.
int64_t raise_open_file_limit(int64_t n);

// Serial port n (1 = COM1) exists: the kernel found a UART for /dev/ttyS(n-1).
bool serial_port_exists(int n);
// Parallel port n (1 = LPT1) exists: ZIRM_LPTn names a destination, or /dev/lp(n-1)
// exists.
bool parallel_port_exists(int n);

// The folder that holds the running program's file (a Linux path without a trailing
// "/"), where the files it ships are found relative to it; "" when it cannot be told.
std::string program_directory();

}  // namespace zirm::platform
