// Start-up work that finds a file refused or the disk full and can still go on (the
// configuration kept in memory, yesterday's help index kept): the failure is caught
// without the error panel, and a note for the status row of the first menu tells the
// user what was left undone.
#pragma once

#include <string>

#include "services/core/errors.h"

namespace zirm {

// While it lives, a file that finds no room (and, with `refused_too`, one the system
// refuses to make or replace: DOS error 5, not a sharing conflict) raises its error
// without the error procedures, as a RuntimeError for the caller to catch; every other
// error (a folder that is not there, a damaged file) goes to the error procedures as
// before.
class QuietFileErrors {
 public:
  explicit QuietFileErrors(bool refused_too);
  ~QuietFileErrors();
  QuietFileErrors(const QuietFileErrors&) = delete;
  QuietFileErrors& operator=(const QuietFileErrors&) = delete;

 private:
  ErrorHandler previous_;
};

// While it lives, an error of this kind raises without the error procedures, as a
// RuntimeError for the caller to catch (a damaged index the caller can build again);
// every other error goes to the error procedures as before.
class QuietErrorKind {
 public:
  explicit QuietErrorKind(ErrorKind kind);
  ~QuietErrorKind();
  QuietErrorKind(const QuietErrorKind&) = delete;
  QuietErrorKind& operator=(const QuietErrorKind&) = delete;

 private:
  ErrorHandler previous_;
};

// Why a file was not written, for a note: "access denied" or "disk full".
std::string unwritten_reason(const ErrorInfo& info);

// Leaves a note for the status row of the first menu; the first note left stays.
void leave_start_note(std::string text);
// The note left since the last take ("" when none); taking it clears it.
std::string take_start_note();

}  // namespace zirm
