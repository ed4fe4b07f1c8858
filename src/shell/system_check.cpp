#include "shell/system_check.h"

#include <cctype>

#include "base/runtime_state.h"
#include "common/panel.h"
#include "platform/dos_paths.h"
#include "platform/files.h"
#include "services/console/keyboard.h"
#include "services/console/screen_output.h"
#include "services/core/errors.h"
#include "services/core/procedures.h"
#include "support/machine_info.h"
#include "support/screen_helpers.h"
#include "support/tone.h"

namespace zirm {

namespace {

constexpr int kHandlesNeeded = 45;
constexpr int kHandlesAsked = 50;
constexpr double kOldestSystem = 3.1;
// The drives whose roots may hold a CONFIG.SYS, in the order they are examined.
constexpr std::string_view kDrives = "ACDEF";
constexpr std::string_view kFilesLine = "FILES=85";
constexpr std::string_view kBuffersLine = "BUFFERS=15";

// The program's own answers: the machine-information routines.
class ProgramMachine : public SystemCheckMachine {
 public:
  int max_handles() override { return MAXHANDLES(); }
  void set_handles(int n) override { SETHANDLES(n); }
  double dos_version() override { return DOSVERS(); }
  bool drive_ready(char letter) override { return ISDRIVE(Value::character(std::string(1, letter))); }
  [[noreturn]] void coldboot() override { COLDBOOT(); }
};

SystemCheckMachine* g_machine = nullptr;

SystemCheckMachine& machine() {
  static ProgramMachine program;
  return g_machine ? *g_machine : program;
}

void blank_line() { console_line({}); }
void line(std::string_view text) { console_line({Value::character(std::string(text))}); }
void text_at_cursor(std::string_view text) { console_write(text); }

std::string config_sys_name(char drive) { return std::string(1, drive) + ":\\CONFIG.SYS"; }

// The first word of a statement, upper-cased, and what follows it.
std::string first_word(std::string_view line, size_t& end) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  size_t j = i;
  while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '=') ++j;
  end = j;
  return upper(line.substr(i, j - i));
}

bool is_statement(std::string_view line, std::string_view keyword) {
  size_t end = 0;
  if (first_word(line, end) != keyword) return false;
  while (end < line.size() && (line[end] == ' ' || line[end] == '\t')) ++end;
  return end < line.size() && line[end] == '=';
}

bool has_statement(const std::vector<std::string>& lines, std::string_view keyword) {
  for (const std::string& l : lines) {
    if (is_statement(l, keyword)) return true;
  }
  return false;
}

// Reads a whole file; false when it cannot be read.
bool read_whole(const std::string& path, std::string& out) {
  OpenResult opened = filesystem().open(path, FileAccess::Read, FileShare::Private);
  if (!opened.file) return false;
  const int64_t size = opened.file->size();
  if (size < 0) return false;
  out.resize(static_cast<size_t>(size));
  return opened.file->read_at(0, out.data(), out.size()) == size;
}

// Writes a whole file beside the old one and puts it in its place, so that an
// interruption leaves the old file or the new one. False when it could not be written.
bool write_whole(const std::string& path, std::string_view bytes) {
  OpenResult tmp = filesystem().create_temp(path);
  if (!tmp.file) return false;
  const std::string tmp_path = tmp.file->path();
  const bool written = tmp.file->write_at(0, bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size()) &&
                       tmp.file->sync();
  tmp.file.reset();
  if (written && filesystem().replace(tmp_path, path) == kDosOk) return true;
  filesystem().remove(tmp_path);
  return false;
}

// The Linux path of a drive's CONFIG.SYS (the existing file whatever its case).
std::string config_sys_path(char drive) {
  const std::string path = dos_to_linux(config_sys_name(drive));
  return path.empty() ? path : match_existing(path);
}

// The CONFIG.SYS of a ready drive's root: its Linux path, "" when there is none.
std::string existing_config_sys(char drive) {
  if (!machine().drive_ready(drive)) return "";
  const std::string path = config_sys_path(drive);
  return !path.empty() && filesystem().exists(path) && !filesystem().is_dir(path) ? path : "";
}

// Sets FILES=85 in every CONFIG.SYS found; true when any FILES statement was replaced
// and the file written back.
bool fix_config_files() {
  bool replaced = false;
  for (char drive : kDrives) {
    const std::string path = existing_config_sys(drive);
    std::string contents;
    if (path.empty() || !read_whole(path, contents)) continue;
    std::vector<std::string> lines = config_sys_lines(contents);
    // A file without a FILES statement stays exactly as it is.
    if (replace_files_statements(lines) == 0) continue;
    if (write_whole(path, config_sys_text(lines))) replaced = true;
  }
  return replaced;
}

