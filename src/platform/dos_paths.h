// DOS-style paths on Linux. A path may use "\" or "/" as separators and may start with
// a drive letter ("L:\MENU\ZIRMMENU.DBF"). Drive C: is the Linux root "/" unless the
// environment maps it elsewhere; any drive letter X exists only when the environment
// variable ZIRM_DRIVE_X names a directory (ZIRM_DRIVE_L=/srv/shared). Each drive keeps
// its own current directory; the current drive starts as C: and C:'s current directory
// as the process's working directory. Existing files are found whatever the case of each
// path component, as on DOS.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace zirm {

// The Linux directory a drive letter maps to, or "" when the drive does not exist.
std::string drive_root(char letter);
// The current drive letter (upper case).
char current_drive();
// Makes a drive current; false when it does not exist.
bool set_current_drive(char letter);
// The current directory of a drive as a Linux path (no trailing "/" except for "/"),
// or "" when the drive does not exist. Drive 0 means the current drive.
std::string current_dir(char drive = 0);
// The current directory of a drive as the program shows it: the Linux path on a drive
// whose root is "/", the drive form on any other drive ("L:\MENU", "L:\" for its root);
// "" when the drive does not exist. Drive 0 means the current drive.
std::string shown_current_dir(char drive = 0);
// CHDIR: makes the directory current on its drive (and, on the current drive, the
// process's working directory, so that started commands run there). Returns the DOS
// error code (kDosOk, kDosPathNotFound, kDosInvalidDrive).
int change_dir(std::string_view dos_path);
// Forgets the drive state and reads the environment again (tests).
void reset_drives();

// The Linux path a DOS path names. Each existing component is matched whatever its case;
// the first component that does not exist and everything after it are kept as given.
// Returns "" for a drive that does not exist (DOS error kDosInvalidDrive).
std::string dos_to_linux(std::string_view dos_path);

// The path of an existing file whose last component matches `linux_path`'s whatever its
// case; `linux_path` itself when none does.
std::string match_existing(const std::string& linux_path);

// Whether a file name matches a DOS wildcard pattern, ignoring case. "?" matches any one
// character (or none at the end of the name or extension part), "*" any run of
// characters; "*.*" matches every name, also names without an extension.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

// The entries of the directory a DOS pattern names ("C:\DATA\*.DBF", "*.*") that match
// its last component, in name order (the DOS find-first / find-next walk).
std::vector<DirEntry> dos_find(std::string_view dos_pattern);

// The base name of a path without drive, directory and extension ("D:\DATA\CUST.DBF"
// gives "CUST").
std::string path_base_name(std::string_view path);
// Whether the last component of a path has an extension.
bool path_has_extension(std::string_view path);

}  // namespace zirm
