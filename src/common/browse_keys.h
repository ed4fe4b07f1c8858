// The keys the browse screens share: the data-key test that starts a key search or a cell
// edit, and the hot keys that let a function key end an in-place field edit so that the
// browse's user function can act on it.
#pragma once

namespace zirm {

// ISDATA: whether a key code is a data key, one that types a character into a search or a
// field: 32 to 248, except ";".
bool ISDATA(int key);

// CLEAR_GETS: ends the form being read (its pending fields are discarded), so that the key
// it is bound to ends the edit. Returns "" to an expression.
void CLEAR_GETS();

// XKEY_CLEAR: binds F2 to F8 (key codes -1 to -7) to CLEAR_GETS. XKEY_NORM: removes any
// binding of those keys.
void XKEY_CLEAR();
void XKEY_NORM();

// MENU_KEY: the function-key number of the caller's key code, the memory variable
// KEYSTROKE of the calling browse function: 1 for F1 (28), 2 to 8 for F2 to F8 (-1 to -7,
// or 255 to 249 when read back from the type-ahead buffer as one byte), 0 otherwise.
int MENU_KEY();
// The same for a given key code.
int function_key_number(int key);

}  // namespace zirm
