// The file commands of the utilities: ERASE, RENAME, TYPE [TO PRINT] and RUN. Each sets
// DOSERROR() to the DOS error code of its file operation.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zirm {

// ERASE file: deletes the file under exactly the name given (no extension added); a file
// that does not exist is not reported. Returns the DOS error code.
int erase_file(std::string_view file);

// RENAME old TO new. As on DOS, an existing file of the new name is not replaced (DOS
// error 5). Returns the DOS error code.
int rename_file(std::string_view from, std::string_view to);

// TYPE file [TO PRINT]: copies the text file (up to a byte 26) to the screen as console
// output, and to the printer as well with TO PRINT; LF, CR LF and CR line ends alike end
// a line (each goes out as CR LF). Raises the open error when the file
// cannot be read; printer output that cannot be written goes to the printer error
// procedure, which decides whether to try again.
void type_file(std::string_view file, bool to_print = false);

// The bytes of a text with every line end (CR LF, LF alone, CR alone) made CR LF, so that
// a file from Linux or an old machine shows and prints line by line. `after_cr` carries a
// carriage return that ended the previous piece of the same text (false at its start).
std::string with_crlf_line_ends(std::string_view bytes, bool& after_cr);

// What RUN shows on the terminal around the command's own output.
struct RunAround {
  // The terminal is cleared before the command starts.
  bool clear_first = false;
  // Runs once a command that started has ended and before the terminal is taken back, so
  // that what it shows stands beside the command's own output (through
  // Display::write_while_suspended).
  std::function<void()> after_command;
};

// RUN command: hands the terminal over, runs the command through the command processor
// (COMSPEC, else SHELL, with "-c" and the command), takes the terminal back and puts the
// cursor at column 0 of the last screen row. Raises "RUN error" when no command
// processor can be started. Returns the command's exit code.
int run_command(std::string_view command, const RunAround& around = {});

}  // namespace zirm
