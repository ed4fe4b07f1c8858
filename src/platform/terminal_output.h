// The bytes that bring a terminal's screen from what it shows to a new frame of cells:
// the terminal's own control strings (from its terminfo entry), only the cells that
// changed, one pen (colours and video attributes) switched only where it changes, all
// gathered for one write. No terminal is needed to use it; the caller sends the bytes.
#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/terminal_style.h"

namespace zirm {

// What the terminal can do, as its terminfo entry says (an empty string: it cannot).
struct TerminalCaps {
  std::string cup;    // cursor to row, column (parameterized)
  std::string clear;  // clear the screen, cursor home
  std::string sgr0;   // all video attributes off
  std::string bold, blink, rev, smul;
  std::string smacs, rmacs;  // line-drawing set on, off
  std::string acsc;          // pairs: line-drawing name, the character sent for it
  std::string civis, cnorm, cvvis;
  std::string ech;          // erase characters (parameterized)
  std::string op;           // the default colour pair
  std::string setaf, setab; // ANSI colours (parameterized)
  std::string setf, setb;   // colours in the other numbering, where ANSI ones are missing
  bool auto_margins = false;   // am: writing the last column wraps
  bool eat_newline = false;    // xenl: the wrap waits for the next character
  bool erase_in_background = false;  // bce: erasing takes the current background
  bool move_standout = false;  // msgr: the cursor may move with attributes on
  TerminalColors colors = TerminalColors::None;
  bool utf8 = true;  // glyphs sent as UTF-8; otherwise single bytes and the line-drawing set
  // Without UTF-8: the byte of the locale's character set for a character, or -1 when it
  // has none. Table text in other code pages is sent through it; when it is not given (or
  // gives -1) a character is sent as code page 437's narrow glyph of it, or "?".
  std::function<int(char32_t)> locale_byte;
};

// A control string without its padding ("$<5>", "$<2*/>"): the delays slow terminals
// asked for, which terminals and emulators of today do without.
std::string without_padding(const std::string& control);

class TerminalOutput {
 public:
  explicit TerminalOutput(const TerminalCaps& caps);

  // Appends what shows `frame` on a terminal of `term_rows` x `term_cols`: with
  // `everything`, the screen cleared and every cell that is not blank drawn; otherwise
  // only the cells that differ from the frame drawn before. The cursor is left where it
  // ended; place_cursor() puts it where the frame wants it.
  void draw(const ScreenFrame& frame, int term_rows, int term_cols, bool everything, std::string& out);
  // Appends the move of the cursor to the frame's cursor place and, when its state
  // changed, the strings that hide or show it (`shown_as`: 0 hidden, 1 normal, 2 very
  // visible).
  void place_cursor(int row, int col, int shown_as, std::string& out);
  // Appends the clearing of the screen with the attributes off; what it shows is then
  // unknown to the next draw(), which must draw everything.
  void clear_screen(std::string& out);
  // Appends a move of the cursor and the text (ASCII) at that place, attributes off.
  void text_at(int row, int col, const std::string& text, std::string& out);
  // Appends the text (ASCII, line ends allowed) where the cursor stands, in the pen of an
  // attribute byte, then the attributes off; the cursor's place is then unknown.
  void text_here(const std::string& text, uint8_t attr, std::string& out);
  // The terminal's state is no longer known (another program had it): the pen and the
  // cursor are sent again, and the cursor's visibility.
  void forget();

 private:
  // A pen: foreground 0-15 (bits 0-3), background 0-7 (bits 4-6), bold, blink, reverse,
  // underline, line-drawing set (bits 7-11).
  static constexpr uint16_t kBold = 1 << 7;
  static constexpr uint16_t kBlink = 1 << 8;
  static constexpr uint16_t kReverse = 1 << 9;
  static constexpr uint16_t kUnderline = 1 << 10;
  static constexpr uint16_t kLineDrawing = 1 << 11;
  static constexpr uint16_t kDefaultPen = 7;  // white on black, nothing else
  static constexpr uint16_t kUnknownPen = 0xffff;

  struct Glyph {
    char bytes[4] = {' ', 0, 0, 0};
    uint8_t length = 1;
    bool line_drawing = false;
  };

  void move_to(int row, int col, std::string& out);
  void set_pen(uint16_t pen, std::string& out);
  void reset_pen(std::string& out);
  const std::string& pen_string(uint16_t pen);
  const std::string& color_string(bool foreground, int color);
  uint16_t pen_of(const Cell& cell) const;
  const Glyph& glyph_of(const Cell& cell) const {
    return cell.page == CodePage::k437 ? glyphs_[cell.ch] : page_glyphs_[static_cast<size_t>(cell.page)][cell.ch];
  }
  static Glyph utf8_glyph(char32_t c);
  // The glyph of a code page 437 byte without UTF-8: ASCII or the line-drawing set.
  Glyph narrow_glyph(uint8_t byte, const std::array<char, 128>& drawn) const;
  // The glyph of a character of table text.
  Glyph glyph_of_char(char32_t c, const std::array<char, 128>& drawn) const;
  void put_cell(const Cell& cell, std::string& out);
  void erase(int count, std::string& out);
  // The number of cells from `at` on, up to `end`, that are the same blank as the cell at
  // `at` and differ from what is shown, when they can be erased in one go; else 0.
  int erasable_run(const Cell* cells, size_t at, size_t end) const;

  TerminalCaps caps_;
  bool sgr0_resets_colors_ = false;
  bool cup_is_ansi_ = false;
  bool ech_is_ansi_ = false;
  std::array<std::string, 16> fg_;
  std::array<std::string, 8> bg_;
  std::array<Glyph, 256> glyphs_;  // code page 437
  // The glyphs of the other code pages, by CodePage (the entry of 437 is unused).
  std::array<std::array<Glyph, 256>, kCodePageCount> page_glyphs_;
  std::array<uint16_t, 256> pen_of_attr_{};
  std::array<bool, 256> blank_attr_{};
  // The strings of the pens used so far (a few dozen); a pen's slot is its place among
  // them plus one, 0 while it has none.
  std::vector<std::string> pen_strings_;
  std::vector<uint16_t> pen_slot_;

  std::vector<Cell> shown_;
  int shown_rows_ = 0;
  int shown_cols_ = 0;
  uint16_t pen_ = kUnknownPen;
  int row_ = -1;  // where the cursor is; -1: unknown
  int col_ = -1;
  int cursor_shown_as_ = -1;
};

}  // namespace zirm
