#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/dates.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/data/indexes.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "services/expr/expr.h"
#include "services/ui/browse.h"
#include "support_lib/bulk_table.h"
#include "support_lib/scratch_dir.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

using namespace keys;
using testing::ScratchDir;

constexpr uint8_t kStd = 0x17;  // W/B
constexpr uint8_t kEnh = 0x4E;  // GR+/R

// The separators the table browse passes.
const std::string kHeadSep = "\xC4\xD2\xC4";
const std::string kColSep = " \xBA ";
const std::string kFootSep = "\xC4\xD0\xC4";
const std::string kLine = "\xC4";
const std::string kBar = "\xBA";

std::string pad(const std::string& s, int n) {
  std::string out = s.substr(0, static_cast<size_t>(n));
  out.resize(static_cast<size_t>(n), ' ');
  return out;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

Value strings(std::initializer_list<const char*> texts) {
  auto data = std::make_shared<ArrayData>();
  for (const char* t : texts) data->push_back(Value::character(t));
  return Value::array(data);
}

struct UdfCall {
  int mode;
  int column;
  int64_t recno;
  bool eof;
  int lastkey;
};

class BrowseTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    set_color("W/B,GR+/R,N,N,B/W");
    register_procedure("T_UDF", [this](std::vector<Value>& args) {
      WorkArea& a = workareas().current();
      calls.push_back({static_cast<int>(args[0].num()), static_cast<int>(args[1].num()), a.recno(), a.eof(),
                       LASTKEY()});
      if (on_call) {
        Value v = on_call(calls.back());
        if (!v.is_undefined()) return v;
      }
      // Without a scripted answer: Esc ends, everything else continues.
      return Value::number(calls.back().mode == kDbeditKey && LASTKEY() == kEsc ? 0 : 1);
    });
  }

  void TearDown() override {
    unregister_procedure("T_UDF");
    unregister_procedure("T_HOT");
    unregister_procedure("T_COUNT");
    ScreenTest::TearDown();
  }

  WorkArea& area() { return workareas().current(); }

  // A table of `n` records: NAME "R1".."Rn", QTY n * 1.5, BORN 1991-03-15 plus n days,
  // OK true for odd records, NOTES a memo only on the first record.
  void open_people(int n) {
    const std::string path = dir.file("PEOPLE.DBF");
    ASSERT_EQ(create_table(path, {{"NAME", 'C', 10, 0, 0},
                                  {"QTY", 'N', 6, 2, 0},
                                  {"BORN", 'D', 8, 0, 0},
                                  {"OK", 'L', 1, 0, 0},
                                  {"NOTES", 'M', 10, 0, 0}}),
              0);
    area().use(path, true);
    for (int i = 1; i <= n; ++i) {
      area().append_blank();
      area().put_field(0, Value::character("R" + std::to_string(i)));
      area().put_field(1, Value::number(i * 1.5));
      area().put_field(2, Value::date(julian_from_civil(1991, 3, 15) + i - 1));
      area().put_field(3, Value::logical(i % 2 == 1));
      if (i == 1) area().put_field(4, Value::memo("a note"));
    }
    area().go_top();
  }

  // The shell's table browse over rows 2 to 12, columns 1 to 78.
  bool browse(std::string udf = "T_UDF", int bottom = 12, int right = 78, Value columns = Value()) {
    DbeditArgs a;
    a.top = 2;
    a.left = 1;
    a.bottom = bottom;
    a.right = right;
    a.columns = columns;
    a.user_function = std::move(udf);
    a.heading_separators = Value::character(kHeadSep);
    a.column_separators = Value::character(kColSep);
    a.footing_separators = Value::character(kFootSep);
    return DBEDIT(a);
  }

  // Keys typed one after another with a pause, so that the browse is idle between them.
  void type(std::initializer_list<int> codes) {
    for (int k : codes) display.push_key(k, 10);
  }

  // The data row (0 = the first) whose first column is drawn in the enhanced colour.
  int highlighted_row(int first_data_row = 4, int rows = 8, int col = 1) {
    for (int r = 0; r < rows; ++r) {
      if (attr(first_data_row + r, col) == kEnh) return r;
    }
    return -1;
  }

  ScratchDir dir;
  std::vector<UdfCall> calls;
  std::function<Value(const UdfCall&)> on_call;
};

