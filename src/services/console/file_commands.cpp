/*
 * Implements ERASE, RENAME, TYPE and RUN over the runtime's file layer. Names are trimmed, mapped
 * from DOS to Linux form and matched against existing files. Each file command ends through
 * finish, so the code it returns is also the one DOSERROR() reports. TYPE streams the file in
 * chunks, normalising line ends and copying to the printer while the printer error procedure
 * allows. RUN hands the terminal to the command processor and raises a run error when none starts.
 */
#include "services/console/file_commands.h"

#include <string>

#include "platform/command_runner.h"
#include "platform/dos_paths.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/errors.h"
#include "services/core/file_io.h"
#include "services/core/settings.h"

namespace zirm {

namespace {

// Bytes of a typed file handled per step.
constexpr size_t kTypeChunk = 64 * 1024;
// TYPE stops at the first byte of this value, even in the middle of a chunk.
constexpr char kEofMark = 26;

int finish(int dos_error) {
  set_doserror(dos_error);
  return dos_error;
}

// Sends bytes to the printer, asking the printer error procedure while it fails;
// false when it says to drop the output.
bool print_bytes(std::string_view bytes) {
  for (;;) {
    if (printer().write(settings().printer_target, bytes)) return true;
    ErrorInfo info;
    info.kind = ErrorKind::PrinterError;
    const Value answer = report_error(std::move(info));
    // Only a logical true answer retries the write; any other answer, logical or not, drops the
    // rest of the printer output.
    if (!(answer.is_logical() && answer.boolean())) return false;
  }
}

}  // namespace

std::string with_crlf_line_ends(std::string_view bytes, bool& after_cr) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 32);
  for (const char c : bytes) {
    // A LF right after a CR is the second half of a CR LF already written and is skipped, even
    // across chunks through after_cr; e.g. "a\r" then "\nb\n" gives "a\r\n" then "b\r\n".
    const bool pair = after_cr && c == '\n';
    after_cr = c == '\r';
    if (pair) continue;
    if (c == '\r' || c == '\n') {
      out += "\r\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

int erase_file(std::string_view file) {
  const std::string path = dos_to_linux(alltrim(file));
  // An empty mapped path is reported as an invalid drive.
  if (path.empty()) return finish(kDosInvalidDrive);
  const std::string existing = match_existing(path);
  if (!filesystem().exists(existing) || filesystem().is_dir(existing)) return finish(kDosFileNotFound);
  return finish(filesystem().remove(existing));
}

int rename_file(std::string_view from, std::string_view to) {
  const std::string old_path = dos_to_linux(alltrim(from));
  const std::string new_path = dos_to_linux(alltrim(to));
  if (old_path.empty() || new_path.empty()) return finish(kDosInvalidDrive);
  const std::string existing = match_existing(old_path);
  if (!filesystem().exists(existing)) return finish(kDosFileNotFound);
  const std::string target = match_existing(new_path);
  // The new name may resolve to the old file itself; any other existing file blocks the rename
  // with access denied.
  if (filesystem().exists(target) && target != existing) return finish(kDosAccessDenied);
  return finish(filesystem().rename(existing, target));
}

void type_file(std::string_view file, bool to_print) {
  const std::string name = alltrim(file);
  const std::string path = dos_to_linux(name);
  OpenResult in = path.empty() ? OpenResult{nullptr, kDosInvalidDrive}
                               : filesystem().open(match_existing(path), FileAccess::Read, FileShare::Shared);
  if (!in.file) raise_open_error(name, in.dos_error);
  std::string chunk(kTypeChunk, '\0');
  uint64_t offset = 0;
  // Once the printer error procedure drops output, printing stays false while the screen copy goes
  // on; the printer is still closed at the end.
  bool printing = to_print;
  bool after_cr = false;
  for (;;) {
    const int64_t got = in.file->read_at(offset, chunk.data(), chunk.size());
    if (got <= 0) break;
    std::string_view read(chunk.data(), static_cast<size_t>(got));
    const size_t eof = read.find(kEofMark);
    if (eof != std::string_view::npos) read = read.substr(0, eof);
    const std::string bytes = with_crlf_line_ends(read, after_cr);
    console_write(bytes);
    if (printing) printing = print_bytes(bytes);
    // A short read means the end of the file, so no further read is made.
    if (eof != std::string_view::npos || got < static_cast<int64_t>(chunk.size())) break;
    offset += static_cast<uint64_t>(got);
  }
  if (to_print) printer().close();
  set_doserror(kDosOk);
}

int run_command(std::string_view command, const RunAround& around) {
  CommandRequest request;
  request.command = std::string(command);
  if (is_interactive_command(alltrim(command))) {
    // The command processor itself, left with EXIT in any case as a DOS user types it.
    request.command.clear();
    request.exit_in_any_case = true;
  }
  CommandOutcome outcome;
  {
    // Scoped to this block so that its end, which takes the terminal back, comes before the cursor
    // is set and before a run error is raised.
    TerminalHandOver hand_over;
    if (around.clear_first) display().clear_while_suspended();
    outcome = run_command_processor(request);
    // Runs only for a command that started with the terminal restored, and still while the
    // terminal is handed over.
    if (outcome.started && outcome.terminal_restored && around.after_command) around.after_command();
  }
  screen().set_cursor(screen().max_row(), 0);
  if (!outcome.started) {
    ErrorInfo info;
    info.kind = ErrorKind::RunError;
    info.model = "_1";
    info.name = outcome.processor;
    raise_error(std::move(info));
  }
  return outcome.exit_code;
}

}  // namespace zirm
