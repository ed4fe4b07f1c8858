// The context help behind F1: a window for the exact place where F1 was pressed, looked
// up in the help table by the module's name, the name of the procedure that was waiting
// and the input field being read. Any user may write or change the place's note on the
// spot; F1 inside the help opens the module's manual. For the four standard waits (the
// file viewer's key wait, the table browse, the text editor, the pick list) a fixed key
// summary comes first.
#pragma once

#include <string_view>

namespace zirm {

// ZIRMHELP: the help for a place, called through the F1 binding with the name of the
// procedure that was waiting, its line (not used) and the name of the form field being
// read ("" outside a form). The screen, colour, cursor, current work area and the F1
// binding are as before when it returns; the on-screen clock stays stopped.
void ZIRMHELP(std::string_view procedure, std::string_view field);

// HELP_UDF: the note editor's user function; shows the cursor's line and column at
// (22, 68) and asks for every key's normal action.
int HELP_UDF(int mode, int line, int column);

}  // namespace zirm
