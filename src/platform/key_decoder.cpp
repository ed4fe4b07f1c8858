// Key decoding: escape sequences of xterm-style terminals (CSI and SS3 with the xterm
// modifier parameter), the Linux console's own function keys, rxvt's modifier finals,
// Esc-prefixed Alt keys, UTF-8 characters and xterm mouse reports.
#include "platform/key_decoder.h"

#include <array>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/cp437.h"
#include "platform/display.h"

namespace zirm {
namespace {

constexpr char kEsc = '\x1b';

// The named keys whose code depends on the modifiers held.
enum class NamedKey {
  Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

// Modifier bits as the xterm modifier parameter encodes them (parameter - 1).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

// Codes of a named key: plain (Shift gives the same), with Ctrl, with Alt. Keys the PC
// gives no own code keep the 256-plus-scan-code rule (Ctrl-Up is scan code 8Dh).
struct NamedKeyCodes {
  int plain, ctrl, alt, shift;
};

constexpr std::array<NamedKeyCodes, 22> kNamedKeyCodes = {{
    {5, 256 + 0x8D, 256 + 0x98, 5},      // Up
    {24, 256 + 0x91, 256 + 0xA0, 24},    // Down
    {19, 26, 256 + 0x9B, 19},            // Left
    {4, 2, 256 + 0x9D, 4},               // Right
    {1, 29, 256 + 0x97, 1},              // Home
    {6, 23, 256 + 0x9F, 6},              // End
    {18, 31, 256 + 0x99, 18},            // PgUp
    {3, 30, 256 + 0xA1, 3},              // PgDn
    {22, 256 + 0x92, 256 + 0xA2, 22},    // Ins
    {7, 256 + 0x93, 256 + 0xA3, 7},      // Del
    {28, -20, -30, -10},                 // F1
    {-1, -21, -31, -11},                 // F2
    {-2, -22, -32, -12},                 // F3
    {-3, -23, -33, -13},                 // F4
    {-4, -24, -34, -14},                 // F5
    {-5, -25, -35, -15},                 // F6
    {-6, -26, -36, -16},                 // F7
    {-7, -27, -37, -17},                 // F8
    {-8, -28, -38, -18},                 // F9
    {-9, -29, -39, -19},                 // F10
    {-40, -44, -46, -42},                // F11
    {-41, -45, -47, -43},                // F12
}};

int code_of(NamedKey key, int mods) {
  const NamedKeyCodes& c = kNamedKeyCodes[static_cast<size_t>(key)];
  if (mods & kCtrl) return c.ctrl;
  if (mods & kAlt) return c.alt;
  if (mods & kShift) return c.shift;
  return c.plain;
}

// "CSI n ~" keys by their number n: the vt220 editing keys, rxvt's Home/End, the function
// keys, and the Linux console's shifted function keys (n = 25..34 are Shift-F3..Shift-F10;
// its Shift-F1 and Shift-F2 send F11 and F12).
struct TildeKey {
  int number;
  NamedKey key;
  int mods;
};

constexpr TildeKey kTildeKeys[] = {
    {1, NamedKey::Home, 0},  {2, NamedKey::Ins, 0},   {3, NamedKey::Del, 0},
    {4, NamedKey::End, 0},   {5, NamedKey::PgUp, 0},  {6, NamedKey::PgDn, 0},
    {7, NamedKey::Home, 0},  {8, NamedKey::End, 0},   {11, NamedKey::F1, 0},
    {12, NamedKey::F2, 0},   {13, NamedKey::F3, 0},   {14, NamedKey::F4, 0},
    {15, NamedKey::F5, 0},   {17, NamedKey::F6, 0},   {18, NamedKey::F7, 0},
    {19, NamedKey::F8, 0},   {20, NamedKey::F9, 0},   {21, NamedKey::F10, 0},
    {23, NamedKey::F11, 0},  {24, NamedKey::F12, 0},  {25, NamedKey::F3, kShift},
    {26, NamedKey::F4, kShift}, {28, NamedKey::F5, kShift}, {29, NamedKey::F6, kShift},
    {31, NamedKey::F7, kShift}, {32, NamedKey::F8, kShift}, {33, NamedKey::F9, kShift},
    {34, NamedKey::F10, kShift},
};

// Final letters of CSI and SS3 sequences for cursor and function keys.
std::optional<NamedKey> key_of_final(char final) {
  switch (final) {
    case 'A': return NamedKey::Up;
    case 'B': return NamedKey::Down;
    case 'C': return NamedKey::Right;
    case 'D': return NamedKey::Left;
    case 'H': return NamedKey::Home;
    case 'F': return NamedKey::End;
    case 'P': return NamedKey::F1;
    case 'Q': return NamedKey::F2;
    case 'R': return NamedKey::F3;
    case 'S': return NamedKey::F4;
    default: return std::nullopt;
  }
}

// PC keyboard scan codes of the letters, for Alt-letter (256 + scan code).
constexpr std::array<int, 26> kLetterScan = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// The Alt code of a key typed after Esc, or 0 when the PC has none for it.
int alt_code_of_byte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return 256 + kLetterScan[c - 'a'];
  if (c >= 'A' && c <= 'Z') return 256 + kLetterScan[c - 'A'];
  if (c >= '1' && c <= '9') return 256 + 0x78 + (c - '1');
  if (c == '0') return 256 + 0x81;
  if (c == '-') return 256 + 0x82;
  if (c == '=') return 256 + 0x83;
  if (c == '\t') return 256 + 0x0F;  // the Linux console's Shift-Tab (kcbt=\E^I)
  if (c == 0x7F || c == 0x08) return 256 + 0x0E;
  if (c == '\r') return 256 + 0x1C;
  return 0;
}

DecodedInput key(int code, size_t consumed) {
  DecodedInput d;
  d.kind = DecodedInput::Kind::Key;
  d.key = code;
  d.consumed = consumed;
  return d;
}

DecodedInput ignored(size_t consumed) {
  DecodedInput d;
  d.kind = DecodedInput::Kind::Ignored;
  d.consumed = consumed;
  return d;
}

DecodedInput incomplete() {
  DecodedInput d;
  d.kind = DecodedInput::Kind::Incomplete;
  return d;
}

// A parsed control sequence: "ESC [", optional private marker, parameters, final byte.
struct Csi {
  char marker = 0;
  std::vector<int> params;
  char final = 0;
  size_t length = 0;  // bytes including the ESC
};

// Parses the CSI sequence at the front of `in` (which starts with "ESC ["). Returns
// nullopt when the sequence is not finished within the input.
std::optional<Csi> parse_csi(std::string_view in) {
  Csi csi;
  size_t i = 2;
  if (i < in.size() && (in[i] == '<' || in[i] == '?' || in[i] == '>' || in[i] == '=')) {
    csi.marker = in[i++];
  }
  int current = -1;
  for (; i < in.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c >= '0' && c <= '9') {
      current = (current < 0 ? 0 : current) * 10 + (c - '0');
      if (current > 100000) current = 100000;
      continue;
    }
    if (c == ';' || c == ':') {
      csi.params.push_back(current < 0 ? 0 : current);
      current = -1;
      continue;
    }
    // rxvt ends modified editing keys with '$' (Shift), '^' (Ctrl) or '@' (Ctrl-Shift).
    if ((c >= 0x40 && c <= 0x7E) || c == '$') {
      if (current >= 0 || !csi.params.empty()) csi.params.push_back(current < 0 ? 0 : current);
      csi.final = static_cast<char>(c);
      csi.length = i + 1;
      return csi;
    }
    if (c >= 0x20 && c <= 0x2F) continue;  // intermediate bytes
    // Anything else cannot belong to a sequence: end it here as an unknown one.
    csi.final = 0;
    csi.length = i;
    return csi;
  }
  return std::nullopt;
}

int modifiers_of_param(const std::vector<int>& params, size_t index) {
  if (params.size() <= index || params[index] < 2) return 0;
  return (params[index] - 1) & (kShift | kAlt | kCtrl);
}

DecodedInput mouse_sgr(const Csi& csi) {
  DecodedInput d;
  d.kind = DecodedInput::Kind::Mouse;
  d.consumed = csi.length;
  int b = csi.params.size() > 0 ? csi.params[0] : 0;
  d.mouse.button = (b & 0x40) ? 64 + (b & 3) : (b & 3);
  d.mouse.col = (csi.params.size() > 1 ? csi.params[1] : 1) - 1;
  d.mouse.row = (csi.params.size() > 2 ? csi.params[2] : 1) - 1;
  d.mouse.motion = (b & 0x20) != 0;
  d.mouse.pressed = csi.final == 'M' && !d.mouse.motion;
  d.mouse.released = csi.final == 'm';
  return d;
}

DecodedInput mouse_x10(std::string_view in) {
  DecodedInput d;
  d.kind = DecodedInput::Kind::Mouse;
  d.consumed = 6;
  int b = static_cast<unsigned char>(in[3]) - 32;
  d.mouse.button = (b & 0x40) ? 64 + (b & 3) : (b & 3);
  d.mouse.col = static_cast<unsigned char>(in[4]) - 33;
  d.mouse.row = static_cast<unsigned char>(in[5]) - 33;
  d.mouse.motion = (b & 0x20) != 0;
  d.mouse.released = (b & 3) == 3 && !(b & 0x40);
  d.mouse.pressed = !d.mouse.released && !d.mouse.motion;
  return d;
}

DecodedInput decode_csi_key(const Csi& csi) {
  if (csi.final == 0 || csi.marker != 0) return ignored(csi.length);
  int first = csi.params.empty() ? 0 : csi.params[0];
  switch (csi.final) {
    case 'Z':
      return key(256 + 0x0F, csi.length);
    case '~':
    case '$':
    case '^':
    case '@': {
      int mods = modifiers_of_param(csi.params, 1);
      if (csi.final == '$') mods |= kShift;
      if (csi.final == '^') mods |= kCtrl;
      if (csi.final == '@') mods |= kCtrl | kShift;
      for (const TildeKey& t : kTildeKeys) {
        if (t.number == first) return key(code_of(t.key, mods | t.mods), csi.length);
      }
      return ignored(csi.length);
    }
    case 'a': case 'b': case 'c': case 'd': {
      // rxvt's Shift-arrows.
      static constexpr NamedKey arrows[] = {NamedKey::Up, NamedKey::Down, NamedKey::Right,
                                            NamedKey::Left};
      return key(code_of(arrows[csi.final - 'a'], kShift), csi.length);
    }
    default:
      break;
  }
  std::optional<NamedKey> named = key_of_final(csi.final);
  if (!named) return ignored(csi.length);
  // "CSI 1 ; m X" carries the modifier second; a lone parameter is the modifier in the
  // older "CSI m X" form some terminals send.
  int mods = csi.params.size() >= 2 ? modifiers_of_param(csi.params, 1)
                                    : modifiers_of_param(csi.params, 0);
  return key(code_of(*named, mods), csi.length);
}

// "ESC [ ..." sequences.
DecodedInput decode_csi(std::string_view in, bool more) {
  if (in.size() < 3) return more ? incomplete() : DecodedInput{};
  // The Linux console's F1..F5: "ESC [ [ A" .. "ESC [ [ E".
  if (in[2] == '[') {
    if (in.size() < 4) return more ? incomplete() : DecodedInput{};
    if (in[3] >= 'A' && in[3] <= 'E') {
      return key(code_of(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (in[3] - 'A')), 0), 4);
    }
    return ignored(4);
  }
  // X10 mouse report: "ESC [ M" and three bytes.
  if (in[2] == 'M') {
    if (in.size() < 6) return more ? incomplete() : ignored(in.size());
    return mouse_x10(in);
  }
  std::optional<Csi> csi = parse_csi(in);
  if (!csi) return more ? incomplete() : ignored(in.size());
  if (csi->marker == '<' && (csi->final == 'M' || csi->final == 'm')) return mouse_sgr(*csi);
  return decode_csi_key(*csi);
}

