#include "tools/user_table.h"

#include <functional>
#include <string_view>

#include "common/file_checks.h"
#include "platform/clock.h"
#include "platform/dos_paths.h"
#include "platform/files.h"
#include "platform/tool_support.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/value.h"
#include "services/data/memvar_file.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "shell/login.h"

namespace zirm::users {

namespace {

constexpr std::string_view kConfigFile = "ZIRMMENU.CFG";
constexpr std::string_view kThisProgram = "ZIRMMENU";
constexpr int kLockRetryMs = 20;

// The fields a new table gets; the widths leave the login's minimums room.
const std::vector<FieldDesc>& new_table_fields() {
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
constexpr NeededField kNeededFields[] = {
    {"NAME", 1}, {"PASSWORD", kPasswordLength}, {"PROGRAM", 8}, {"EXCLUDE", 1}};

WorkArea& area() { return workareas().current(); }

const FieldDesc* field_of(std::string_view name) {
  const int i = area().field_index(name);
  return i < 0 ? nullptr : &area().fields()[static_cast<size_t>(i)];
}

std::string text_of(std::string_view field) {
  const int i = area().field_index(field);
  if (i < 0) return {};
  const Value v = area().get_field(i);
  return v.is_text() ? alltrim(v.text()) : std::string();
}

void put_text(std::string_view field, const std::string& text) {
  area().put_field(area().field_index(field), Value::character(text));
}

std::string check_structure(const std::string& table) {
  for (const NeededField& f : kNeededFields) {
    const FieldDesc* d = field_of(f.name);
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
  if (!d || static_cast<int>(text.size()) <= d->length) return {};
  return "the table's " + std::string(name) + " field holds " + std::to_string(d->length) + " characters";
}

// Repeats a lock request until it is granted or the wait is over.
bool wait_for(const std::function<bool()>& request) {
  Clock& clock = clock_source();
  const int64_t deadline = clock.monotonic_ms() + kLockWaitMs;
  while (!request()) {
    if (clock.monotonic_ms() >= deadline) return false;
    sleep_ms(kLockRetryMs);
  }
  return true;
}

// Runs `work` with the table open shared in the current work area, as the shell opens
// it; the table is closed again however the work ends.
std::string with_shared_table(const std::string& table, const std::function<std::string()>& work) {
  if (!shell_file_exists(table)) return "there is no user table " + dos_to_linux(table);
  std::string error;
  try {
    area().use(table, false);
    if (!area().used()) {
      error = neterr() ? "the user table is held by another program for itself alone; try again"
                       : dos_to_linux(table) + " is not a table";
    } else if (error = check_structure(dos_to_linux(table)); error.empty()) {
      error = work();
    }
  } catch (const RuntimeError& e) {
    error = e.what();
  }
  try {
    area().close();
  } catch (const RuntimeError& e) {
    if (error.empty()) error = e.what();
  }
  return error;
}

// The record number of the user of that name whose record is not marked deleted; 0 when
// there is none.
int64_t find_user(const std::string& name) {
  const std::string wanted = alltrim(name);
  for (area().go_top(); !area().eof(); area().skip()) {
    if (!area().deleted() && text_of("NAME") == wanted) return area().recno();
  }
  return 0;
}

// Positions on the user's record and takes its lock; the record is read again under the
// lock, so a change made meanwhile by another program is seen.
std::string lock_user(const std::string& name) {
  const int64_t recno = find_user(name);
  if (recno == 0) return "there is no user named " + alltrim(name);
  area().go_to(recno);
  if (!wait_for([] { return area().lock(); })) {
    return "the record of " + alltrim(name) + " is locked by another program; try again";
  }
  if (area().deleted() || text_of("NAME") != alltrim(name)) {
    area().unlock();
    return "the record of " + alltrim(name) + " was changed meanwhile; try again";
  }
  return {};
}

// Makes an empty user table under a name of its own and gives it the table's name only
// when no other program made one meanwhile.
std::string create(const std::string& table) {
  const std::string path = dos_to_linux(table);
  if (path.empty()) return "no drive for " + table;
  OpenResult temp = filesystem().create_temp(path);
  if (!temp.file) return "cannot create a file beside " + path;
  const std::string temp_path = temp.file->path();
  temp.file.reset();
  if (create_table(temp_path, new_table_fields()) != kDosOk) {
    filesystem().remove(temp_path);
    return "cannot create " + path;
  }
  const int placed = rename_as_new(temp_path, path);
  if (placed == kDosOk) return {};
  filesystem().remove(temp_path);
  return placed == kDosFileExists ? std::string() : "cannot create " + path;
}

std::string append_user(const NewUser& user, const std::string& stored) {
  for (const auto& [field, text] : {std::pair{"NAME", user.name}, {"PROGRAM", user.program}, {"EXCLUDE", user.exclude},
                                    {"PASSWORD", stored}}) {
    if (std::string why = too_wide(field, text); !why.empty()) return why;
  }
  // The file lock makes the check of the name and the append one step for other copies
  // of this tool; the shell only reads.
  if (!wait_for([] { return area().flock(); })) return "the user table is locked by another program; try again";
  if (find_user(user.name) != 0) {
    area().unlock();
    return "a user named " + alltrim(user.name) + " exists already";
  }
  area().append_blank();
  if (neterr()) {
    area().unlock();
    return "the user table is locked by another program; try again";
  }
  put_text("NAME", user.name);
  put_text("PASSWORD", stored);
  put_text("PROGRAM", user.program);
  put_text("EXCLUDE", user.exclude);
  area().flush();
  area().unlock();
  return {};
}

}  // namespace

std::string locate(std::string* dos_path) {
  std::string dbloc;
  if (shell_file_exists(kConfigFile)) {
    bool complete = false;
    std::vector<MemvarEntry> entries;
    std::string failure;
    // A shell rewriting the file holds it for itself a moment: wait for it as for a lock.
    const bool read = wait_for([&] {
      failure.clear();
      try {
        entries = decode_memvar_file(read_memvar_image(kConfigFile), &complete);
        return true;
      } catch (const RuntimeError& e) {
        failure = e.what();
        return !neterr() && doserror() != kDosAccessDenied;
      }
    });
    if (!read || !failure.empty()) return failure;
    const auto damaged = [] {
      return std::string(kConfigFile) + " here is damaged: start the shell here once, which sets it right";
    };
    if (!complete) return damaged();
    for (const MemvarEntry& e : entries) {
      if (e.name != "D_DBLOC") continue;
      if (!e.value.is_text()) return damaged();
      dbloc = e.value.text();
    }
  }
  memvars().assign("D_DBLOC", Value::character(dbloc));
  *dos_path = user_table_path();
  return {};
}

std::string check_new_user(const NewUser& user) {
  if (alltrim(user.name).empty()) return "the name is empty";
  if (!user.program.empty() && user.program != kThisProgram) {
    return "the program is empty (every program) or ZIRMMENU";
  }
  for (size_t i = 0; i < user.exclude.size(); ++i) {
    const char c = user.exclude[i];
    if (c != 'E' && c != 'M' && c != 'C') return "the letters are E (exit), M (utilities) and C (configuration)";
    if (user.exclude.find(c) != i) return "each letter once";
  }
  return {};
}

std::string add(const std::string& table, const NewUser& user, const std::string& password) {
  if (!password_acceptable(password)) return "the password is not acceptable";
  if (!shell_file_exists(table)) {
    if (std::string error = create(table); !error.empty()) return error;
  }
  return with_shared_table(table, [&] { return append_user(user, scramble_password(password)); });
}

std::string list(const std::string& table, std::vector<UserEntry>* users) {
  users->clear();
  return with_shared_table(table, [&] {
    for (area().go_top(); !area().eof(); area().skip()) {
      if (area().deleted()) continue;
      users->push_back({text_of("NAME"), text_of("PROGRAM"), text_of("EXCLUDE")});
    }
    return std::string();
  });
}

std::string set_password(const std::string& table, const std::string& name, const std::string& password) {
  if (!password_acceptable(password)) return "the password is not acceptable";
  return with_shared_table(table, [&] {
    const std::string stored = scramble_password(password);
    if (std::string why = too_wide("PASSWORD", stored); !why.empty()) return why;
    if (std::string error = lock_user(name); !error.empty()) return error;
    put_text("PASSWORD", stored);
    area().flush();
    area().unlock();
    return std::string();
  });
}

std::string remove(const std::string& table, const std::string& name, bool* packed) {
  *packed = false;
  const std::string error = with_shared_table(table, [&] {
    if (std::string why = lock_user(name); !why.empty()) return why;
    area().delete_record();
    area().flush();
    area().unlock();
    return std::string();
  });
  if (!error.empty()) return error;
  // Packing rewrites the file, which only a program holding it alone may do; while the
  // shell or another tool has it open, the deleted mark does the work.
  try {
    area().use(table, true);
    if (area().used()) {
      area().pack();
      *packed = true;
    }
  } catch (const RuntimeError&) {
    // PACK replaces the file in one step: a failure leaves the table as it was.
    *packed = false;
  }
  try {
    area().close();
  } catch (const RuntimeError&) {
  }
  return {};
}

}  // namespace zirm::users
