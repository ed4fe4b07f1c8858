// The user table ZIRMPAS.CFG as the administration tool keeps it: found where the shell
// finds it, opened shared as the shell opens it, users added through the shared append,
// changed or removed under their record lock, packed only when no one else has it open.
// Every operation returns "" when done, or the reason it was refused.
#pragma once

#include <string>
#include <vector>

namespace zirm::users {

// One user as the list shows it: never the password.
struct UserEntry {
  std::string name;
  std::string program;
  std::string exclude;
};

struct NewUser {
  std::string name;
  std::string program;  // "" (every program of the family) or "ZIRMMENU"
  std::string exclude;  // letters of E, M and C
};

// The DOS path of the user table for a shell started in the current directory: in the
// data directory D_DBLOC that the configuration file ZIRMMENU.CFG there names ("" when
// there is no such file yet, as on the shell's first start).
std::string locate(std::string* dos_path);

// Checks a new user's name, program and letters against the table's rules.
std::string check_new_user(const NewUser& user);

// Adds a user, making the table when it does not exist. A name already in use (by a
// record not marked deleted) is refused.
std::string add(const std::string& table, const NewUser& user, const std::string& password);

// The users whose records are not marked deleted, in the table's order.
std::string list(const std::string& table, std::vector<UserEntry>* users);

// Gives a user a new password.
std::string set_password(const std::string& table, const std::string& name, const std::string& password);

// Marks the user's record deleted (the login passes over it), then packs the table when
// it can be had for this program alone; `packed` tells whether it was.
std::string remove(const std::string& table, const std::string& name, bool* packed);

}  // namespace zirm::users
