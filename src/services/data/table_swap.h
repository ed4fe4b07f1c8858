// Putting a rebuilt table in place of another (a changed structure): the name always
// leads to a whole table, the old one or the new one, and the memo file that goes with
// it, even when the program is killed half-way.
//
// The table file, its memo file and its indexes cannot be renamed together in one step,
// so the swap leaves a note beside the table first: "<table file>.swap", naming the file
// that is to take the table's name (by its identity, which a rename keeps), where the new
// memo file waits ("<table file>.memo" beside the table) and the indexes whose new files
// wait beside them ("<index file>.new"). Then the new table takes the name in one rename,
// then the waiting memo file takes the memo name (or the old memo file is removed when
// the new table has no memo field, or stays when the new table keeps it), then each
// waiting index takes its name, then the note goes. A swap cut short is mended when the
// table is next opened: when the name already leads to the new table, the waiting memo
// file and indexes are put in place; otherwise the swap is undone (the waiting files are
// removed and the old table and indexes stay as they were). The mending runs only while
// nobody has the table open, so a swap still in progress elsewhere is never touched.
#pragma once

#include <string>
#include <vector>

namespace zirm {

class File;

// Puts the table `new_table` (with the memo file `new_memo`, "" when it has none) in the
// place of the table at `target` (Linux paths). The caller holds `target` open exclusive.
// The new files may lie on another file system (they are then copied beside the target
// first); they no longer exist under their own names afterwards. The new table is held
// exclusive from before it takes the name until this returns. Raises the open error or
// "disk full" when a file cannot be made or written; the target is then as it was.
void swap_in_table(const std::string& new_table, const std::string& new_memo, const std::string& target);

// What a swap of a table already written beside its target (PACK, ZAP) brings along.
struct StagedSwap {
  bool new_memo = false;             // a new memo file waits at swap_memo_path(); else the old one stays
  std::vector<std::string> indexes;  // index files (beside the table) whose new files wait at swap_index_path()
};

// Puts the table `staged`, written whole under its temporary name beside `target` and held
// exclusive (see write_staged()), in the place of `target` with the waiting memo file and
// indexes of `what`, through the note above. Raises the open error or "disk full" when the
// note cannot be written or the table cannot take the name; the target and its files are
// then as they were, and the waiting files are the caller's to remove.
void swap_in_staged(File& staged, const std::string& target, const StagedSwap& what);

// Finishes or undoes a swap of `target` that was cut short (see above). Does nothing
// when there is none, or when another opener holds the table.
void mend_table_swap(const std::string& target);

// The note and the waiting memo file of a swap of `target`.
std::string swap_note_path(const std::string& target);
std::string swap_memo_path(const std::string& target);
// Where the new file of an index waits during a swap.
std::string swap_index_path(const std::string& index);

}  // namespace zirm
