// Shared set-up of the help tests: the shell's test folder (drive C: in a scratch
// directory, C:\WORK current), the configuration's variables and colours, and a display
// that keeps a picture of the screen as it was shown when each scripted key was taken.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/scheme_colors.h"
#include "config/colorset.h"
#include "services/console/colors.h"
#include "config/config_store.h"
#include "platform/headless_display.h"
#include "services/console/screen.h"
#include "services/core/memvars.h"
#include "services/core/settings.h"
#include "services/core/value.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "shell/data_files.h"
#include "shell/shell_fixture.h"

namespace zirm::testing {

// The screen as the display showed it when a scripted key was taken.
struct ShownScreen {
  int key = 0;
  std::vector<Cell> cells;
  int rows = 0;

  std::string text(int row, int col, int len) const;
  std::string row_text(int row) const;  // trailing blanks removed
  uint8_t attr(int row, int col) const { return cells[static_cast<size_t>(row * 80 + col)].attr; }
  // Whether any row holds the text.
  bool shows(std::string_view text) const;
  // Whether the row holds the text from the column.
  bool has(int row, int col, std::string_view wanted) const {
    return text(row, col, static_cast<int>(wanted.size())) == wanted;
  }
};

// The attribute a scheme colour variable draws text in (its standard position).
inline uint8_t scheme_attr(std::string_view variable) {
  ColorSetting setting;
  apply_color_string(setting, scheme_color(variable));
  return setting.standard;
}

class RecordingDisplay : public HeadlessDisplay {
 public:
  int read_key(int timeout_ms) override;
  std::vector<ShownScreen> shown;
};

class HelpTest : public ShellTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The help table in C:\WORK (no index yet), made as the first start makes it.
  void make_help_table();
  // A help table record with a note, appended directly.
  void add_note(const std::string& procedure, const std::string& field, const std::string& note);
  struct Record {
    std::string module, procedure, field, note, user;
    int32_t date = 0;
  };
  // Every record of the help table in record order.
  std::vector<Record> records();
  // The screen shown when the n-th scripted key (from 0) was taken.
  const ShownScreen& at_key(size_t n) const { return keys.shown.at(n); }
  size_t at_key_count() const { return keys.shown.size(); }

  RecordingDisplay keys;
};

inline std::string ShownScreen::text(int row, int col, int len) const {
  std::string out;
  for (int c = col; c < col + len && c < 80; ++c) out.push_back(static_cast<char>(cells[static_cast<size_t>(row * 80 + c)].ch));
  return out;
}

inline std::string ShownScreen::row_text(int row) const { return rtrim(text(row, 0, 80)); }

inline bool ShownScreen::shows(std::string_view wanted) const {
  for (int row = 0; row < rows; ++row) {
    if (text(row, 0, 80).find(wanted) != std::string::npos) return true;
  }
  return false;
}

inline int RecordingDisplay::read_key(int timeout_ms) {
  const int key = HeadlessDisplay::read_key(timeout_ms);
  if (key != 0) shown.push_back({key, cells(), rows()});
  return key;
}

inline void HelpTest::SetUp() {
  ShellTest::SetUp();
  attach_display(&keys);
  PUBLIC();
  COLORSET();
  memvars().assign("D_MODULE", Value::character("ZIRMMENU"));
  memvars().assign("D_SMODE", Value::number(1));
  memvars().assign("THEUSER", Value::character("ANN ADMIN"));
  // As the shell starts: no scoreboard on row 0.
  settings().scoreboard = false;
}

inline void HelpTest::TearDown() {
  attach_display(&display);
  ShellTest::TearDown();
}

inline void HelpTest::make_help_table() {
  ASSERT_EQ(create_table(work("ZIRMHELP.DBF"), help_table_fields()), 0);
}

inline void HelpTest::add_note(const std::string& procedure, const std::string& field, const std::string& note) {
  WorkArea& area = workareas().area(200);
  area.use("ZIRMHELP.DBF", true);
  area.append_blank();
  area.put_field(area.field_index("MODULE"), Value::character("ZIRMMENU"));
  area.put_field(area.field_index("CALLPRG"), Value::character(procedure));
  area.put_field(area.field_index("HELPVAR"), Value::character(field));
  area.put_field(area.field_index("HELP_NOTE"), Value::memo(note));
  area.close();
}

inline std::vector<HelpTest::Record> HelpTest::records() {
  std::vector<Record> out;
  WorkArea& area = workareas().area(200);
  area.use("ZIRMHELP.DBF", false, true);
  for (area.go_to(1); !area.eof(); area.skip()) {
    Record r;
    r.module = rtrim(area.get_field(area.field_index("MODULE")).text());
    r.procedure = rtrim(area.get_field(area.field_index("CALLPRG")).text());
    r.field = rtrim(area.get_field(area.field_index("HELPVAR")).text());
    r.note = area.get_field(area.field_index("HELP_NOTE")).text();
    r.user = rtrim(area.get_field(area.field_index("LASTUSER")).text());
    r.date = area.get_field(area.field_index("LASTDATE")).julian();
    out.push_back(r);
  }
  area.close();
  return out;
}

}  // namespace zirm::testing
