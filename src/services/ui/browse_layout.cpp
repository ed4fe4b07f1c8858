#include "services/ui/browse_layout.h"

#include <algorithm>
#include <optional>

#include "services/console/screen.h"
#include "services/core/format.h"
#include "services/core/procedures.h"
#include "services/data/workareas.h"

namespace zirm::browse {

namespace {

// Separators used when the caller gives none: a double line with a junction under the
// headings and a single vertical line between columns; no footing separator.
constexpr const char* kDefaultHeadingSep = "\xCD\xD1\xCD";
constexpr const char* kDefaultColumnSep = " \xB3 ";
constexpr const char* kDefaultFootingSep = "";

// The width a memo value takes in its column.
constexpr int kMemoWidth = 10;

// The column's element of an argument given as one string for all columns or as an
// array with one element per column; nullptr when the argument gives nothing for it.
const Value* per_column(const Value& arg, size_t i) {
  if (arg.is_text()) return &arg;
  if (arg.is_array() && arg.arr() && i < arg.arr()->size()) return &(*arg.arr())[i];
  return nullptr;
}

std::string option_text(const Value& arg, size_t i, const std::string& fallback) {
  const Value* v = per_column(arg, i);
  return v && v->is_text() ? v->text() : fallback;
}

// Splits a text into lines at each `mark`; the mark stays at the end of its line when
// `keep` is set. An empty text has no lines.
std::vector<std::string> split_lines(const std::string& text, char mark, bool keep) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::string line;
  for (char c : text) {
    if (c != mark) {
      line += c;
      continue;
    }
    if (keep) line += c;
    lines.push_back(line);
    line.clear();
  }
  if (!keep || !line.empty()) lines.push_back(line);
  return lines;
}

// The column expressions: the leading non-empty strings of an array, or every field of
// the current table when no array is given.
std::vector<std::string> column_texts(const Value& columns) {
  std::vector<std::string> texts;
  if (columns.is_array()) {
    if (!columns.arr()) return texts;
    for (const Value& v : *columns.arr()) {
      if (!v.is_text() || v.text().empty()) break;
      texts.push_back(v.text());
    }
    return texts;
  }
  for (const FieldDesc& f : workareas().current().fields()) texts.push_back(f.name);
  return texts;
}

int widest(const std::vector<std::string>& lines) {
  size_t w = 0;
  for (const std::string& l : lines) w = std::max(w, l.size());
  return static_cast<int>(w);
}

int value_width(const Value& v, const std::string& picture) {
  if (!picture.empty()) return static_cast<int>(transform(v, picture).size());
  if (v.is_memo()) return kMemoWidth;
  return static_cast<int>(display_text(v).size());
}

// Places `text` in a field of `width` cells: cut at the right, padded with blanks, and
// starting `at` cells from the left when it is shorter.
std::string place(const std::string& text, int width, int at) {
  std::string out(static_cast<size_t>(width), ' ');
  const int start = std::clamp(at, 0, width);
  const size_t n = std::min(text.size(), static_cast<size_t>(width - start));
  out.replace(static_cast<size_t>(start), n, text, 0, n);
  return out;
}

void fill_cells(int row, int from, int to, uint8_t ch, uint8_t attr) {
  screen().fill(row, from, row, to, Cell{ch, attr});
}

// The separator drawn in a gap of `width` cells: cut, or continued with its first
// character (the line it draws).
std::string gap_text(const std::string& sep, int width) {
  const char fill = sep.empty() ? ' ' : sep.front();
  std::string out(static_cast<size_t>(width), fill);
  out.replace(0, std::min(sep.size(), out.size()), sep, 0, std::min(sep.size(), out.size()));
  return out;
}

uint8_t line_char(const std::string& sep) { return sep.empty() ? ' ' : static_cast<uint8_t>(sep.front()); }

// A separator row: each column's cells and the gap on its left drawn from its own
// separator, the rest of the window from the last column's.
void draw_separator_row(int row, const std::vector<Column>& columns, const std::vector<Placement>& placed,
                        const Window& window, uint8_t attr, std::string Column::*sep) {
  for (const Placement& p : placed) {
    const std::string& s = columns[static_cast<size_t>(p.column)].*sep;
    if (p.gap > 0) screen().put_text(row, p.x - p.gap, gap_text(s, p.gap), attr);
    fill_cells(row, p.x, p.x + p.width - 1, line_char(s), attr);
  }
  const Placement& last = placed.back();
  fill_cells(row, last.x + last.width, window.right, line_char(columns[static_cast<size_t>(last.column)].*sep), attr);
}

// A row of heading or footing text: each column shows line `line_of(lines, rows)` of its
// lines, blanks elsewhere.
template <typename LineOf>
void draw_text_row(int row, const std::vector<Column>& columns, const std::vector<Placement>& placed,
                   const Window& window, uint8_t attr, std::vector<std::string> Column::*lines, LineOf line_of) {
  fill_cells(row, window.left, window.right, ' ', attr);
  for (const Placement& p : placed) {
    const std::vector<std::string>& l = columns[static_cast<size_t>(p.column)].*lines;
    const int i = line_of(static_cast<int>(l.size()));
    if (i < 0 || i >= static_cast<int>(l.size())) continue;
    screen().put_text(row, p.x, place(l[static_cast<size_t>(i)], p.width, 0), attr);
  }
}

}  // namespace

Window clamp_window(int top, int left, const std::optional<int>& bottom, const std::optional<int>& right) {
  const Screen& s = screen();
  Window w;
  w.top = std::clamp(top, 0, s.max_row());
  w.left = std::clamp(left, 0, s.max_col());
  w.bottom = std::max(bottom ? std::clamp(*bottom, 0, s.max_row()) : s.max_row(), w.top);
  w.right = std::max(right ? std::clamp(*right, 0, s.max_col()) : s.max_col(), w.left);
  return w;
}

