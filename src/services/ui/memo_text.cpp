#include "services/ui/memo_text.h"

#include <algorithm>

namespace zirm::memo {

namespace {

constexpr char kSoftReturn = static_cast<char>(141);

bool soft(Break b) { return b == Break::Soft || b == Break::Wrap; }
bool hard(Break b) { return !soft(b); }

int advance(char ch, int col, int tab) { return ch == '\t' ? tab - col % tab : 1; }

// A piece of a paragraph: [begin, end) of its text, and whether the blank at `end` was
// taken by the break after it.
struct Piece {
  size_t begin;
  size_t end;
  bool ate_blank;
};

// Breaks a text into lines no wider than `limit` display columns, each at its last blank
// (which the break replaces) or, in a word longer than the line, after the last character
// that fits.
std::vector<Piece> wrap_pieces(std::string_view text, int limit, int tab) {
  std::vector<Piece> pieces;
  size_t pos = 0;
  for (;;) {
    int col = 0;
    size_t i = pos;
    size_t last_blank = std::string_view::npos;
    while (i < text.size()) {
      const int w = advance(text[i], col, tab);
      if (col + w > limit) break;
      if (text[i] == ' ' && i > pos) last_blank = i;
      col += w;
      ++i;
    }
    if (i >= text.size()) {
      pieces.push_back({pos, text.size(), false});
      return pieces;
    }
    if (text[i] == ' ' && i > pos) {
      pieces.push_back({pos, i, true});
      pos = i + 1;
    } else if (last_blank != std::string_view::npos) {
      pieces.push_back({pos, last_blank, true});
      pos = last_blank + 1;
    } else {
      const size_t cut = std::max(i, pos + 1);
      pieces.push_back({pos, cut, false});
      pos = cut;
    }
  }
}

// Whether a text's lines end with a line feed alone.
bool lf_text(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    if (i == 0 || (text[i - 1] != '\r' && text[i - 1] != kSoftReturn)) return true;
  }
  return false;
}

const char* break_bytes(const Line& l) {
  switch (l.brk) {
    case Break::Hard: return "\r\n";
    case Break::HardLf: return "\n";
    case Break::Soft: return "\x8d\n";
    case Break::Wrap: return l.ate_blank ? " " : "";
    case Break::End: break;
  }
  return "";
}

}  // namespace

Text::Text(std::string_view text, int line_length, int tab_size)
    : line_length_(std::clamp(line_length, 1, kMaxLineLength)), tab_size_(std::max(tab_size, 1)) {
  parse(text);
  show_long_lines();
}

void Text::parse(std::string_view text) {
  const bool lf = lf_text(text);
  newline_ = lf ? Break::HardLf : Break::Hard;
  soft_ = lf ? Break::Wrap : Break::Soft;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    Line l;
    const char before = i > start ? text[i - 1] : '\0';
    if (before == '\r') {
      l.brk = Break::Hard;
    } else if (!lf && before == kSoftReturn) {
      l.brk = Break::Soft;
    } else {
      l.brk = Break::HardLf;
    }
    const size_t end = l.brk == Break::HardLf ? i : i - 1;
    l.text.assign(text.substr(start, end - start));
    // A soft return stands for a blank unless it split a word longer than the line.
    if (l.brk == Break::Soft) {
      l.ate_blank = l.text.find(' ') != std::string::npos || width_of(l.text) < line_length_;
    }
    lines_.push_back(std::move(l));
    start = i + 1;
  }
  lines_.push_back(Line{std::string(text.substr(start)), Break::End, false});
}

void Text::show_long_lines() {
  std::vector<Line> shown;
  shown.reserve(lines_.size());
  for (Line& l : lines_) {
    if (width_of(l.text) <= line_length_) {
      shown.push_back(std::move(l));
      continue;
    }
    const std::vector<Piece> pieces = wrap_pieces(l.text, line_length_, tab_size_);
    for (size_t k = 0; k < pieces.size(); ++k) {
      const Piece& p = pieces[k];
      Line part{l.text.substr(p.begin, p.end - p.begin), Break::Wrap, p.ate_blank};
      if (k + 1 == pieces.size()) {
        part.brk = l.brk;
        part.ate_blank = l.ate_blank;
      }
      shown.push_back(std::move(part));
    }
  }
  lines_ = std::move(shown);
}