TEST_F(BrowseTest, LaysOutHeadingsSeparatorsAndCellsByType) {
  open_people(3);
  display.push_key(kEnter);
  ASSERT_TRUE(browse(""));
  // Widths: NAME 10, QTY 6, BORN 8, OK 2 (its heading), NOTES 10 (a memo).
  const std::string gap(3, ' ');
  EXPECT_EQ(text(2, 1, 48), pad("NAME", 10) + gap + pad("QTY", 6) + gap + pad("BORN", 8) + gap + "OK" + gap +
                                pad("NOTES", 10));
  EXPECT_EQ(text(3, 1, 78), repeat(kLine, 10) + kHeadSep + repeat(kLine, 6) + kHeadSep + repeat(kLine, 8) + kHeadSep +
                                repeat(kLine, 2) + kHeadSep + repeat(kLine, 40));
  EXPECT_EQ(text(4, 1, 48), "R1        " + kColSep + "  1.50" + kColSep + "03/15/91" + kColSep + "T " + kColSep +
                                "MEMO      ");
  EXPECT_EQ(text(5, 1, 48), "R2        " + kColSep + "  3.00" + kColSep + "03/16/91" + kColSep + "F " + kColSep +
                                "memo      ");
  // Rows past the last record keep the column separators.
  EXPECT_EQ(text(7, 1, 48), std::string(10, ' ') + kColSep + std::string(6, ' ') + kColSep + std::string(8, ' ') +
                                kColSep + "  " + kColSep + std::string(10, ' '));
  EXPECT_EQ(text(12, 1, 78), repeat(kLine, 10) + kFootSep + repeat(kLine, 6) + kFootSep + repeat(kLine, 8) +
                                 kFootSep + repeat(kLine, 2) + kFootSep + repeat(kLine, 40));
  EXPECT_EQ(text(4, 79, 1), " ");  // nothing drawn outside the window
  EXPECT_EQ(attr(4, 1), kEnh);
  EXPECT_EQ(attr(4, 10), kEnh);
  EXPECT_EQ(attr(4, 11), kStd);
  EXPECT_EQ(attr(5, 1), kStd);
  EXPECT_EQ(attr(2, 1), kStd);
  EXPECT_FALSE(display.cursor_visible());
  EXPECT_TRUE(settings().cursor);
}

TEST_F(BrowseTest, HeadingsFootingsPicturesAndAliasedColumns) {
  open_people(2);
  display.push_key(kEsc);
  DbeditArgs a;
  a.top = 0;
  a.left = 0;
  a.bottom = 9;
  a.right = 40;
  a.columns = strings({"A->NAME", "QTY", "OK"});
  a.pictures = strings({"@!", "999.9"});
  // A non-string heading gives the default, "" no heading at all.
  a.headings = Value::array(std::make_shared<ArrayData>(
      ArrayData{Value::number(1), Value::character("Qty;in stock"), Value::character("")}));
  a.footings = Value::character("end");
  ASSERT_TRUE(DBEDIT(a));
  // The default heading of an aliased field breaks after "->"; headings stand on the
  // separator line; heading and footing rows have no column separators.
  const std::string gap(3, ' ');
  EXPECT_EQ(text(0, 0, 27), pad("A->", 10) + gap + pad("Qty", 8) + gap + "   ");
  EXPECT_EQ(text(1, 0, 27), pad("NAME", 10) + gap + "in stock" + gap + "   ");
  // The default separators: a double line under the headings, a single line between
  // columns, none above the footings.
  EXPECT_EQ(text(2, 0, 41), std::string(10, '\xCD') + "\xCD\xD1\xCD" + std::string(8, '\xCD') + "\xCD\xD1\xCD" +
                                std::string(17, '\xCD'));
  EXPECT_EQ(text(3, 0, 27), "R1        " + std::string(" \xB3 ") + "  1.5   " + " \xB3 " + " T ");
  EXPECT_EQ(text(9, 0, 27), pad("end", 10) + gap + pad("end", 8) + gap + "end");
}

TEST_F(BrowseTest, TooLowAWindowGivesUpFootingsAndHeadingLinesFirst) {
  open_people(3);
  display.push_key(kEsc);
  DbeditArgs a;
  a.top = 5;
  a.bottom = 7;
  a.columns = strings({"NAME"});
  a.headings = Value::character("one;two;three");
  a.footings = Value::character("foot");
  a.heading_separators = Value::character("=");
  a.footing_separators = Value::character("-");
  ASSERT_TRUE(DBEDIT(a));
  EXPECT_EQ(text(5, 0, 5), "three");
  EXPECT_EQ(text(6, 0, 5), "=====");
  EXPECT_EQ(text(7, 0, 5), "R1   ");
}

