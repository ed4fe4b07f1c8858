/*
 * Tests reset_runtime_state. One call undoes state set on every floor and removes installed
 * devices. Resets run from the top floor down, and a second registration under a name replaces the
 * first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/runtime_state.h"
#include "platform/clock.h"
#include "platform/headless_display.h"
#include "services/console/keyboard.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/settings.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "services/ui/forms.h"
#include "shell/overlay.h"
#include "support_lib/scratch_dir.h"

namespace zirm {
namespace {

// Returns names.size() when the name is absent, which the ASSERT_LT below relies on to report a
// missing floor.
size_t position(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// One call puts back the state of every floor, and takes away what a test installed.
TEST(RuntimeState, OneResetPutsEveryFloorBack) {
  testing::ScratchDir dir;
  // Starts from a known state so that only the changes made below are measured.
  reset_runtime_state();
  HeadlessDisplay device;
  ManualClock clock;
  attach_display(&device);
  set_clock_source(&clock);
  memvars().assign("LEFT", Value::character("over"));
  settings().exact = true;
  set_exit_code(7);
  set_neterr(true);
  set_error_handler([](const ErrorInfo&) { return Value::logical(false); });
  ASSERT_EQ(create_table(dir.file("T.DBF"), {{"NAME", 'C', 10, 0, 0}}), 0);
  workareas().select(3);
  workareas().current().use(dir.file("T.DBF"));
  typeahead_push('x');
  memvars().assign("V", Value::character("abc"));
  place_field(1, 1, "V");
  set_overlay_runner([](const CommandRequest&) { return CommandOutcome{}; });
  say(2, 2, "drawn");

  // The single call under test.
  reset_runtime_state();

  EXPECT_EQ(memvars().find("LEFT"), nullptr);
  EXPECT_FALSE(settings().exact);
  EXPECT_EQ(exit_code(), 0);
  EXPECT_FALSE(neterr());
  EXPECT_EQ(workareas().selected(), 1);
  EXPECT_FALSE(workareas().area(3).used());
  EXPECT_EQ(typeahead_size(), 0u);
  EXPECT_EQ(pending_field_count(), 0u);
  // The display and clock the test installed are replaced by others.
  EXPECT_NE(&display(), static_cast<Display*>(&device));
  EXPECT_NE(&clock_source(), static_cast<Clock*>(&clock));
  // The text drawn at row 2, column 2 is blanked.
  EXPECT_EQ(screen().text(2, 2, 5), "     ");
}

TEST(RuntimeState, TheTopFloorIsResetFirst) {
  const std::vector<std::string> names = runtime_state_names();
  // Shell, modules, shared floor, support, widgets, console, data, expressions, core, platform.
  const std::vector<std::string> floors = {"overlay",    "video_state", "index_progress", "file_handles",
                                           "forms",      "screen",      "work_areas",     "expressions",
                                           "memory_variables", "drives"};
  // Compares each adjacent pair of floors, listed from the top floor down.
  for (size_t i = 0; i + 1 < floors.size(); ++i) {
    ASSERT_LT(position(names, floors[i]), names.size()) << floors[i];
    EXPECT_LT(position(names, floors[i]), position(names, floors[i + 1])) << floors[i] << " " << floors[i + 1];
  }
}

// The reset closures below add to this counter.
int g_resets = 0;

TEST(RuntimeState, ARegistrationUnderTheSameNameReplacesTheFirst) {
  register_state_reset("t_counter", StateFloor::Support, [] { g_resets += 1; });
  register_state_reset("t_counter", StateFloor::Support, [] { g_resets += 10; });
  g_resets = 0;
  reset_runtime_state();
  // 10 rather than 11 or 1 shows that only the second closure ran.
  EXPECT_EQ(g_resets, 10);
  const std::vector<std::string> names = runtime_state_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "t_counter"), 1);
  // Leaves an empty closure under the name, so the resets of later tests no longer touch g_resets.
  register_state_reset("t_counter", StateFloor::Support, [] {});
}

}  // namespace
}  // namespace zirm
