// The filter, LOCATE, DELETE FOR and the commands that work through a whole table:
// COPY TO (table, SDF, DELIMITED), COPY STRUCTURE [EXTENDED], CREATE [FROM], APPEND FROM
// (table, SDF, DELIMITED) and SORT TO.
//
// Scope: a command that works "through the table" starts at the first record in the
// current order (controlling index, filter) and moves with SKIP 1 until end-of-file;
// records marked deleted take part. A FOR condition is evaluated on each record and must
// give a logical value ("type mismatch" otherwise). Each command leaves the same area
// current as before; the areas it opens for itself (251 to 255) are closed again.
//
// Files written whole (tables, text files) are made under a temporary name beside the
// target and put in its place only when complete, so an interruption leaves the old file
// or the new one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zirm {

class WorkArea;

enum class CopyFormat { Table, Sdf, Delimited };

// SET FILTER TO condition: every later move of the current area (GO TOP, GO BOTTOM, SKIP,
// SEEK, the scope of the commands) passes over records for which it is false; GOTO is
// not filtered. An empty text removes the filter.
void set_filter(std::string_view condition);

// LOCATE FOR condition: stores it for the area, then stops on the first record in scope
// where it is true (FOUND() true) or on the phantom record (EOF() true, FOUND() false).
bool locate(std::string_view condition);
// The condition of the area's last LOCATE ("" when none).
std::string locate_condition();

// DELETE FOR condition: marks deleted every record in scope for which it is true.
// Returns the number of records marked.
int64_t delete_for(std::string_view condition);

// COPY TO file [SDF | DELIMITED] [FOR condition]. ".DBF" (tables) or ".TXT" (text) is
// added to a name without extension; an existing file is replaced. Returns the number of
// damaged memos copied (each as what could be read of it, Table::memo_at()).
int64_t copy_to(std::string_view file, CopyFormat format = CopyFormat::Table, std::string_view condition = {});
// COPY STRUCTURE TO file: a new table with the same fields and no records.
void copy_structure(std::string_view file);
// COPY STRUCTURE EXTENDED TO file: a structure table describing the current table.
void copy_structure_extended(std::string_view file);
// CREATE file: an empty structure table.
void create_structure(std::string_view file);
// CREATE file FROM structure-file: a new, closed table whose fields the structure
// table's records give.
void create_from(std::string_view file, std::string_view structure_file);

// APPEND FROM file [SDF | DELIMITED] [FOR condition]: appends to the current table. A
// source table is read in record-number order and copied by field name; text files are
// read line by line. Returns the number of damaged memos copied, as copy_to() does.
int64_t append_from(std::string_view file, CopyFormat format = CopyFormat::Table, std::string_view condition = {});

// APPEND FROM an open table: appends to the current table every record of the source
// area in record-number order (filter, index and deleted setting do not apply), copying
// the fields whose names exist in both by the rules of the copy commands and the deleted
// marks. Fields of the same definition keep their stored text exactly (a blank number
// stays blank, a logical its letter); memo texts are copied into the target's memo file.
// A change of kind that cannot be copied raises "type mismatch", a number that no longer
// fits "field numeric overflow"; records appended before the failure stay. The structure
// change of the utilities copies its records through this while it holds the source
// table exclusive.
void append_from_area(WorkArea& source);

// SORT TO file ON field: a new table with every record in scope in ascending order of
// the field (a non-memo field of the current table).
void sort_to(std::string_view file, std::string_view field);

// Per-area state of the record-scope commands, kept with the area's indexes.
struct AreaConditions {
  std::string locate_text;
};
// The state of an area that holds a table (nullptr for an empty area).
AreaConditions* area_conditions(WorkArea& area);

}  // namespace zirm
