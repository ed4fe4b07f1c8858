// The text the memo editor works on: lines with the kind of break that ends each, word wrap
// at a line length, and the edits the editor's keys make.
//
// Breaks. A text's lines end with carriage return and line feed (13 10), or with a line
// feed alone in a text written that way (a text holding any line feed that follows neither
// 13 nor 141). A soft return (141 10) is a break that word wrap made; it stands for the
// blank it replaced, or for nothing when the line had no blank to break at. In a text
// whose lines end with a line feed alone, 141 10 is a character and a line break, and word
// wrap only shows its breaks there: the text keeps its blanks. Lines longer
// than the line length are shown broken at their last blank without changing the text
// (a wrap break); only a paragraph that is edited is wrapped again, its old soft returns
// removed first and its breaks written as soft returns from then on. So a text the user
// only looks at comes back byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zirm::memo {

enum class Break : uint8_t {
  End,     // the last line
  Hard,    // 13 10
  HardLf,  // 10 alone
  Soft,    // 141 10
  Wrap,    // shown only: the text goes on with the blank (if any) and the next line
};

struct Line {
  std::string text;
  Break brk = Break::End;
  bool ate_blank = false;  // a soft or wrap break that stands for a blank of the text
};

// A position in the text: line (from 0) and byte offset in that line (0 to its length).
struct Cursor {
  int line = 0;
  int col = 0;
  bool operator==(const Cursor&) const = default;
};

class Text {
 public:
  // The longest line length the editor accepts.
  static constexpr int kMaxLineLength = 254;

  Text(std::string_view text, int line_length, int tab_size);

  // The text form: every line followed by its break.
  std::string str() const;

  int lines() const { return static_cast<int>(lines_.size()); }
  const Line& line(int i) const { return lines_[static_cast<size_t>(i)]; }
  int length(int i) const { return static_cast<int>(line(i).text.size()); }
  int line_length() const { return line_length_; }
  int tab_size() const { return tab_size_; }

  // Word wrap: while on, every edit wraps its paragraph again.
  bool wrap() const { return wrap_; }
  void set_wrap(bool on) { wrap_ = on; }
  // Whether any edit was made.
  bool changed() const { return changed_; }

  // Display columns: tabs reach the next multiple of the tab size.
  int display_col(const Cursor& c) const;
  // The offset in line `line` shown at display column `dcol` (or the line's end).
  int col_at(int line, int dcol) const;
  // The line as shown from display column 0, tabs expanded to blanks.
  std::string expanded(int line) const;

  // Edits; each gives the cursor after it.
  Cursor insert(Cursor c, std::string_view s);
  Cursor overwrite(Cursor c, char ch);
  // Del: the character under the cursor, or the break at the end of the line.
  Cursor erase(Cursor c);
  // Backspace: the character left of the cursor, or the break before the line.
  Cursor erase_back(Cursor c);
  // A hard break at the cursor; the cursor goes to the start of the new line.
  Cursor split(Cursor c);
  // Ctrl-Y: the cursor's line and its break.
  Cursor delete_line(Cursor c);
  // Ctrl-T: the rest of the word under the cursor and the blanks after it; at the end of a
  // line, the break as Del does.
  Cursor delete_word(Cursor c);

  // The start of the next / previous word (crossing lines).
  Cursor next_word(Cursor c) const;
  Cursor prev_word(Cursor c) const;

 private:
  Line& at(int i) { return lines_[static_cast<size_t>(i)]; }
  int width_of(std::string_view s) const;
  void parse(std::string_view text);
  void show_long_lines();
  void join_next(int i);
  Cursor rewrap(Cursor c);
  Cursor edited(Cursor c);

  std::vector<Line> lines_;
  int line_length_;
  int tab_size_;
  bool wrap_ = true;
  bool changed_ = false;
  Break newline_ = Break::Hard;  // the break Enter makes
  Break soft_ = Break::Soft;     // the break word wrap writes
};

}  // namespace zirm::memo
