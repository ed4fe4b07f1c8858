// The insert-mode indicator of the status row.
#pragma once

namespace zirm {

// SHOW_INS2: writes "<INSERT ON>" at column 4 of the status row (the last screen row)
// while the input facility is in insert mode, else 11 blanks.
void SHOW_INS2();

}  // namespace zirm
