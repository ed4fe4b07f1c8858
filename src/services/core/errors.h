// Runtime failures. Every service reports a failure through report_error(), which hands
// it to the installed error procedures (the error screens when the shell runs, the plain
// rules of error_default_handler() otherwise). The handler either answers with a value the
// failed operation continues with, or throws: RuntimeError when nothing shows a screen,
// or the break to the main procedure's recovery point when the error screen was shown.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/core/value.h"

namespace zirm {

// The error procedure that handles a kind of failure.
enum class ErrorProc { Expr, Undef, Open, Db, Misc, Print };

enum class ErrorKind {
  // EXPR_ERROR
  TypeMismatch,
  ZeroDivide,
  ExpressionError,
  SubscriptRange,
  // UNDEF_ERRO
  UndefinedIdentifier,
  MissingExternal,
  NotAnArray,
  // OPEN_ERROR
  OpenError,
  // DB_ERROR
  DatabaseRequired,
  LockRequired,
  ExclusiveRequired,
  FieldNumericOverflow,
  IndexCorrupted,
  ZeroLengthIndexKey,
  DiskFull,
  // MISC_ERROR
  RunError,
  // PRINT_ERRO
  PrinterError,
};

// The description text of a kind ("type mismatch", "lock required" ...).
const char* error_description(ErrorKind kind);
// The procedure that handles a kind.
ErrorProc error_proc(ErrorKind kind);
// The procedure's name as the error screens show it ("EXPR_ERROR" ...).
const char* error_proc_name(ErrorProc proc);

struct ErrorInfo {
  ErrorKind kind = ErrorKind::ExpressionError;
  // The purposes the failing string was evaluated for ("filter", "VALID", "index key",
  // "LOCATE" ...), appended to the description as " (in a, b)".
  std::vector<std::string> purposes;
  // The operation's model ("_1 % _2", "_1") and its operands (up to three).
  std::string model;
  std::vector<Value> operands;
  // UNDEF_ERRO: the undefined name ("A->PASSWORD" for a field reference).
  // OPEN_ERROR: the file name.
  std::string name;
  // OPEN_ERROR: the DOS error code of the failed file operation.
  int dos_error = 0;
  // Where it happened: filled from the procedure call stack by report_error() when empty.
  std::string procname;
  int line = 0;

  // The description with its purposes: "type mismatch (in filter)".
  std::string description() const;
  // "Proc X line N, description[ name][ file (code)]", the error message of the screens
  // and the log.
  std::string message() const;
};

class RuntimeError : public std::exception {
 public:
  explicit RuntimeError(ErrorInfo info);
  const ErrorInfo& info() const { return info_; }
  ErrorKind kind() const { return info_.kind; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  ErrorInfo info_;
  std::string what_;
};

// The error procedures: return a value to continue the failed operation with (the
// substitute of a zero divide; for an open error true = try again, false = give up and
// go on behind the failed command), or throw.
using ErrorHandler = std::function<Value(const ErrorInfo&)>;

// Installs the error procedures; an empty handler restores the default. Returns the
// previous handler.
ErrorHandler set_error_handler(ErrorHandler handler);

// The rules that hold without any screen: a zero divide answers its substitute (the left
// operand for a remainder, else 0), an open error after a sharing conflict (NETERR())
// answers false, and everything else throws RuntimeError.
Value error_default_handler(const ErrorInfo& info);

// Hands a failure to the error procedures and returns their answer (see ErrorHandler).
// Fills procname and line from the innermost procedure frame when they are empty, and
// the purposes from the evaluations in progress (ErrorPurposeScope) when none are given.
Value report_error(ErrorInfo info);

// For failures after which the operation cannot continue: reports it and throws
// RuntimeError should the handler answer instead of throwing.
[[noreturn]] void raise_error(ErrorInfo info);
[[noreturn]] void raise_error(ErrorKind kind);

// Marks an expression evaluation for a purpose ("filter", "index key", "LOCATE", "VALID"
// ...) for as long as it lasts. Scopes nest; every failure reported meanwhile, also one
// of the table or index layers below the evaluation, carries the purposes of all active
// scopes, outermost first. An empty purpose adds nothing. The text must outlive the scope.
class ErrorPurposeScope {
 public:
  explicit ErrorPurposeScope(std::string_view purpose);
  ~ErrorPurposeScope();
  ErrorPurposeScope(const ErrorPurposeScope&) = delete;
  ErrorPurposeScope& operator=(const ErrorPurposeScope&) = delete;
};

// The non-empty purposes of the active scopes, outermost first.
std::vector<std::string> active_error_purposes();

// Thrown by the error screens to abandon the current work and restart the shell from
// the main procedure's recovery point. Not derived from std::exception so that ordinary
// catch handlers do not swallow it.
struct BreakToRecovery {};

// Thrown when the user answers the "disk full" question with anything but Y: the running
// operation is abandoned, not the program. On the way out the operation puts its files
// back as they were before it where it changed them in place (a partial append is cut
// back to the count it started from); the code that started it (the utilities'
// dispatcher, the main procedure) catches it and says so on the status row. Not derived
// from std::exception, like BreakToRecovery.
struct OperationAbandoned {
  std::string file;  // the file that could not be written
};
// The status-row note of an abandoned operation: "<FILE> not written (disk full): the
// operation was abandoned", the file by its name without the folder.
std::string abandoned_note(const OperationAbandoned& abandoned);

// Thrown to end the program with an exit code (the fatal paths, "Q" on the printer
// prompt). Not derived from std::exception for the same reason. `message` is written on
// the terminal after it has been handed back; `restart` asks the program to start itself
// again instead of ending (the machine restart of the system check).
struct ProgramExit {
  int code = 0;
  std::string message;
  bool restart = false;
};

// The code the program ends with on its ordinary ways out: the number of the last menu
// entry launched, 0 before any.
int exit_code();
void set_exit_code(int code);

// NETERR(): whether the last open failed on a sharing conflict, or the last APPEND BLANK
// could not lock its new record.
bool neterr();
void set_neterr(bool value);

// DOSERROR(): the DOS error code of the last file operation (0 when it succeeded).
int doserror();
void set_doserror(int code);

}  // namespace zirm