struct MoveCase {
  const char* name;
  std::vector<int> keys;
  int64_t recno;
  int row;  // data row of the current record
  const char* top;  // NAME shown on the first data row
};

TEST_F(BrowseTest, RecordMovesWithoutUserFunction) {
  const MoveCase cases[] = {
      {"down three", {kDown, kDown, kDown}, 4, 3, "R1"},
      {"down past the window scrolls", {kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown}, 11, 7,
       "R4"},
      {"page down keeps the row", {kDown, kPgDn}, 10, 1, "R9"},
      {"page down to the end", {kPgDn, kPgDn, kPgDn, kPgDn, kPgDn}, 30, 7, "R23"},
      {"last record", {kCtrlPgDn}, 30, 7, "R23"},
      {"up from the last", {kCtrlPgDn, kUp, kUp}, 28, 5, "R23"},
      {"page up from the last", {kCtrlPgDn, kPgUp}, 22, 7, "R15"},
      {"first record", {kCtrlPgDn, kCtrlPgUp}, 1, 0, "R1"},
      {"page up on the first page", {kDown, kDown, kDown, kPgUp}, 1, 0, "R1"},
      {"up on the first record", {kUp}, 1, 0, "R1"},
      {"down on the last record", {kCtrlPgDn, kDown}, 30, 7, "R23"},
  };
  open_people(30);
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    area().go_top();
    for (int k : c.keys) display.push_key(k);
    display.push_key(kEnter);
    ASSERT_TRUE(browse(""));
    EXPECT_EQ(area().recno(), c.recno);
    EXPECT_EQ(highlighted_row(), c.row);
    EXPECT_EQ(rtrim(text(4, 1, 10)), c.top);
  }
}

struct ColumnCase {
  const char* name;
  std::vector<int> keys;
  int column;        // the current column the user function is given
  const char* left;  // the heading at the window's left edge
  int x;             // where the current cell starts
};

TEST_F(BrowseTest, ColumnMovesAndScrolling) {
  // A window of 30 columns holds NAME, QTY and BORN.
  const ColumnCase cases[] = {
      {"right", {kRight}, 2, "NAME", 14},
      {"right past the window", {kRight, kRight, kRight}, 4, "QTY", 21},
      {"end of the screen", {kEnd}, 3, "NAME", 23},
      {"home of the screen", {kRight, kRight, kRight, kHome}, 2, "QTY", 1},
      {"last column", {kCtrlEnd}, 5, "BORN", 17},
      {"first column", {kCtrlEnd, kCtrlHome}, 1, "NAME", 1},
      {"left on the first", {kLeft}, 1, "NAME", 1},
      {"pan right takes the current column along", {kCtrlRight}, 2, "QTY", 1},
      {"pan back", {kCtrlRight, kCtrlLeft}, 2, "NAME", 14},
      {"pan right on the last columns", {kCtrlEnd, kCtrlRight}, 5, "BORN", 17},
  };
  open_people(3);
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    for (int k : c.keys) display.push_key(k, 10);
    display.push_key(kEsc, 10);
    ASSERT_TRUE(browse("T_UDF", 12, 30));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().column, c.column);
    EXPECT_EQ(rtrim(text(2, 1, 5)), c.left);
    EXPECT_EQ(attr(4, c.x), kEnh);
    EXPECT_NE(attr(4, c.x - 1), kEnh);
  }
}

TEST_F(BrowseTest, EscGoesToTheUserFunctionAndItsZeroEndsWherePointerStands) {
  open_people(5);
  type({kDown, kDown, kEsc});
  ASSERT_TRUE(browse());
  ASSERT_EQ(calls.size(), 4u);
  const UdfCall& last = calls.back();
  EXPECT_EQ(last.mode, kDbeditKey);
  EXPECT_EQ(last.lastkey, kEsc);
  EXPECT_EQ(area().recno(), 3);
  EXPECT_EQ(LASTKEY(), kEsc);
}

