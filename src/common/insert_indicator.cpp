/*
 * Shows or blanks the insert-mode marker on the status row, and registers it as a callable
 * procedure.
 */
#include "common/insert_indicator.h"

#include "services/console/screen_output.h"
#include "services/core/procedures.h"
#include "services/ui/forms.h"

namespace zirm {

namespace {

// Ignores its arguments and returns 0.
Value SHOW_INS2_proc(std::vector<Value>&) {
  SHOW_INS2();
  return Value::number(0);
}

}  // namespace

void SHOW_INS2() { say(MAXROW(), 4, insert_mode() ? "<INSERT ON>" : "           "); }

ZIRM_PROCEDURE(SHOW_INS2, SHOW_INS2_proc);

}  // namespace zirm
