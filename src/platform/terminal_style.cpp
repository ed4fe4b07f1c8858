// Attribute bytes to terminal colours and video attributes.
#include "platform/terminal_style.h"

#include <algorithm>
#include <utility>

namespace zirm {

// Swaps bits 0 and 2 and keeps green and intensity in place: PC 1 (blue) gives 4, and PC 6 (green
// and red) gives 3.
int terminal_color_of_pc(int pc) {
  // PC order is blue, green, red from bit 0; the terminal's is red, green, blue.
  return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8);
}

// Example: attribute 0x1E with colours has PC foreground 6 on background 1, giving terminal 3 on
// 4; with sixteen colours the intensity bit lifts the foreground to 11, with eight it sets bold
// instead.
TerminalStyle style_of_attribute(uint8_t attr, TerminalColors colors) {
  TerminalStyle s;
  int fg = attr & 0x07;
  int bg = (attr >> 4) & 0x07;
  bool bright = (attr & 0x08) != 0;
  s.blink = (attr & 0x80) != 0;
  if (colors == TerminalColors::None) {
    // The monochrome adapter's reading of the byte.
    s.fg = 7;
    s.bg = 0;
    s.bold = bright;
    // Without colours only a black foreground matters: on a non-black background it is reverse
    // video (0x70), on black the character is hidden unless the intensity bit is set; foreground 1
    // means underline.
    if (bg != 0 && fg == 0) {
      s.reverse = true;
    } else if (fg == 0 && bg == 0) {
      s.blank = !bright;
    } else if (fg == 1) {
      s.underline = true;
    }
    return s;
  }
  s.fg = terminal_color_of_pc(fg);
  s.bg = terminal_color_of_pc(bg);
  if (bright) {
    if (colors == TerminalColors::Sixteen) {
      s.fg += 8;
    } else {
      s.bold = true;
    }
  }
  return s;
}

int color_pair_of_style(const TerminalStyle& style, TerminalColors colors) {
  if (colors == TerminalColors::None) return 0;
  int n = colors == TerminalColors::Sixteen ? 16 : 8;
  int pair = style.bg * n + style.fg;
  // White on black is the terminal's default pair 0, so it trades with black on black; with eight
  // colours, 3 on 4 is pair 35.
  if (pair == 7) return 0;
  if (pair == 0) return 7;
  return pair;
}

// Each size in the resize command is the larger of needed and present, so a dimension already
// large enough is never shrunk.
std::string too_small_notice(int need_cols, int need_rows, int have_cols, int have_rows, bool leave_offered) {
  return "ZIRM MENU needs " + std::to_string(need_cols) + "x" + std::to_string(need_rows) +
         ", this one is " + std::to_string(have_cols) + "x" + std::to_string(have_rows) +
         ". Enlarge the window (resize -s " + std::to_string(std::max(need_rows, have_rows)) + " " +
         std::to_string(std::max(need_cols, have_cols)) +
         ", or the terminal's own setting)" + (leave_offered ? ", or press Esc to leave." : ".");
}

std::string window_size_request(int rows, int cols) {
  return "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(cols) + "t";
}

std::vector<std::string> wrap_at_blanks(std::string_view text, int width) {
  std::vector<std::string> rows;
  const size_t w = static_cast<size_t>(std::max(width, 1));
  std::string row;
  size_t at = 0;
  // Runs of blanks collapse to one separator; a width below 1 counts as 1, and empty text gives no
  // rows.
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(at, end - at);
    at = end;
    if (!row.empty() && row.size() + 1 + word.size() <= w) {
      row += ' ';
      row += word;
      continue;
    }
    if (!row.empty()) rows.push_back(std::move(row));
    row.clear();
    // A word too long for a row is cut into full rows and its rest starts the next row: width 4
    // and "abcdefghij" give "abcd", "efgh", then a row beginning "ij".
    for (; word.size() > w; word.remove_prefix(w)) rows.emplace_back(word.substr(0, w));
    row = std::string(word);
  }
  if (!row.empty()) rows.push_back(std::move(row));
  return rows;
}

}  // namespace zirm
