/*
 * Implements the menu-keeping tool's operations on the menu table in the current work area. Each
 * public operation that reads or changes the table goes through with_menu_table, which checks that
 * the file exists and opens it shared. It then checks the four character fields and PASSWORD, sets
 * the index when its file exists, and runs the work with the field widths. Changes are made under
 * the file lock, retried through wait_for and released on every path shown. Entries are matched by
 * trimmed PROGRAM among records not marked deleted, and exchanged text is converted column by
 * column between UTF-8 and code page 437.
 */
#include "tools/menu_entries.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string_view>

#include "base/text.h"
#include "common/file_checks.h"
#include "platform/cp437.h"
#include "platform/dos_paths.h"
#include "platform/files.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/value.h"
#include "services/data/indexes.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "shell/data_files.h"
#include "tools/tool_tables.h"

namespace zirm::entries {

namespace {

constexpr int kMaxPassword = 7;

// The fields the tool reads and writes, each a character field, with the column of the
// exchanged text it comes from and what a refusal calls it.
struct EntryField {
  // Each field carries pointers to its Entry member and its Widths member, so reading, writing,
  // checking and exchanging loop over this one table. Its order is the column order of the
  // exchanged text and the header.
  std::string_view name;
  std::string Entry::*member;
  std::string_view called;
  int Widths::*width;
};
constexpr EntryField kFields[] = {
    {"PROGRAM", &Entry::program, "the name", &Widths::program},
    {"PROG_NAME", &Entry::command, "the command", &Widths::command},
    {"DESC", &Entry::desc, "the description", &Widths::desc},
    {"LOCATION", &Entry::location, "the location", &Widths::location},
};
constexpr size_t kColumns = std::size(kFields);

// Every table access goes to whichever work area is current, so the menu table must be the one
// selected there while these run.
WorkArea& area() { return workareas().current(); }

// The widths of the open table's fields; "" when it has them all as character fields.
std::string read_widths(const std::string& table, Widths* widths) {
  // The first missing or non-character field ends the check. PASSWORD only has to exist, whatever
  // its type.
  for (const EntryField& f : kFields) {
    const int i = area().field_index(f.name);
    if (i < 0 || area().fields()[static_cast<size_t>(i)].type != 'C') {
      return dos_to_linux(table) + ".DBF is no menu table: it lacks the character field " + std::string(f.name);
    }
    widths->*f.width = area().fields()[static_cast<size_t>(i)].length;
  }
  if (area().field_index("PASSWORD") < 0) return dos_to_linux(table) + ".DBF is no menu table: it lacks PASSWORD";
  return {};
}

// Runs `work` with the menu table open shared and its index (when there is one) kept,
// the table's widths read.
std::string with_menu_table(const std::string& table, const std::function<std::string(const Widths&)>& work) {
  if (!shell_file_exists(table + ".DBF")) {
    return "there is no menu table " + dos_to_linux(table + ".DBF") +
           " (the shell's first start there makes one with sample entries; add and import make an empty one)";
  }
  Widths widths;
  return tools::with_shared_table(
      table + ".DBF", "menu table",
      [&] {
        // An error here ends with_menu_table before the work runs.
        if (std::string error = read_widths(table, &widths); !error.empty()) return error;
        // The shell builds a missing index when it next opens the table.
        if (shell_file_exists(table + ".NTX")) set_index(table);
        return std::string();
      },
      [&] { return work(widths); });
}

// The record of each entry not marked deleted, by name.
std::map<std::string, int64_t> records_by_name() {
  // Maps trimmed names to record numbers. When two live records share a name, emplace keeps the
  // first one met while skipping through the table.
  std::map<std::string, int64_t> found;
  for (area().go_top(); !area().eof(); area().skip()) {
    if (!area().deleted()) found.emplace(alltrim(tools::field_text("PROGRAM")), area().recno());
  }
  return found;
}

void write_entry(const Entry& e) {
  // Only the four exchanged fields are written, never PASSWORD or NUM_RUNS, so a replaced entry
  // keeps both.
  for (const EntryField& f : kFields) tools::put_field_text(f.name, e.*f.member);
}

Entry read_entry() {
  Entry e;
  for (const EntryField& f : kFields) e.*f.member = tools::field_text(f.name);
  // Only the name is trimmed; the other fields keep the table's trailing blanks until exported.
  e.program = alltrim(e.program);
  // Any non-blank PASSWORD counts; its text is never copied into the entry.
  e.has_password = !alltrim(tools::field_text("PASSWORD")).empty();
  return e;
}

// A table's text (code page 437) as UTF-8.
std::string to_utf8(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Printable ASCII passes through unchanged; every other byte, control bytes included, goes
    // through the code page 437 mapping.
    if (byte >= 32 && byte < 127) {
      out += c;
    } else {
      append_utf8(out, cp437_to_unicode(byte));
    }
  }
  return out;
}

// One UTF-8 character at `at` (moved past it); -1 for a malformed one.
int64_t next_utf8(std::string_view s, size_t* at) {
  const auto lead = static_cast<unsigned char>(s[*at]);
  // The lead byte gives the count of continuation bytes: 0, 1, 2 or 3, or -1 when it cannot start
  // a character.
  const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
  // A sequence that would run past the end is malformed too; in each malformed case the cursor
  // moves one byte, so the caller never loops on it.
  if (extra < 0 || *at + static_cast<size_t>(extra) >= s.size()) {
    ++*at;
    return -1;
  }
  // For C3 A9 the lead keeps 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 gives 0xE9.
  int64_t c = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    const auto next = static_cast<unsigned char>(s[*at + static_cast<size_t>(i)]);
    if ((next & 0xC0) != 0x80) {
      ++*at;
      return -1;
    }
    c = (c << 6) | (next & 0x3F);
  }
  *at += static_cast<size_t>(extra) + 1;
  return c;
}

