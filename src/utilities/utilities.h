// Floor utilities/ (a module): the database utilities reached from "Misc Routines" of the
// main menu: their menu and dispatcher, the pickers and checks every operation shares,
// the structure tools, the field listing, the record tools, the copy, append, sort and
// index tools, the table browse, the simple editor and the file and command tools. Like
// every module it includes common/ and the floors below it, never another module; the
// operations that live elsewhere are reached by their registered names.
//
// Every procedure is registered under its name, so that the menu, the forms' validation
// strings ("fdbf1()", "FILT(dummy)"), the pick list and the browse reach it by text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/code_pages.h"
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
// FSCROLL1: the strip of field names and types, the last field first; the names are
// shown in the table's code page `page`.
void FSCROLL1(const Value& names, const Value& types, int count, CodePage page = CodePage::k437);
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

// Copy, append, sort and index tools -------------------------------------------------------

void FCOPY2();
void FAPPEND();
void FSORT();
void FINDEX();
// OKFILE: the validation of the append source: a file named THEDB (trimmed, upper case)
// exists, or that name + ".DBF".
bool OKFILE();
// FUNCKEY1: the validation of the sort field (KEY): one field name of a usable type.
bool FUNCKEY1();
// FUNCKEY: the validation of an index key (KEY): any expression of type C, D, L or N.
bool FUNCKEY();
// F_SORTTO: the validation of the sorted table's name (NDX): no file the sort would write
// exists (the name as typed, with ".DBF" added, the memo file beside it, in any letter
// case), which refuses the source table (THEDB) under any of its names as well.
bool F_SORTTO();
// F_NTXNAME: the validation of the index file's name (NDX): it holds ".NTX" or no ".",
// and the index it names is neither the table (THEDB) nor its memo file.
bool F_NTXNAME();
// F_COPYTO: the validation of COPY's target name (THEDB, the source being THEDB1): no file
// the copy would write is the source table or its memo file.
bool F_COPYTO();

// Table browse and simple editor -----------------------------------------------------------

void BROWSEIT();
int DBFUNCT(int mode, int column);
void EDITOR();
// FIMPORT: the F2 hot key of a text window: a text file typed in at the cursor.
void FIMPORT();
// FILESZ: the size of the file, or 10,000,000 when no such file exists.
int64_t FILESZ(std::string_view name);

// File and DOS command tools ---------------------------------------------------------------

void FERASE();
void FTYPEIT();
void FRUN();

}  // namespace zirm
