/*
 * Converts between code page 437 bytes, Unicode characters and the runtime's key codes, and writes
 * characters as UTF-8.
 */
#include "platform/cp437.h"

#include "base/code_pages.h"
#include "platform/display.h"

namespace zirm {

char32_t cp437_to_unicode(uint8_t byte) { return code_page_char(CodePage::k437, byte); }

int cp437_of_unicode(char32_t c) { return code_page_byte(CodePage::k437, c); }

int key_of_char(char32_t c) {
  // Any character code page 437 has, printable ASCII included, keeps its byte as key code.
  if (const int byte = cp437_of_unicode(c); byte >= 0) return byte;
  // Controls, surrogates and what lies past Unicode type nothing.
  if (c < 0xA0 || (c >= 0xD800 && c < 0xE000) || c >= 0x110000) return 0;
  // The euro sign U+20AC gives 0x20000000 + 0x20AC.
  return kUnicodeKeyBase + static_cast<int>(c);
}

char32_t char_of_key(int key) {
  // Key codes below 32 are control keys and type nothing.
  if (key >= 32 && key <= 255) return cp437_to_unicode(static_cast<uint8_t>(key));
  if (key >= kUnicodeKeyBase && key < kUnicodeKeyEnd) return static_cast<char32_t>(key - kUnicodeKeyBase);
  return 0;
}

// Picks the sequence length from the range, with no check of the value; U+20AC gives E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace zirm
