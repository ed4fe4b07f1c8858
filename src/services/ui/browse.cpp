#include "services/ui/browse.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "services/ui/browse_layout.h"

namespace zirm {

namespace {

using browse::Column;
using browse::Placement;
using browse::RowPlan;
using browse::Window;

// One data row as last drawn: the record it shows and the texts of the cells evaluated
// so far. The texts are used again only while the record's image is unchanged.
struct Row {
  int64_t recno = 0;
  bool phantom = false;
  std::string image;
  std::vector<std::optional<std::string>> cells;
};

// Where the record pointer stands: a record, or the phantom record after the last.
struct Position {
  int64_t recno = 0;
  bool eof = false;
  bool operator==(const Position&) const = default;
};

class Browser {
 public:
  Browser(std::vector<Column> columns, const Window& window, std::string udf)
      : columns_(std::move(columns)),
        window_(window),
        plan_(browse::plan_rows(columns_, window)),
        udf_(std::move(udf)),
        area_(workareas().selected()),
        colors_(screen().colors()) {}

  void run() {
    select();
    // The browse starts on the current record; the phantom record only stands for an
    // empty table.
    if (area().eof()) area().skip(-1);
    paint();
    bool idle_owed = true;
    for (;;) {
      if (has_udf() && idle_owed && !keys_pending()) {
        idle_owed = false;
        if (!answer(call_udf(idle_mode()))) return;
        continue;
      }
      WaitOptions wait;
      wait.keep_cursor = true;
      const int key = wait_state_key(wait);
      select();
      if (move(key)) {
        paint();
        idle_owed = true;
        continue;
      }
      if (!has_udf()) {
        if (key == keys::kEnter || key == keys::kEsc) return;
        continue;
      }
      if (!answer(call_udf(kDbeditKey))) return;
    }
  }

 private:
  WorkArea& area() { return workareas().area(area_); }
  void select() { workareas().select(area_); }
  bool has_udf() const { return !udf_.empty(); }
  int column_count() const { return static_cast<int>(columns_.size()); }

  Position position() { return {area().recno(), area().eof()}; }

  void go(const Position& p) {
    if (p.eof) {
      area().go_to(area().lastrec() + 1);
    } else {
      area().go_to(p.recno);
    }
  }

  // One step of the pointer; false when it could not move.
  bool step(int direction) {
    const Position before = position();
    if (direction > 0 && before.eof) return false;
    area().skip(direction);
    if (direction > 0 && area().eof() && !append_) {
      area().skip(-1);
      return false;
    }
    return position() != before;
  }

  int step_many(int n, int direction) {
    int moved = 0;
    while (moved < n && step(direction)) ++moved;
    return moved;
  }

  // The keys the browse handles itself; false for any other key.
  bool move(int key) {
    switch (key) {
      case keys::kUp:
      case keys::kDown:
      case keys::kPgUp:
      case keys::kPgDn:
      case keys::kCtrlPgUp:
      case keys::kCtrlPgDn: hit_top_ = hit_bottom_ = false; move_rows(key); return true;
      case keys::kLeft: set_column(current_col_ - 1); return true;
      case keys::kRight: set_column(current_col_ + 1); return true;
      case keys::kHome: set_column(visible().front().column); return true;
      case keys::kEnd: set_column(visible().back().column); return true;
      case keys::kCtrlLeft: pan(-1); return true;
      case keys::kCtrlRight: pan(1); return true;
      case keys::kCtrlHome: set_column(0); return true;
      case keys::kCtrlEnd: set_column(column_count() - 1); return true;
      default: return false;
    }
  }

