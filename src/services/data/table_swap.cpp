#include "services/data/table_swap.h"

#include <memory>
#include <string_view>
#include <vector>

#include "platform/dos_paths.h"
#include "platform/files.h"
#include "services/core/file_io.h"
#include "services/data/table.h"

namespace zirm {

namespace {

constexpr size_t kCopyChunk = 1 << 20;
constexpr std::string_view kNoMemo = "-";
constexpr std::string_view kSameMemo = "=";

// What the note of a swap holds.
struct SwapNote {
  std::string table_identity;  // the file that takes the table's name
  std::string staged_table;    // where that file waits until it does
  std::string staged_memo;     // where the new memo file waits; "-" for none, "=" the old one stays
  std::vector<std::string> indexes;  // the indexes whose new files wait beside them
};

std::string note_text(const SwapNote& n) {
  std::string text = n.table_identity + "\n" + n.staged_table + "\n" + n.staged_memo + "\n";
  for (const std::string& index : n.indexes) text += index + "\n";
  return text;
}

// The directory part of a path, with its final "/".
std::string directory_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Whether a note names only the files a swap of `target` makes: the temporary file
// beside the table and the waiting memo file. Anyone who can write to the directory can
// write a note, so a note that names anything else is not acted on.
bool note_fits(const SwapNote& n, const std::string& target) {
  const std::string dir = directory_of(target);
  const std::string& staged = n.staged_table;
  if (staged.size() <= dir.size() || staged.compare(0, dir.size(), dir) != 0) return false;
  const std::string name = staged.substr(dir.size());
  const bool temp_name = is_own_temp_name(name) && name.ends_with(".TMP") && name.find('/') == std::string::npos;
  if (!temp_name) return false;
  // An index named must lie beside the table, so that a note can move or remove nothing
  // but the waiting files of that folder.
  for (const std::string& index : n.indexes) {
    if (index.size() <= dir.size() || index.compare(0, dir.size(), dir) != 0 ||
        index.find('/', dir.size()) != std::string::npos) {
      return false;
    }
  }
  return n.staged_memo == kNoMemo || n.staged_memo == kSameMemo || n.staged_memo == swap_memo_path(target);
}

bool parse_note(const std::string& text, SwapNote& n) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  if (lines.size() < 3 || lines[0].empty()) return false;
  n = {lines[0], lines[1], lines[2], {}};
  for (size_t i = 3; i < lines.size(); ++i) {
    if (!lines[i].empty()) n.indexes.push_back(lines[i]);
  }
  return true;
}

std::string read_small_file(const std::string& path) {
  OpenResult in = filesystem().open(path, FileAccess::Read, FileShare::Private);
  if (!in.file) return {};
  const int64_t size = in.file->size();
  if (size <= 0 || size > 65536) return {};
  std::string text(static_cast<size_t>(size), '\0');
  if (in.file->read_at(0, text.data(), text.size()) != size) return {};
  return text;
}

// Copies a file's bytes into an open (empty) file and forces them to the disk.
void copy_into(const std::string& from, File& out) {
  OpenResult in = filesystem().open(from, FileAccess::Read, FileShare::Private);
  if (!in.file) raise_open_error(from, in.dos_error);
  std::vector<char> chunk(kCopyChunk);
  uint64_t offset = 0;
  for (;;) {
    const int64_t got = in.file->read_at(offset, chunk.data(), chunk.size());
    if (got < 0) throw io_failure(from, in.file->last_error());
    if (got == 0) break;
    write_exact(out, offset, chunk.data(), static_cast<size_t>(got));
    offset += static_cast<uint64_t>(got);
  }
  if (!out.sync()) throw io_failure(out.path(), out.last_error());
}

// Moves a file to a new name in one rename, or, where the two lie on different file
// systems, copies it to a temporary name beside the new one first. The source is gone
// afterwards.
void move_file(const std::string& from, const std::string& to) {
  if (filesystem().replace(from, to) == kDosOk) return;
  OpenResult tmp = filesystem().create_temp(to);
  if (!tmp.file) raise_open_error(to, tmp.dos_error);
  const std::string tmp_path = tmp.file->path();
  try {
    copy_into(from, *tmp.file);
    tmp.file.reset();
    const int rc = filesystem().replace(tmp_path, to);
    if (rc != kDosOk) throw io_failure(to, rc);
  } catch (...) {
    filesystem().remove(tmp_path);
    throw;
  }
  filesystem().remove(from);
}

std::string memo_name(const std::string& target) { return match_existing(memo_path_for(target)); }

void remove_if_there(const std::string& path) {
  if (!path.empty() && filesystem().exists(path)) filesystem().remove(path);
}

void write_note(const SwapNote& note, const std::string& target) {
  write_replacement(swap_note_path(target), [&](File& out) {
    const std::string text = note_text(note);
    write_exact(out, 0, text.data(), text.size());
  });
}

// The steps after the new table took the name: the memo file and the indexes that wait
// take theirs, then the note goes. A step that fails leaves the note for the mending at
// the next open. False when it stopped so.
bool finish_swap(const SwapNote& note, const std::string& target) {
  if (note.staged_memo != kSameMemo) {
    const std::string memo_target = memo_name(target);
    if (note.staged_memo == kNoMemo) {
      remove_if_there(memo_target);
    } else if (filesystem().exists(note.staged_memo) && filesystem().replace(note.staged_memo, memo_target) != kDosOk) {
      return false;
    }
  }
  for (const std::string& index : note.indexes) {
    const std::string waiting = swap_index_path(index);
    if (filesystem().exists(waiting) && filesystem().replace(waiting, index) != kDosOk) return false;
  }
  filesystem().remove(swap_note_path(target));
  return true;
}

// Undoes a swap whose new table never took the name: the waiting files go.
void undo_swap(const SwapNote& note, const std::string& target) {
  if (note.staged_memo != kNoMemo && note.staged_memo != kSameMemo) remove_if_there(note.staged_memo);
  for (const std::string& index : note.indexes) remove_if_there(swap_index_path(index));
  remove_if_there(note.staged_table);
  filesystem().remove(swap_note_path(target));
}

}  // namespace

