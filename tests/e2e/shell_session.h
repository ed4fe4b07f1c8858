// Driving the real program in the pseudo-terminal: a folder of its own, its table files
// read and patched byte by byte, the way past the banner to the main menu and the way out.
#pragma once

#include <string>
#include <vector>

#include "menu_screen.h"
#include "pty_harness.h"
#include "support_lib/scratch_dir.h"

namespace zirm::e2e {

inline constexpr int kSlow = 20000;  // start-up makes every file, the help index included

using testing::read_file;
using testing::ScratchDir;

void write_at(const std::string& path, long offset, const std::string& bytes);
// A little-endian number of `n` bytes at `at`.
unsigned le(const std::string& b, size_t at, int n);
// Where a field lies in each record (offset from the record's start, width); width 0 and
// a failure when the table has no such field.
struct FieldSlot {
  unsigned offset = 0;
  unsigned width = 0;
};
FieldSlot field_slot(const std::string& table, const std::string& field);
// The values of a field in every record, read straight from the table file.
std::vector<std::string> field_values(const std::string& path, const std::string& field);
// Writes a character field of one record (0-based) straight into the table file.
void set_field(const std::string& path, unsigned record, const std::string& field, std::string value);

// A menu entry written straight into the menu table.
struct Entry {
  std::string program;
  std::string prog_name;  // the command
  std::string location;
  std::string password;
};
// Replaces the records of a menu table made by the program with these entries, in this
// order (the index is then out of date: the INDEX word rebuilds it).
void write_entries(const std::string& path, const std::vector<Entry>& entries);

// Sets a character variable of a memory-variable file (a ZIRMMENU.CFG the program made)
// to a new text, keeping every other entry; the variable is added when the file has none.
void set_config_text(const std::string& path, const std::string& name, const std::string& value);

// Holds a table the way another copy's open does, for as long as it lives: an
// open-file-description lock on the sharing byte, a read lock as a shared open takes, a
// write lock as an exclusive one does.
class SharingHold {
 public:
  SharingHold(const std::string& path, bool exclusive);
  ~SharingHold();
  SharingHold(const SharingHold&) = delete;
  SharingHold& operator=(const SharingHold&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// The terminal as the program found it: the normal screen, the cursor shown, line mode.
void expect_terminal_restored(const PtySession& s);

// The program with these command-line words, started in `dir` on a fixed date.
PtyOptions shell(const ScratchDir& dir, std::vector<std::string> words = {}, std::string sound = "off");
// Adds a failure showing the screen; returns false.
bool fail_with_screen(const PtySession& s, const char* what);
// Past the banner to the main menu, drawn whole.
bool reach_menu(PtySession& s);
// Until the program has sent nothing for `quiet_ms` (the clock ticks once a second), so
// that a picture of the screen is not taken halfway through drawing it.
bool wait_quiet(PtySession& s, int quiet_ms = 150);
bool wait_bar(PtySession& s, const std::string& prefix);
// Esc to "Exit", Enter, "QUIT? (Y/N)" answered Y: the program ends with `code` and a
// clean terminal.
void quit(PtySession& s, int code = 0);
// Chooses "Misc Routines" from anywhere: Esc to "Exit", then two entries up.
void choose_misc(PtySession& s);
// Chooses "Configuration" from anywhere (Esc to "Exit", then one entry up) and logs in as
// `user`; true once the configuration menu shows.
bool open_configuration(PtySession& s, const std::string& user);
std::string trimmed(std::string s);
// Adds a user with the administration tool, the password on its standard input; `args`
// are the tool's further words (options and the quoted name).
void add_user(const ScratchDir& dir, const std::string& password, const std::string& args);

}  // namespace zirm::e2e