  void move_rows(int key) {
    const int page = plan_.data;
    switch (key) {
      case keys::kUp:
        if (!step(-1)) hit_top_ = true;
        else current_row_ = std::max(current_row_ - 1, 0);
        return;
      case keys::kDown:
        if (!step(1)) hit_bottom_ = true;
        else current_row_ = std::min(current_row_ + 1, page - 1);
        return;
      case keys::kPgUp: {
        const int moved = step_many(page, -1);
        if (moved == 0) hit_top_ = true;
        else if (moved < page) current_row_ = 0;
        return;
      }
      case keys::kPgDn: {
        const int moved = step_many(page, 1);
        if (moved == 0) hit_bottom_ = true;
        else if (moved < page) current_row_ = page - 1;
        return;
      }
      case keys::kCtrlPgUp:
        area().go_top();
        current_row_ = 0;
        return;
      case keys::kCtrlPgDn:
        area().go_bottom();
        current_row_ = page - 1;
        return;
      default: return;
    }
  }

  // Columns ------------------------------------------------------------------------------

  std::vector<Placement> visible() const { return browse::place_columns(columns_, first_col_, window_); }

  void set_column(int c) {
    current_col_ = std::clamp(c, 0, column_count() - 1);
    if (current_col_ < first_col_) first_col_ = current_col_;
    while (visible().back().column < current_col_) ++first_col_;
  }

  // Scrolls the columns one to the left or right; the current column follows when it
  // would leave the screen.
  void pan(int direction) {
    if (direction < 0 && first_col_ > 0) --first_col_;
    if (direction > 0 && visible().back().column < column_count() - 1) ++first_col_;
    const std::vector<Placement> shown = visible();
    current_col_ = std::clamp(current_col_, shown.front().column, shown.back().column);
  }

  // Drawing -------------------------------------------------------------------------------

  std::string image() {
    const Table* t = area().table();
    return t ? t->buffer() : std::string();
  }

  // The row for the record under the pointer, with the cells of the shown columns; texts
  // drawn before for the same record image are taken over, the others evaluated.
  Row read_row(const std::vector<Placement>& shown) {
    Row row;
    row.recno = area().recno();
    row.phantom = area().eof();
    row.image = image();
    for (Row& old : rows_) {
      if (old.recno == row.recno && old.phantom == row.phantom && old.image == row.image) {
        row.cells = std::move(old.cells);
        break;
      }
    }
    row.cells.resize(columns_.size());
    for (const Placement& p : shown) {
      auto& cell = row.cells[static_cast<size_t>(p.column)];
      if (cell) continue;
      const Column& c = columns_[static_cast<size_t>(p.column)];
      cell = browse::format_cell(c.expr->evaluate(), c);
    }
    return row;
  }

  // Reads the window's records, from `current_row_` records above the current one down
  // to the last data row (the phantom record too in append mode), and puts the pointer
  // back. Only the rows on the screen are visited.
  void read_window(const std::vector<Placement>& shown) {
    const Position current = position();
    int above = 0;
    while (above < current_row_ && step(-1)) ++above;
    std::vector<Row> rows;
    while (static_cast<int>(rows.size()) < plan_.data) {
      if (area().eof() && !(append_ && area().used())) break;
      rows.push_back(read_row(shown));
      if (area().eof()) break;
      area().skip(1);
    }
    rows_ = std::move(rows);
    current_row_ = std::min(above, std::max(static_cast<int>(rows_.size()) - 1, 0));
    go(current);
  }

  void paint() {
    select();
    const std::vector<Placement> shown = visible();
    read_window(shown);
    const uint8_t attr = colors_.standard;
    browse::draw_headings(columns_, shown, plan_, window_, attr);
    int current_index = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
      if (shown[i].column == current_col_) current_index = static_cast<int>(i);
    }
    const int top = plan_.data_top(window_);
    const CodePage page = area().code_page();
    for (int r = 0; r < plan_.data; ++r) {
      std::vector<const std::string*> cells;
      if (r < static_cast<int>(rows_.size())) {
        for (const Placement& p : shown) cells.push_back(&*rows_[static_cast<size_t>(r)].cells[static_cast<size_t>(p.column)]);
      }
      const int current = r == current_row_ && !rows_.empty() ? current_index : -1;
      browse::draw_data_row(top + r, columns_, shown, cells, window_, attr, current, colors_.enhanced, page);
    }
    screen().set_cursor(top + current_row_, shown[static_cast<size_t>(current_index)].x);
  }

