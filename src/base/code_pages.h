// Code pages of text. The program's own screens and files are code page 437; the text of
// a table written by another program is in the code page its header names. A byte of
// text means a character only together with its code page: the screen keeps the code page
// of each cell, and the renderers show the character meant.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zirm {

// The single-byte code pages this program shows and takes typed characters in.
enum class CodePage : uint8_t {
  k437,
  k737,
  k850,
  k852,
  k857,
  k860,
  k861,
  k863,
  k865,
  k866,
  k874,
  k1250,
  k1251,
  k1252,
  k1253,
  k1254,
  k1255,
  k1256,
  kMacRoman,     // 10000
  kMacGreek,     // 10006
  kMacCyrillic,  // 10007
  kMacLatin2,    // 10029
};
constexpr int kCodePageCount = 22;

// The code page's number: 437, 850, 1252, 10000 ...
int code_page_number(CodePage page);
// The code page of a number; nothing for a number without a table here (the multi-byte
// code pages among them).
std::optional<CodePage> code_page_of_number(int number);
// The code page a setting names: its number, "CP" before it allowed in any case ("1252",
// "cp850"); nothing for any other text or a number without a table here.
std::optional<CodePage> code_page_of_name(std::string_view text);

// The character a byte of text in the code page stands for. Bytes 00h-1Fh and 7Fh show
// as the PC's symbols of code page 437 in every code page, so that no byte of text reaches
// a terminal as a control; a byte the code page leaves undefined is U+FFFD.
char32_t code_page_char(CodePage page, uint8_t byte);

// The byte of a typed character in the code page, or -1 when the code page has no such
// character. Printable ASCII is itself in every code page; control characters and the
// symbols that stand for control bytes are not mapped back.
int code_page_byte(CodePage page, char32_t c);

}  // namespace zirm