std::string Text::str() const {
  std::string out;
  for (const Line& l : lines_) {
    out += l.text;
    out += break_bytes(l);
  }
  return out;
}

int Text::width_of(std::string_view s) const {
  int col = 0;
  for (char ch : s) col += advance(ch, col, tab_size_);
  return col;
}

int Text::display_col(const Cursor& c) const {
  return width_of(std::string_view(line(c.line).text).substr(0, static_cast<size_t>(c.col)));
}

int Text::col_at(int i, int dcol) const {
  const std::string& t = line(i).text;
  int col = 0;
  for (size_t k = 0; k < t.size(); ++k) {
    const int next = col + advance(t[k], col, tab_size_);
    if (next > dcol) return static_cast<int>(k);
    col = next;
  }
  return static_cast<int>(t.size());
}

std::string Text::expanded(int i) const {
  std::string out;
  for (char ch : line(i).text) {
    if (ch == '\t') {
      out.append(static_cast<size_t>(advance(ch, static_cast<int>(out.size()), tab_size_)), ' ');
    } else {
      out += ch;
    }
  }
  return out;
}

// Wraps the paragraph holding the cursor again: its lines are joined (each soft or wrap
// break giving back the blank it stands for), broken at the line length with soft
// returns, and the cursor is put on the same character.
Cursor Text::rewrap(Cursor c) {
  int first = c.line;
  while (first > 0 && soft(line(first - 1).brk)) --first;
  int last = c.line;
  while (last + 1 < lines() && soft(line(last).brk)) ++last;

  std::string joined;
  size_t offset = 0;
  for (int i = first; i <= last; ++i) {
    if (i == c.line) offset = joined.size() + static_cast<size_t>(c.col);
    joined += line(i).text;
    if (i < last && line(i).ate_blank) joined += ' ';
  }
  const Line tail = line(last);

  std::vector<Line> wrapped;
  const std::vector<Piece> pieces = wrap_pieces(joined, line_length_, tab_size_);
  for (const Piece& p : pieces) wrapped.push_back({joined.substr(p.begin, p.end - p.begin), soft_, p.ate_blank});
  wrapped.back().brk = tail.brk;
  wrapped.back().ate_blank = tail.ate_blank;

  // The cursor: on the line whose piece holds its offset. At the very end of a piece it
  // stays there only when a blank (or nothing) follows; otherwise the character it stood
  // before begins the next piece.
  Cursor out{first, 0};
  for (size_t k = 0; k < wrapped.size(); ++k) {
    const size_t len = wrapped[k].text.size();
    const bool last_piece = k + 1 == wrapped.size();
    if (offset < len || (offset == len && (last_piece || wrapped[k].ate_blank))) {
      out = {first + static_cast<int>(k), static_cast<int>(offset)};
      break;
    }
    offset -= len + (wrapped[k].ate_blank ? 1 : 0);
  }
  lines_.erase(lines_.begin() + first, lines_.begin() + last + 1);
  lines_.insert(lines_.begin() + first, wrapped.begin(), wrapped.end());
  return out;
}

Cursor Text::edited(Cursor c) {
  changed_ = true;
  return wrap_ ? rewrap(c) : c;
}

void Text::join_next(int i) {
  Line& l = at(i);
  Line next = std::move(at(i + 1));
  l.text += next.text;
  l.brk = next.brk;
  l.ate_blank = next.ate_blank;
  lines_.erase(lines_.begin() + i + 1);
}

Cursor Text::insert(Cursor c, std::string_view s) {
  if (s.empty()) return c;
  at(c.line).text.insert(static_cast<size_t>(c.col), s);
  c.col += static_cast<int>(s.size());
  return edited(c);
}

Cursor Text::overwrite(Cursor c, char ch) {
  Line& l = at(c.line);
  if (c.col < length(c.line)) {
    l.text[static_cast<size_t>(c.col)] = ch;
  } else {
    // At the end of a line that a blank follows, that blank is the character overwritten.
    if (soft(l.brk) && l.ate_blank) l.ate_blank = false;
    l.text += ch;
  }
  ++c.col;
  return edited(c);
}

