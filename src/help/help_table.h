// The help table ZIRMHELP.DBF: one record per help place (module, procedure, input field,
// each 10 characters), its note in the memo field HELP_NOTE, its index ZIRMHELP.NTX on
// MODULE+CALLPRG+HELPVAR. It is kept in \ZIRM when it is there, else in the current
// directory, opened shared in work area 9 for the time of one help call.
#pragma once

#include <string>
#include <string_view>

namespace zirm {

// The work area the help table is opened in (alias I).
inline constexpr int kHelpArea = 9;

// A help place: the three parts of the key, as given (they are padded or cut to 10
// characters when the key is made).
struct HelpPlace {
  std::string module;
  std::string procedure;
  std::string field;
};

// The module's name (D_MODULE, "ZIRMMENU" while the configuration has not set it): the
// first part of every help place and the base name of the module's manual.
std::string help_module();

// The seek key of a place: each part padded with blanks or cut to 10 characters.
std::string help_key(const HelpPlace& place);

// Whether a help table exists, in \ZIRM or in the current directory.
bool help_table_exists();

enum class HelpTableOpen { Opened, Failed, MemoFileMissing };

// Opens the help table shared in work area 9 (made current) with its index (built first
// when it is missing), \ZIRM before the current directory. When neither opens the area is
// closed. A table whose memo file is missing is not opened (the open would end in the
// error screen): MemoFileMissing tells the caller to say so.
HelpTableOpen open_help_table();

// The note of a place as the help shows it.
struct HelpNote {
  std::string text;
  // The memo could not be read whole (ZIRMHELP.DBT damaged): the text is shown empty and
  // never written back, so that nothing is written over what is left of it.
  bool damaged = false;
};

// Positions the open help table on the place's record, appending one (with the three key
// fields) when the place has none yet. The search is made again under the file lock
// before a record is appended, so two stations pressing F1 at the same new place at once
// append one record between them. Returns the record's note.
HelpNote find_or_add_place(const HelpPlace& place);

// Stores the edited note in the current record under its record lock (asked for until
// granted), with today's date and the logged-in user, then commits every open table.
void save_note(std::string_view text);

// Whether the help record the table stands on holds no note: true when no help table is
// open in work area 9, and for a note that cannot be read whole.
bool stored_note_empty();

}  // namespace zirm
