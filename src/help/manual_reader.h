// The manual reader: the module's manual (D_MODULE + ".DOC" in the current directory)
// paged through in blocks of 512 bytes on a scrolling whole screen, with a chapter list
// taken from its table of contents and a search that ignores case. F1 opens it from the
// help note editor.
//
// Within one help call the chapter list is built once, at the first F5, and kept in the
// help call's variables CC_HELP (built or not) and CC_CHAPS (the entries), so that a
// reader opened again in the same help call shows it without reading the manual again.
#pragma once

#include <string>

namespace zirm {

// The manual's file name for the module named by D_MODULE ("ZIRMMENU.DOC").
std::string manual_file_name();

// SHOWDOC: shows the manual until Esc (or 300 seconds without a key), then puts the
// screen back and leaves Left and Right in the type-ahead buffer (the note editor
// repaints its cursor), or Esc when the help record holds no note (the editor closes
// too). F1 is unbound while it runs and bound to SHOWDOC again when it ends.
void SHOWDOC();

}  // namespace zirm
