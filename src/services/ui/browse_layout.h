// The column layout of the table browse: columns built from DBEDIT's arguments, their
// widths, the cells' text, which columns fit the window, and the heading and footing rows.
// Only the browse includes this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/code_pages.h"
#include "services/core/value.h"
#include "services/expr/expr.h"
#include "services/ui/browse.h"

namespace zirm::browse {

struct Column {
  std::string text;  // the column expression as given
  ExpressionPtr expr;
  std::string picture;
  std::vector<std::string> heading;  // lines, top first
  std::vector<std::string> footing;
  std::string heading_sep;
  std::string column_sep;  // drawn between this column and the one on its left
  std::string footing_sep;
  int width = 1;
};

// The browse window after clamping to the screen.
struct Window {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

Window clamp_window(int top, int left, const std::optional<int>& bottom, const std::optional<int>& right);

// The columns the arguments name; empty when the list holds none, or when there is no list
// and no table. Headings given as one empty string are the default headings. Each expression is compiled here, and evaluated once on the current record
// to learn the width of its values.
std::vector<Column> build_columns(const DbeditArgs& args, const Window& window);

// The text of one cell, exactly `column.width` characters: numbers at the right, logical
// values in the middle, everything else (and every value shown through a picture) at the
// left; a memo shows "MEMO" when it holds text and "memo" when it is empty.
std::string format_cell(const Value& value, const Column& column);

// A column on the screen: its index, first screen column, the cells it shows and the
// separator cells drawn on its left.
struct Placement {
  int column = 0;
  int x = 0;
  int width = 0;
  int gap = 0;
};

// The columns that fit the window from `first` on. The first of them is always shown
// (cut to the window); the others only when they fit whole.
std::vector<Placement> place_columns(const std::vector<Column>& columns, int first, const Window& window);

// How the window's rows are shared between headings, separators, data and footings.
struct RowPlan {
  int heading_lines = 0;
  bool heading_sep = false;
  int data = 1;
  bool footing_sep = false;
  int footing_lines = 0;
  int data_top(const Window& w) const { return w.top + heading_lines + (heading_sep ? 1 : 0); }
};

// Footing lines go first, then the footing separator, then heading lines (the top ones),
// then the heading separator, until at least one data row is left.
RowPlan plan_rows(const std::vector<Column>& columns, const Window& window);

// Draws the heading lines, the heading separator, the footing separator and the footing
// lines of the placed columns in the attribute given.
void draw_headings(const std::vector<Column>& columns, const std::vector<Placement>& placed, const RowPlan& plan,
                   const Window& window, uint8_t attr);

// Draws one data row: the cells' texts (one per placed column; empty rows have none), the
// column separators between them and blanks after the last; `current` is the index in
// `placed` drawn in `current_attr`, -1 for none. The cells are the browsed table's text, in
// its code page `page`; the separators are the program's own.
void draw_data_row(int row, const std::vector<Column>& columns, const std::vector<Placement>& placed,
                   const std::vector<const std::string*>& cells, const Window& window, uint8_t attr, int current,
                   uint8_t current_attr, CodePage page);

}  // namespace zirm::browse
