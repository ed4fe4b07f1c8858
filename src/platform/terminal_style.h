// How a cell's attribute byte is shown on a terminal: pure mapping, no terminal needed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zirm {

enum class TerminalColors {
  None,      // no colours: normal, bold, reverse, underline
  Eight,     // 8 colours: bright foregrounds are shown bold
  Sixteen,   // 16 colours: bright foregrounds are colours 8-15
};

struct TerminalStyle {
  int fg = 7;  // terminal (ANSI) colour numbers: 0 black, 1 red, 2 green, 3 yellow, 4 blue,
  int bg = 0;  // 5 magenta, 6 cyan, 7 white; 8-15 their bright forms
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
  bool blank = false;  // the character is not shown (black on black without colours)
  bool operator==(const TerminalStyle&) const = default;
};

// The PC colour number (bit 0 blue, bit 1 green, bit 2 red) as a terminal colour number.
int terminal_color_of_pc(int pc_color);

// The style of an attribute byte: foreground bits 0-2, intensity bit 3, background bits
// 4-6, blink bit 7.
TerminalStyle style_of_attribute(uint8_t attr, TerminalColors colors);

// The colour pair a style uses: background * N + foreground with N = 8 or 16, except that
// white on black (the terminal's pair 0) and black on black trade places.
int color_pair_of_style(const TerminalStyle& style, TerminalColors colors);

// The notice shown while the terminal is smaller than the screen needs: how to enlarge it
// (the resize command of the terminal's tools, for a size that keeps what is large enough
// already, or the terminal's own setting), and Esc to
// leave only when `leave_offered`.
std::string too_small_notice(int need_cols, int need_rows, int have_cols, int have_rows, bool leave_offered = true);

// A text broken into rows of at most `width` columns at its blanks; a word longer than a
// row is cut.
std::vector<std::string> wrap_at_blanks(std::string_view text, int width);

// The window-size request of the xterm control sequences: make the text area `rows` by
// `cols` cells. Terminals that do not know it ignore it.
std::string window_size_request(int rows, int cols);

}  // namespace zirm
