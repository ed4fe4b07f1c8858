/*
 * Runs a test body and records each distinct screen shown at idle points. When the body breaks to
 * recovery, it closes work areas and file handles, restores the first screen, resets output,
 * colour and cursor settings, and releases memory variables before returning.
 */
#include "support_lib/recovery_double.h"

#include "config/colorset.h"
#include "errors/error_screens.h"
#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/memvars.h"
#include "services/core/settings.h"
#include "services/data/workareas.h"
#include "support/clock24.h"
#include "support/file_handles.h"

namespace zirm::testing {

namespace {

std::vector<std::string> screen_text() {
  std::vector<std::string> rows;
  for (int r = 0; r <= screen().max_row(); ++r) rows.push_back(screen().text(r, 0, kScreenCols));
  return rows;
}

void recover(const std::string& first_screen) {
  workareas().close_all();
  close_all_file_handles();
  restore_screen_image(first_screen);
  Settings& s = settings();
  s.device = OutputDevice::Screen;
  s.printer_target.clear();
  s.console = true;
  set_color(scheme_color("WHITE"));
  s.cursor = true;
  UNCLOCK24();
  memvars().release_all();
}

}  // namespace

RecoveryRun run_with_recovery(const std::function<void()>& body) {
  RecoveryRun run;
  const std::string first_screen = save_screen_image();
  set_idle_hook([&run] {
    std::vector<std::string> now = screen_text();
    // A screen is kept only when it differs from the last one kept, so a still screen seen at many
    // idle calls is recorded once.
    if (run.screens.empty() || run.screens.back() != now) run.screens.push_back(std::move(now));
  });
  try {
    run_guarded(body);
  } catch (const BreakToRecovery&) {
    run.recovered = true;
    recover(first_screen);
  }
  set_idle_hook(nullptr);
  return run;
}

std::string screen_row(const std::vector<std::string>& screen, int row) {
  // A row outside the saved screen reads as empty.
  if (row < 0 || static_cast<size_t>(row) >= screen.size()) return "";
  return rtrim(screen[static_cast<size_t>(row)]);
}

}  // namespace zirm::testing