// "ESC O x": SS3 keys, optionally with a modifier digit before the final ("ESC O 5 P").
DecodedInput decode_ss3(std::string_view in, bool more) {
  size_t i = 2;
  int mods = 0;
  while (i < in.size() && in[i] >= '0' && in[i] <= '9') {
    if (mods < 1000) mods = mods * 10 + (in[i] - '0');
    ++i;
  }
  if (i >= in.size()) return more ? incomplete() : DecodedInput{};
  mods = mods >= 2 ? (mods - 1) & (kShift | kAlt | kCtrl) : 0;
  char final = in[i];
  size_t len = i + 1;
  if (std::optional<NamedKey> named = key_of_final(final)) return key(code_of(*named, mods), len);
  if (final == 'M') return key(13, len);
  // rxvt's Ctrl-arrows.
  if (final >= 'a' && final <= 'd') {
    static constexpr NamedKey arrows[] = {NamedKey::Up, NamedKey::Down, NamedKey::Right,
                                          NamedKey::Left};
    return key(code_of(arrows[final - 'a'], kCtrl), len);
  }
  // The application keypad sends its characters as SS3 j..y.
  static constexpr std::string_view keypad = "*+,-./0123456789";
  if (final >= 'j' && final <= 'y') return key(keypad[final - 'j'], len);
  if (final == 'X') return key('=', len);
  return ignored(len);
}

