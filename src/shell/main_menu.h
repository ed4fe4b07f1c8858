// Floor shell/: the program itself (start-up, main menu, launch, swap-and-run, login,
// banner, main frame, data files, system check). It includes the modules and every floor
// below them; only main.cpp and tools/ stand on it.
//
// The program's entry procedure: the banner, the start-up steps, the main menu loop,
// and the restart after an error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zirm {

// The text of a main-menu entry: PROGRAM cut or padded to 15 characters, 3 blanks, DESC
// cut or padded to 50, 15 blanks and the record number, so that the pick list's 68
// columns show name and description and the record number travels beyond them. The menu
// keeps the record number beside the text as a number, and never reads it back.
std::string menu_entry_text(std::string_view program, std::string_view desc, int64_t recno);
// The columns of an entry's text the pick list shows: the name and the description.
inline constexpr size_t kMenuEntryShown = 68;

// The three fixed entries after the program entries.
inline constexpr std::string_view kMiscEntry = "Misc Routines     Miscellaneous Database Management Tools";
inline constexpr std::string_view kConfigEntry = "Configuration     ZIRM Menu Configuration Settings";
inline constexpr std::string_view kExitEntry = "Exit              Return to DOS";

// What the main loop does with the pick list's answer.
enum class MenuAction {
  MoveToExit,  // Esc, Left or Right: the bar goes to "Exit"
  Login,       // utilities or configuration while nobody is logged in
  Exit,        // "QUIT? (Y/N)"
  Misc,        // the utilities module
  Config,      // the configuration module
  Launch,      // a program entry
  Refuse,      // a fixed entry the user may not use: the refusal tones
};
// The first rule that matches a choice `opt` among `count` entries (the last three fixed)
// for the logged-in user (empty: nobody) and the excluded letters.
MenuAction menu_action(int opt, int count, std::string_view user, std::string_view exclude);

// LOGO: the start-up banner, with "Press any key to continue..." and a wait of at most
// 60 seconds.
void LOGO();

// ZIRMMENU: runs the shell with the command-line words until it ends, which it does by
// throwing ProgramExit (with its exit code, and a message for the terminal).
[[noreturn]] void ZIRMMENU(const std::vector<std::string>& words);

}  // namespace zirm
