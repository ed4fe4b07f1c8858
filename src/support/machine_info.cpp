/*
 * Answers questions about drives, directories, memory, the processor and the ports, and sets the
 * date, the time and the file-handle limit, through the platform layer. Each routine is registered
 * as a procedure through a small wrapper. Most routines reset the error code shared with the
 * file-handle routines (FERROR) and record a DOS code on failure. The six size routines go through
 * drive_size, which picks one figure from the drive's geometry and gives -1 when the drive cannot
 * be asked. Two pieces of state, the one-time handle setting and the reason for the last clock
 * refusal, are cleared by reset_machine_info.
 */
#include "support/machine_info.h"

#include <cctype>
#include <optional>

#include "base/runtime_state.h"
#include "platform/clock.h"
#include "platform/dos_paths.h"
#include "platform/files.h"
#include "platform/host_info.h"
#include "services/core/dates.h"
#include "services/core/errors.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "support/file_handles.h"

namespace zirm {

namespace {

// The years the DOS clock can hold; two-digit years map onto them one to one.
constexpr int kFirstClockYear = 1980;
// kFirstClockYear % 100, which is 80, divides two-digit years: 80 to 99 fall in the 1900s and 00
// to 79 in the 2000s.
constexpr int kLastClockYear = 2099;
// The range SETHANDLES accepts; values outside it are ignored.
constexpr int kHandlesMin = 21;
constexpr int kHandlesMax = 255;
// A drive whose directory cannot be asked (gone, unreadable) is a drive that is not ready.
constexpr int kDosDriveNotReady = 21;

// Set by the first accepted SETHANDLES, which blocks later calls until reset.
bool g_handles_set = false;
// The reason for the last refusal by SETDATE or SETTIME; it is empty after a successful change.
std::string g_clock_refusal;

char upper_letter(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The drive an argument names, or 0 when it names none that could exist.
char drive_of(const Value& drive, bool numbers) {
  if (drive.is_text()) {
    if (drive.text().empty()) return current_drive();
    const char c = upper_letter(drive.text()[0]);
    return c >= 'A' && c <= 'Z' ? c : 0;
  }
  if (numbers && drive.is_number()) {
    const int n = static_cast<int>(drive.num());
    if (n == 0) return current_drive();
    return n >= 1 && n <= 26 ? static_cast<char>('A' + n - 1) : 0;
  }
  return current_drive();
}

// The geometry of an existing drive's current directory; records the error otherwise.
std::optional<platform::DiskGeometry> geometry_of(char drive, bool record_error) {
  const std::string dir = drive ? current_dir(drive) : std::string();
  if (dir.empty()) {
    if (record_error) set_ferror(kDosInvalidDrive);
    return std::nullopt;
  }
  const platform::DiskGeometry g = platform::disk_geometry(dir);
  if (g.dos_error != kDosOk) {
    if (record_error) set_ferror(kDosDriveNotReady);
    return std::nullopt;
  }
  return g;
}

// One size routine: starts the error code afresh unless told not to, and gives -1 when
// the drive cannot be asked.
template <typename Pick>
double drive_size(const Value& drive, bool numbers, bool record_error, Pick pick) {
  if (record_error) set_ferror(kDosOk);
  const std::optional<platform::DiskGeometry> g = geometry_of(drive_of(drive, numbers), record_error);
  return g ? static_cast<double>(pick(*g)) : -1.0;
}

// A path argument: leading blanks skipped, cut at the next blank.
std::string path_word(const std::string& text) {
  const size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  const size_t end = text.find(' ', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Two digits at a 0-based position, or -1.
int two_digits(const std::string& text, size_t at) {
  if (text.size() < at + 2) return -1;
  const char a = text[at];
  const char b = text[at + 1];
  if (!std::isdigit(static_cast<unsigned char>(a)) || !std::isdigit(static_cast<unsigned char>(b))) return -1;
  return (a - '0') * 10 + (b - '0');
}

// Reads month, day and year at 0, 3 and 6; the separator characters are not checked. Digits at 8
// make a four-digit year: "12/31/1999" gives 19 * 100 + 99. Otherwise "01/02/79" gives 2079 and
// "01/02/85" gives 1985.
std::optional<CivilDate> date_of_text(const std::string& text) {
  const int month = two_digits(text, 0);
  const int day = two_digits(text, 3);
  const int yy = two_digits(text, 6);
  if (month < 0 || day < 0 || yy < 0) return std::nullopt;
  const int low = two_digits(text, 8);
  if (low >= 0) return CivilDate{yy * 100 + low, month, day};
  return CivilDate{yy < kFirstClockYear % 100 ? 2000 + yy : 1900 + yy, month, day};
}

// The date SETDATE sets for a value: a date or a text as SETDATE reads it, within the
// years the clock holds.
std::optional<CivilDate> settable_civil_date(const Value& date) {
  std::optional<CivilDate> d;
  // An empty date (julian of 0 or less) is ignored, so the value is refused as not a date.
  if (date.is_date() && date.julian() > 0) d = civil_from_julian(date.julian());
  if (date.is_text()) d = date_of_text(date.text());
  if (!d || d->year < kFirstClockYear || d->year > kLastClockYear) return std::nullopt;
  // The range test comes first, and the calendar check then refuses days such as 02/30.
  if (!is_valid_civil(d->year, d->month, d->day)) return std::nullopt;
  return d;
}

// Keeps the system's reason when it refused a change of the clock.
bool clock_changed(bool done) {
  g_clock_refusal = done ? "" : clock_source().set_failure();
  return done;
}

std::string text_of(const std::vector<Value>& args, size_t i) { return text_arg(args, i); }

// The first argument, undefined when none was passed.
Value first_arg(const std::vector<Value>& args) { return args.empty() ? Value() : args[0]; }

Value num(double v) { return Value::number(v); }

// Number results pass -1 through unchanged when the drive cannot be asked.
Value DISKSPACE_proc(std::vector<Value>& a) { return num(DISKSPACE(first_arg(a))); }
Value DISKSIZE_proc(std::vector<Value>& a) { return num(DISKSIZE(first_arg(a))); }
Value CLUSTERS_proc(std::vector<Value>& a) { return num(CLUSTERS(first_arg(a))); }
Value CLUSTSIZE_proc(std::vector<Value>& a) { return num(CLUSTSIZE(first_arg(a))); }
Value SECTORS_proc(std::vector<Value>& a) { return num(SECTORS(first_arg(a))); }
Value SECTORSIZE_proc(std::vector<Value>& a) { return num(SECTORSIZE(first_arg(a))); }
Value DRIVESTR_proc(std::vector<Value>&) { return Value::character(DRIVESTR()); }
Value CURDRIVE_proc(std::vector<Value>&) { return Value::character(CURDRIVE()); }
Value CURDIR_proc(std::vector<Value>& a) { return Value::character(CURDIR(first_arg(a))); }
Value CHDIR_proc(std::vector<Value>& a) { return Value::logical(CHDIR(text_of(a, 0))); }
Value ISDIR_proc(std::vector<Value>& a) { return Value::logical(ISDIR(text_of(a, 0))); }
Value ISDRIVE_proc(std::vector<Value>& a) { return Value::logical(ISDRIVE(first_arg(a))); }
Value GETVOLUME_proc(std::vector<Value>& a) { return Value::character(GETVOLUME(first_arg(a))); }
Value DOSMEM_proc(std::vector<Value>&) { return num(DOSMEM()); }
Value EXTMEM_proc(std::vector<Value>&) { return num(EXTMEM()); }
Value EXPMEM_proc(std::vector<Value>&) { return num(EXPMEM()); }
Value FRE_proc(std::vector<Value>&) { return num(FRE()); }
Value DOSVERS_proc(std::vector<Value>&) { return Value::number(DOSVERS(), Value::kUnknownWidth, 2); }
Value CPUTYPE_proc(std::vector<Value>&) { return num(CPUTYPE()); }
// COLDBOOT throws ProgramExit, so control leaves this wrapper through the exception.
Value COLDBOOT_proc(std::vector<Value>&) { COLDBOOT(); }
Value MAXHANDLES_proc(std::vector<Value>&) { return num(MAXHANDLES()); }
// SETHANDLES gives back an empty text whether the change was made or ignored.
Value SETHANDLES_proc(std::vector<Value>& a) {
  SETHANDLES(int_arg(a, 0, 0));
  return Value::character("");
}
Value ISCOM_proc(std::vector<Value>& a) { return Value::logical(ISCOM(int_arg(a, 0, 1))); }
Value ISLPT_proc(std::vector<Value>& a) { return Value::logical(ISLPT(int_arg(a, 0, 1))); }
Value SETDATE_proc(std::vector<Value>& a) { return Value::logical(SETDATE(first_arg(a))); }
Value SETTIME_proc(std::vector<Value>& a) { return Value::logical(SETTIME(text_of(a, 0))); }

}  // namespace

// Only DISKSPACE accepts a drive number. For example, 512 bytes times 8 sectors times 1000 free
// clusters gives 4096000.
double DISKSPACE(const Value& drive) {
  return drive_size(drive, true, true, [](const platform::DiskGeometry& g) {
    return g.bytes_per_sector * g.sectors_per_cluster * g.free_clusters;
  });
}

double DISKSIZE(const Value& drive) {
  return drive_size(drive, false, true, [](const platform::DiskGeometry& g) {
    return g.bytes_per_sector * g.sectors_per_cluster * g.total_clusters;
  });
}

// Unlike the other size routines, CLUSTERS neither resets nor records the error code.
double CLUSTERS(const Value& drive) {
  return drive_size(drive, false, false, [](const platform::DiskGeometry& g) { return g.total_clusters; });
}

double CLUSTSIZE(const Value& drive) {
  return drive_size(drive, false, true, [](const platform::DiskGeometry& g) {
    return g.bytes_per_sector * g.sectors_per_cluster;
  });
}

double SECTORS(const Value& drive) {
  return drive_size(drive, false, true, [](const platform::DiskGeometry& g) { return g.sectors_per_cluster; });
}

double SECTORSIZE(const Value& drive) {
  return drive_size(drive, false, true, [](const platform::DiskGeometry& g) { return g.bytes_per_sector; });
}

// Lists, in order, each letter from A to Z that maps to a root.
std::string DRIVESTR() {
  std::string out;
  for (char c = 'A'; c <= 'Z'; ++c) {
    if (!drive_root(c).empty()) out += c;
  }
  return out;
}

std::string CURDRIVE() { return std::string(1, current_drive()) + ":"; }

std::string CURDIR(const Value& drive) {
  set_ferror(kDosOk);
  const char letter = drive_of(drive, false);
  const std::string dir = letter ? shown_current_dir(letter) : std::string();
  if (dir.empty()) set_ferror(kDosInvalidDrive);
  return dir;
}

// Only the first blank-delimited word is used as the path. The DOS code from change_dir becomes
// FERROR.
bool CHDIR(const std::string& path) {
  set_ferror(kDosOk);
  const int rc = change_dir(path_word(path));
  if (rc != kDosOk) set_ferror(rc);
  return rc == kDosOk;
}

// An empty word gives path not found. A word that cannot be mapped to a Linux path gives invalid
// drive.
bool ISDIR(const std::string& path) {
  set_ferror(kDosOk);
  const std::string word = path_word(path);
  const std::string linux_path = word.empty() ? std::string() : dos_to_linux(word);
  if (!linux_path.empty() && filesystem().is_dir(linux_path)) return true;
  set_ferror(linux_path.empty() && !word.empty() ? kDosInvalidDrive : kDosPathNotFound);
  return false;
}

// ISDRIVE leaves FERROR alone. The drive counts only if its root maps and can be read.
bool ISDRIVE(const Value& drive) {
  const char letter = drive_of(drive, false);
  const std::string root = letter ? drive_root(letter) : std::string();
  return !root.empty() && platform::directory_readable(root);
}

std::string GETVOLUME(const Value& drive) {
  set_ferror(kDosOk);
  const char letter = drive_of(drive, false);
  const std::string root = letter ? drive_root(letter) : std::string();
  if (root.empty()) {
    set_ferror(kDosInvalidDrive);
    return "";
  }
  int error = kDosOk;
  // Trailing blanks are cut from the label, and the error from reading the label is recorded.
  const std::string label = rtrim(platform::volume_label(root, &error));
  if (error != kDosOk) set_ferror(error);
  return label;
}

// DOSMEM is in kilobytes, while FRE multiplies by 1024 to give bytes. EXTMEM and EXPMEM are always
// 0.
double DOSMEM() { return static_cast<double>(platform::memory_info().total_kb); }
double EXTMEM() { return 0; }
double EXPMEM() { return 0; }
double FRE() { return static_cast<double>(platform::memory_info().available_kb) * 1024; }

double DOSVERS() {
  // The kernel version is read once per process. Version 5.15 gives 5 + 15 / 100 = 5.15, and minor
  // version 4 gives 5.04.
  static const platform::KernelVersion v = platform::kernel_version();
  return v.major + v.minor / 100.0;
}

int CPUTYPE() { return 80386; }

void COLDBOOT() { throw ProgramExit{exit_code(), "", true}; }

int MAXHANDLES() {
  const int64_t n = platform::open_file_limit();
  // Limits too large for an int are clamped to INT32_MAX.
  return n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
}

void SETHANDLES(int n) {
  // A value outside 21 to 255 is ignored and does not use up the one accepted call. The flag is
  // set before the raise, so a raise that fails still counts as that call.
  if (g_handles_set || n < kHandlesMin || n > kHandlesMax) return;
  g_handles_set = true;
  platform::raise_open_file_limit(n);
}

bool ISCOM(int n) { return platform::serial_port_exists(n); }

// Only ports 1 to 3 are checked for parallel; ISCOM passes any number to the platform.
bool ISLPT(int n) { return n >= 1 && n <= 3 && platform::parallel_port_exists(n); }

bool SETDATE(const Value& date) {
  const std::optional<CivilDate> d = settable_civil_date(date);
  if (!d) {
    // The reason is recorded even when the date is refused before the clock is asked.
    g_clock_refusal = "not a valid date";
    return false;
  }
  return clock_changed(clock_source().set_date(d->year, d->month, d->day));
}

bool SETTIME(const std::string& time) {
  if (!settable_time(time)) {
    g_clock_refusal = "not a valid time";
    return false;
  }
  // The hundredths are set to 99, as the DOS routine did.
  return clock_changed(clock_source().set_time(two_digits(time, 0), two_digits(time, 3), two_digits(time, 6), 99));
}

bool settable_date(const Value& date) { return settable_civil_date(date).has_value(); }

// Needs "HH?MM?SS" in full: "12:30" fails because it has no seconds.
bool settable_time(const std::string& time) {
  const int h = two_digits(time, 0);
  const int m = two_digits(time, 3);
  const int s = two_digits(time, 6);
  return h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0 && s <= 59;
}

std::string clock_refusal() { return g_clock_refusal; }

// Registered at 669 so the runtime can clear both pieces of state.
void reset_machine_info() {
  g_handles_set = false;
  g_clock_refusal.clear();
}

// Registers each routine under its own name.
ZIRM_PROCEDURE(DISKSPACE, DISKSPACE_proc);
ZIRM_PROCEDURE(DISKSIZE, DISKSIZE_proc);
ZIRM_PROCEDURE(CLUSTERS, CLUSTERS_proc);
ZIRM_PROCEDURE(CLUSTSIZE, CLUSTSIZE_proc);
ZIRM_PROCEDURE(SECTORS, SECTORS_proc);
ZIRM_PROCEDURE(SECTORSIZE, SECTORSIZE_proc);
ZIRM_PROCEDURE(DRIVESTR, DRIVESTR_proc);
ZIRM_PROCEDURE(CURDRIVE, CURDRIVE_proc);
ZIRM_PROCEDURE(CURDIR, CURDIR_proc);
ZIRM_PROCEDURE(CHDIR, CHDIR_proc);
ZIRM_PROCEDURE(ISDIR, ISDIR_proc);
ZIRM_PROCEDURE(ISDRIVE, ISDRIVE_proc);
ZIRM_PROCEDURE(GETVOLUME, GETVOLUME_proc);
ZIRM_PROCEDURE(DOSMEM, DOSMEM_proc);
ZIRM_PROCEDURE(EXTMEM, EXTMEM_proc);
ZIRM_PROCEDURE(EXPMEM, EXPMEM_proc);
ZIRM_PROCEDURE(FRE, FRE_proc);
ZIRM_PROCEDURE(DOSVERS, DOSVERS_proc);
ZIRM_PROCEDURE(CPUTYPE, CPUTYPE_proc);
ZIRM_PROCEDURE(COLDBOOT, COLDBOOT_proc);
ZIRM_PROCEDURE(MAXHANDLES, MAXHANDLES_proc);
ZIRM_PROCEDURE(SETHANDLES, SETHANDLES_proc);
ZIRM_PROCEDURE(ISCOM, ISCOM_proc);
ZIRM_PROCEDURE(ISLPT, ISLPT_proc);
ZIRM_PROCEDURE(SETDATE, SETDATE_proc);
ZIRM_PROCEDURE(SETTIME, SETTIME_proc);

ZIRM_RUNTIME_STATE(machine_info, Support, reset_machine_info);

}  // namespace zirm