TEST_F(BrowseTest, IdleModesReportTheEdgesAndTheEmptyTable) {
  open_people(3);
  type({kUp, kCtrlPgDn, kDown, kLeft, kEsc});
  ASSERT_TRUE(browse());
  std::vector<int> modes;
  for (const UdfCall& c : calls) modes.push_back(c.mode);
  // Start, Up on the first record, Ctrl-PgDn, Down on the last, Left, Esc.
  EXPECT_EQ(modes, (std::vector<int>{kDbeditIdle, kDbeditTop, kDbeditIdle, kDbeditBottom, kDbeditIdle, kDbeditKey}));

  workareas().close_all();
  open_people(0);
  calls.clear();
  type({kDown, kEsc});
  ASSERT_TRUE(browse());
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].mode, kDbeditEmpty);
  EXPECT_EQ(calls[1].mode, kDbeditEmpty);
  EXPECT_EQ(calls[2].mode, kDbeditKey);
  EXPECT_EQ(text(4, 1, 10), std::string(10, ' '));
}

TEST_F(BrowseTest, NoIdleCallWhileKeysAreWaiting) {
  open_people(10);
  on_call = [](const UdfCall& c) {
    // The user function stuffs keys; the browse handles them before it is idle again.
    if (c.mode == kDbeditKey && c.lastkey == 'x') KEYBOARD(std::string{kDown, kDown, kDown});
    return Value();
  };
  type({'x', kEsc});
  ASSERT_TRUE(browse());
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1].mode, kDbeditKey);
  EXPECT_EQ(calls[2].mode, kDbeditIdle);
  EXPECT_EQ(calls[2].recno, 4);
  EXPECT_EQ(calls[2].lastkey, kDown);
}

TEST_F(BrowseTest, PointerLeftAtEndOfFileGoesBackToTheLastRecord) {
  open_people(12);
  on_call = [this](const UdfCall& c) {
    if (c.mode == kDbeditKey && c.lastkey == 'g') {
      area().go_bottom();
      area().skip(1);
    }
    return Value();
  };
  type({'g', kEsc});
  ASSERT_TRUE(browse());
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].recno, 12);
  EXPECT_FALSE(calls[2].eof);
  EXPECT_EQ(rtrim(text(4 + highlighted_row(), 1, 10)), "R12");
}

TEST_F(BrowseTest, ChangesShowAfterContinueAndDeletedRowsStayAfterRedraw) {
  open_people(4);
  on_call = [this](const UdfCall& c) {
    if (c.mode != kDbeditKey) return Value();
    if (c.lastkey == 'c') {
      area().put_field(0, Value::character("CHANGED"));
      return Value::number(kDbeditContinue);
    }
    if (c.lastkey == 'd') {
      area().delete_record();
      return Value::number(kDbeditRefresh);
    }
    return Value();
  };
  type({kDown, 'c', 'd', kEsc});
  ASSERT_TRUE(browse());
  EXPECT_TRUE(area().deleted());
  EXPECT_EQ(rtrim(text(5, 1, 10)), "CHANGED");
  EXPECT_EQ(rtrim(text(6, 1, 10)), "R3");
  EXPECT_EQ(highlighted_row(), 1);

  // With the deleted setting on, a redraw leaves the marked record out.
  settings().deleted = true;
  area().go_top();
  display.push_key(kEnter);
  ASSERT_TRUE(browse(""));
  EXPECT_EQ(rtrim(text(4, 1, 10)), "R1");
  EXPECT_EQ(rtrim(text(5, 1, 10)), "R3");
  EXPECT_EQ(rtrim(text(7, 1, 10)), "");
}

TEST_F(BrowseTest, AppendModeOffersABlankRowAfterTheLastRecord) {
  open_people(3);
  int blank_row = -1;
  std::string blank_text;
  on_call = [&](const UdfCall& c) {
    if (c.mode == kDbeditKey && c.lastkey == 'a') return Value::number(kDbeditAppend);
    if (c.mode == kDbeditIdle && c.eof) {
      blank_row = highlighted_row();
      blank_text = text(4 + blank_row, 1, 10);
    }
    return Value();
  };
  // Append mode on, Up, Down, Down, append mode off.
  type({'a', kUp, kDown, kDown, 'a', kEsc});
  ASSERT_TRUE(browse());
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_TRUE(calls[1].lastkey == 'a' && !calls[1].eof);
  EXPECT_EQ(calls[2].recno, 3);  // Up from the blank row goes to the last record
  EXPECT_FALSE(calls[2].eof);
  EXPECT_TRUE(calls[3].eof);     // Down goes back onto the blank row
  EXPECT_EQ(calls[4].mode, kDbeditBottom);  // and no further
  EXPECT_TRUE(calls[4].eof);
  EXPECT_FALSE(calls[6].eof);    // append mode off: back on the last record
  EXPECT_EQ(calls[6].recno, 3);
  EXPECT_EQ(blank_row, 3);
  EXPECT_EQ(blank_text, std::string(10, ' '));
  EXPECT_EQ(area().lastrec(), 3);
}

