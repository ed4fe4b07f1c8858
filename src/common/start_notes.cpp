/*
 * Holds one pending start-up note and installs scoped error handlers that turn chosen errors into
 * RuntimeErrors for the caller to catch, passing every other error to the handler that was in
 * place before. Each guard saves the previous handler and puts it back when destroyed, so guards
 * must end in the reverse order of their creation.
 */
#include "common/start_notes.h"

#include <utility>

#include "base/runtime_state.h"
#include "platform/files.h"

namespace zirm {

namespace {

std::string& pending_note() {
  static std::string note;
  return note;
}

bool quietly_raised(const ErrorInfo& info, bool refused_too) {
  if (info.kind == ErrorKind::DiskFull) return true;
  // An open error counts only when it is not a sharing conflict, and then only for disk full, or
  // for access denied when refused_too is set.
  if (info.kind != ErrorKind::OpenError || neterr()) return false;
  return info.dos_error == kDosDiskFull || (refused_too && info.dos_error == kDosAccessDenied);
}

}  // namespace

QuietErrors::QuietErrors(std::function<bool(const ErrorInfo&)> quiet) {
  previous_ = set_error_handler([this, quiet = std::move(quiet)](const ErrorInfo& info) -> Value {
    if (quiet(info)) throw RuntimeError(info);
    return previous_ ? previous_(info) : error_default_handler(info);
  });
}

QuietErrors::~QuietErrors() { set_error_handler(std::move(previous_)); }

QuietFileErrors::QuietFileErrors(bool refused_too)
    : QuietErrors([refused_too](const ErrorInfo& info) { return quietly_raised(info, refused_too); }) {}

QuietErrorKind::QuietErrorKind(ErrorKind kind)
    : QuietErrors([kind](const ErrorInfo& info) { return info.kind == kind; }) {}

std::string unwritten_reason(const ErrorInfo& info) {
  return info.dos_error == kDosAccessDenied ? "access denied" : "disk full";
}

void leave_start_note(std::string text) {
  if (pending_note().empty()) pending_note() = std::move(text);
}

std::string take_start_note() { return std::exchange(pending_note(), std::string()); }

ZIRM_RUNTIME_STATE(start_note, Common, [] { pending_note().clear(); });

}  // namespace zirm
