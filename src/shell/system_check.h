// The system check at start-up: the shell keeps many tables and indexes open and needs
// 45 open files at least. When the process may open fewer, it explains how to raise the
// limit, sets FILES=85 in the CONFIG.SYS files of the drives' roots, raises its own
// limit where it can, and otherwise offers to restart (the shell, never the machine).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zirm {

// What the check asks of the machine. The program's own answers come from the machine
// information routines; tests install their own.
class SystemCheckMachine {
 public:
  virtual ~SystemCheckMachine() = default;
  // MAXHANDLES(): the files the process may open.
  virtual int max_handles() = 0;
  // SETHANDLES(n): raises that number where the system allows it.
  virtual void set_handles(int n) = 0;
  // DOSVERS(): the system's version as major + minor / 100.
  virtual double dos_version() = 0;
  // ISDRIVE(): whether the drive (a letter) exists and is ready.
  virtual bool drive_ready(char letter) = 0;
  // COLDBOOT(): restarts the shell; does not return.
  [[noreturn]] virtual void coldboot() = 0;
};

// Installs the machine the check asks (nullptr: the program's own).
void set_system_check_machine(SystemCheckMachine* machine);

// CHECKSYS: returns "" when the program may go on; otherwise ends the program (throws
// ProgramExit) or restarts it through COLDBOOT.
std::string CHECKSYS();
// CHECK2SYS: writes FILES=85 and BUFFERS=15 into the CONFIG.SYS of every ready drive,
// keeping the other lines of a file already there; returns "".
std::string CHECK2SYS();

// The CONFIG.SYS rules, on file contents.
// Whether a line is a FILES statement: its first word, after leading blanks, is FILES (any
// case) followed by "=" (blanks allowed around it). Remarks and other statements whose
// text merely holds "FILES" and "=" (DEVICE=C:\FILES=\X.SYS, REM FILES=20) are not.
bool is_files_statement(std::string_view line);
// The file's lines (CR LF, LF or CR ended; the text ends at a byte 26).
std::vector<std::string> config_sys_lines(std::string_view contents);
// Replaces every FILES statement by "FILES=85"; returns how many were replaced.
int replace_files_statements(std::vector<std::string>& lines);
// The lines as a file: each ended by CR LF.
std::string config_sys_text(const std::vector<std::string>& lines);

}  // namespace zirm