// The length of the UTF-8 sequence a lead byte starts, or 0 for a byte that cannot lead.
size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

DecodedInput decode_utf8(std::string_view in, bool more) {
  unsigned char lead = static_cast<unsigned char>(in[0]);
  size_t len = utf8_length(lead);
  if (len == 0) return ignored(1);
  if (in.size() < len) {
    for (size_t i = 1; i < in.size(); ++i) {
      if ((static_cast<unsigned char>(in[i]) & 0xC0) != 0x80) return ignored(i);
    }
    return more ? incomplete() : ignored(in.size());
  }
  char32_t c = lead & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    if ((b & 0xC0) != 0x80) return ignored(i);
    c = (c << 6) | (b & 0x3F);
  }
  const int code = key_of_char(c);
  return code == 0 ? ignored(len) : key(code, len);
}

DecodedInput decode_plain(std::string_view in, bool more) {
  unsigned char c = static_cast<unsigned char>(in[0]);
  if (c == 0x7F) return key(8, 1);  // both Backspaces are 8
  if (c == 0) return ignored(1);    // Ctrl-@ has no key code (0 means "no key")
  if (c < 0x80) return key(c, 1);
  return decode_utf8(in, more);
}

}  // namespace

KeyDecoder::KeyDecoder(std::vector<KeySequence> terminal_keys)
    : terminal_keys_(std::move(terminal_keys)) {}