// A UTF-8 text in code page 437; "" in `error` when every character has its byte.
std::string from_utf8(std::string_view text, std::string* error) {
  std::string out;
  // Stops at the first problem with an empty result and the reason in error; ASCII below 127 maps
  // to itself.
  for (size_t at = 0; at < text.size();) {
    const int64_t c = next_utf8(text, &at);
    if (c < 0) {
      *error = "it is not UTF-8 text";
      return {};
    }
    if (c < 32 || c == 127) {
      *error = "it holds a control character";
      return {};
    }
    const int byte = c < 127 ? static_cast<int>(c) : cp437_of_unicode(static_cast<char32_t>(c));
    if (byte < 0) {
      *error = "it holds a character the menu's code page has not";
      return {};
    }
    out += static_cast<char>(byte);
  }
  return out;
}

// What is wrong with an entry for a table of these widths; "" when nothing.
std::string check_entry(const Entry& e, const Widths& widths) {
  // Lengths are counted in bytes of the code page 437 text, one per character. A 60-character
  // description against DESC 50 gives "the description is 60 characters long and the table's DESC
  // field holds 50".
  if (e.program.empty()) return "the name is empty";
  for (const EntryField& f : kFields) {
    const size_t length = (e.*f.member).size();
    const int width = widths.*f.width;
    if (length <= static_cast<size_t>(width)) continue;
    std::string why = std::string(f.called) + " is " + std::to_string(length) + " characters long and the table's " +
                      std::string(f.name) + " field holds " + std::to_string(width);
    if (f.name == "PROG_NAME" || f.name == "LOCATION") {
      why += " (widen the field with MODIFY DATABASE in the utilities; new menu tables hold 120)";
    }
    return why;
  }
  return {};
}

// The tab-separated fields of one line.
std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> out;
  size_t start = 0;
  // Every tab splits, so "a\t\tb" gives "a", "", "b", a trailing tab gives an empty last field,
  // and a line without tabs gives one field.
  for (size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', start)) {
    out.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  out.push_back(line.substr(start));
  return out;
}

