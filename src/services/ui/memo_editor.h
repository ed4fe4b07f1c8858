// The memo editor: edits a text in a window of the screen and returns it.
#pragma once

#include <optional>
#include <string>

#include "base/code_pages.h"

namespace zirm {

// The modes the editor gives its user function, and the answers it takes besides a key
// code whose action to perform.
enum MemoeditMode { kMemoeditIdle = 0, kMemoeditKey = 1, kMemoeditKeyChanged = 2, kMemoeditInit = 3 };
enum MemoeditAnswer {
  kMemoeditDefault = 0,
  kMemoeditIgnore = 32,
  kMemoeditToggleWrap = 34,
  kMemoeditToggleScroll = 35,
};

struct MemoeditArgs {
  std::string text;
  int top = 0;
  int left = 0;
  std::optional<int> bottom;  // missing: the last row
  std::optional<int> right;   // missing: the last column
  bool editable = true;
  std::string user_function;       // "" for none
  std::optional<int> line_length;  // missing: the window width less one (at least 5)
  std::optional<int> tab_size;     // missing: 4
  int line = 1;                    // the line the cursor starts on (from 1)
  int column = 0;                  // its column in that line (from 0)
  int window_row = 0;              // the window row and column (from 0) it is shown at
  int window_column = 0;
  // The code page of the text (a table's memo keeps its table's): the window shows its
  // characters, and a typed character the code page lacks is refused with a tone.
  CodePage page = CodePage::k437;
};

// MEMOEDIT: the edited text when the user saves with Ctrl-W (the text as given when it is
// not editable), the text as given when the user leaves with Esc.
std::string MEMOEDIT(const MemoeditArgs& args);

}  // namespace zirm
