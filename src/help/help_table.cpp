/*
 * Opens, searches and writes the help table behind context help. open_help_table selects work area
 * 9 and tries each place in kTablePlaces in turn until one opens with its index. find_or_add_place
 * then seeks the padded key and, under the file lock, appends a record when none matches.
 * save_note, stored_note_empty and current_note all work on whichever record that left current, so
 * they rely on the position find_or_add_place set.
 */
#include "help/help_table.h"

#include "common/file_checks.h"
#include "common/record_lock.h"
#include "common/table_open.h"
#include "services/core/dates.h"
#include "services/core/memvars.h"
#include "services/core/value.h"
#include "services/data/indexes.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "support/string_helpers.h"

namespace zirm {

namespace {

// Each key part is padded or cut to this width, so every key is 30 characters: module "ZIRMMENU"
// becomes "ZIRMMENU" followed by two blanks.
constexpr int kKeyPartWidth = 10;
constexpr int kOpenTries = 5;
constexpr std::string_view kIndexKey = "MODULE+CALLPRG+HELPVAR";
constexpr std::string_view kNoteField = "HELP_NOTE";

// The places the help table is looked for, in order: the base name without extension.
constexpr std::string_view kTablePlaces[] = {"\\ZIRM\\ZIRMHELP", "ZIRMHELP"};

WorkArea& help_area() { return workareas().area(kHelpArea); }

void put_text(WorkArea& area, std::string_view field, std::string_view text) {
  const int i = area.field_index(field);
  if (i >= 0) area.put_field(i, Value::character(std::string(text)));
}

// The note field of the record the help table stands on, read with its damage check.
HelpNote current_note() {
  WorkArea& area = help_area();
  const int i = area.field_index(kNoteField);
  // A missing note field, or no record (a seek that missed leaves the area at end of file), gives
  // an empty note that is not marked damaged.
  if (i < 0 || area.eof()) return {};
  Table* table = area.table();
  if (table && !table->memo_intact(i)) return {"", true};
  return {area.get_field(i).text(), false};
}

// Opens the table of one place with its index.
HelpTableOpen open_at(std::string_view base) {
  const std::string name(base);
  // A missing .DBF is a plain failure that moves on to the next place, while a missing .DBT is
  // reported on its own so the caller can say so instead of opening a table whose memo cannot be
  // read.
  if (!shell_file_exists(name + ".DBF")) return HelpTableOpen::Failed;
  if (!shell_file_exists(name + ".DBT")) return HelpTableOpen::MemoFileMissing;
  if (!USE_NET(name, false, kOpenTries)) return HelpTableOpen::Failed;
  // The index is built only when its file is missing; an existing index is used as it stands.
  if (!shell_file_exists(name + ".NTX")) CINDEX(name, name, kIndexKey);
  set_index(name);
  workareas().current().go_top();
  set_order(1);
  return HelpTableOpen::Opened;
}

}  // namespace

std::string help_module() {
  const std::string module = alltrim(text_var("D_MODULE"));
  // A blank or unset D_MODULE falls back to ZIRMMENU, so the key and the manual name always have a
  // module part.
  return module.empty() ? std::string("ZIRMMENU") : module;
}

std::string help_key(const HelpPlace& place) {
  return PAD(place.module, kKeyPartWidth) + PAD(place.procedure, kKeyPartWidth) + PAD(place.field, kKeyPartWidth);
}

bool help_table_exists() {
  for (std::string_view base : kTablePlaces) {
    if (shell_file_exists(std::string(base) + ".DBF")) return true;
  }
  return false;
}

HelpTableOpen open_help_table() {
  workareas().select(kHelpArea);
  HelpTableOpen outcome = HelpTableOpen::Failed;
  for (std::string_view base : kTablePlaces) {
    const HelpTableOpen at = open_at(base);
    if (at == HelpTableOpen::Opened) return at;
    // MemoFileMissing is kept over a later Failed, so a table in \ZIRM without its memo file is
    // still reported when the current directory has no table either.
    if (at == HelpTableOpen::MemoFileMissing) outcome = at;
  }
  // When no place opened, the area is closed so that no half-opened table stays in work area 9.
  help_area().close();
  return outcome;
}

HelpNote find_or_add_place(const HelpPlace& place) {
  WorkArea& area = help_area();
  const Value key = Value::character(help_key(place));
  if (seek(key)) return current_note();
  // Another station may be adding the same place: the search is made again while this
  // station alone may append, so that the place gets one record.
  lock_file_until_granted(area);
  if (!seek(key)) {
    area.append_blank();
    put_text(area, "MODULE", place.module);
    put_text(area, "CALLPRG", place.procedure);
    put_text(area, "HELPVAR", place.field);
  }
  const HelpNote note = current_note();
  // The note is read while the file lock is still held, so it comes from the record just found or
  // appended.
  area.unlock();
  return note;
}

void save_note(std::string_view text) {
  WorkArea& area = help_area();
  // Waits until the lock is granted on the record that find_or_add_place left current.
  lock_record_until_granted(area);
  const int note = area.field_index(kNoteField);
  if (note >= 0) area.put_field(note, Value::memo(std::string(text)));
  const int date = area.field_index("LASTDATE");
  if (date >= 0) area.put_field(date, Value::date(today_julian()));
  put_text(area, "LASTUSER", text_var("THEUSER"));
  area.unlock();
  workareas().commit_all();
}

bool stored_note_empty() {
  WorkArea& area = help_area();
  // When no table is open in area 9, the note counts as empty.
  if (!area.used()) return true;
  const HelpNote note = current_note();
  return note.damaged || note.text.empty();
}

}  // namespace zirm
