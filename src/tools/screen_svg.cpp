#include "tools/screen_svg.h"

#include <array>
#include <cstdio>

#include "platform/cp437.h"

namespace zirm {

namespace {

// The PC's colours in attribute order: black, blue, green, cyan, red, magenta, brown,
// light grey, then their bright forms.
constexpr std::array<const char*, 16> kPalette = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// The arms of a line-drawing byte: up, down, left, right, each 0 (none), 1 (single line)
// or 2 (double line), for the bytes 179 (B3h) to 218 (DAh).
struct Arms {
  int up, down, left, right;
};
constexpr Arms kLineArms[] = {
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0}, {2, 2, 2, 0},  // B3-B9
    {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0}, {0, 1, 1, 0}, {1, 0, 0, 1},  // BA-C0
    {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 2}, {2, 2, 0, 1},  // C1-C7
    {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2}, {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2},  // C8-CE
    {1, 0, 2, 2}, {2, 0, 1, 1}, {0, 1, 2, 2}, {0, 2, 1, 1}, {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2},  // CF-D5
    {0, 2, 0, 1}, {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},                              // D6-DA
};
constexpr int kFirstLine = 0xB3;
constexpr int kLastLine = 0xDA;
// Half the distance between the two strokes of a double line.
constexpr int kGap = 2;

// A rectangle of a block or shade byte, in eighths of the cell, with its opacity.
struct Block {
  int byte;
  int x, y, w, h;  // eighths
  const char* opacity;
};
constexpr Block kBlocks[] = {
    {0xB0, 0, 0, 8, 8, "0.25"}, {0xB1, 0, 0, 8, 8, "0.5"}, {0xB2, 0, 0, 8, 8, "0.75"},
    {0xDB, 0, 0, 8, 8, "1"},    {0xDC, 0, 4, 8, 4, "1"},   {0xDD, 0, 0, 4, 8, "1"},
    {0xDE, 4, 0, 4, 8, "1"},    {0xDF, 0, 0, 8, 4, "1"},   {0xFE, 2, 2, 4, 4, "1"},
};

const Block* block_of(int byte) {
  for (const Block& b : kBlocks) {
    if (b.byte == byte) return &b;
  }
  return nullptr;
}

bool is_line(int byte) { return byte >= kFirstLine && byte <= kLastLine; }

int fg_of(const Cell& c) { return c.attr & 0x0F; }
int bg_of(const Cell& c) { return (c.attr >> 4) & 0x07; }

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// How far a stroke of an arm stops short of the cell's centre line (negative: how far it
// reaches past it). `offset` is the stroke's side of its axis (-1, 0 for a single line,
// +1); `opposite` the weight of the arm in the other direction on the same axis; `before`
// and `after` the arms across the axis on the stroke's negative and positive side.
int shortening(int offset, int opposite, int before, int after) {
  const auto gap = [](int weight) { return weight == 2 ? kGap : 0; };
  if (offset == 0) {
    if (opposite != 0) return 0;  // a single line goes straight through
    if (before != 0 && after != 0) return gap(before > after ? before : after);
    return -gap(before > after ? before : after);
  }
  const int near = offset < 0 ? before : after;
  const int far = offset < 0 ? after : before;
  return near != 0 ? gap(near) : -gap(far);
}

// The strokes of one line-drawing byte in the cell at (x, y), as path commands.
std::string line_path(int byte, double x, double y) {
  const Arms a = kLineArms[byte - kFirstLine];
  const double cx = x + kSvgCellWidth / 2.0;
  const double cy = y + kSvgCellHeight / 2.0;
  std::string d;
  const auto strokes = [](int weight) { return weight == 2 ? std::array<int, 2>{-1, 1} : std::array<int, 2>{0, 0}; };
  const auto hsegment = [&](double x1, double y1, double x2) {
    d += "M" + number(x1) + " " + number(y1) + "H" + number(x2);
  };
  const auto vsegment = [&](double x1, double y1, double y2) {
    d += "M" + number(x1) + " " + number(y1) + "V" + number(y2);
  };
  // Horizontal arms.
  for (const int side : {-1, 1}) {
    const int weight = side < 0 ? a.left : a.right;
    if (weight == 0) continue;
    const int opposite = side < 0 ? a.right : a.left;
    const auto offsets = strokes(weight);
    for (size_t i = 0; i < (weight == 2 ? 2u : 1u); ++i) {
      const int o = offsets[i];
      const double sy = cy + o * kGap;
      const double from = cx + side * shortening(o, opposite, a.up, a.down);
      const double to = side < 0 ? x : x + kSvgCellWidth;
      hsegment(from, sy, to);
    }
  }
  // Vertical arms.
  for (const int side : {-1, 1}) {
    const int weight = side < 0 ? a.up : a.down;
    if (weight == 0) continue;
    const int opposite = side < 0 ? a.down : a.up;
    const auto offsets = strokes(weight);
    for (size_t i = 0; i < (weight == 2 ? 2u : 1u); ++i) {
      const int o = offsets[i];
      const double sx = cx + o * kGap;
      const double from = cy + side * shortening(o, opposite, a.left, a.right);
      const double to = side < 0 ? y : y + kSvgCellHeight;
      vsegment(sx, from, to);
    }
  }
  return d;
}

void append_escaped(std::string& out, char32_t c) {
  switch (c) {
    case U'&': out += "&amp;"; return;
    case U'<': out += "&lt;"; return;
    case U'>': out += "&gt;"; return;
    default: append_utf8(out, c);
  }
}

class SvgWriter {
 public:
  SvgWriter(const std::vector<Cell>& cells, int rows, int cols) : cells_(cells), rows_(rows), cols_(cols) {}

