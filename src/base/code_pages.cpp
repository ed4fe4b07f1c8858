/*
 * Translates between bytes of text and Unicode characters for each CodePage. The 256-entry table
 * of code page 437 supplies every byte below 80h in every page, and all bytes of page 437. The
 * other pages take bytes 80h-FFh from their generated upper half, found at the enumerator's value
 * less one. The way back, from a typed character to a byte, searches a sorted list of each page's
 * upper half; these lists are built from code_page_char for all pages on the first call of
 * code_page_byte and kept for the process.
 */
#include "base/code_pages.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "base/code_page_tables.h"

namespace zirm {
namespace {

// Enumerator i from 1 up reads kUpperHalves[i - 1], so the enumeration and the generated table
// must have the same length.
static_assert(kCodePageCount == code_page_data::kOtherPages + 1);

// Code page 437 as a PC screen shows it: every byte has a visible glyph. The control bytes
// 01h-1Fh show as the PC's symbols and 7Fh as the house; byte 00h shows as a blank.
constexpr std::array<char32_t, 256> kCp437 = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

constexpr int kCp437Number = 437;
constexpr char32_t kUndefined = 0xFFFD;

// Returns null for 437 and for any value outside 1 to kCodePageCount - 1, so callers fall back to
// the 437 table or to the number 437.
const code_page_data::UpperHalf* upper_half(CodePage page) {
  const int i = static_cast<int>(page);
  return i >= 1 && i < kCodePageCount ? &code_page_data::kUpperHalves[i - 1] : nullptr;
}

// The characters of one code page's upper half with their bytes, sorted by character.
using Reverse = std::vector<std::pair<char32_t, uint8_t>>;

// Bytes whose character is FFFDh are left out. Sorting the pairs orders them by character, then by
// byte, so when a page gives one character to two bytes, the lower byte comes first.
Reverse reverse_of(CodePage page) {
  Reverse r;
  for (int b = 0x80; b < 0x100; ++b) {
    const char32_t c = code_page_char(page, static_cast<uint8_t>(b));
    if (c != kUndefined) r.emplace_back(c, static_cast<uint8_t>(b));
  }
  std::sort(r.begin(), r.end());
  return r;
}

const Reverse& reverse(CodePage page) {
  // A function-local static: all the lists are made together on the first call and never change
  // after it.
  static const std::array<Reverse, kCodePageCount> all = [] {
    std::array<Reverse, kCodePageCount> a;
    for (int i = 0; i < kCodePageCount; ++i) a[static_cast<size_t>(i)] = reverse_of(static_cast<CodePage>(i));
    return a;
  }();
  return all[static_cast<size_t>(page)];
}

}  // namespace

int code_page_number(CodePage page) {
  const code_page_data::UpperHalf* half = upper_half(page);
  return half ? half->number : kCp437Number;
}

std::optional<CodePage> code_page_of_number(int number) {
  if (number == kCp437Number) return CodePage::k437;
  for (int i = 0; i < code_page_data::kOtherPages; ++i) {
    if (code_page_data::kUpperHalves[i].number == number) return static_cast<CodePage>(i + 1);
  }
  return std::nullopt;
}

std::optional<CodePage> code_page_of_name(std::string_view text) {
  // The prefix is removed only when something could follow it, so "cp" alone stays and fails the
  // digit test below. For example, "Cp1252" becomes "1252".
  if (text.size() > 2 && (text[0] == 'c' || text[0] == 'C') && (text[1] == 'p' || text[1] == 'P')) text.remove_prefix(2);
  // Five digits are enough for 10029 and keep the int from overflowing; leading zeros pass, so
  // "0850" gives 850.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return code_page_of_number(number);
}

// Bytes below 80h, and every byte of page 437, come from kCp437.
char32_t code_page_char(CodePage page, uint8_t byte) {
  const code_page_data::UpperHalf* half = byte >= 0x80 ? upper_half(page) : nullptr;
  return half ? half->chars[byte - 0x80] : kCp437[byte];
}

int code_page_byte(CodePage page, char32_t c) {
  // Printable ASCII maps to itself without the lists. Anything below A0h (controls, DEL, the C1
  // range) and FFFDh gives -1. The lists hold only bytes 80h-FFh, so no character ever gives back
  // a byte of 00h-1Fh or 7Fh.
  if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
  if (c < 0xA0 || c == kUndefined) return -1;
  const Reverse& r = reverse(page);
  // Example: page 437 and U+00E9 find the pair (E9h, 82h) and give 82h. The pair (c, 0) sorts
  // before every pair of c, so the lowest byte of a repeated character wins.
  const auto it = std::lower_bound(r.begin(), r.end(), std::make_pair(c, uint8_t{0}));
  return it != r.end() && it->first == c ? it->second : -1;
}

}  // namespace zirm
