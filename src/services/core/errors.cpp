/*
 * Classifies runtime failures and routes them. A table gives each kind its error procedure and
 * description text, and complete() fills in the place and purposes a failure leaves out.
 * report_error() then hands the failure to the installed handler, or to error_default_handler()
 * when none is installed. The handler, the stack of purposes, and the NETERR(), DOSERROR() and
 * exit-code values are process-wide statics, which the runtime-state reset at the end puts back to
 * their start values.
 */
#include "services/core/errors.h"

#include "services/core/procedures.h"

#include <string_view>

#include "base/runtime_state.h"
#include "services/core/memvars.h"

namespace zirm {

namespace {

struct KindRow {
  ErrorKind kind;
  ErrorProc proc;
  const char* description;
};

// Holds one row per kind, and row_of() searches the rows in order. PrinterError's description is
// empty, so its message ends after the place.
constexpr KindRow kKinds[] = {
    {ErrorKind::TypeMismatch, ErrorProc::Expr, "type mismatch"},
    {ErrorKind::ZeroDivide, ErrorProc::Expr, "zero divide"},
    {ErrorKind::ExpressionError, ErrorProc::Expr, "expression error"},
    {ErrorKind::SubscriptRange, ErrorProc::Expr, "subscript range"},
    {ErrorKind::UndefinedIdentifier, ErrorProc::Undef, "undefined identifier"},
    {ErrorKind::MissingExternal, ErrorProc::Undef, "missing EXTERNAL"},
    {ErrorKind::NotAnArray, ErrorProc::Undef, "not an array"},
    {ErrorKind::OpenError, ErrorProc::Open, "open error"},
    {ErrorKind::DatabaseRequired, ErrorProc::Db, "database required"},
    {ErrorKind::LockRequired, ErrorProc::Db, "lock required"},
    {ErrorKind::ExclusiveRequired, ErrorProc::Db, "exclusive required"},
    {ErrorKind::FieldNumericOverflow, ErrorProc::Db, "field numeric overflow"},
    {ErrorKind::IndexCorrupted, ErrorProc::Db, "index file corrupted"},
    {ErrorKind::ZeroLengthIndexKey, ErrorProc::Db, "zero length index key"},
    {ErrorKind::DiskFull, ErrorProc::Db, "disk full"},
    {ErrorKind::RunError, ErrorProc::Misc, "RUN error"},
    {ErrorKind::PrinterError, ErrorProc::Print, ""},
};

const KindRow& row_of(ErrorKind kind) {
  for (const KindRow& r : kKinds) {
    if (r.kind == kind) return r;
  }
  // A kind without a row falls back to the third row, the expression error.
  return kKinds[2];
}

ErrorHandler& handler_slot() {
  static ErrorHandler handler;
  return handler;
}

// The purposes of the active ErrorPurposeScopes; each view refers to text that outlives
// its scope.
std::vector<std::string_view>& purpose_stack() {
  // Used as a stack: scopes push on construction and pop on destruction, so they must end in the
  // reverse order of their start.
  static std::vector<std::string_view> stack;
  return stack;
}

// Fills what a failure does not say itself from where it happened.
void complete(ErrorInfo& info) {
  // The line is taken only together with the procedure name, so a caller that sets procname keeps
  // its own line, even when that line is 0.
  if (info.procname.empty()) {
    info.procname = procname(0);
    if (info.procname.empty()) info.procname = "<startup>";
    info.line = procline(0);
  }
  if (info.purposes.empty()) info.purposes = active_error_purposes();
}

bool g_neterr = false;
int g_doserror = 0;
int g_exit_code = 0;

}  // namespace

const char* error_description(ErrorKind kind) { return row_of(kind).description; }
ErrorProc error_proc(ErrorKind kind) { return row_of(kind).proc; }

const char* error_proc_name(ErrorProc proc) {
  switch (proc) {
    case ErrorProc::Expr: return "EXPR_ERROR";
    case ErrorProc::Undef: return "UNDEF_ERRO";
    case ErrorProc::Open: return "OPEN_ERROR";
    case ErrorProc::Db: return "DB_ERROR";
    case ErrorProc::Misc: return "MISC_ERROR";
    case ErrorProc::Print: return "PRINT_ERRO";
  }
  return "MISC_ERROR";
}

std::string ErrorInfo::description() const {
  std::string out = error_description(kind);
  if (!purposes.empty()) {
    out += " (in ";
    for (size_t i = 0; i < purposes.size(); ++i) {
      if (i) out += ", ";
      out += purposes[i];
    }
    out += ")";
  }
  return out;
}

std::string ErrorInfo::message() const {
  std::string out = "Proc " + procname + " line " + std::to_string(line) + ", " + description();
  switch (error_proc(kind)) {
    case ErrorProc::Undef:
      out += " " + name;
      break;
    case ErrorProc::Open:
      out += " " + name + " (" + std::to_string(dos_error) + ")";
      break;
    default:
      break;
  }
  return out;
}

// info_ is declared before what_, so it is moved in first, and the message is built from the
// member rather than from the emptied parameter.
RuntimeError::RuntimeError(ErrorInfo info) : info_(std::move(info)), what_(info_.message()) {}

ErrorHandler set_error_handler(ErrorHandler handler) {
  // Moving out and then in swaps the handlers and returns the old one, which is empty when none
  // was set.
  ErrorHandler old = std::move(handler_slot());
  handler_slot() = std::move(handler);
  return old;
}

Value error_default_handler(const ErrorInfo& info) {
  if (info.kind == ErrorKind::ZeroDivide) {
    // A remainder, whose model contains "%", answers its left operand; any other zero divide
    // answers 0.
    if (info.model.find('%') != std::string::npos && !info.operands.empty()) return info.operands[0];
    return Value::number(0);
  }
  if (info.kind == ErrorKind::OpenError && neterr()) return Value::logical(false);
  throw RuntimeError(info);
}

Value report_error(ErrorInfo info) {
  complete(info);
  // The error procedures are the program's own code, also when a user's expression failed.
  const ProgramTextScope own;
  if (handler_slot()) return handler_slot()(info);
  return error_default_handler(info);
}

void raise_error(ErrorInfo info) {
  // Completing here, before report_error() takes its copy, makes the RuntimeError thrown
  // afterwards carry the same place and purposes the handler saw.
  complete(info);
  report_error(info);
  // Reached only when the handler returned a value instead of throwing.
  throw RuntimeError(std::move(info));
}

void raise_error(ErrorKind kind) {
  ErrorInfo info;
  info.kind = kind;
  raise_error(std::move(info));
}

ErrorPurposeScope::ErrorPurposeScope(std::string_view purpose) { purpose_stack().push_back(purpose); }
ErrorPurposeScope::~ErrorPurposeScope() { purpose_stack().pop_back(); }

std::vector<std::string> active_error_purposes() {
  std::vector<std::string> out;
  for (std::string_view p : purpose_stack()) {
    if (!p.empty()) out.emplace_back(p);
  }
  return out;
}

bool neterr() { return g_neterr; }
void set_neterr(bool value) { g_neterr = value; }
int doserror() { return g_doserror; }
void set_doserror(int code) { g_doserror = code; }
std::string abandoned_note(const OperationAbandoned& abandoned) {
  const size_t cut = abandoned.file.find_last_of('/');
  // Only the part after the last '/' is kept, so "/data/X.DBF" gives "X.DBF"; an empty result is
  // written as "A file".
  const std::string name = cut == std::string::npos ? abandoned.file : abandoned.file.substr(cut + 1);
  return (name.empty() ? std::string("A file") : name) + " not written (disk full): the operation was abandoned";
}

int exit_code() { return g_exit_code; }
void set_exit_code(int code) { g_exit_code = code; }

// The error procedures and the codes the last operations left.
ZIRM_RUNTIME_STATE(errors, Core, [] {
  handler_slot() = nullptr;
  purpose_stack().clear();
  g_neterr = false;
  g_doserror = 0;
  g_exit_code = 0;
});

}  // namespace zirm
