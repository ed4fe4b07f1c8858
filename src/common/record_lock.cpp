/*
 * Asks for record and file locks again every kLockRetryMs until they are granted.
 * lock_record_waiting waits silently for the first kLockNoticeAfterMs. After that it shows its
 * note through StatusNote and uses the keyboard wait as the pause, so Esc can end the wait.
 * lock_record_noting shows its note the same way but never reads keys, and the until_granted pair
 * loops with no output at all. write_changed_fields takes the lock through lock_record_waiting
 * before writing.
 */
#include "common/record_lock.h"

#include <string>

#include "common/panel.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/data/workareas.h"
#include "support/screen_helpers.h"
#include "support/tone.h"

namespace zirm {

namespace {

// The tone of a wait given up.
constexpr double kGiveUpFrequency = 2323;
constexpr double kGiveUpDuration = 1;

// The status row as it was before the note, put back when the wait ends.
class StatusNote {
 public:
  // Runs on every return from the wait, so the status row is put back whether the lock was granted
  // or given up.
  ~StatusNote() {
    if (shown_) RESTSCREEN(row_, 0, row_, MAXCOL(), saved_);
  }

  void show() {
    // Only the first call saves the row and shows the note; later calls in the same wait do
    // nothing.
    if (shown_) return;
    row_ = MAXROW();
    saved_ = SAVESCREEN(row_, 0, row_, MAXCOL());
    status_message({kLockWaitNote});
    shown_ = true;
  }

 private:
  bool shown_ = false;
  int row_ = 0;
  std::string saved_;
};

}  // namespace

bool lock_record_waiting(WorkArea& area) {
  Clock& clock = clock_source();
  const int64_t start = clock.monotonic_ms();
  StatusNote note;
  while (!area.lock()) {
    if (clock.monotonic_ms() - start < kLockNoticeAfterMs) {
      clock.sleep_ms(kLockRetryMs);
      continue;
    }
    note.show();
    // Waiting for a key is the pause between attempts; the screen is shown meanwhile.
    if (INKEY(kLockRetryMs / 1000.0) == keys::kEsc) {
      TONE(kGiveUpFrequency, kGiveUpDuration);
      return false;
    }
  }
  return true;
}

void lock_record_noting(WorkArea& area, std::string_view note) {
  Clock& clock = clock_source();
  const int64_t start = clock.monotonic_ms();
  std::string saved;
  bool shown = false;
  const int row = MAXROW();
  while (!area.lock()) {
    if (!shown && clock.monotonic_ms() - start >= kLockNoticeAfterMs) {
      saved = SAVESCREEN(row, 0, row, MAXCOL());
      status_message({note});
      // This loop only sleeps and never reads the keyboard, so the note is presented here for it
      // to be seen.
      screen().present();
      shown = true;
    }
    clock.sleep_ms(kLockRetryMs);
  }
  if (shown) RESTSCREEN(row, 0, row, MAXCOL(), saved);
}

void lock_record_until_granted(WorkArea& area) {
  while (!area.lock()) sleep_ms(static_cast<int>(kLockRetryMs));
}

void lock_file_until_granted(WorkArea& area) {
  while (!area.flock()) sleep_ms(static_cast<int>(kLockRetryMs));
}

bool write_changed_fields(WorkArea& area, const std::vector<FieldWrite>& writes) {
  if (!lock_record_waiting(area)) return false;
  for (const FieldWrite& w : writes) {
    // A negative field index is skipped, and an unchanged value is not written, so a change
    // another station made to that field is kept.
    if (w.field >= 0 && !w.edited.same_as(w.read)) area.put_field(w.field, w.edited);
  }
  area.unlock();
  return true;
}

}  // namespace zirm
