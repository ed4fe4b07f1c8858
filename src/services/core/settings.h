// The process-wide on/off settings and targets the procedures switch.
#pragma once

#include <string>

#include "base/code_pages.h"

namespace zirm {

enum class OutputDevice { Screen, Printer };

struct Settings {
  bool cursor = true;            // the underline cursor is shown
  bool console = true;           // ? and ?? output reaches the screen
  OutputDevice device = OutputDevice::Screen;  // where positioned writes go
  std::string printer_target;    // "LPT1".."LPT3", a file name, or "" (default printer)
  bool printer = false;          // ? and ?? output also goes to the printer target
  bool menu_wrap = false;        // light-bar menus wrap from the last prompt to the first
  bool scoreboard = true;        // forms show insert/overwrite at row 0, column 60
  bool exact = false;            // "=" between strings compares exactly
  bool exclusive = false;        // USE opens tables for this program alone
  bool deleted = false;          // moves and searches skip records marked deleted
  bool intensity = true;         // form fields not being edited use the unselected colour
  // The code page of the text of tables whose header names none (ZIRM_TABLE_CODEPAGE).
  CodePage table_code_page = CodePage::k437;
};

// The settings the program starts with: the defaults above with what the environment
// sets (ZIRM_TABLE_CODEPAGE).
Settings starting_settings();

// The settings of the running program (read on every move of a table: inline, so that
// reading one costs no call).
inline Settings& settings() {
  static Settings s = starting_settings();
  return s;
}

// Hides the cursor for the life of the guard and puts the setting back on every way out:
// menus, pick lists and browses hide it while they wait.
class CursorHidden {
 public:
  CursorHidden() : was_(settings().cursor) { settings().cursor = false; }
  ~CursorHidden() { settings().cursor = was_; }
  CursorHidden(const CursorHidden&) = delete;
  CursorHidden& operator=(const CursorHidden&) = delete;

 private:
  bool was_;
};

}  // namespace zirm
