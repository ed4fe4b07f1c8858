// Shared set-up of the table tests: a scratch directory, and the runtime state (work areas,
// settings, error procedures ...) reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "base/runtime_state.h"
#include "services/core/errors.h"
#include "services/core/settings.h"
#include "services/data/memo_file.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "support_lib/scratch_dir.h"

namespace zirm::testing {

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_runtime_state(); }
  void TearDown() override { reset_runtime_state(); }

  WorkArea& area() { return workareas().current(); }

  // Creates a table in the scratch directory and returns its path.
  std::string make_table(const std::string& name, const std::vector<FieldDesc>& fields) {
    const std::string path = dir.file(name);
    EXPECT_EQ(create_table(path, fields), 0);
    return path;
  }

  // The three header date bytes for today.
  static std::string today_bytes() {
    const std::time_t now = std::time(nullptr);
    const std::tm* tm = std::localtime(&now);
    return std::string{static_cast<char>(tm->tm_year % 100), static_cast<char>(tm->tm_mon + 1),
                       static_cast<char>(tm->tm_mday)};
  }

  // Runs an independent reader script from tests/tools with Debian's python3.
  static std::string python_tool(const std::string& script, const std::string& args, int* status = nullptr) {
    return run_command("/usr/bin/python3 " ZIRM_TEST_TOOLS_DIR "/" + script + " " + args + " 2>&1", status);
  }

  // APPEND BLANK, then the values into the first fields in order.
  void append_values(const std::vector<Value>& values) {
    area().append_blank();
    for (size_t i = 0; i < values.size(); ++i) area().put_field(static_cast<int>(i), values[i]);
  }

  ScratchDir dir;
};

inline std::vector<FieldDesc> sample_fields() {
  return {{"NAME", 'C', 10, 0, 0}, {"QTY", 'N', 6, 2, 0}, {"BORN", 'D', 8, 0, 0},
          {"OK", 'L', 1, 0, 0},    {"NOTES", 'M', 10, 0, 0}};
}

}  // namespace zirm::testing
