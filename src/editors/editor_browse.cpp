/*
 * Answers the browse's calls of the menu and driver editors' user functions. run_browse_function
 * keeps the last key as KEYSTROKE, hands an unhandled key to the caller's handler and sends every
 * other mode to answer_idle_mode, which repaints and answers continue. append_for_edit and
 * toggle_deleted act on the area's current record for the callers' Ctrl-N and Ctrl-U keys.
 */
#include "editors/editor_browse.h"

#include <string>

#include "common/record_lock.h"
#include "editors/editor_screen.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen_output.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/settings.h"
#include "services/data/workareas.h"
#include "services/ui/browse.h"
#include "support/string_helpers.h"
#include "support/tone.h"

namespace zirm {

namespace {

// Where the record count starts on the status row, and the width it is padded to, so that a
// shorter count covers a longer one shown before.
constexpr int kCountCol = 58;
constexpr int kCountWidth = 15;

// Only after these keys does the idle mode repaint; any other key leaves the display as it is.
bool moved_rows(int key) {
  switch (key) {
    case keys::kDown:
    case keys::kUp:
    case keys::kPgDn:
    case keys::kPgUp:
    case keys::kCtrlPgUp:
    case keys::kCtrlPgDn: return true;
    default: return false;
  }
}

}  // namespace

int run_browse_function(const char* name, int mode, WorkArea& area, void (*repaint)(), int (*key_pressed)(int)) {
  ProcFrame frame(name, 2);
  settings().cursor = false;
  // The key is read before any mode is answered, so KEYSTROKE holds the key behind this call in
  // every mode.
  const int key = LASTKEY();
  memvars().assign("KEYSTROKE", Value::number(key));
  if (mode == kDbeditKey) return key_pressed(key);
  return answer_idle_mode(mode, key, area, repaint);
}

bool past_last_record(WorkArea& area) { return area.eof() || area.lastrec() == 0; }

int answer_idle_mode(int mode, int key, WorkArea& area, void (*repaint)()) {
  switch (mode) {
    case kDbeditIdle:
      if (moved_rows(key)) repaint();
      break;
    case kDbeditTop:
      // Past the last record there is nothing to count, so only the repaint follows.
      if (!area.eof()) {
        const std::string count = std::to_string(area.recno()) + "/" + std::to_string(area.lastrec());
        say(editor_rows().status, kCountCol, PAD(count, kCountWidth) + " <bof>");
      }
      repaint();
      break;
    case kDbeditBottom:
      // The pointer moves first so that the repaint shows the last record.
      area.go_bottom();
      repaint();
      break;
    default: repaint(); break;
  }
  return kDbeditContinue;
}

bool append_for_edit(WorkArea& area) {
  area.append_blank();
  if (neterr()) {
    refuse_key();
    return false;
  }
  KEYBOARD(std::string(1, static_cast<char>(kEditRecordCode)));
  return true;
}

void toggle_deleted(WorkArea& area) {
  // A lock wait that was given up leaves the mark as it was.
  if (!lock_record_waiting(area)) return;
  if (area.deleted()) {
    area.recall();
  } else {
    area.delete_record();
  }
  area.unlock();
  area.commit();
}

void refuse_key() { TONE(2323, 1); }

}  // namespace zirm