  // The user function ----------------------------------------------------------------------

  bool empty() const {
    return std::none_of(rows_.begin(), rows_.end(), [](const Row& r) { return !r.phantom; });
  }

  int idle_mode() {
    int mode = kDbeditIdle;
    if (empty()) {
      mode = kDbeditEmpty;
    } else if (hit_top_) {
      mode = kDbeditTop;
    } else if (hit_bottom_) {
      mode = kDbeditBottom;
    }
    hit_top_ = hit_bottom_ = false;
    return mode;
  }

  Value call_udf(int mode) {
    select();
    std::vector<Value> args{Value::number(mode), Value::number(current_col_ + 1)};
    return call_procedure(udf_, args);
  }

  // Acts on the user function's answer; false when the browse ends. Anything but a
  // number ends it as 0 does.
  bool answer(const Value& result) {
    const int code = result.is_number() ? static_cast<int>(result.num()) : kDbeditAbort;
    if (code == kDbeditAbort) return false;
    select();
    if (code == kDbeditAppend) toggle_append();
    // A pointer left on the phantom record goes back to the last record, unless the
    // phantom is the row being appended.
    if (area().eof() && !append_) area().skip(-1);
    follow_pointer();
    if (code == kDbeditRefresh) rows_.clear();
    paint();
    return true;
  }

  void toggle_append() {
    append_ = !append_;
    if (append_) {
      area().go_bottom();
      area().skip(1);
    }
  }

  // Puts the current row where the record under the pointer is drawn, or right below the
  // row of the record before it; otherwise the current row stays where it was.
  void follow_pointer() {
    const Position now = position();
    const auto row_of = [this](const Position& p) {
      for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].recno == p.recno && rows_[i].phantom == p.eof) return static_cast<int>(i);
      }
      return -1;
    };
    if (const int r = row_of(now); r >= 0) {
      current_row_ = r;
      return;
    }
    if (!step(-1)) return;
    const int before = row_of(position());
    go(now);
    if (before >= 0) current_row_ = std::min(before + 1, plan_.data - 1);
  }

  std::vector<Column> columns_;
  Window window_;
  RowPlan plan_;
  std::string udf_;
  int area_;
  ColorSetting colors_;
  std::vector<Row> rows_;
  int current_row_ = 0;
  int current_col_ = 0;
  int first_col_ = 0;
  bool hit_top_ = false;
  bool hit_bottom_ = false;
  bool append_ = false;
};

// DBEDIT(top, left, bottom, right, columns, userfunction, pictures, headings,
// headingseparators, columnseparators, footingseparators, footings)
Value DBEDIT_proc(std::vector<Value>& args) {
  const auto arg = [&args](size_t i) { return i < args.size() ? args[i] : Value(); };
  DbeditArgs a;
  a.top = int_arg(args, 0, 0);
  a.left = int_arg(args, 1, 0);
  if (arg_is_number(args, 2)) a.bottom = int_arg(args, 2, 0);
  if (arg_is_number(args, 3)) a.right = int_arg(args, 3, 0);
  a.columns = arg(4);
  a.user_function = alltrim(text_arg(args, 5));
  a.pictures = arg(6);
  a.headings = arg(7);
  a.heading_separators = arg(8);
  a.column_separators = arg(9);
  a.footing_separators = arg(10);
  a.footings = arg(11);
  return Value::logical(DBEDIT(a));
}

}  // namespace

bool DBEDIT(const DbeditArgs& args) {
  ProcFrame frame("DBEDIT");
  const Window window = browse::clamp_window(args.top, args.left, args.bottom, args.right);
  std::vector<Column> columns = browse::build_columns(args, window);
  if (columns.empty()) return false;
  CursorHidden hidden;
  Browser browser(std::move(columns), window, alltrim(args.user_function));
  browser.run();
  return true;
}

ZIRM_PROCEDURE(DBEDIT, DBEDIT_proc);

}  // namespace zirm
