// The screen modes of the configuration (D_SMODE) and the rows the screens use in each:
// one table, so that every screen that depends on the mode reads the same rows.
#pragma once

#include <string>

namespace zirm {

struct ScreenModeRows {
  int mode;              // D_SMODE: 1 (25 rows), 2 (43), 3 (50); 0 stands for any other value
  int rows;              // rows the screen shows
  int setmode;           // the SETMODE argument that gives them; 0: the start-up mode (D_SMODES)
  int status_row;        // the status row, the screen's last
  int key_help_row;      // the key-help line of the module screens, the row above the status row
  int message_row;       // the light-bar menus' message row (centred)
  int menu_list_bottom;  // the main menu's pick list: its last row
  int frame_bottom;      // the main frame: its last row,
  int frame_separator;   // its lower separator,
  int key_hint_row;      // and its key hint
};

// The rows of a screen mode. Any value but 1, 2 and 3 keeps the start-up mode of 25 rows,
// with the rows the original chose for it: status and message rows of 25 rows, the frame
// and the menu list of 50.
const ScreenModeRows& screen_mode_rows(int mode);

// The rows of the configured mode as the screen shows it: those of D_SMODE (1 when it
// holds no number) while the screen has that mode's rows, else those of the mode of the
// rows the screen has (a terminal too short for the saved mode shows the largest that
// fits, and every screen is laid out for it). Any value but 1, 2 and 3 gets 25 rows, in
// which its frame of 50 rows would not fit: it is laid out as mode 1.
const ScreenModeRows& configured_screen_rows();

// The status row of the screen as it is: its last row (24, 42 or 49). Messages, the record
// status, "Someone in the file" and the insert indicator stand there on every screen, also
// on the screens laid out for 25 rows.
int status_row();

// A screen laid out for 25 rows, shown in a 43- or 50-row mode: while the guard lives, the
// 25th row (the status row of 25 rows, which such a screen leaves to status_row()) and the
// rows below it are cleared, so that nothing of the screen underneath shows beside it;
// when it ends they are put back as they were, unless the screen's rows changed meanwhile.
// In 25 rows it does nothing.
class TopRowsScreen {
 public:
  TopRowsScreen();
  ~TopRowsScreen();
  TopRowsScreen(const TopRowsScreen&) = delete;
  TopRowsScreen& operator=(const TopRowsScreen&) = delete;

  // The rows a screen laid out for 25 rows draws on, above its status row.
  static constexpr int kRowsDrawn = 24;

 private:
  int rows_;
  std::string below_;  // the image of the rows cleared
};

}  // namespace zirm