void explain_handles() {
  blank_line();
  line("ZIRM MENU needs to open at least 45 files at once, and this process may open fewer.");
  blank_line();
  line("Raise the limit at the shell prompt before starting it:  ulimit -n 1024");
  blank_line();
  line("The line can be added to your ~/.profile; scripts/start.sh raises it by itself.");
}

// What the terminal shows after the program has handed it back.
constexpr const char* kHandlesAdvice =
    "ZIRM MENU needs to open at least 45 files at once. Raise the limit before starting it: ulimit -n 1024";

[[noreturn]] void end_program(const char* message = kHandlesAdvice) {
  console_write("\r\n");
  throw ProgramExit{0, message, false};
}

// The question at the cursor in the colour in force, and the Y/N light bar over its
// "(Y/N)", the bar first on "Y"; true for Y.
bool answer_yes(std::string_view question) {
  return ask_yes_no_prompt({.row = ROW(), .col = COL(), .text = question, .start_on_yes = true, .color = {}}) ==
         YesNo::Yes;
}

void after_fix() {
  blank_line();
  line("Not enough FILES opened!");
  blank_line();
  line("But I fixed your CONFIG.SYS file in your root directory to read: FILES=85");
  console_write("\r\n");
  machine().set_handles(kHandlesAsked);
  if (machine().max_handles() > kHandlesNeeded) {
    TONE(123, 3);
    INKEY(2);
    return;
  }
  console_write("\r\n");
  if (answer_yes("You need to reboot this machine. Do it now? (Y/N)")) machine().coldboot();
  end_program();
}

void offer_new_file() {
  blank_line();
  line("    Not enough FILES opened in your CONFIG.SYS file! ");
  blank_line();
  line("OR");
  blank_line();
  line("    No CONFIG.SYS file found!");
  blank_line();
  blank_line();
  line("You need to have a CONFIG.SYS file in your root directory to read: FILES=85");
  blank_line();
  blank_line();
  if (!answer_yes("Want me to make you one? (Y/N)    (Will reboot if Yes)")) end_program();
  CHECK2SYS();
  machine().coldboot();
}

Value CHECKSYS_proc(std::vector<Value>&) { return Value::character(CHECKSYS()); }
Value CHECK2SYS_proc(std::vector<Value>&) { return Value::character(CHECK2SYS()); }

}  // namespace

void set_system_check_machine(SystemCheckMachine* m) { g_machine = m; }

bool is_files_statement(std::string_view line) { return is_statement(line, "FILES"); }

std::vector<std::string> config_sys_lines(std::string_view contents) {
  const size_t eof = contents.find('\x1A');
  if (eof != std::string_view::npos) contents = contents.substr(0, eof);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < contents.size()) {
    size_t end = contents.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(contents.substr(start));
      break;
    }
    lines.emplace_back(contents.substr(start, end - start));
    if (contents[end] == '\r' && end + 1 < contents.size() && contents[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

int replace_files_statements(std::vector<std::string>& lines) {
  int replaced = 0;
  for (std::string& l : lines) {
    if (!is_files_statement(l)) continue;
    l = kFilesLine;
    ++replaced;
  }
  return replaced;
}

std::string config_sys_text(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

std::string CHECKSYS() {
  if (machine().max_handles() >= kHandlesNeeded) return "";
  explain_handles();
  if (machine().dos_version() < kOldestSystem) {
    blank_line();
    blank_line();
    line("This program requires DOS version 3.1 or above...");
    end_program("This program requires DOS version 3.1 or above...");
  }
  const bool replaced = fix_config_files();
  CSRON();
  if (replaced) {
    after_fix();
    return "";
  }
  offer_new_file();
  return "";
}

std::string CHECK2SYS() {
  for (char drive : kDrives) {
    if (!machine().drive_ready(drive)) continue;
    console_write("\r\n\r\n");
    text_at_cursor("Attempting to Make a CONFIG.SYS file on drive " + std::string(1, drive) + ":");
    console_write("\r\n");
    const std::string path = config_sys_path(drive);
    if (path.empty()) continue;
    std::string contents;
    std::vector<std::string> lines;
    if (filesystem().exists(path) && read_whole(path, contents)) lines = config_sys_lines(contents);
    if (replace_files_statements(lines) == 0) lines.emplace_back(kFilesLine);
    if (!has_statement(lines, "BUFFERS")) lines.emplace_back(kBuffersLine);
    if (!write_whole(path, config_sys_text(lines))) {
      text_at_cursor("Could not write " + config_sys_name(drive));
      console_write("\r\n");
    }
  }
  INKEY(3);
  return "";
}

ZIRM_PROCEDURE(CHECKSYS, CHECKSYS_proc);
ZIRM_PROCEDURE(CHECK2SYS, CHECK2SYS_proc);

ZIRM_RUNTIME_STATE(system_check_machine, Shell, [] { g_machine = nullptr; });

}  // namespace zirm
