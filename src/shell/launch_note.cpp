/*
 * Turns the exit status of a launched command into a status-row note. start_failure_note looks the
 * status up in kStartFailures and builds the text, or returns an empty string for any other
 * status. show_start_failure reads the last overlay report and writes that text over the screen's
 * last row. It then asks the keyboard layer to restore that row on the next key.
 */
#include "shell/launch_note.h"

#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "services/console/keyboard.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "shell/overlay.h"
#include "support/screen_helpers.h"

namespace zirm {

namespace {

// What the command processor's exit status says about the command.
struct StartFailure {
  int exit_code;
  const char* reason;
};
constexpr StartFailure kStartFailures[] = {
    {126, "cannot be run"},
    {127, "not found"},
};

}  // namespace

std::string start_failure_note(std::string_view command, int exit_code) {
  for (const StartFailure& f : kStartFailures) {
    if (f.exit_code != exit_code) continue;
    // Example: command "ls" with status 127 gives "Could not start ls: not found (exit code 127)".
    return "Could not start " + std::string(command) + ": " + f.reason + " (exit code " + std::to_string(exit_code) +
           ")";
  }
  return {};
}

void show_start_failure(std::string_view command) {
  const OverlayReport& run = overlay_last_report();
  // An interactive command processor ends with the status of the last command typed.
  if (!run.ran || run.request.command.empty()) return;
  const std::string note = start_failure_note(command, run.exit_code);
  if (note.empty()) return;
  const int row = screen().max_row();
  // The row is saved before the note overwrites it; the callback captures row and image by value
  // because it runs after this function has returned.
  const std::string saved = SAVESCREEN(row, 0, row, kScreenCols - 1);
  set_scheme_color("WHITE");
  clear_to_eol(row, 0);
  // Cut to the screen width, so a long command name cannot run past the row.
  say(row, 0, note.substr(0, static_cast<size_t>(kScreenCols)));
  on_next_key([row, saved] { RESTSCREEN(row, 0, row, kScreenCols - 1, saved); });
}

}  // namespace zirm
