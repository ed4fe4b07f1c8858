/*
 * Keeps one print head position for everything sent to the printer and builds positioned output
 * from it. Every byte that is sent, or was meant to be sent, moves the head. A carriage return
 * moves it to column 0, a line feed moves it down one row, a form feed moves it to (0, 0), and any
 * other byte moves it one column right. PROW and PCOL read that position, and the runtime state
 * puts it back at the origin.
 */
#include "services/console/printer_output.h"

#include <algorithm>
#include <string>

#include "base/runtime_state.h"
#include "platform/printer.h"
#include "services/core/errors.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"

namespace zirm {

namespace {

struct PrintHead {
  int row = 0;
  int col = 0;
};

// The single head shared by every function here.
PrintHead& head() {
  static PrintHead h;
  return h;
}

// Follows the head over bytes that are being printed.
void advance_head(std::string_view bytes) {
  PrintHead& h = head();
  for (char c : bytes) {
    switch (c) {
      case '\r': h.col = 0; break;
      case '\n': ++h.row; break;
      case '\f': h = PrintHead{}; break;
      default: ++h.col; break;
    }
  }
}

Value PROW_proc(std::vector<Value>&) { return Value::number(PROW()); }
Value PCOL_proc(std::vector<Value>&) { return Value::number(PCOL()); }

}  // namespace

int PROW() { return head().row; }
int PCOL() { return head().col; }

bool printer_send(std::string_view bytes) {
  if (bytes.empty()) return true;
  for (;;) {
    if (printer().write(settings().printer_target, bytes)) return true;
    ErrorInfo info;
    info.kind = ErrorKind::PrinterError;
    const Value answer = report_error(std::move(info));
    // Only a logical true answer sends the bytes again. Any other answer, including a non-logical
    // value, gives up and returns false.
    if (!answer.is_logical() || !answer.boolean()) return false;
  }
}

// Worked example: with the head at (3, 10), printer_say(2, 5, "X") builds a form feed (row 2 lies
// above row 3), then two "\r\n" pairs from row 0, then five blanks, then "X". With the head at (2,
// 10), printer_say(2, 4, "X") builds "\r", four blanks, then "X". Negative positions count as 0.
void printer_say(int row, int col, std::string_view text) {
  row = std::max(row, 0);
  col = std::max(col, 0);
  const PrintHead& h = head();
  std::string out;
  if (row < h.row) out += '\f';
  int at_row = row < h.row ? 0 : h.row;
  int at_col = row < h.row ? 0 : h.col;
  for (; at_row < row; ++at_row) {
    out += "\r\n";
    at_col = 0;
  }
  if (col < at_col) {
    out += '\r';
    at_col = 0;
  }
  out.append(static_cast<size_t>(col - at_col), ' ');
  out += text;
  // The head moves even when the output is dropped: the report goes on where it was.
  printer_send(out);
  advance_head(out);
}

void printer_console(std::string_view bytes) {
  printer_send(bytes);
  advance_head(bytes);
}

void printer_eject() { printer_console("\f"); }

ZIRM_PROCEDURE(PROW, PROW_proc);
ZIRM_PROCEDURE(PCOL, PCOL_proc);

// The print head back at (0, 0).
ZIRM_RUNTIME_STATE(print_head, Console, [] { head() = PrintHead{}; });

}  // namespace zirm
