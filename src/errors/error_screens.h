// Floor errors/ (a module): the error procedures, their panels and prompts. Like every
// module it includes common/ and the floors below it, never another module: those it
// reaches by a procedure's registered name.
//
// The error procedures: every runtime failure of the services reaches one of them through
// report_error(). Five of them show the error panel, append the error to the log and
// abandon the current work by breaking out to the main procedure's recovery point
// (BreakToRecovery); a division by zero is answered with its substitute value, an open
// refused by another station with false, and a printer that takes no output with the
// operator's choice.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "services/core/errors.h"
#include "services/core/value.h"

namespace zirm {

// ERRORSYS: puts the error procedures and the "disk full" question in place of the
// runtime's plain rules. Called once at start-up.
void ERRORSYS();

// The procedures by kind of failure (see error_proc()). Each returns only where its
// failure allows the operation to go on.
Value EXPR_ERROR(const ErrorInfo& info);  // zero divide: the substitute value
Value UNDEF_ERRO(const ErrorInfo& info);
Value OPEN_ERROR(const ErrorInfo& info);  // sharing conflict: false
Value DB_ERROR(const ErrorInfo& info);
Value MISC_ERROR(const ErrorInfo& info);
// The printer prompt on the top row: true to send the output again (to a file the
// operator names after F), false to drop it.
bool PRINT_ERRO(const std::string& procedure, int line);

// SHOW_ERR: the error panel for a message, the tones, the log line, the hint panel for
// the message's kind, then the break to the recovery point. Waits at most 60 seconds
// for each key, so that an unattended shell restarts by itself. An error that comes
// back before the main loop completed a pass since the last one (at every start) adds
// "Esc leaves the program" to the key line: Esc then ends the program with
// kExitAbandoned (255) after the log line.
[[noreturn]] void SHOW_ERR(const std::string& message);

// Called by the main loop after each pass it completed: errors from then on are new.
void main_loop_pass_completed();

// Hands a failure to the procedure of its kind. An error reported while an error is
// being handled ends the program ("multiple errors").
Value error_procedures(const ErrorInfo& info);

// The "disk full" question on the top row: Y or T to try the write again, any other key
// abandons the running operation (OperationAbandoned), not the program.
bool disk_full_question();

// Runs a piece of the main procedure's guarded work. A failure that escapes it without
// having been handled (an error the procedures answered but the operation could not go
// on after, an internal failure of the runtime) is shown like any other, with the name
// and line of the procedure it left; running out of memory ends the program with
// "out of memory". BreakToRecovery and ProgramExit pass through.
void run_guarded(const std::function<void()>& body);

}  // namespace zirm
