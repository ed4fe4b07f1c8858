#include "services/console/colors.h"

#include <cctype>

#include "services/core/proc_args.h"
#include "services/core/procedures.h"

namespace zirm {

namespace {

// What one side of a colour pair (a foreground or a background) asks for.
struct ColorSide {
  bool empty = true;
  bool valid = true;
  bool raw = false;  // the side is a number
  int raw_value = 0;
  uint8_t bits = 0;  // colour bits 0-2
  bool plus = false;
  bool blink = false;
  bool inverse = false;
  bool blank = false;
};

struct LetterRow {
  char letter;
  uint8_t bits;
};

// The colour letters and the bits they add.
constexpr LetterRow kColorLetters[] = {
    {'N', 0}, {'B', 1}, {'G', 2}, {'R', 4}, {'W', 7}, {'U', 1},
};

// The letters of each colour number, as the colour string shows them.
constexpr const char* kColorNames[8] = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};

ColorSide parse_side(std::string_view text) {
  ColorSide side;
  if (text.empty()) return side;
  side.empty = false;
  if (std::isdigit(static_cast<unsigned char>(text[0]))) {
    side.raw = true;
    for (char c : text) {
      if (!std::isdigit(static_cast<unsigned char>(c))) break;
      side.raw_value = (side.raw_value * 10 + (c - '0')) & 0xFFFF;
    }
    side.raw_value &= 0xFF;
    return side;
  }
  for (char c : text) {
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool known = false;
    for (const LetterRow& row : kColorLetters) {
      if (row.letter == u) {
        side.bits |= row.bits;
        known = true;
      }
    }
    if (known) continue;
    switch (u) {
      case '+': side.plus = true; break;
      case '*': side.blink = true; break;
      case 'I': side.inverse = true; break;
      case 'X': side.blank = true; break;
      default: side.valid = false; break;
    }
  }
  return side;
}

// The low nibble a side gives: colour bits and intensity (a number keeps its own bits).
uint8_t side_nibble(const ColorSide& s) {
  if (s.raw) return static_cast<uint8_t>(s.raw_value & 0x0F);
  return static_cast<uint8_t>(s.bits | (s.plus ? 0x08 : 0));
}

// The attribute of a foreground/background pair. "+" and "*" mean bright and blinking
// text on whichever side they are written.
uint8_t pair_attribute(const ColorSide& fg, const ColorSide& bg, bool slash) {
  if (fg.raw && !slash) return static_cast<uint8_t>(fg.raw_value);
  if (fg.blank || bg.blank) return 0x00;
  const bool plus = fg.plus || bg.plus;
  const bool blink = fg.blink || bg.blink;
  uint8_t fg_bits = fg.raw ? static_cast<uint8_t>(fg.raw_value & 0x07) : fg.bits;
  uint8_t bg_bits = bg.raw ? static_cast<uint8_t>(bg.raw_value & 0x07) : bg.bits;
  if (fg.inverse || bg.inverse) {
    fg_bits = 0;
    bg_bits = 7;
  }
  const bool bright = plus || (fg.raw && (fg.raw_value & 0x08)) || (bg.raw && (bg.raw_value & 0x08));
  return static_cast<uint8_t>(fg_bits | (bright ? 0x08 : 0) | (bg_bits << 4) | (blink ? 0x80 : 0));
}

// A cursor over the colour string (blanks already removed).
class ColorReader {
 public:
  explicit ColorReader(std::string text) : text_(std::move(text)) {}
  bool at_end() const { return pos_ >= text_.size(); }
  // Reads up to one of `stops` or the end; returns the text and the stop found (0 at the end).
  std::string_view read(std::string_view stops, char* stop) {
    const size_t start = pos_;
    while (pos_ < text_.size() && stops.find(text_[pos_]) == std::string_view::npos) ++pos_;
    const std::string_view out = std::string_view(text_).substr(start, pos_ - start);
    *stop = pos_ < text_.size() ? text_[pos_++] : '\0';
    return out;
  }