Cursor Text::erase(Cursor c) {
  Line& l = at(c.line);
  if (c.col < length(c.line)) {
    l.text.erase(static_cast<size_t>(c.col), 1);
    return edited(c);
  }
  if (c.line + 1 >= lines()) return c;
  // The character after the end of a soft-broken line is the blank the break stands for,
  // or the next line's first character.
  if (soft(l.brk) && !l.ate_blank && !line(c.line + 1).text.empty()) at(c.line + 1).text.erase(0, 1);
  join_next(c.line);
  return edited(c);
}

Cursor Text::erase_back(Cursor c) {
  if (c.col > 0) {
    at(c.line).text.erase(static_cast<size_t>(c.col - 1), 1);
    --c.col;
    return edited(c);
  }
  if (c.line == 0) return c;
  --c.line;
  Line& prev = at(c.line);
  c.col = static_cast<int>(prev.text.size());
  if (soft(prev.brk) && !prev.ate_blank && c.col > 0) {
    prev.text.pop_back();
    --c.col;
  }
  join_next(c.line);
  return edited(c);
}

Cursor Text::split(Cursor c) {
  Line& l = at(c.line);
  Line rest{l.text.substr(static_cast<size_t>(c.col)), l.brk, l.ate_blank};
  l.text.resize(static_cast<size_t>(c.col));
  l.brk = newline_;
  l.ate_blank = false;
  lines_.insert(lines_.begin() + c.line + 1, std::move(rest));
  return edited({c.line + 1, 0});
}

Cursor Text::delete_line(Cursor c) {
  if (lines() == 1) {
    const bool was_empty = lines_[0].text.empty();
    lines_[0].text.clear();
    if (was_empty) return {0, 0};
    return edited({0, 0});
  }
  const Line gone = line(c.line);
  // The paragraph a deleted last line ended now ends on the line before.
  if (hard(gone.brk) && c.line > 0 && soft(line(c.line - 1).brk)) {
    at(c.line - 1).brk = gone.brk;
    at(c.line - 1).ate_blank = false;
  }
  if (gone.brk == Break::End) at(c.line - 1).brk = Break::End;
  lines_.erase(lines_.begin() + c.line);
  return edited({std::min(c.line, lines() - 1), 0});
}

Cursor Text::delete_word(Cursor c) {
  const std::string& t = line(c.line).text;
  const size_t len = t.size();
  size_t end = static_cast<size_t>(c.col);
  if (end >= len) return erase(c);
  while (end < len && t[end] != ' ') ++end;
  while (end < len && t[end] == ' ') ++end;
  at(c.line).text.erase(static_cast<size_t>(c.col), end - static_cast<size_t>(c.col));
  return edited(c);
}

Cursor Text::next_word(Cursor c) const {
  const auto skip_blanks = [this](Cursor p) {
    const std::string& t = line(p.line).text;
    while (p.col < static_cast<int>(t.size()) && t[static_cast<size_t>(p.col)] == ' ') ++p.col;
    return p;
  };
  const std::string& t = line(c.line).text;
  if (c.col >= static_cast<int>(t.size())) {
    return c.line + 1 < lines() ? skip_blanks({c.line + 1, 0}) : c;
  }
  while (c.col < static_cast<int>(t.size()) && t[static_cast<size_t>(c.col)] != ' ') ++c.col;
  c = skip_blanks(c);
  if (c.col >= static_cast<int>(t.size()) && c.line + 1 < lines()) return skip_blanks({c.line + 1, 0});
  return c;
}

Cursor Text::prev_word(Cursor c) const {
  for (;;) {
    const std::string& t = line(c.line).text;
    while (c.col > 0 && t[static_cast<size_t>(c.col - 1)] == ' ') --c.col;
    if (c.col > 0) break;
    if (c.line == 0) return {0, 0};
    --c.line;
    c.col = length(c.line);
  }
  const std::string& t = line(c.line).text;
  while (c.col > 0 && t[static_cast<size_t>(c.col - 1)] != ' ') --c.col;
  return c;
}

}  // namespace zirm::memo
