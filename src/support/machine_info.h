// Floor support/: the support library of machine-level routines callable from procedures
// (disk and machine information, file handles, the clock, key, screen and string helpers,
// tones, the text-file reader). It includes services/ and platform/ only.
//
// Disk, system and machine information routines, and the few machine settings the
// shell may change (current directory, date, time, open-file limit). Drive arguments are
// texts whose first character is the drive letter (undefined or empty: the current
// drive); DISKSPACE also takes a number (0 current, 1 A:, 2 B: ...). Path arguments skip
// leading blanks and end at the first blank. Routines that report failures through the
// shared error code set FERROR() to 0 when they start.
#pragma once

#include <string>

#include "services/core/value.h"

namespace zirm {

// Sizes of a drive: -1 when the drive does not exist or cannot be asked.
double DISKSPACE(const Value& drive = Value());  // free bytes
double DISKSIZE(const Value& drive = Value());   // total bytes
double CLUSTERS(const Value& drive = Value());   // total clusters (FERROR() untouched)
double CLUSTSIZE(const Value& drive = Value());  // bytes per cluster
double SECTORS(const Value& drive = Value());    // sectors per cluster
double SECTORSIZE(const Value& drive = Value()); // bytes per sector

// The letters of the drives that exist, in alphabetical order.
std::string DRIVESTR();
// The current drive letter and a colon.
std::string CURDRIVE();
// The current directory of a drive as the program shows it; "" when the drive does not
// exist.
std::string CURDIR(const Value& drive = Value());
// Makes the directory current on its drive (the current drive stays).
bool CHDIR(const std::string& path);
// Whether the path names an existing directory.
bool ISDIR(const std::string& path);
// Whether the drive exists and its root directory can be read.
bool ISDRIVE(const Value& drive = Value());
// The label of the drive's file system; "" when it has none.
std::string GETVOLUME(const Value& drive = Value());

// Memory, in KB: all of the machine's for DOSMEM, none separate for EXTMEM and EXPMEM;
// FRE is the memory still available to programs, in bytes.
double DOSMEM();
double EXTMEM();
double EXPMEM();
double FRE();
// The kernel's version as major + minor / 100, read once.
double DOSVERS();
// Every processor Linux runs on counts as an 80386 or later.
int CPUTYPE();
// Restarts the shell program (never the machine): throws ProgramExit with `restart`.
[[noreturn]] void COLDBOOT();
// The process's limit on open files; SETHANDLES raises it to n (21 to 255, first call in
// a run only) and never lowers it.
int MAXHANDLES();
void SETHANDLES(int n);
// Whether serial port n (default 1) / parallel port n (1 to 3) exists.
bool ISCOM(int n = 1);
bool ISLPT(int n = 1);
// Sets the system date from "mm/dd/yy" (years 80-99 are 19xx, 00-79 20xx; "mm/dd/yyyy"
// and a date value are taken too) or the time from "hh:mm:ss"; false when the text is no
// valid date or time in 1980-2099 or the clock may not be set.
bool SETDATE(const Value& date);
bool SETTIME(const std::string& time);
// Whether SETDATE / SETTIME take the value as a date or time they can set (the system may
// still refuse the change).
bool settable_date(const Value& date);
bool settable_time(const std::string& time);
// Why the last SETDATE or SETTIME answered false: "not a valid date", "not a valid time",
// or the system's reason ("permission denied").
std::string clock_refusal();

// Forgets that SETHANDLES has been used (tests).
void reset_machine_info();

}  // namespace zirm
