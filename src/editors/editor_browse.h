// What the browse functions of the menu editor and the driver list do alike: the answers
// to the browse's idle modes, adding a record whose edit form opens at once, and the
// delete toggle.
#pragma once

namespace zirm {

class WorkArea;

// The key code a browse function stuffs so that its own next call edits the current
// record.
constexpr int kEditRecordCode = 141;

// Whether the area stands on no record: the table is empty or the pointer is past the last
// record.
bool past_last_record(WorkArea& area);

// One call of a browse function (F_MENUBROW, F_PDRIVER) on the area: the cursor hidden,
// the last key kept as KEYSTROKE (where MENU_KEY reads it), an unhandled key (mode 4) given
// to `key_pressed`, whose answer is returned, and the other modes answered as
// answer_idle_mode() does with `repaint`.
int run_browse_function(const char* name, int mode, WorkArea& area, void (*repaint)(), int (*key_pressed)(int));

// Modes 0 to 3 of a browse function: after a key that moved the rows (mode 0), at the top
// (mode 1, which first shows the record number, the count and "<bof>" on the status row),
// at the bottom (mode 2, which goes to the last record) and on an empty table (mode 3),
// `repaint` redraws what shows the current record. Answers 1 (continue).
int answer_idle_mode(int mode, int key, WorkArea& area, void (*repaint)());

// Ctrl-N: appends a blank record and stuffs kEditRecordCode, so that the edit form opens
// on it once the browse has re-read the table. A record that cannot be appended (another
// station holds the lock of its place) gives the refusal tone instead, and false.
bool append_for_edit(WorkArea& area);

// Ctrl-U: marks the current record deleted, or undeleted when it is, under its lock, and
// commits it so that other stations see the mark.
void toggle_deleted(WorkArea& area);

// The refusal tone of a key that has nothing to act on.
void refuse_key();

}  // namespace zirm