std::vector<Column> build_columns(const DbeditArgs& args, const Window& window) {
  std::vector<Column> columns;
  const std::vector<std::string> texts = column_texts(args.columns);
  for (size_t i = 0; i < texts.size(); ++i) {
    Column c;
    c.text = texts[i];
    {
      std::optional<UserTextScope> user;
      if (args.user_columns) user.emplace();
      c.expr = compile_expression(c.text);
    }
    c.picture = option_text(args.pictures, i, "");
    // One empty string for every column asks for no headings in particular: the defaults.
    const Value* heading = per_column(args.headings, i);
    const bool given = heading && heading->is_text() && !(args.headings.is_text() && heading->text().empty());
    c.heading = given ? split_lines(heading->text(), ';', false) : split_lines(c.text, '>', true);
    c.footing = split_lines(option_text(args.footings, i, ""), ';', false);
    c.heading_sep = option_text(args.heading_separators, i, kDefaultHeadingSep);
    c.column_sep = option_text(args.column_separators, i, kDefaultColumnSep);
    c.footing_sep = option_text(args.footing_separators, i, kDefaultFootingSep);
    const int w = std::max({value_width(c.expr->evaluate(), c.picture), widest(c.heading), widest(c.footing), 1});
    c.width = std::min(w, window.width());
    columns.push_back(std::move(c));
  }
  return columns;
}

std::string format_cell(const Value& value, const Column& column) {
  if (!column.picture.empty()) return place(transform(value, column.picture), column.width, 0);
  switch (value.type()) {
    case ValueType::Numeric: {
      const std::string t = display_text(value);
      return place(t, column.width, column.width - static_cast<int>(t.size()));
    }
    case ValueType::Logical: return place(display_text(value), column.width, (column.width - 1) / 2);
    case ValueType::Memo: return place(value.text().empty() ? "memo" : "MEMO", column.width, 0);
    default: return place(display_text(value), column.width, 0);
  }
}

std::vector<Placement> place_columns(const std::vector<Column>& columns, int first, const Window& window) {
  std::vector<Placement> placed;
  int x = window.left;
  for (int c = first; c < static_cast<int>(columns.size()); ++c) {
    const Column& col = columns[static_cast<size_t>(c)];
    if (placed.empty()) {
      const int w = std::min(col.width, window.width());
      placed.push_back({c, x, w, 0});
      x += w;
      continue;
    }
    const int gap = static_cast<int>(col.column_sep.size());
    if (x + gap + col.width - 1 > window.right) break;
    placed.push_back({c, x + gap, col.width, gap});
    x += gap + col.width;
  }
  return placed;
}

RowPlan plan_rows(const std::vector<Column>& columns, const Window& window) {
  RowPlan plan;
  for (const Column& c : columns) {
    plan.heading_lines = std::max(plan.heading_lines, static_cast<int>(c.heading.size()));
    plan.footing_lines = std::max(plan.footing_lines, static_cast<int>(c.footing.size()));
    plan.heading_sep = plan.heading_sep || !c.heading_sep.empty();
    plan.footing_sep = plan.footing_sep || !c.footing_sep.empty();
  }
  const auto extra = [&plan] {
    return plan.heading_lines + plan.footing_lines + (plan.heading_sep ? 1 : 0) + (plan.footing_sep ? 1 : 0);
  };
  while (extra() > window.height() - 1) {
    if (plan.footing_lines > 0) {
      --plan.footing_lines;
    } else if (plan.footing_sep) {
      plan.footing_sep = false;
    } else if (plan.heading_lines > 0) {
      --plan.heading_lines;
    } else {
      plan.heading_sep = false;
    }
  }
  plan.data = window.height() - extra();
  return plan;
}

void draw_headings(const std::vector<Column>& columns, const std::vector<Placement>& placed, const RowPlan& plan,
                   const Window& window, uint8_t attr) {
  int row = window.top;
  // Headings stand on the separator: a column with fewer lines leaves its top rows blank,
  // and a window too low for every line shows each heading's last lines.
  for (int r = 0; r < plan.heading_lines; ++r, ++row) {
    draw_text_row(row, columns, placed, window, attr, &Column::heading,
                  [&](int n) { return r - (plan.heading_lines - n); });
  }
  if (plan.heading_sep) draw_separator_row(row, columns, placed, window, attr, &Column::heading_sep);
  row = plan.data_top(window) + plan.data;
  if (plan.footing_sep) draw_separator_row(row++, columns, placed, window, attr, &Column::footing_sep);
  for (int r = 0; r < plan.footing_lines; ++r, ++row) {
    draw_text_row(row, columns, placed, window, attr, &Column::footing, [r](int) { return r; });
  }
}

void draw_data_row(int row, const std::vector<Column>& columns, const std::vector<Placement>& placed,
                   const std::vector<const std::string*>& cells, const Window& window, uint8_t attr, int current,
                   uint8_t current_attr, CodePage page) {
  fill_cells(row, window.left, window.right, ' ', attr);
  for (size_t i = 0; i < placed.size(); ++i) {
    const Placement& p = placed[i];
    if (p.gap > 0) {
      const std::string& sep = columns[static_cast<size_t>(p.column)].column_sep;
      screen().put_text(row, p.x - p.gap, place(sep, p.gap, 0), attr);
    }
    if (i < cells.size() && cells[i]) {
      const TableText table_text(page);
      screen().put_text(row, p.x, cells[i]->substr(0, static_cast<size_t>(p.width)),
               static_cast<int>(i) == current ? current_attr : attr);
    }
  }
}

}  // namespace zirm::browse
