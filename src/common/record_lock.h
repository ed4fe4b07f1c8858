// Record locks taken while the user waits: the edit forms and the delete toggle of the
// browse screens ask for the lock of the current record again and again until it is
// granted, pausing between attempts so that the wait keeps neither the processor nor a file
// server busy, and let the user give up.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "services/core/value.h"

namespace zirm {

class WorkArea;

// Milliseconds between two lock attempts, and the wait after which the status row says
// that another station holds the record.
constexpr int64_t kLockRetryMs = 10;
constexpr int64_t kLockNoticeAfterMs = 1000;

// The note on the status row while the wait goes on.
inline constexpr std::string_view kLockWaitNote = "Record in use by another station - waiting...  Esc gives up";

// Locks the current record of the area, asking again every kLockRetryMs. After
// kLockNoticeAfterMs of waiting the note shows on the status row (the last screen row) and
// the keyboard is read between attempts: Esc ends the wait with a tone (other keys are
// dropped). The status row is put back when the note was shown. Returns whether the lock is
// held.
bool lock_record_waiting(WorkArea& area);

// The lock of the current record, and the lock of the whole table, asked for again every
// kLockRetryMs until granted, without a note and without a way out: the way the launch
// records a use and the help stores a note. On an exclusive table they come at once.
void lock_record_until_granted(WorkArea& area);
void lock_file_until_granted(WorkArea& area);

// One field of a form's write-back: the field (0-based), its value as the form read it and
// the value the form ends with.
struct FieldWrite {
  int field;
  Value read;
  Value edited;
};

// Writes the edited values of the fields the form changed into the current record under its
// lock (taken as lock_record_waiting does), then releases it. A field the form did not change
// keeps what the record holds when the lock is granted, so that another station's change
// made meanwhile is kept. Returns false, writing nothing, when the wait was given up.
bool write_changed_fields(WorkArea& area, const std::vector<FieldWrite>& writes);

// The note while a save waits for a record another station holds.
inline constexpr std::string_view kSaveWaitNote = "The save waits for the record, in use at another station...";

// Locks the current record of the area, asking again every kLockRetryMs without limit, as
// saves that must not be lost do. After kLockNoticeAfterMs the note shows on the status row
// (put back when the lock is granted); keys typed meanwhile are not read, so they stay for
// the screens that follow.
void lock_record_noting(WorkArea& area, std::string_view note = kSaveWaitNote);

}  // namespace zirm
