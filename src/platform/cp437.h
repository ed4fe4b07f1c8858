// Code page 437, the character set of the program's own texts, and Unicode (the other code
// pages of table text are in base/code_pages.h).
#pragma once

#include <cstdint>
#include <string>

namespace zirm {

// The Unicode character shown for a cell byte. Never a control character.
char32_t cp437_to_unicode(uint8_t byte);

// The code page 437 byte of a Unicode character typed on the keyboard, or -1 when code
// page 437 has no such character. Printable ASCII maps to itself; the symbols that stand
// for control bytes are not mapped back.
int cp437_of_unicode(char32_t c);

// Appends the UTF-8 form of `c`.
void append_utf8(std::string& out, char32_t c);

}  // namespace zirm
