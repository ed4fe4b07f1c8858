// Shared set-up of the utilities tests: the shell's scratch drive with the public
// variables and colour schemes in place, and small tables written straight into files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "config/colorset.h"
#include "config/config_store.h"
#include "services/console/keyboard.h"
#include "services/core/memvars.h"
#include "services/data/field_desc.h"
#include "shell/shell_fixture.h"
#include "support_lib/bulk_table.h"
#include "support_lib/scratch_dir.h"

namespace zirm::testing {

// Key codes the tests type.
namespace key {
constexpr int kHome = 1, kRight = 4, kUp = 5, kCtrlY = 25, kEnter = 13, kCtrlN = 14, kLeft = 19, kCtrlU = 21, kCtrlW = 23, kDown = 24,
              kEsc = 27;
}

class UtilitiesTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    PUBLIC();
    COLORSET(false);
    display.set_idle_limit_ms(600'000);
  }

  // Writes a table into C:\WORK: one record per row, each row the fields' stored texts
  // (numbers right-aligned); a row whose first text is "*" before the fields is marked
  // deleted.
  void table(const std::string& name, const std::vector<FieldDesc>& fields,
             const std::vector<std::vector<std::string>>& rows) {
    const std::vector<FieldDesc> laid = with_offsets(fields);
    ASSERT_TRUE(write_bulk_table(work(name), laid, static_cast<int64_t>(rows.size()), [&](int64_t n, std::string& r) {
      std::vector<std::string> row = rows[static_cast<size_t>(n - 1)];
      if (!row.empty() && row.size() == laid.size() + 1 && row[0] == "*") {
        r[0] = '*';
        row.erase(row.begin());
      }
      for (size_t i = 0; i < laid.size() && i < row.size(); ++i) put_raw(r, laid[i], row[i]);
    }));
  }

  // Types the keys (codes) and the text as a person does, a little apart, so that the
  // screens see the moments without a key waiting (the browse's idle calls).
  void keys(std::initializer_list<int> codes) {
    for (int c : codes) display.push_key(c, kTypingMs);
  }
  void type(const char* text) {
    for (const char* p = text; *p; ++p) display.push_key(static_cast<unsigned char>(*p), kTypingMs);
  }
  static constexpr int64_t kTypingMs = 40;

  static std::string var(const char* name) { return text_var(name); }
};

}  // namespace zirm::testing