 private:
  std::string text_;
  size_t pos_ = 0;
};

// A position's outcome: empty, invalid, or a new value.
struct PositionRead {
  bool empty = true;
  std::optional<uint8_t> value;
};

// Standard or enhanced: a foreground, an optional "/" and background, ended by a comma.
PositionRead read_pair(ColorReader& in) {
  char stop = 0;
  const ColorSide fg = parse_side(in.read("/,", &stop));
  ColorSide bg;
  const bool slash = stop == '/';
  if (slash) bg = parse_side(in.read(",", &stop));
  PositionRead out;
  out.empty = fg.empty && bg.empty;
  if (!out.empty && fg.valid && bg.valid) out.value = pair_attribute(fg, bg, slash);
  return out;
}

// Border or background: one colour, ended by a comma or a "/".
PositionRead read_single(ColorReader& in) {
  char stop = 0;
  const ColorSide c = parse_side(in.read(",/", &stop));
  PositionRead out;
  out.empty = c.empty;
  if (out.empty || !c.valid) return out;
  if (c.raw) {
    out.value = static_cast<uint8_t>(c.raw_value);
  } else {
    out.value = (c.blank || c.inverse) ? 0 : side_nibble(c);
  }
  return out;
}

// Unselected: a copy of the enhanced pair whose foreground (black when nothing is read)
// and, after a "/", background are replaced. Untouched when the string ended before it.
PositionRead read_unselected(ColorReader& in, uint8_t enhanced) {
  PositionRead out;
  if (in.at_end()) return out;
  out.empty = false;
  char stop = 0;
  const ColorSide fg = parse_side(in.read(",/", &stop));
  ColorSide bg;
  const bool slash = stop == '/';
  if (slash) bg = parse_side(in.read(",", &stop));
  if (!fg.valid || !bg.valid) return out;
  if (fg.raw && !slash) {
    out.value = static_cast<uint8_t>(fg.raw_value);
    return out;
  }
  ColorSide base_bg;
  base_bg.bits = static_cast<uint8_t>((enhanced >> 4) & 0x07);
  if (!bg.empty) base_bg = bg;
  out.value = pair_attribute(fg, base_bg, true);
  return out;
}

std::string single_text(uint8_t v) {
  if (v > 0x0F) return std::to_string(v);
  std::string out = kColorNames[v & 0x07];
  if (v & 0x08) out += '+';
  return out;
}

Value SETCOLOR_proc(std::vector<Value>& args) {
  if (arg_is_text(args, 0)) return Value::character(SETCOLOR(args[0].text()));
  return Value::character(SETCOLOR());
}

Value ISCOLOR_proc(std::vector<Value>&) { return Value::logical(ISCOLOR()); }

}  // namespace

void apply_color_string(ColorSetting& setting, std::string_view text) {
  std::string compact;
  for (char c : text) {
    if (c != ' ' && c != '\t') compact += c;
  }
  ColorReader in(std::move(compact));
  const PositionRead standard = read_pair(in);
  const PositionRead enhanced = read_pair(in);
  const PositionRead border = read_single(in);
  const PositionRead background = read_single(in);
  const uint8_t new_enhanced = enhanced.value.value_or(setting.enhanced);
  const PositionRead unselected = read_unselected(in, new_enhanced);

  if (standard.empty && enhanced.empty && border.empty && background.empty && unselected.empty) {
    setting = ColorSetting{};
    return;
  }
  if (standard.value) setting.standard = *standard.value;
  if (enhanced.value) setting.enhanced = *enhanced.value;
  if (border.value) setting.border = *border.value;
  if (background.value) setting.background = *background.value;
  if (unselected.value) setting.unselected = *unselected.value;
}

std::string color_pair_text(uint8_t attr) {
  std::string out = kColorNames[attr & 0x07];
  if (attr & 0x08) out += '+';
  if (attr & 0x80) out += '*';
  out += '/';
  out += kColorNames[(attr >> 4) & 0x07];
  return out;
}

std::string color_string(const ColorSetting& s) {
  return color_pair_text(s.standard) + "," + color_pair_text(s.enhanced) + "," + single_text(s.border) +
         "," + single_text(s.background) + "," + color_pair_text(s.unselected);
}

std::string SETCOLOR(std::optional<std::string_view> text) {
  std::string old = color_string(screen().colors());
  if (text) apply_color_string(screen().colors(), *text);
  return old;
}

void set_color(std::string_view text) { apply_color_string(screen().colors(), text); }

bool ISCOLOR() { return display().has_colors(); }

ZIRM_PROCEDURE(SETCOLOR, SETCOLOR_proc);
ZIRM_PROCEDURE(ISCOLOR, ISCOLOR_proc);
ZIRM_PROCEDURE(ISCOLOUR, ISCOLOR_proc);

}  // namespace zirm
