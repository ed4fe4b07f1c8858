// String and array helpers callable from procedures and expressions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "services/core/value.h"

namespace zirm {

// LEFT / RIGHT: the first / last n characters (all of them when n is larger, none when n
// is not positive).
std::string LEFT(std::string_view text, int n);
std::string RIGHT(std::string_view text, int n);
// PAD (also UNTRIM): the text cut or padded on the right to the length with the first
// character of `fill` (a blank when empty); a negative length gives "".
std::string PAD(std::string_view text, int length, std::string_view fill = " ");
// ATLAST: the position (from 1) of the last occurrence of the first character of `chars`
// in the text; 0 when there is none.
int ATLAST(std::string_view chars, std::string_view text);
// AMAXSTRLEN: the length of the longest string in the array (0 for none).
int AMAXSTRLEN(const Value& array);
// ROLOC: the attribute with foreground and background exchanged, blink and intensity
// dropped.
int ROLOC(int attribute);

}  // namespace zirm
