// Key codes: every key becomes one integer. Printable and control characters give their
// character code; the other keys give the codes below, or 256 plus their PC keyboard scan
// code. Several codes coincide on purpose (Ctrl-E is Up, Ctrl-X is Down, Ctrl-C is PgDn).
#pragma once

#include <cstdint>

namespace zirm::keys {

constexpr int kCtrlRight = 2;
constexpr int kPgDn = 3;
constexpr int kRight = 4;
constexpr int kUp = 5;
constexpr int kHome = 1;
constexpr int kEnd = 6;
constexpr int kDel = 7;
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kEnter = 13;
constexpr int kCtrlN = 14;
constexpr int kPgUp = 18;
constexpr int kLeft = 19;
constexpr int kCtrlT = 20;
constexpr int kCtrlU = 21;
constexpr int kIns = 22;
constexpr int kCtrlEnd = 23;  // also Ctrl-W
constexpr int kCtrlW = 23;
constexpr int kDown = 24;
constexpr int kCtrlY = 25;
constexpr int kCtrlLeft = 26;
constexpr int kEsc = 27;
constexpr int kF1 = 28;
constexpr int kCtrlHome = 29;
constexpr int kCtrlPgDn = 30;
constexpr int kCtrlPgUp = 31;
constexpr int kShiftTab = 271;
constexpr int kAltP = 281;
constexpr int kAltA = 286;
constexpr int kAltS = 287;

enum class Modifier { None, Shift, Ctrl, Alt };

// The code of function key F1..F12 with a modifier; 0 for a key number outside 1..12.
constexpr int function_key(int n, Modifier mod = Modifier::None) {
  if (n < 1 || n > 12) return 0;
  const int m = static_cast<int>(mod);
  if (n >= 11) return -40 - 2 * m - (n - 11);  // F11, F12, Shift-F11, Shift-F12, ...
  if (n == 1 && mod == Modifier::None) return kF1;
  return -(m * 10 + n - 1);
}

// 256 plus the scan code of the letter's key: the code of Alt and that letter; 0 for a
// character that is not a letter.
constexpr int alt_letter(char letter) {
  // Scan codes of A..Z on the PC keyboard.
  constexpr uint8_t kScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return 0;
  return 256 + kScan[letter - 'A'];
}

}  // namespace zirm::keys
