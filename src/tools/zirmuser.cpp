// zirmuser: adds a user to the login's user table ZIRMPAS.CFG, creating the table when
// it is missing. The password is read from standard input (without echo at a terminal,
// where it is asked twice) and is never taken from the command line nor printed.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_paths.h"
#include "platform/files.h"
#include "platform/secret_input.h"
#include "services/core/errors.h"
#include "services/core/value.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "shell/login.h"

namespace {

using zirm::FieldDesc;
using zirm::Value;

constexpr int kNameWidth = 30;
constexpr int kProgramWidth = 10;
constexpr int kExcludeWidth = 3;

const char kUsage[] =
    "usage: zirmuser [-d DIRECTORY] [-p PROGRAM] [-x LETTERS] NAME\n"
    "Adds the user NAME to ZIRMPAS.CFG in DIRECTORY (the current directory by default),\n"
    "creating the table when it is missing. The password (1 to 7 printable characters)\n"
    "is read from standard input: typed twice without echo at a terminal, or the first\n"
    "line of a pipe or file.\n"
    "  -p PROGRAM  the program the user may log in to (empty, the default: every one)\n"
    "  -x LETTERS  the main-menu entries the user may not use: E exit, M utilities,\n"
    "              C configuration\n";

struct Request {
  std::string directory = ".";
  std::string program;
  std::string exclude;
  std::string name;
};

int fail(const std::string& message) {
  std::fprintf(stderr, "zirmuser: %s\n", message.c_str());
  return 1;
}

bool parse_arguments(int argc, char** argv, Request* request, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool takes_value = arg == "-d" || arg == "-p" || arg == "-x";
    if (takes_value) {
      if (i + 1 >= argc) {
        *error = std::string(arg) + " needs a value";
        return false;
      }
      const std::string value = argv[++i];
      if (arg == "-d") request->directory = value;
      if (arg == "-p") request->program = zirm::upper(value);
      if (arg == "-x") request->exclude = zirm::upper(value);
      continue;
    }
    if (!arg.empty() && arg[0] == '-') {
      *error = "unknown option " + std::string(arg);
      return false;
    }
    if (!request->name.empty()) {
      *error = "one user name only";
      return false;
    }
    request->name = std::string(arg);
  }
  if (zirm::alltrim(request->name).empty()) {
    *error = "no user name given";
    return false;
  }
  return true;
}

std::string check_request(const Request& r) {
  if (r.name.size() > static_cast<size_t>(kNameWidth)) return "the name is longer than 30 characters";
  if (r.program.size() > static_cast<size_t>(kProgramWidth)) return "the program name is longer than 10 characters";
  if (r.exclude.size() > static_cast<size_t>(kExcludeWidth)) return "at most three exclusion letters";
  for (const char c : r.exclude) {
    if (c != 'E' && c != 'M' && c != 'C') return "exclusion letters are E, M and C";
  }
  return {};
}

// The password from standard input; at a terminal typed twice and compared.
bool read_password(std::string* password, std::string* error) {
  if (!zirm::read_secret_line("Password: ", password)) {
    *error = "no password given";
    return false;
  }
  if (zirm::stdin_is_terminal()) {
    std::string again;
    if (!zirm::read_secret_line("Password again: ", &again) || again != *password) {
      *error = "the two passwords differ";
      return false;
    }
  }
  if (!zirm::password_acceptable(*password)) {
    *error = "a password is 1 to 7 printable ASCII characters without blanks at either end";
    return false;
  }
  return true;
}

const std::vector<FieldDesc>& user_table_fields() {
  static const std::vector<FieldDesc> fields = {
      {"NAME", 'C', kNameWidth, 0, 0},
      {"PASSWORD", 'C', 10, 0, 0},
      {"PROGRAM", 'C', kProgramWidth, 0, 0},
      {"EXCLUDE", 'C', kExcludeWidth, 0, 0},
  };
  return fields;
}

// The table's Linux path, made when it does not exist yet.
bool prepare_table(const std::string& directory, std::string* path, std::string* error) {
  zirm::FileSystem& fs = zirm::filesystem();
  if (!fs.is_dir(directory)) {
    *error = "no directory " + directory;
    return false;
  }
  *path = zirm::match_existing(directory + "/" + std::string(zirm::kUserTableName));
  if (fs.exists(*path)) return true;
  if (zirm::create_table(*path, user_table_fields()) != zirm::kDosOk) {
    *error = "cannot create " + *path;
    return false;
  }
  return true;
}

bool name_taken(zirm::WorkArea& area, const std::string& name) {
  const int field = area.field_index("NAME");
  if (field < 0) return false;
  for (area.go_top(); !area.eof(); area.skip()) {
    if (!area.deleted() && zirm::alltrim(area.get_field(field).text()) == zirm::alltrim(name)) return true;
  }
  return false;
}

void put_text(zirm::WorkArea& area, std::string_view field, const std::string& text) {
  const int i = area.field_index(field);
  if (i >= 0) area.put_field(i, Value::character(text));
}

// Appends the user's record to the shared table under its record lock.
std::string append_user(const std::string& path, const Request& r, const std::string& password) {
  zirm::WorkArea& area = zirm::workareas().current();
  area.use(path, false);
  if (!area.used()) return "the user table is held by another program; try again";
  if (area.field_index("NAME") < 0 || area.field_index("PASSWORD") < 0) {
    area.close();
    return path + " is no user table";
  }
  if (name_taken(area, r.name)) {
    area.close();
    return "a user named " + zirm::alltrim(r.name) + " exists already";
  }
  area.append_blank();
  put_text(area, "NAME", r.name);
  put_text(area, "PASSWORD", zirm::scramble_password(password));
  put_text(area, "PROGRAM", r.program);
  put_text(area, "EXCLUDE", r.exclude);
  area.flush();
  area.unlock();
  area.close();
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  Request request;
  std::string error;
  if (!parse_arguments(argc, argv, &request, &error)) {
    std::fprintf(stderr, "zirmuser: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (error = check_request(request); !error.empty()) return fail(error);
  std::string password;
  if (!read_password(&password, &error)) return fail(error);
  std::string path;
  if (!prepare_table(request.directory, &path, &error)) return fail(error);
  try {
    error = append_user(path, request, password);
  } catch (const zirm::RuntimeError& e) {
    error = e.what();
  }
  if (!error.empty()) return fail(error);
  std::fprintf(stderr, "zirmuser: %s added to %s\n", zirm::alltrim(request.name).c_str(), path.c_str());
  return 0;
}
