// What the operations of the utilities share among themselves: the help key, file-name
// rules on the file part of a path, the data directory, and the table-name form.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zirm {
class WorkArea;
}

namespace zirm::utilities {

// F1 calls the context help while a list waits, once the help is part of the program.
void bind_help_key();
void unbind_help_key();

// The rules that cut a name at a "." look at the file part only, never at a directory
// such as /srv/data.v2/. The directory part ends with its last "/", "\" or ":".
std::string directory_part(std::string_view path);
std::string file_part(std::string_view path);
// Whether the file part has a ".".
bool has_dot(std::string_view path);
// The path without the extension of its file part (from the file part's last ".", so
// that a Linux name with several dots keeps all but its extension).
std::string without_extension(std::string_view path);

// D_DBLOC without trailing blanks: the directory every typed table name is looked for in.
std::string data_dir();

// Whether a file (never a directory) exists under the DOS name.
bool file_exists(std::string_view name);
// Whether the table exists under the name or the name + ".DBF".
bool table_exists(std::string_view name);
// The name itself when a file has it, else the name + ".DBF" (the table a typed name
// means).
std::string table_file_name(std::string_view name);

// The files an operation writes under a typed name, as Linux paths matched to existing
// files whatever their case: the name with `extension` added when its file part has none,
// and for a table the memo file beside it.
std::vector<std::string> written_files(std::string_view typed, std::string_view extension, bool with_memo);
// Whether a file or a directory is at one of the paths.
bool anything_at(const std::vector<std::string>& paths);
// Whether one of the paths is the table's own file or its memo file, under whatever name
// (another case, another path, another link to it).
bool is_table_or_its_memo(const std::vector<std::string>& paths, std::string_view table);

// THEDB := 50 blanks; writes the label at (row, col) and reads THEDB right after it with
// the picture "@S30" and the table picker as validation. False after Esc.
bool read_table_name(int row, int col, std::string_view label = "Enter Database Name: ");
// THEDB := D_DBLOC + THEDB trimmed (upper-cased when asked); returns it.
std::string table_in_data_dir(bool upper_case);
// Whether the name (or the name + ".DBF", as ISDBF takes it) is a table the program can
// use. One that exists but cannot be used is told on the status row with its name and the
// reason ("CUST.DBF has a damaged header"); a missing one is not (the picker told).
bool usable_table(std::string_view name);
// The same for a file of the name exactly as typed (the source of APPEND FROM).
bool usable_table_file(std::string_view file);

// Declares the private variables of an operation's forms, visible to the procedures its
// validation strings call: THEDB and FILTER (empty texts), and DUMMY, the argument the
// strings "FILT(dummy)", "funique(dummy)" and "fnew(dummy,I)" pass and nobody reads.
void declare_form_variables();

// The field strip (FSCROLL1) of the table open in the area.
void show_field_strip(WorkArea& area);

// The file list of ERASE, TYPE and the simple editor: the files of the current directory
// (never D_DBLOC) in the table picker's panel, under the operation's title. The name
// picked, whole (a Linux name longer than 12 characters is shown cut, and used whole), or
// "" after Esc, when the pending fields are discarded.
enum class FileListTitle { Erase = 0, Type = 1, Edit = 2 };
std::string pick_file_here(FileListTitle title);

// Blanks of the length (the width an entry field starts with).
std::string blanks(int n);

}  // namespace zirm::utilities