KeyDecoder::KeyDecoder(std::vector<KeySequence> terminal_keys, std::function<char32_t(unsigned char)> locale_char)
    : terminal_keys_(std::move(terminal_keys)), locale_char_(std::move(locale_char)) {}

DecodedInput KeyDecoder::decode(std::string_view in, bool more) const {
  if (in.empty()) return incomplete();
  if (locale_char_ && static_cast<unsigned char>(in[0]) >= 0x80) {
    const int code = key_of_char(locale_char_(static_cast<unsigned char>(in[0])));
    return code == 0 ? ignored(1) : key(code, 1);
  }
  if (in[0] != kEsc) return decode_plain(in, more);
  if (in.size() == 1) return more ? incomplete() : key(27, 1);

  DecodedInput d;
  if (in[1] == '[') {
    d = decode_csi(in, more);
  } else if (in[1] == 'O') {
    d = decode_ss3(in, more);
  }
  if (d.kind == DecodedInput::Kind::Incomplete || d.kind == DecodedInput::Kind::Key ||
      d.kind == DecodedInput::Kind::Mouse) {
    return d;
  }

  // A sequence of the terminal's own entry that the built-in knowledge does not know.
  bool prefix_of_longer = false;
  for (const KeySequence& seq : terminal_keys_) {
    if (seq.bytes.size() <= in.size() && in.compare(0, seq.bytes.size(), seq.bytes) == 0) {
      return key(seq.key, seq.bytes.size());
    }
    if (seq.bytes.size() > in.size() && seq.bytes.compare(0, in.size(), in) == 0) {
      prefix_of_longer = true;
    }
  }
  if (prefix_of_longer && more) return incomplete();
  if (d.consumed > 0) return d;  // a finished but unknown CSI/SS3 sequence

  // "ESC [" or "ESC O" with nothing after it, or Esc followed by another key: Alt.
  if (in[1] == kEsc) {
    // Esc Esc: Alt with a key sequence (rxvt), or two Esc presses.
    if (in.size() == 2) return more ? incomplete() : key(27, 1);
    DecodedInput inner = decode(in.substr(1), more);
    if (inner.kind == DecodedInput::Kind::Incomplete) return inner;
    return key(27, 1);
  }
  if (int alt = alt_code_of_byte(static_cast<unsigned char>(in[1]))) return key(alt, 2);
  return key(27, 1);
}

