/*
 * Manages the login's user table from a tool: locate finds the table's DOS path once D_DBLOC is
 * loaded. add, list, set_password and remove each run through with_user_table, which opens the
 * table shared, checks the fields the login reads, and closes it. A change first takes a lock
 * through wait_for (the user's record, or the whole file for an append), then writes, flushes and
 * unlocks. remove only marks the record deleted, then packs the table when no other program has it
 * open. check_new_user checks a new user's fields without opening the table.
 */
#include "tools/user_table.h"

#include <functional>
#include <string_view>

#include "common/file_checks.h"
#include "platform/dos_paths.h"
#include "platform/files.h"
#include "platform/tool_support.h"
#include "services/core/errors.h"
#include "services/core/value.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "shell/login.h"
#include "tools/tool_tables.h"

namespace zirm::users {

namespace {

constexpr std::string_view kThisProgram = "ZIRMMENU";

// The fields a new table gets; the widths leave the login's minimums room.
const std::vector<FieldDesc>& new_table_fields() {
  // Built once, on the first call; add uses these widths only when it creates the table.
  static const std::vector<FieldDesc> fields = {
      {"NAME", 'C', 30, 0, 0},
      {"PASSWORD", 'C', 10, 0, 0},
      {"PROGRAM", 'C', 10, 0, 0},
      {"EXCLUDE", 'C', 3, 0, 0},
  };
  return fields;
}

// The fields the login reads, each a character field at least this wide.
struct NeededField {
  std::string_view name;
  int min_width;
};
// Extra fields are allowed; a needed field that is missing, of another type or narrower is
// refused.
constexpr NeededField kNeededFields[] = {
    {"NAME", 1}, {"PASSWORD", kPasswordLength}, {"PROGRAM", 8}, {"EXCLUDE", 1}};

WorkArea& area() { return workareas().current(); }

const FieldDesc* field_of(std::string_view name) {
  const int i = area().field_index(name);
  // nullptr when the open table has no such field.
  return i < 0 ? nullptr : &area().fields()[static_cast<size_t>(i)];
}

std::string check_structure(const std::string& table) {
  for (const NeededField& f : kNeededFields) {
    const FieldDesc* d = field_of(f.name);
    // The first field that fails decides the message: a PROGRAM field 6 wide gives "... PROGRAM of
    // 8 or more characters".
    if (!d || d->type != 'C' || d->length < f.min_width) {
      return table + " is no user table: it lacks a character field " + std::string(f.name) + " of " +
             std::to_string(f.min_width) + " or more characters";
    }
  }
  return {};
}

// A text that the field `name` cannot hold whole.
std::string too_wide(std::string_view name, const std::string& text) {
  const FieldDesc* d = field_of(name);
  // A missing field is not reported here; check_structure has already required each field it is
  // called for.
  if (!d || static_cast<int>(text.size()) <= d->length) return {};
  return "the table's " + std::string(name) + " field holds " + std::to_string(d->length) + " characters";
}

std::string with_user_table(const std::string& table, const std::function<std::string()>& work) {
  // check gets the Linux form of the path so that the message names the file as the host sees it.
  return tools::with_shared_table(table, "user table", [&] { return check_structure(dos_to_linux(table)); }, work);
}

// The record number of the user of that name whose record is not marked deleted; 0 when
// there is none.
int64_t find_user(const std::string& name) {
  // Names are compared after trimming both sides, so " ann " finds "ann". The comparison is exact
  // in case. The scan runs through every record from the top, and the first live match wins.
  const std::string wanted = alltrim(name);
  for (area().go_top(); !area().eof(); area().skip()) {
    if (!area().deleted() && alltrim(tools::field_text("NAME")) == wanted) return area().recno();
  }
  return 0;
}

// Positions on the user's record and takes its lock; the record is read again under the
// lock, so a change made meanwhile by another program is seen.
std::string lock_user(const std::string& name) {
  const int64_t recno = find_user(name);
  if (recno == 0) return "there is no user named " + alltrim(name);
  // The record is positioned before the lock so that the lock covers it.
  area().go_to(recno);
  if (!tools::wait_for([] { return area().lock(); })) {
    return "the record of " + alltrim(name) + " is locked by another program; try again";
  }
  // The record is re-read under the lock. On success the lock is still held, and the caller must
  // unlock it.
  if (area().deleted() || alltrim(tools::field_text("NAME")) != alltrim(name)) {
    area().unlock();
    return "the record of " + alltrim(name) + " was changed meanwhile; try again";
  }
  return {};
}

std::string append_user(const NewUser& user, const std::string& stored) {
  for (const auto& [field, text] : {std::pair{"NAME", user.name}, {"PROGRAM", user.program}, {"EXCLUDE", user.exclude},
                                    {"PASSWORD", stored}}) {
    // The widths are checked before any lock is taken; PASSWORD is checked against the scrambled
    // text that is stored.
    if (std::string why = too_wide(field, text); !why.empty()) return why;
  }
  // The file lock makes the check of the name and the append one step for other copies
  // of this tool; the shell only reads.
  if (!tools::wait_for([] { return area().flock(); })) return "the user table is locked by another program; try again";
  // find_user runs under the file lock and moves the record pointer, which append_blank then moves
  // to the new record.
  if (find_user(user.name) != 0) {
    area().unlock();
    return "a user named " + alltrim(user.name) + " exists already";
  }
  area().append_blank();
  // append_blank signals a refused lock through neterr; the file lock is released before the
  // refusal.
  if (neterr()) {
    area().unlock();
    return "the user table is locked by another program; try again";
  }
  tools::put_field_text("NAME", user.name);
  tools::put_field_text("PASSWORD", stored);
  tools::put_field_text("PROGRAM", user.program);
  tools::put_field_text("EXCLUDE", user.exclude);
  // The record is flushed before the unlock, so other programs reading after it see the record
  // whole.
  area().flush();
  area().unlock();
  return {};
}

}  // namespace

std::string locate(std::string* dos_path) {
  if (std::string error = tools::load_data_folder(); !error.empty()) return error;
  *dos_path = user_table_path();
  return {};
}

std::string check_new_user(const NewUser& user) {
  if (alltrim(user.name).empty()) return "the name is empty";
  // An empty program stands for every program.
  if (!user.program.empty() && user.program != kThisProgram) {
    return "the program is empty (every program) or ZIRMMENU";
  }
  for (size_t i = 0; i < user.exclude.size(); ++i) {
    const char c = user.exclude[i];
    if (c != 'E' && c != 'M' && c != 'C') return "the letters are E (exit), M (utilities) and C (configuration)";
    // find returns the first position of the letter, so a repeat is caught at its second place: in
    // "EME", at i=2 find('E') is 0.
    if (user.exclude.find(c) != i) return "each letter once";
  }
  return {};
}

std::string add(const std::string& table, const NewUser& user, const std::string& password) {
  if (!password_acceptable(password)) return "the password is not acceptable";
  // A table created meanwhile by another program counts as done, and the append goes into it.
  if (!shell_file_exists(table)) {
    if (std::string error = tools::create_table_as_new(table, new_table_fields()); !error.empty()) return error;
  }
  return with_user_table(table, [&] { return append_user(user, scramble_password(password)); });
}

std::string list(const std::string& table, std::vector<UserEntry>* users) {
  // The list is emptied even when the table is refused.
  users->clear();
  return with_user_table(table, [&] {
    for (area().go_top(); !area().eof(); area().skip()) {
      if (area().deleted()) continue;
      users->push_back({alltrim(tools::field_text("NAME")), alltrim(tools::field_text("PROGRAM")), alltrim(tools::field_text("EXCLUDE"))});
    }
    return std::string();
  });
}

std::string set_password(const std::string& table, const std::string& name, const std::string& password) {
  if (!password_acceptable(password)) return "the password is not acceptable";
  return with_user_table(table, [&] {
    const std::string stored = scramble_password(password);
    // The scrambled text is checked against the field width before the record is locked.
    if (std::string why = too_wide("PASSWORD", stored); !why.empty()) return why;
    if (std::string error = lock_user(name); !error.empty()) return error;
    tools::put_field_text("PASSWORD", stored);
    area().flush();
    area().unlock();
    return std::string();
  });
}

std::string remove(const std::string& table, const std::string& name, bool* packed) {
  *packed = false;
  const std::string error = with_user_table(table, [&] {
    if (std::string why = lock_user(name); !why.empty()) return why;
    area().delete_record();
    area().flush();
    area().unlock();
    return std::string();
  });
  if (!error.empty()) return error;
  *packed = tools::pack_when_alone(table, "");
  return {};
}

}  // namespace zirm::users
