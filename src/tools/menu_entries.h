// The menu table ZIRMMENU.DBF as the menu-keeping tool keeps it: found where the shell
// finds it, opened shared with its index as the shell opens it, entries added, replaced
// and removed under the file lock the shell's launches and editor respect, so that
// running shells see each change. Entries are exchanged as tab-separated text (UTF-8):
// a header line, then one line per entry. Every operation returns "" when done, or the
// reason it was refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zirm::entries {

// One entry as the tool shows and takes it: never its password.
struct Entry {
  std::string program;   // the name the menu shows, and the key
  std::string command;   // PROG_NAME
  std::string desc;
  std::string location;
  bool has_password = false;
};

// The header line of the exchanged text, and the fields it names.
inline constexpr const char* kExportHeader = "PROGRAM\tPROG_NAME\tDESC\tLOCATION";

// The DOS path of the menu table (without extension) for a shell started in the current
// directory: in the data directory that ZIRMMENU.CFG there names.
std::string locate(std::string* dos_path);

// The entries whose records are not marked deleted, in program-name order.
std::string list(const std::string& table, std::vector<Entry>* entries);

// Turns an entry's texts as typed or read (UTF-8) into the table's code page, blanks at
// their ends dropped (at both ends of the name); what is wrong when one cannot be held.
std::string decode_entry(Entry* entry);

// Adds an entry (its texts in the table's code page); a name in use is refused. `password` is "" for none, else stored in
// upper case as the menu editor stores it.
std::string add(const std::string& table, const Entry& entry, const std::string& password);

// Marks the entry's record deleted, then packs the table when it can be had for this
// program alone; `packed` tells whether it was (until then the main menu still lists it).
std::string remove(const std::string& table, const std::string& program, bool* packed);

// One entry as a line of the exchanged text (UTF-8, without the line end).
std::string exchange_line(const Entry& entry);

// The entries as exchanged text: the header line and one line per entry.
std::string export_text(const std::string& table, std::string* text);

// Adds or replaces (by PROGRAM) every entry of the text, all under one file lock, after
// every line was found right; a replaced entry keeps its password and use record, a new
// one has none. The first bad line refuses the whole text ("line N: why") and nothing is
// changed. `added` and `replaced` count what was done.
std::string import_text(const std::string& table, const std::string& text, int64_t* added, int64_t* replaced);

// Whether an entry password can be typed into the launch's field: 1 to 7 printable ASCII
// characters, without blanks at either end.
bool password_acceptable(const std::string& password);

// The widths of the table's fields the entries are checked against.
struct Widths {
  int program = 15;
  int command = 120;
  int desc = 50;
  int location = 120;
};

// The entries of an exchanged text, each checked against the widths; on the first bad
// line, its number and what is wrong ("line 7: ...") and no entries.
std::string parse_text(const std::string& text, const Widths& widths, std::vector<Entry>* entries);

}  // namespace zirm::entries
