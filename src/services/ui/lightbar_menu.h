// Light-bar menus: prompts written on the screen, of which the user chooses one with the
// cursor keys, Enter or the prompt's first letter, and the message row that shows the
// current prompt's message. The prompt list and the message row are process-wide.
#pragma once

#include <string_view>

namespace zirm {

// At most this many prompts make one menu; further ones are ignored.
constexpr int kMaxPrompts = 32;

// Set-message-row: the row the prompts' messages go to (0: no messages; a row beyond the
// screen is the last row), centred in 80 columns when `centre` is set.
void set_message_row(int row, bool centre = false);

// Add-prompt: writes the text at (row, col) in the standard colour and adds it, with its
// message, to the prompt list.
void add_prompt(int row, int col, std::string_view text, std::string_view message = {});

// Menu-to: runs the menu on the prompt list and empties it. Starts on the prompt the
// variable names when it holds a number from 1 to the number of prompts, else on the
// first; the variable follows the light bar (hot-key procedures see it) and ends holding
// the chosen prompt's number, or 0 after Esc. Returns the same number.
int menu_to(std::string_view variable);

// The shell's yes/no questions: the prompts "Y" at (row, col) and "N" two columns to its
// right, the light bar first on "Y" when `start_on_yes`; Y or N chooses at once, Enter
// takes the highlighted one.
enum class YesNo { Escaped = 0, Yes = 1, No = 2 };
YesNo ask_yes_no(int row, int col, bool start_on_yes);

}  // namespace zirm
