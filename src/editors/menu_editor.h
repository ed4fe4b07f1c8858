// Floor editors/ (a module): the menu editor and the printer drivers. Like every module it
// includes common/ and the floors below it, never another module: those it reaches by a
// procedure's registered name.
//
// The menu editor: the menu table (ZIRMMENU.DBF in the data directory) browsed in
// program-name order with the current entry's form above the rows; entries are added,
// changed through a one-screen form, marked deleted or undeleted, and found by typing
// their name.
#pragma once

#include "services/core/value.h"

namespace zirm {

// MENUBROW: the whole menu editor screen; it leaves the menu table open in work area 1.
void MENUBROW();

// F_MENUBROW: the browse's user function, given the browse mode and column; answers 0
// (end), 1 (continue) or 2 (re-read and repaint).
int F_MENUBROW(int mode, int column);

// F_SHOMENU: paints the current entry's values in the record form, and the labels too when
// `labels` is set.
void F_SHOMENU(bool labels);

// F_NOEX: puts Down (24) into the type-ahead buffer; bound to Enter while a viewer runs,
// so that Enter moves one line down.
void F_NOEX();

}  // namespace zirm
