#include "errors/error_screens.h"

#include <new>
#include <string_view>

#include "base/runtime_state.h"
#include "common/error_log.h"
#include "common/exit_code.h"
#include "common/panel.h"
#include "common/scheme_colors.h"
#include "platform/printer.h"
#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/file_io.h"
#include "services/core/memvars.h"
#include "services/core/settings.h"
#include "support/screen_helpers.h"
#include "support/tone.h"

namespace zirm {

namespace {

// The panel's rectangle; the rows under it are saved and restored.
constexpr int kPanelTop = 5;
constexpr int kPanelBottom = 12;
constexpr int kPanelLeft = 1;
constexpr int kPanelRight = 78;
constexpr int kTextCol = 3;
constexpr int kHintCol = 2;
constexpr double kKeyWaitSeconds = 60;
constexpr size_t kShownMessage = 74;

constexpr int kPanelTones[] = {2880, 1440, 3220, 4110};
constexpr std::string_view kKeyLine = "Press any key to continue... <BREAK>";
constexpr std::string_view kKeyLineWithEsc = "Press any key to continue... <BREAK>   Esc leaves the program";

struct Hint {
  const char* word;  // looked for in the lower-cased message
  int first_row;
  std::initializer_list<const char*> lines;
};

// The hint panels, in the order their words are looked for.
const Hint kHints[] = {
    {"undefined ident",
     6,
     {"This error is generally caused by:",
      " * 1. Installing an updated ZIRM module and NOT running the ZIRM Update &",
      "      Conversion program against ALL the modules.",
      "   2. The removal of a key field with the Modify Database option.", "   3. Bad Index (Reindex)"}},
    {"open",
     6,
     {"This error is generally caused by:", " * 1. Not enough files open in your CONFIG.SYS file..",
      "      Increase them to 99,   ie:  FILES=99", " * 2. Missing a database or configuration file.",
      " * 3. Sharing violation on a network (being used exclusively)."}},
    {"memory",
     6,
     {"This error is generally caused by not enough free memory due to:",
      " * 1. Too many TSRs (memory resident programs).", "   2. Corrupted Index (Reindex)."}},
    {"index", 8, {"Probably a bad index... Reindex..."}},
};

int g_handling = 0;
// Errors shown since the main loop last completed a pass. From the second on, the error
// came back at a restart before the menu could be used, and the panel offers Esc.
int g_errors_since_pass = 0;

// Counts the error procedures at work, so that a failure inside them is recognised.
class HandlingScope {
 public:
  HandlingScope() { ++g_handling; }
  ~HandlingScope() { --g_handling; }
  HandlingScope(const HandlingScope&) = delete;
  HandlingScope& operator=(const HandlingScope&) = delete;
};

// Printer target back to the default printer (closing a printer file), output to the
// screen, console on.
void output_to_screen() {
  Settings& s = settings();
  s.printer_target.clear();
  printer().close();
  s.device = OutputDevice::Screen;
  s.console = true;
}

// Waits for a key under the panel; with `offer_esc` the line also says that Esc leaves
// the program. Returns whether Esc was pressed where it was offered.
bool press_any_key(bool offer_esc) {
  set_scheme_color("YELLOW");
  say(11, kTextCol, offer_esc ? kKeyLineWithEsc : kKeyLine);
  clear_typeahead();
  return INKEY(kKeyWaitSeconds) == keys::kEsc && offer_esc;
}

// Ends the program after an error that came back at a restart before the main loop
// could complete a pass: the log line is written, the terminal is restored by the way
// out, and the exit code tells a wrapper script that no entry was the cause.
[[noreturn]] void leave_after_recurring_error() {
  throw ProgramExit{kExitAbandoned, "zirmmenu: left after an error that came back at every start", false};
}

const Hint* hint_for(const std::string& message) {
  const std::string text = lower(message);
  for (const Hint& h : kHints) {
    if (text.find(h.word) != std::string::npos) return &h;
  }
  return nullptr;
}

void show_hint(const Hint& hint) {
  set_scheme_color("MBLINK");
  draw_double_frame(kPanelTop, kPanelLeft, kPanelBottom, kPanelRight);
  set_scheme_color("WHITE");
  clear_region(kPanelTop + 1, kPanelLeft + 1, kPanelBottom - 1, kPanelRight - 1);
  int row = hint.first_row;
  for (const char* line : hint.lines) say(row++, kHintCol, line);
}

void draw_panel(const std::string& message) {
  frame_box({kPanelTop, kPanelLeft, kPanelBottom, kPanelRight}, "RBLINK", FrameLine::Double);
  set_scheme_color("CYAN");
  say(6, kTextCol, "*** An unrecoverable error has occurred! ***");
  set_scheme_color("WHITE");
  say(7, kTextCol, "Consult your programmer or consultant!");
  say(8, kTextCol, "When reporting errors, be sure to include all the following information:");
  set_scheme_color("WBLINK");
  say(9, kTextCol, ("Error: " + message).substr(0, kShownMessage));
}

}  // namespace

void ERRORSYS() {
  set_error_handler(error_procedures);
  set_disk_full_handler(disk_full_question);
}

Value EXPR_ERROR(const ErrorInfo& info) {
  if (info.kind == ErrorKind::ZeroDivide) {
    // A remainder by zero yields the dividend, a quotient 0.
    if (info.model.find('%') != std::string::npos && !info.operands.empty()) return info.operands[0];
    return Value::number(0);
  }
  SHOW_ERR(info.message());
}

Value UNDEF_ERRO(const ErrorInfo& info) { SHOW_ERR(info.message()); }

Value OPEN_ERROR(const ErrorInfo& info) {
  // Refused because another station holds the file: the caller sees NETERR() and retries.
  if (neterr()) return Value::logical(false);
  SHOW_ERR(info.message());
}

Value DB_ERROR(const ErrorInfo& info) { SHOW_ERR(info.message()); }

Value MISC_ERROR(const ErrorInfo& info) { SHOW_ERR(info.message()); }

void SHOW_ERR(const std::string& message) {
  const std::string saved_rows = SAVESCREEN(kPanelTop, 0, kPanelBottom, kScreenCols - 1);
  const std::string saved_color = SETCOLOR();
  output_to_screen();

  const bool recurring = ++g_errors_since_pass > 1;
  draw_panel(message);
  for (int hz : kPanelTones) TONE(hz, 0.5);
  append_error_log(message, true);
  if (press_any_key(recurring)) leave_after_recurring_error();
  if (const Hint* hint = hint_for(message)) {
    show_hint(*hint);
    if (press_any_key(recurring)) leave_after_recurring_error();
  }

  settings().cursor = true;
  RESTSCREEN(kPanelTop, 0, kPanelBottom, kScreenCols - 1, saved_rows);
  set_color(saved_color);
  throw BreakToRecovery{};
}

Value error_procedures(const ErrorInfo& info) {
  // The answers that show nothing may be given at any time, also while an error panel
  // or the printer prompt is at work.
  if (info.kind == ErrorKind::ZeroDivide) return EXPR_ERROR(info);
  if (info.kind == ErrorKind::OpenError && neterr()) return OPEN_ERROR(info);
  if (g_handling > 0) throw ProgramExit{kExitAbandoned, "multiple errors"};
  HandlingScope scope;
  switch (error_proc(info.kind)) {
    case ErrorProc::Expr: return EXPR_ERROR(info);
    case ErrorProc::Undef: return UNDEF_ERRO(info);
    case ErrorProc::Open: return OPEN_ERROR(info);
    case ErrorProc::Db: return DB_ERROR(info);
    case ErrorProc::Misc: return MISC_ERROR(info);
    case ErrorProc::Print: return Value::logical(PRINT_ERRO(info.procname, info.line));
  }
  return MISC_ERROR(info);
}

void run_guarded(const std::function<void()>& body) {
  try {
    body();
  } catch (const RuntimeError& e) {
    HandlingScope scope;
    SHOW_ERR(e.info().message());
  } catch (const std::bad_alloc&) {
    throw ProgramExit{kExitAbandoned, "out of memory"};
  } catch (const std::exception&) {
    // An internal failure: shown as an expression error outside an expression, in the
    // procedure it left.
    ErrorInfo info;
    info.kind = ErrorKind::ExpressionError;
    const FrameInfo where = failed_frame();
    info.procname = where.name.empty() ? (procname(0).empty() ? "<startup>" : procname(0)) : where.name;
    info.line = where.name.empty() ? procline(0) : where.line;
    HandlingScope scope;
    MISC_ERROR(info);
  }
}

void main_loop_pass_completed() { g_errors_since_pass = 0; }

ZIRM_RUNTIME_STATE(error_procedures_at_work, Modules, [] {
  g_handling = 0;
  g_errors_since_pass = 0;
});

}  // namespace zirm