// One entry line of the exchanged text; "" in the result when it is right.
std::string parse_line(std::string_view line, const Widths& widths, Entry* entry) {
  const std::vector<std::string_view> columns = split_tabs(line);
  if (columns.size() != kColumns) {
    return "it has " + std::to_string(columns.size()) + " fields separated by tabs, not " + std::to_string(kColumns);
  }
  for (size_t i = 0; i < kColumns; ++i) entry->*kFields[i].member = std::string(columns[i]);
  // Columns are decoded to the code page before their widths are checked, so the widths count
  // table bytes.
  if (std::string why = decode_entry(entry); !why.empty()) return why;
  return check_entry(*entry, widths);
}

std::string add_entry(const Entry& entry, const std::string& password, const Widths& widths) {
  if (std::string why = check_entry(entry, widths); !why.empty()) return why;
  // Size checks come first, outside the lock. The name check follows under the lock, so no other
  // program can add the same name between check and append.
  if (!tools::wait_for([] { return area().flock(); })) return "the menu table is locked by another program; try again";
  if (records_by_name().count(entry.program) != 0) {
    area().unlock();
    return "an entry named " + entry.program + " exists already (import replaces entries)";
  }
  area().append_blank();
  // append_blank can fail when another program holds a lock; the lock taken here is released
  // before refusing.
  if (neterr()) {
    area().unlock();
    return "the menu table is locked by another program; try again";
  }
  write_entry(entry);
  tools::put_field_text("PASSWORD", upper(password));
  // A new entry starts with no runs; the password is stored in upper case.
  area().put_field(area().field_index("NUM_RUNS"), Value::number(0));
  area().flush();
  area().unlock();
  return {};
}

std::string import_entries(const std::vector<Entry>& entries, int64_t* added, int64_t* replaced) {
  if (!tools::wait_for([] { return area().flock(); })) return "the menu table is locked by another program; try again";
  // The names are read once under the lock; parse_text has already refused repeated names, so each
  // entry matches at most one existing record.
  const std::map<std::string, int64_t> records = records_by_name();
  for (const Entry& e : entries) {
    const auto found = records.find(e.program);
    if (found != records.end()) {
      area().go_to(found->second);
      ++*replaced;
    } else {
      area().append_blank();
      if (neterr()) {
        area().unlock();
        return "the menu table is locked by another program; try again";
      }
      // NUM_RUNS is set only for new records, so a replaced entry keeps its count as well as its
      // password.
      area().put_field(area().field_index("NUM_RUNS"), Value::number(0));
      ++*added;
    }
    write_entry(e);
  }
  area().flush();
  area().unlock();
  return {};
}

// A folder without a menu table gets an empty one with the fields a first start gives
// it; the shell then makes no sample entries there, and builds the index.
std::string make_if_missing(const std::string& table) {
  if (shell_file_exists(table + ".DBF")) return {};
  // The fields match those of a first start, so a later shell start makes no sample entries there
  // and builds the index itself.
  return tools::create_table_as_new(table + ".DBF", menu_table_fields());
}

}  // namespace

std::string locate(std::string* dos_path) {
  if (std::string error = tools::load_data_folder(); !error.empty()) return error;
  *dos_path = alltrim(memvars().find("D_DBLOC") ? memvars().find("D_DBLOC")->text() : std::string()) + "ZIRMMENU";
  return {};
}

bool password_acceptable(const std::string& password) {
  // Where char is signed, bytes above 127 read as negative and fail the c < 32 test, so only codes
  // 32 to 126 pass either way.
  if (password.empty() || password.size() > kMaxPassword) return false;
  if (password.front() == ' ' || password.back() == ' ') return false;
  for (const char c : password) {
    if (c < 32 || c > 126) return false;
  }
  return true;
}

std::string list(const std::string& table, std::vector<Entry>* entries) {
  // Cleared first, so a refusal leaves no entries.
  entries->clear();
  return with_menu_table(table, [&](const Widths&) {
    for (area().go_top(); !area().eof(); area().skip()) {
      if (!area().deleted()) entries->push_back(read_entry());
    }
    // The index's order, also while the table has none yet.
    std::stable_sort(entries->begin(), entries->end(),
                     [](const Entry& a, const Entry& b) { return a.program < b.program; });
    return std::string();
  });
}