TEST_F(BrowseTest, AppendedRecordAndStuffedKeyReachTheUserFunction) {
  // The menu editor's Ctrl-N: append, stuff the private code 141, ask for a redraw.
  open_people(3);
  on_call = [this](const UdfCall& c) {
    if (c.mode == kDbeditKey && c.lastkey == kCtrlN) {
      area().append_blank();
      KEYBOARD(std::string(1, static_cast<char>(141)));
      return Value::number(kDbeditRefresh);
    }
    return Value();
  };
  type({kCtrlN, kEsc});
  ASSERT_TRUE(browse());
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[2].mode, kDbeditKey);
  EXPECT_EQ(calls[2].lastkey, 141);
  EXPECT_EQ(calls[2].recno, 4);
  // The new blank record is drawn below the others and is the current row.
  EXPECT_EQ(highlighted_row(), 3);
  EXPECT_EQ(rtrim(text(6, 1, 10)), "R3");
}

TEST_F(BrowseTest, HotKeysSeeTheBrowseAsTheWaitingProcedure) {
  open_people(2);
  std::string waiting;
  register_procedure("T_HOT", [&waiting](std::vector<Value>& args) {
    waiting = args[0].text();
    return Value::character("");
  });
  set_hot_key(-4, "T_HOT");
  display.push_keys({-4, kEsc});
  ASSERT_TRUE(browse(""));
  EXPECT_EQ(waiting, "DBEDIT");
}

TEST_F(BrowseTest, UserFunctionFindsTheCursorOnTheCurrentCell) {
  open_people(3);
  int row = -1;
  int col = -1;
  on_call = [&](const UdfCall& c) {
    if (c.mode == kDbeditKey) {
      row = screen().cursor_row();
      col = screen().cursor_col();
    }
    return Value();
  };
  type({kDown, kRight, kRight, kEsc});
  ASSERT_TRUE(browse());
  EXPECT_EQ(row, 5);
  EXPECT_EQ(col, 23);
}

TEST_F(BrowseTest, AColumnWiderThanTheWindowIsCutAndShownAlone) {
  open_people(2);
  type({kRight, kEsc});
  ASSERT_TRUE(browse("T_UDF", 12, 20, strings({"NAME+NAME+NAME", "QTY"})));
  // 19 columns of window: the 30-character column is cut; Right shows QTY alone.
  EXPECT_EQ(calls.front().column, 1);
  EXPECT_EQ(calls.back().column, 2);
  EXPECT_EQ(text(2, 1, 20), pad("QTY", 20));
  EXPECT_EQ(text(4, 1, 20), pad("  1.50", 20));
}

TEST_F(BrowseTest, RunsOnlyWithColumns) {
  EXPECT_FALSE(browse(""));  // no table, no column list
  open_people(1);
  EXPECT_FALSE(browse("", 12, 78, strings({""})));
  display.push_key(kEsc);
  EXPECT_TRUE(browse("", 12, 78, strings({"NAME", ""})));
  EXPECT_EQ(rtrim(text(2, 1, 20)), "NAME");
}

TEST_F(BrowseTest, CalledByNameWithTheShellsArguments) {
  open_people(2);
  Value fields = Value::array(static_cast<size_t>(area().fcount()));
  area().afields(&fields, nullptr, nullptr, nullptr);
  std::vector<Value> args{Value::number(2),       Value::number(1),       Value::number(12),
                          Value::number(78),      fields,                 Value::character("T_UDF"),
                          Value::character(""),   Value::character(""),   Value::character(kHeadSep),
                          Value::character(kColSep), Value::character(kFootSep)};
  type({kDown, kEsc});
  const Value result = call_procedure("DBEDIT", args);
  ASSERT_TRUE(result.is_logical());
  EXPECT_TRUE(result.boolean());
  EXPECT_EQ(rtrim(text(2, 1, 20)), "NAME         QTY");  // empty headings: the field names
  EXPECT_EQ(calls.size(), 3u);
  EXPECT_EQ(area().recno(), 2);
}

