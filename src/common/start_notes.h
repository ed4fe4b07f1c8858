// Start-up work that finds a file refused or the disk full and can still go on (the
// configuration kept in memory, yesterday's help index kept): the failure is caught
// without the error panel, and a note for the status row of the first menu tells the
// user what was left undone.
#pragma once

#include <functional>
#include <string>

#include "services/core/errors.h"

namespace zirm {

// While it lives, an error the test picks raises without the error procedures, as a
// RuntimeError for the caller to catch; every other error goes to the error procedures
// as before.
class QuietErrors {
 public:
  explicit QuietErrors(std::function<bool(const ErrorInfo&)> quiet);
  ~QuietErrors();
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  ErrorHandler previous_;
};

// Quiet: a file that finds no room (and, with `refused_too`, one the system refuses to
// make or replace: DOS error 5, not a sharing conflict); not quiet: every other error (a
// folder that is not there, a damaged file).
class QuietFileErrors : public QuietErrors {
 public:
  explicit QuietFileErrors(bool refused_too);
};

// Quiet: an error of this kind (a damaged index the caller can build again).
class QuietErrorKind : public QuietErrors {
 public:
  explicit QuietErrorKind(ErrorKind kind);
};

// Why a file was not written, for a note: "access denied" or "disk full".
std::string unwritten_reason(const ErrorInfo& info);

// Leaves a note for the status row of the first menu; the first note left stays.
void leave_start_note(std::string text);
// The note left since the last take ("" when none); taking it clears it.
std::string take_start_note();

}  // namespace zirm