namespace {

struct CapabilityKey {
  std::string name;
  int code;
};

// The key capabilities of terminfo with their codes. kf13..kf24 are the shifted function
// keys, kf25..kf36 the Ctrl ones, kf37..kf48 Ctrl-Shift, kf49..kf60 Alt, kf61.. Alt-Shift;
// the extended names (kUP5 ...) carry the xterm modifier number.
const std::vector<CapabilityKey>& capability_keys() {
  static const std::vector<CapabilityKey> table = [] {
    std::vector<CapabilityKey> t = {
        {"kcuu1", 5},  {"kcud1", 24}, {"kcub1", 19}, {"kcuf1", 4},   {"khome", 1},
        {"kend", 6},   {"kpp", 18},   {"knp", 3},    {"kich1", 22},  {"kdch1", 7},
        {"kcbt", 256 + 0x0F}, {"kbs", 8}, {"kent", 13},
    };
    static const char* const names[] = {
        "kf1", "kf2", "kf3", "kf4", "kf5", "kf6", "kf7", "kf8", "kf9", "kf10", "kf11", "kf12",
        "kf13", "kf14", "kf15", "kf16", "kf17", "kf18", "kf19", "kf20", "kf21", "kf22", "kf23",
        "kf24", "kf25", "kf26", "kf27", "kf28", "kf29", "kf30", "kf31", "kf32", "kf33", "kf34",
        "kf35", "kf36", "kf37", "kf38", "kf39", "kf40", "kf41", "kf42", "kf43", "kf44", "kf45",
        "kf46", "kf47", "kf48", "kf49", "kf50", "kf51", "kf52", "kf53", "kf54", "kf55", "kf56",
        "kf57", "kf58", "kf59", "kf60", "kf61", "kf62", "kf63"};
    static const int group_mods[] = {0, kShift, kCtrl, kCtrl | kShift, kAlt, kAlt | kShift};
    for (int i = 0; i < 63; ++i) {
      NamedKey k = static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + i % 12);
      t.push_back({names[i], code_of(k, group_mods[i / 12])});
    }
    struct Ext {
      const char* base;
      NamedKey key;
    };
    static const Ext ext[] = {
        {"kUP", NamedKey::Up},     {"kDN", NamedKey::Down}, {"kLFT", NamedKey::Left},
        {"kRIT", NamedKey::Right}, {"kHOM", NamedKey::Home}, {"kEND", NamedKey::End},
        {"kPRV", NamedKey::PgUp},  {"kNXT", NamedKey::PgDn}, {"kIC", NamedKey::Ins},
        {"kDC", NamedKey::Del}};
    static const char* const suffixes[] = {"", "3", "4", "5", "6", "7"};
    static const int suffix_mods[] = {kShift, kAlt, kAlt | kShift, kCtrl, kCtrl | kShift,
                                      kCtrl | kAlt};
    for (const Ext& e : ext) {
      for (size_t s = 0; s < std::size(suffixes); ++s) {
        t.push_back({std::string(e.base) + suffixes[s], code_of(e.key, suffix_mods[s])});
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

int key_code_of_capability(std::string_view capname) {
  for (const CapabilityKey& c : capability_keys()) {
    if (capname == c.name) return c.code;
  }
  return 0;
}

const std::vector<std::string>& key_capability_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const CapabilityKey& c : capability_keys()) n.push_back(c.name);
    return n;
  }();
  return names;
}

const std::vector<int>& key_capability_codes() {
  static const std::vector<int> codes = [] {
    std::vector<int> n;
    for (const CapabilityKey& c : capability_keys()) n.push_back(c.code);
    return n;
  }();
  return codes;
}

namespace {

// The terminal numbers buttons left 0, middle 1, right 2; the mouse routines number them
// left 0, right 1, middle 2.
constexpr int kButtonOfTerminal[3] = {0, 2, 1};

}  // namespace

bool MouseTracker::event_of(const MouseReport& report, MouseEvent* event) {
  MouseEvent e;
  e.row = report.row;
  e.col = report.col;
  if (report.button >= 64) {
    // The wheel: 64 up, 65 down; sideways wheels (66, 67) give nothing.
    if (!report.pressed || report.button > 65) return false;
    e.wheel = report.button == 64 ? -1 : 1;
    e.held = held_;
    row_ = report.row;
    col_ = report.col;
    *event = e;
    return true;
  }
  e.moved = row_ >= 0 && (report.row != row_ || report.col != col_);
  if (report.pressed && report.button < 3) {
    e.pressed = kButtonOfTerminal[report.button];
    held_ |= 1 << e.pressed;
  } else if (report.released) {
    // An X10 release does not say which button: all are up.
    held_ = report.button < 3 ? held_ & ~(1 << kButtonOfTerminal[report.button]) : 0;
  }
  e.held = held_;
  const bool changed = e.moved || e.pressed >= 0 || report.released || row_ < 0;
  row_ = report.row;
  col_ = report.col;
  if (!changed) return false;
  *event = e;
  return true;
}

}  // namespace zirm