TEST_F(BrowseTest, FollowsTheIndexAndFilterAndRedrawsAMovedRecordOnItsRow) {
  open_people(6);
  index_on("STR(1000-QTY,8,2)", dir.file("DESC"));  // QTY from the largest
  area().set_filter("OK", [this] { return area().get_field(3).boolean(); });
  area().go_top();
  std::vector<std::string> before;
  on_call = [&](const UdfCall& c) {
    if (c.mode == kDbeditKey && c.lastkey == 'k') {
      for (int r = 0; r < 3; ++r) before.push_back(rtrim(text(4 + r, 1, 10)));
      area().put_field(1, Value::number(0.5));  // R3 moves to the end of the order
      return Value::number(kDbeditRefresh);
    }
    return Value();
  };
  type({kDown, 'k', kEsc});
  ASSERT_TRUE(browse());
  EXPECT_EQ(before, (std::vector<std::string>{"R5", "R3", "R1"}));
  EXPECT_EQ(area().recno(), 3);
  EXPECT_EQ(highlighted_row(), 1);
  EXPECT_EQ(rtrim(text(4, 1, 10)), "R1");
  EXPECT_EQ(rtrim(text(5, 1, 10)), "R3");
  EXPECT_EQ(rtrim(text(6, 1, 10)), "");
}

// Pages through a table of a million records in the order of an index (the reverse of
// record order) with three counted columns: each page evaluates exactly the cells on the
// screen, and the pointer visits only the records around the window.
TEST_F(BrowseTest, PagingAMillionIndexedRecordsEvaluatesOnlyTheCellsOnScreen) {
  const std::vector<FieldDesc> fields =
      testing::with_offsets({{"ID", 'N', 8, 0, 0}, {"CODE", 'C', 8, 0, 0}, {"NAME", 'C', 20, 0, 0}});
  const std::string path = dir.file("BIG.DBF");
  constexpr int64_t kRecords = 1'000'000;
  char code[32];
  ASSERT_TRUE(testing::write_bulk_table(path, fields, kRecords, [&](int64_t n, std::string& rec) {
    std::snprintf(code, sizeof code, "%08lld", static_cast<long long>(kRecords - n));
    testing::put_raw(rec, fields[0], std::to_string(n));
    testing::put_raw(rec, fields[1], code);
    testing::put_raw(rec, fields[2], "name " + std::to_string(n));
  }));
  area().use(path, true);
  index_on("CODE", dir.file("BIG"));
  ASSERT_EQ(area().recno(), kRecords);  // the first in key order

  int64_t evaluations = 0;
  int64_t visits = 0;
  register_procedure("T_COUNT", [&evaluations](std::vector<Value>& args) {
    ++evaluations;
    return args[0];
  });
  area().set_filter(".T.", [&visits] {
    ++visits;
    return true;
  });
  area().go_top();
  std::vector<std::pair<int64_t, int64_t>> at_idle;  // evaluations, visits
  on_call = [&](const UdfCall& c) {
    if (c.mode != kDbeditKey) at_idle.emplace_back(evaluations, visits);
    return Value();
  };
  type({kPgDn, kPgDn, kPgDn, kPgDn, kPgDn, kCtrlPgDn, kPgUp, kEsc});
  ASSERT_TRUE(browse("T_UDF", 12, 78, strings({"T_COUNT(ID)", "T_COUNT(CODE)", "T_COUNT(NAME)"})));
  ASSERT_EQ(at_idle.size(), 8u);
  constexpr int kRows = 8;
  constexpr int kCells = kRows * 3;
  for (size_t i = 1; i < at_idle.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(at_idle[i].first - at_idle[i - 1].first, kCells);
    // The pointer walks the window once for the keys and once more after the user
    // function: a few times the rows, never the table.
    EXPECT_LE(at_idle[i].second - at_idle[i - 1].second, 6 * kRows);
  }
  // After the last record in key order (record 1) and one page up, the window shows
  // records 16 to 9 and the current one is record 9.
  EXPECT_EQ(area().recno(), kRows + 1);
  EXPECT_EQ(text(4, 1, 11), "         16");
  EXPECT_EQ(text(11, 1, 11), "          9");
}

}  // namespace
}  // namespace zirm