std::string swap_note_path(const std::string& target) { return target + ".swap"; }
std::string swap_memo_path(const std::string& target) { return target + ".memo"; }
std::string swap_index_path(const std::string& index) { return index + ".new"; }

void swap_in_table(const std::string& new_table, const std::string& new_memo, const std::string& target) {
  // The new table waits under a temporary name beside the target, held exclusive, so
  // that nobody opens it before it is whole and in place.
  OpenResult slot = filesystem().create_temp(target);
  if (!slot.file) raise_open_error(target, slot.dos_error);
  SwapNote note;
  note.staged_table = slot.file->path();
  slot.file.reset();
  std::unique_ptr<File> held;
  try {
    move_file(new_table, note.staged_table);
    OpenResult opened = filesystem().open(note.staged_table, FileAccess::ReadWrite, FileShare::Exclusive);
    if (!opened.file) raise_open_error(note.staged_table, opened.dos_error);
    held = std::move(opened.file);
    // On the disk before it takes the name, so that not even a power cut leaves a table
    // with the old name and half of the new contents.
    if (!held->sync()) throw io_failure(note.staged_table, held->last_error());
    note.table_identity = file_identity(note.staged_table);
    note.staged_memo = std::string(kNoMemo);
    if (!new_memo.empty()) {
      note.staged_memo = swap_memo_path(target);
      move_file(new_memo, note.staged_memo);
    }
    write_note(note, target);
  } catch (...) {
    held.reset();
    remove_if_there(note.staged_table);
    if (!new_memo.empty()) remove_if_there(swap_memo_path(target));
    filesystem().remove(swap_note_path(target));
    throw;
  }
  const int rc = filesystem().replace(note.staged_table, target);
  if (rc != kDosOk) {
    held.reset();
    remove_if_there(note.staged_table);
    remove_if_there(swap_memo_path(target));
    filesystem().remove(swap_note_path(target));
    raise_open_error(target, rc);
  }
  // From here on the name leads to the new table; a stop now is finished at the next
  // open, so a failure below is left for that mending.
  finish_swap(note, target);
}

void swap_in_staged(File& staged, const std::string& target, const StagedSwap& what) {
  SwapNote note;
  note.staged_table = staged.path();
  note.table_identity = file_identity(note.staged_table);
  note.staged_memo = what.new_memo ? swap_memo_path(target) : std::string(kSameMemo);
  note.indexes = what.indexes;
  try {
    write_note(note, target);
  } catch (...) {
    filesystem().remove(swap_note_path(target));
    throw;
  }
  const int rc = filesystem().replace(note.staged_table, target);
  if (rc != kDosOk) {
    filesystem().remove(swap_note_path(target));
    raise_open_error(target, rc);
  }
  finish_swap(note, target);
}

void mend_table_swap(const std::string& target) {
  const std::string note_path = swap_note_path(target);
  if (!filesystem().exists(note_path)) return;
  OpenResult held = filesystem().open(target, FileAccess::ReadWrite, FileShare::Exclusive);
  if (!held.file) return;
  SwapNote note;
  if (!parse_note(read_small_file(note_path), note) || !note_fits(note, target)) return;
  if (file_identity(target) == note.table_identity) {
    finish_swap(note, target);
  } else {
    undo_swap(note, target);
  }
}

}  // namespace zirm
