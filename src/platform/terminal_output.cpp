// Frames of cells as a terminal's control strings.
#include "platform/terminal_output.h"

#include <term.h>

// term.h names every capability as a macro; these collide with names used here.
#undef clear_screen
#undef cursor_visible

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"
#include "platform/cp437_narrow.h"

namespace zirm {

namespace {

// A parameterized string with its numbers put in; empty when there is none.
std::string expand(const std::string& capability, int a, int b = 0) {
  if (capability.empty()) return {};
  const char* s = tiparm(capability.c_str(), a, b);
  return s ? without_padding(s) : std::string();
}

void append_number(std::string& out, int n) {
  char digits[12];
  int used = 0;
  do {
    digits[used++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (used > 0) out.push_back(digits[--used]);
}

// Whether the attributes-off string is the ANSI one, which puts the colours back too.
bool resets_colors(const std::string& sgr0) {
  return sgr0.find("\x1b[m") != std::string::npos || sgr0.find("\x1b[0m") != std::string::npos;
}

}  // namespace

std::string without_padding(const std::string& control) {
  std::string out;
  out.reserve(control.size());
  for (size_t i = 0; i < control.size(); ++i) {
    if (control[i] == '$' && i + 1 < control.size() && control[i + 1] == '<') {
      const size_t end = control.find('>', i + 2);
      if (end != std::string::npos) {
        i = end;
        continue;
      }
    }
    out.push_back(control[i]);
  }
  return out;
}

TerminalOutput::TerminalOutput(const TerminalCaps& caps)
    : caps_(caps), pen_slot_(1 << 12, 0) {
  sgr0_resets_colors_ = resets_colors(caps_.sgr0);
  // The cursor address and the erasing of ANSI terminals are written here without the
  // general expansion.
  cup_is_ansi_ = caps_.cup == "\x1b[%i%p1%d;%p2%dH";
  ech_is_ansi_ = caps_.ech == "\x1b[%p1%dX";
  // The line-drawing names the terminal has, and what it is sent for each.
  std::array<char, 128> drawn{};
  for (size_t i = 0; i + 1 < caps_.acsc.size(); i += 2) {
    const auto name = static_cast<unsigned char>(caps_.acsc[i]);
    if (name < 128) drawn[name] = caps_.acsc[i + 1];
  }
  if (caps_.smacs.empty()) drawn.fill(0);
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    glyphs_[byte] = caps_.utf8 ? utf8_glyph(cp437_to_unicode(byte)) : narrow_glyph(byte, drawn);
  }
  for (int p = 0; p < kCodePageCount; ++p) {
    const auto page = static_cast<CodePage>(p);
    if (page == CodePage::k437) continue;
    for (int b = 0; b < 256; ++b) {
      page_glyphs_[static_cast<size_t>(p)][static_cast<size_t>(b)] =
          glyph_of_char(code_page_char(page, static_cast<uint8_t>(b)), drawn);
    }
  }
  for (int a = 0; a < 256; ++a) {
    const TerminalStyle s = style_of_attribute(static_cast<uint8_t>(a), caps_.colors);
    uint16_t pen = static_cast<uint16_t>(s.fg | (s.bg << 4));
    if (s.bold) pen |= kBold;
    if (s.blink) pen |= kBlink;
    if (s.reverse) pen |= kReverse;
    if (s.underline) pen |= kUnderline;
    pen_of_attr_[static_cast<size_t>(a)] = pen;
    blank_attr_[static_cast<size_t>(a)] = s.blank;
  }
}

TerminalOutput::Glyph TerminalOutput::utf8_glyph(char32_t c) {
  Glyph g;
  std::string bytes;
  append_utf8(bytes, c);
  g.length = static_cast<uint8_t>(std::min<size_t>(bytes.size(), sizeof g.bytes));
  std::memcpy(g.bytes, bytes.data(), g.length);
  return g;
}

TerminalOutput::Glyph TerminalOutput::narrow_glyph(uint8_t byte, const std::array<char, 128>& drawn) const {
  Glyph g;
  const NarrowGlyph narrow = cp437_narrow(byte);
  const auto name = static_cast<unsigned char>(narrow.line_drawing);
  if (name != 0 && name < 128 && drawn[name] != 0) {
    g.bytes[0] = drawn[name];
    g.line_drawing = true;
  } else {
    g.bytes[0] = narrow.ascii;
  }
  return g;
}

TerminalOutput::Glyph TerminalOutput::glyph_of_char(char32_t c, const std::array<char, 128>& drawn) const {
  if (caps_.utf8) return utf8_glyph(c);
  if (c >= 0x20 && c < 0x7F) return utf8_glyph(c);
  if (caps_.locale_byte) {
    if (const int byte = caps_.locale_byte(c); byte >= 0x20 && byte <= 0xFF && byte != 0x7F) {
      Glyph g;
      g.bytes[0] = static_cast<char>(byte);
      return g;
    }
  }
  if (const int byte = cp437_of_unicode(c); byte >= 0) return narrow_glyph(static_cast<uint8_t>(byte), drawn);
  Glyph g;
  g.bytes[0] = '?';
  return g;
}

void TerminalOutput::forget() {
  pen_ = kUnknownPen;
  row_ = col_ = -1;
  cursor_shown_as_ = -1;
  shown_.clear();
}

uint16_t TerminalOutput::pen_of(const Cell& cell) const {
  if (blank_attr_[cell.attr]) return pen_of_attr_[cell.attr];
  return static_cast<uint16_t>(pen_of_attr_[cell.attr] | (glyph_of(cell).line_drawing ? kLineDrawing : 0));
}

// Attributes off, then each one the pen has, the line-drawing set, and its colours (none
// for white on black, the terminal's own colours).
const std::string& TerminalOutput::pen_string(uint16_t pen) {
  if (const uint16_t slot = pen_slot_[pen]) return pen_strings_[slot - 1];
  std::string s = caps_.sgr0;
  if (pen & kBold) s += caps_.bold;
  if (pen & kBlink) s += caps_.blink;
  if (pen & kReverse) s += caps_.rev;
  if (pen & kUnderline) s += caps_.smul;
  if (pen & kLineDrawing) s += caps_.smacs;
  if (caps_.colors != TerminalColors::None) {
    const int fg = pen & 0x0f;
    const int bg = (pen >> 4) & 0x07;
    if (fg == 7 && bg == 0) {
      if (!sgr0_resets_colors_) s += caps_.op;
    } else {
      s += color_string(true, fg);
      s += color_string(false, bg);
    }
  }
  pen_strings_.push_back(std::move(s));
  pen_slot_[pen] = static_cast<uint16_t>(pen_strings_.size());
  return pen_strings_.back();
}

void TerminalOutput::set_pen(uint16_t pen, std::string& out) {
  if (pen == pen_) return;
  constexpr uint16_t kFlags = kBold | kBlink | kReverse | kUnderline | kLineDrawing;
  const bool colors = caps_.colors != TerminalColors::None;
  const auto default_colors = [](uint16_t p) { return (p & 0x7f) == kDefaultPen; };
  // A pen that turns an attribute off, or goes back to the terminal's own colours where
  // it has no string for that alone, starts from all attributes off.
  const bool from_scratch = pen_ == kUnknownPen || (pen_ & kFlags & ~pen) != 0 ||
                            (colors && default_colors(pen) && !default_colors(pen_) && caps_.op.empty());
  if (from_scratch) {
    // Not every terminal's attributes-off string leaves the line-drawing set.
    if (pen_ != kUnknownPen && (pen_ & kLineDrawing) && !(pen & kLineDrawing)) out += caps_.rmacs;
    out += pen_string(pen);
    pen_ = pen;
    return;
  }
  const uint16_t added = pen & kFlags & ~pen_;
  if (added & kBold) out += caps_.bold;
  if (added & kBlink) out += caps_.blink;
  if (added & kReverse) out += caps_.rev;
  if (added & kUnderline) out += caps_.smul;
  if (added & kLineDrawing) out += caps_.smacs;
  if (colors && (pen & 0x7f) != (pen_ & 0x7f)) {
    if (default_colors(pen)) {
      out += caps_.op;
    } else {
      // From the terminal's own colours both are set; otherwise the one that changed.
      const bool from_default = default_colors(pen_);
      if (from_default || (pen & 0x0f) != (pen_ & 0x0f)) out += color_string(true, pen & 0x0f);
      if (from_default || (pen & 0x70) != (pen_ & 0x70)) out += color_string(false, (pen >> 4) & 0x07);
    }
  }
  pen_ = pen;
}

// The string that sets a foreground or background colour; the other numbering has red
// and blue the other way round.
const std::string& TerminalOutput::color_string(bool foreground, int color) {
  std::string& s = foreground ? fg_[static_cast<size_t>(color)] : bg_[static_cast<size_t>(color)];
  if (s.empty()) {
    const bool ansi = !caps_.setaf.empty() && !caps_.setab.empty();
    if (foreground) {
      s = ansi ? expand(caps_.setaf, color) : expand(caps_.setf, terminal_color_of_pc(color));
    } else {
      s = ansi ? expand(caps_.setab, color) : expand(caps_.setb, terminal_color_of_pc(color));
    }
  }
  return s;
}

void TerminalOutput::reset_pen(std::string& out) {
  if (pen_ != kUnknownPen && (pen_ & kLineDrawing)) out += caps_.rmacs;
  out += caps_.sgr0;
  if (!sgr0_resets_colors_) out += caps_.op;
  pen_ = kDefaultPen;
}

void TerminalOutput::move_to(int row, int col, std::string& out) {
  if (row == row_ && col == col_) return;
  // Some terminals draw a move made with attributes on as a streak.
  if (!caps_.move_standout && pen_ != kDefaultPen) reset_pen(out);
  if (cup_is_ansi_) {
    out += "\x1b[";
    append_number(out, row + 1);
    out += ';';
    append_number(out, col + 1);
    out += 'H';
  } else {
    out += expand(caps_.cup, row, col);
  }
  row_ = row;
  col_ = col;
}

void TerminalOutput::put_cell(const Cell& cell, std::string& out) {
  set_pen(pen_of(cell), out);
  if (blank_attr_[cell.attr]) {
    out.push_back(' ');
  } else {
    const Glyph& g = glyph_of(cell);
    if (g.length == 1) {
      out.push_back(g.bytes[0]);
    } else {
      out.append(g.bytes, g.length);
    }
  }
  ++col_;
}

void TerminalOutput::erase(int count, std::string& out) {
  if (ech_is_ansi_) {
    out += "\x1b[";
    append_number(out, count);
    out += 'X';
  } else {
    out += expand(caps_.ech, count);
  }
}

int TerminalOutput::erasable_run(const Cell* cells, size_t at, size_t end) const {
  constexpr size_t kShortest = 8;  // shorter runs of blanks cost less as blanks
  const Cell blank = cells[at];
  if (blank.ch != ' ' && !blank_attr_[blank.attr]) return 0;
  if (caps_.ech.empty() || end - at < kShortest) return 0;
  const uint16_t pen = pen_of(blank);
  // Erased cells take the terminal's own background unless it erases with the current one.
  if (!caps_.erase_in_background && ((pen >> 4) & 0x07) != 0) return 0;
  if (pen & (kReverse | kUnderline)) return 0;
  size_t n = at;
  while (n < end && cells[n] == blank && !(shown_.size() > n && shown_[n] == blank)) ++n;
  return n - at >= kShortest ? static_cast<int>(n - at) : 0;
}

void TerminalOutput::draw(const ScreenFrame& frame, int term_rows, int term_cols, bool everything,
                          std::string& out) {
  const int rows = frame.rows;
  const int cols = frame.cols;
  const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  // After a clear the terminal shows blanks in its own colours, which is what a cell
  // that was never written holds; without a clear every cell is sent.
  bool all = false;
  if (everything || shown_.size() != count || rows != shown_rows_ || cols != shown_cols_) {
    clear_screen(out);
    shown_.assign(count, Cell{});
    shown_rows_ = rows;
    shown_cols_ = cols;
    all = caps_.clear.empty();
  }
  // Writing the terminal's last cell scrolls the screen where the wrap does not wait.
  const bool last_cell_scrolls = caps_.auto_margins && !caps_.eat_newline;
  for (int r = 0; r < rows; ++r) {
    const size_t row_start = static_cast<size_t>(r) * static_cast<size_t>(cols);
    const size_t row_end = row_start + static_cast<size_t>(cols);
    if (!all && std::memcmp(frame.cells + row_start, shown_.data() + row_start, (row_end - row_start) * sizeof(Cell)) == 0) {
      continue;  // the row as it is shown
    }
    for (size_t i = row_start; i < row_end; ++i) {
      const Cell& cell = frame.cells[i];
      if (shown_[i] == cell && !all) continue;
      const int c = static_cast<int>(i - row_start);
      if (const int run = all ? 0 : erasable_run(frame.cells, i, row_end)) {
        move_to(r, c, out);
        set_pen(pen_of(cell), out);
        erase(run, out);
        std::fill(shown_.begin() + static_cast<std::ptrdiff_t>(i), shown_.begin() + static_cast<std::ptrdiff_t>(i) + run,
                  cell);
        i += static_cast<size_t>(run) - 1;
        continue;
      }
      shown_[i] = cell;
      const bool last_column = c == term_cols - 1;
      if (last_column && r == term_rows - 1 && last_cell_scrolls) continue;
      move_to(r, c, out);
      put_cell(cell, out);
      // After the last column the cursor waits to wrap, or has wrapped: its place is not
      // relied on.
      if (last_column) row_ = col_ = -1;
    }
  }
}

void TerminalOutput::place_cursor(int row, int col, int shown_as, std::string& out) {
  move_to(row, col, out);
  if (shown_as == cursor_shown_as_) return;
  if (shown_as == 0) {
    out += caps_.civis;
  } else if (shown_as == 2 && !caps_.cvvis.empty()) {
    out += caps_.cnorm;
    out += caps_.cvvis;
  } else {
    out += caps_.cnorm;
  }
  cursor_shown_as_ = shown_as;
}

void TerminalOutput::clear_screen(std::string& out) {
  reset_pen(out);
  out += caps_.clear;
  row_ = col_ = 0;
  shown_.clear();
}

void TerminalOutput::text_here(const std::string& text, uint8_t attr, std::string& out) {
  set_pen(pen_of_attr_[attr], out);
  out += text;
  reset_pen(out);
  row_ = col_ = -1;
}

void TerminalOutput::text_at(int row, int col, const std::string& text, std::string& out) {
  move_to(row, col, out);
  if (pen_ != kDefaultPen) reset_pen(out);
  out += text;
  col_ += static_cast<int>(text.size());
}

}  // namespace zirm