  std::string document(const std::string& title);

 private:
  const Cell& at(int row, int col) const { return cells_[static_cast<size_t>(row * cols_ + col)]; }
  void backgrounds();
  void shapes();
  void texts();

  const std::vector<Cell>& cells_;
  int rows_, cols_;
  std::string out_;
};

void SvgWriter::backgrounds() {
  for (int row = 0; row < rows_; ++row) {
    for (int col = 0; col < cols_;) {
      const int bg = bg_of(at(row, col));
      int end = col + 1;
      while (end < cols_ && bg_of(at(row, end)) == bg) ++end;
      if (bg != 0) {
        out_ += "<rect x=\"" + number(col * kSvgCellWidth) + "\" y=\"" + number(row * kSvgCellHeight) + "\" width=\"" +
                number((end - col) * kSvgCellWidth) + "\" height=\"" + number(kSvgCellHeight) + "\" fill=\"" +
                kPalette[static_cast<size_t>(bg)] + "\"/>\n";
      }
      col = end;
    }
  }
}

// Lines as one path per colour and blocks as rectangles.
void SvgWriter::shapes() {
  std::array<std::string, 16> paths;
  for (int row = 0; row < rows_; ++row) {
    for (int col = 0; col < cols_; ++col) {
      const Cell& c = at(row, col);
      const double x = col * kSvgCellWidth;
      const double y = row * kSvgCellHeight;
      if (is_line(c.ch)) {
        paths[static_cast<size_t>(fg_of(c))] += line_path(c.ch, x, y);
        continue;
      }
      const Block* b = block_of(c.ch);
      if (!b) continue;
      out_ += "<rect x=\"" + number(x + b->x * kSvgCellWidth / 8.0) + "\" y=\"" + number(y + b->y * kSvgCellHeight / 8.0) +
              "\" width=\"" + number(b->w * kSvgCellWidth / 8.0) + "\" height=\"" + number(b->h * kSvgCellHeight / 8.0) +
              "\" fill=\"" + kPalette[static_cast<size_t>(fg_of(c))] + "\"";
      if (std::string(b->opacity) != "1") out_ += std::string(" fill-opacity=\"") + b->opacity + "\"";
      out_ += "/>\n";
    }
  }
  for (size_t colour = 0; colour < paths.size(); ++colour) {
    if (paths[colour].empty()) continue;
    out_ += "<path fill=\"none\" stroke=\"" + std::string(kPalette[colour]) + "\" d=\"" + paths[colour] + "\"/>\n";
  }
}

// Text as runs of one colour along a row, each run stretched to its cells.
void SvgWriter::texts() {
  const auto is_blank = [](const Cell& c) { return c.ch == ' ' || c.ch == 0 || c.ch == 0xFF; };
  const auto is_text = [&](const Cell& c) { return !is_blank(c) && !is_line(c.ch) && !block_of(c.ch); };
  for (int row = 0; row < rows_; ++row) {
    for (int col = 0; col < cols_;) {
      if (!is_text(at(row, col))) {
        ++col;
        continue;
      }
      // The run goes on over glyphs of its colour and blanks between them.
      const int fg = fg_of(at(row, col));
      int last = col;
      for (int i = col + 1; i < cols_; ++i) {
        const Cell& c = at(row, i);
        if (is_text(c) && fg_of(c) == fg) {
          last = i;
        } else if (!is_blank(c)) {
          break;
        }
      }
      std::string text;
      for (int i = col; i <= last; ++i) append_escaped(text, is_text(at(row, i)) ? cp437_to_unicode(at(row, i).ch) : U' ');
      out_ += "<text x=\"" + number(col * kSvgCellWidth) + "\" y=\"" + number(row * kSvgCellHeight + 12) +
              "\" textLength=\"" + number((last - col + 1) * kSvgCellWidth) + "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" +
              kPalette[static_cast<size_t>(fg)] + "\">" + text + "</text>\n";
      col = last + 1;
    }
  }
}

std::string SvgWriter::document(const std::string& title) {
  const int width = cols_ * kSvgCellWidth;
  const int height = rows_ * kSvgCellHeight;
  out_ = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" + number(height) +
         "\" viewBox=\"0 0 " + number(width) + " " + number(height) + "\">\n<title>";
  for (char c : title) append_escaped(out_, static_cast<unsigned char>(c));
  out_ += "</title>\n<rect width=\"100%\" height=\"100%\" fill=\"" + std::string(kPalette[0]) + "\"/>\n";
  backgrounds();
  out_ += "<g shape-rendering=\"crispEdges\">\n";
  shapes();
  out_ += "</g>\n<g font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"14\" "
          "xml:space=\"preserve\">\n";
  texts();
  out_ += "</g>\n</svg>\n";
  return out_;
}

}  // namespace

std::string screen_to_svg(const std::vector<Cell>& cells, int rows, int cols, const std::string& title) {
  if (rows <= 0 || cols <= 0 || cells.size() < static_cast<size_t>(rows * cols)) return {};
  return SvgWriter(cells, rows, cols).document(title);
}

}  // namespace zirm