std::string decode_entry(Entry* entry) {
  for (const EntryField& f : kFields) {
    std::string error;
    // Each field is converted and its trailing blanks dropped; the first field that fails is named
    // in the reason, and later fields stay unconverted.
    entry->*f.member = rtrim(from_utf8(entry->*f.member, &error));
    if (!error.empty()) return std::string(f.called) + ": " + error;
  }
  entry->program = alltrim(entry->program);
  return {};
}

std::string add(const std::string& table, const Entry& entry, const std::string& password) {
  // An empty password means none. The password is checked before any table is made, so a bad one
  // creates no file.
  if (!password.empty() && !password_acceptable(password)) return "the password is not acceptable";
  if (std::string error = make_if_missing(table); !error.empty()) return error;
  return with_menu_table(table, [&](const Widths& widths) { return add_entry(entry, password, widths); });
}

std::string remove(const std::string& table, const std::string& program, bool* packed) {
  *packed = false;
  const std::string name = alltrim(program);
  const std::string error = with_menu_table(table, [&](const Widths&) {
    // Marking is done under the file lock. Packing comes after the lock is released and the table
    // is closed, because it needs the file alone.
    if (!tools::wait_for([] { return area().flock(); })) return std::string("the menu table is locked by another program; try again");
    const std::map<std::string, int64_t> records = records_by_name();
    const auto found = records.find(name);
    if (found == records.end()) {
      area().unlock();
      return "there is no entry named " + name;
    }
    area().go_to(found->second);
    area().delete_record();
    area().flush();
    area().unlock();
    return std::string();
  });
  if (!error.empty()) return error;
  *packed = tools::pack_when_alone(table + ".DBF", shell_file_exists(table + ".NTX") ? table : std::string());
  return {};
}

std::string exchange_line(const Entry& entry) {
  std::string line;
  // Columns are joined with tabs in kFields order; each field goes through to_utf8.
  for (size_t i = 0; i < kColumns; ++i) line += (i ? "\t" : "") + to_utf8(entry.*kFields[i].member);
  return line;
}

std::string export_text(const std::string& table, std::string* text) {
  std::vector<Entry> entries;
  if (std::string error = list(table, &entries); !error.empty()) return error;
  *text = std::string(kExportHeader) + "\n";
  // Entries come from list, so the exported lines are in name order, each ended by a newline.
  for (const Entry& e : entries) *text += exchange_line(e) + "\n";
  return {};
}

std::string parse_text(const std::string& text, const Widths& widths, std::vector<Entry>* entries) {
  entries->clear();
  std::map<std::string, int64_t> seen;
  int64_t number = 0;
  size_t start = 0;
  // A final newline ends the loop without counting an extra line, so "header\n" gives one line and
  // no entries.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    ++number;
    // A carriage return before the newline is dropped, so CRLF text is read like LF text.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string where = "line " + std::to_string(number) + ": ";
    if (number == 1) {
      if (line != kExportHeader) return where + "the first line must be the header PROGRAM, PROG_NAME, DESC, LOCATION (tab-separated)";
      continue;
    }
    if (line.empty()) continue;
    Entry e;
    if (std::string why = parse_line(line, widths, &e); !why.empty()) {
      entries->clear();
      return where + why;
    }
    if (const auto [at, fresh] = seen.emplace(e.program, number); !fresh) {
      entries->clear();
      return where + "the name " + e.program + " is on line " + std::to_string(at->second) + " already";
    }
    entries->push_back(std::move(e));
  }
  // number stays 0 only when the text has no characters at all.
  if (number == 0) return "line 1: the text is empty; it must begin with the header line";
  return {};
}

std::string import_text(const std::string& table, const std::string& text, int64_t* added, int64_t* replaced) {
  *added = *replaced = 0;
  // The table is made before the text is parsed, so a missing table is created even when the text
  // is refused.
  if (std::string error = make_if_missing(table); !error.empty()) return error;
  return with_menu_table(table, [&](const Widths& widths) {
    std::vector<Entry> entries;
    if (std::string error = parse_text(text, widths, &entries); !error.empty()) return error;
    return import_entries(entries, added, replaced);
  });
}

}  // namespace zirm::entries
