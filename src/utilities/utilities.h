// Floor utilities/ (a module): the database utilities reached from "Misc Routines" of the
// main menu: their menu and dispatcher, the pickers and checks every operation shares,
// the structure tools, the field listing and the record tools. Like every module it
// includes common/ and the floors below it, never another module; the operations that
// live elsewhere are reached by their registered names.
//
// Every procedure is registered under its name, so that the menu, the forms' validation
// strings ("fdbf1()", "FILT(dummy)"), the pick list and the browse reach it by text.
#pragma once

#include <string>
#include <string_view>

#include "services/core/value.h"

namespace zirm {

// The utilities menu --------------------------------------------------------------------

// MISC: the utilities menu, until Esc or "RETURN TO MENU".
void MISC();
// BKDOOR: runs operation `code` (1-18) with the screen saved around it; 7 ends the
// program ("EXIT TO DOS"), 0 and 13 return at once, any other code does nothing.
void BKDOOR(int code);
// The procedure name of an operation code ("" for 7, 13 and codes outside 1-18).
std::string_view misc_operation(int code);

// Shared pickers and checks --------------------------------------------------------------

// FDBF1: the table picker run as the validation of a table-name field; works on THEDB.
// Returns true or false, or an empty text when there is no table to list (a failed
// validation that leaves the field empty).
Value FDBF1();
// FSCROLL1: the strip of field names and types, the last field first.
void FSCROLL1(const Value& names, const Value& types, int count);
// FILT: the validation of a condition field; works on FILTER and sets the filter.
bool FILT();
// F_CK_FIL: opens the table for this program alone with its same-name index; reports a
// refusal on the status row.
bool F_CK_FIL(std::string_view name);
// ISDBF: whether the file's first byte is that of a table (3, 131, 57, 58).
bool ISDBF(std::string_view name);

// Structure tools and field listing -------------------------------------------------------

void FMAKEDB();
void FMODYDB();
void PROCLIST();
bool FUNIQUE();
int DBFUNCT6(int mode, int column);
bool FNEW(int column);
int FACHOICE(int mode, int item, int row);

// Record tools --------------------------------------------------------------------------

void FDELETE();
void FRECALL();
void PACKIT();
void FZAP();

}  // namespace zirm
