// zirmuser: keeps the login's user table ZIRMPAS.CFG: adds, lists, gives a new password
// to and removes users. Passwords are read from the terminal without echo, or from
// standard input; never from the command line, and never printed.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/build_info.h"
#include "platform/files.h"
#include "platform/secret_input.h"
#include "platform/tool_support.h"
#include "services/core/value.h"
#include "shell/login.h"
#include "tools/user_table.h"

namespace {

namespace users = zirm::users;

// Exit codes.
constexpr int kDone = 0;
constexpr int kRefused = 1;
constexpr int kUsage = 2;

const char kHelp[] =
    "Usage: zirmuser [-d FOLDER] add [-p PROGRAM] [-x LETTERS] NAME\n"
    "       zirmuser [-d FOLDER] list\n"
    "       zirmuser [-d FOLDER] passwd NAME\n"
    "       zirmuser [-d FOLDER] remove NAME\n"
    "       zirmuser --help | -h | --version | -V\n"
    "\n"
    "Keeps the user table ZIRMPAS.CFG of the ZIRM MENU login, in the data folder that\n"
    "ZIRMMENU.CFG names for a shell started in FOLDER (the current folder by default).\n"
    "  add NAME     adds a user, making the table when there is none\n"
    "  list         lists the users (never their passwords)\n"
    "  passwd NAME  gives a user a new password\n"
    "  remove NAME  removes a user\n"
    "  -p PROGRAM   (add) ZIRMMENU: the user may log in to this shell only;\n"
    "               empty, the default: to every program of the family\n"
    "  -x LETTERS   (add) the main-menu entries the user may not use: E exit,\n"
    "               M utilities, C configuration\n"
    "A password (1 to 7 printable ASCII characters, no blank at either end) is typed\n"
    "twice without echo at a terminal, or read as the first line of standard input.\n"
    "Exit status: 0 done, 1 refused, 2 wrong usage.\n";

struct Command {
  std::string verb;
  std::string folder;
  users::NewUser user;
  bool user_options = false;  // -p or -x given
  std::vector<std::string> names;
  bool help = false;
  bool version = false;
};

struct Verb {
  std::string_view name;
  size_t names;  // words after the verb
};
constexpr Verb kVerbs[] = {{"add", 1}, {"list", 0}, {"passwd", 1}, {"remove", 1}};

const Verb* find_verb(std::string_view name) {
  for (const Verb& v : kVerbs) {
    if (v.name == name) return &v;
  }
  return nullptr;
}

int usage(const std::string& message) {
  std::fprintf(stderr, "zirmuser: %s\nTry 'zirmuser --help'.\n", message.c_str());
  return kUsage;
}

int refuse(const std::string& message) {
  std::fprintf(stderr, "zirmuser: %s\n", message.c_str());
  return kRefused;
}

// Takes the words apart; "" when they make a command, else what is wrong.
std::string parse(int argc, char** argv, Command* c) {
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options && arg == "--") {
      options = false;
      continue;
    }
    if (options && (arg == "--help" || arg == "-h")) c->help = true;
    if (options && (arg == "--version" || arg == "-V")) c->version = true;
    if (c->help || c->version) return {};
    if (options && (arg == "-d" || arg == "-p" || arg == "-x")) {
      if (i + 1 >= argc) return std::string(arg) + " needs a value";
      const std::string value = argv[++i];
      if (arg == "-d") c->folder = value;
      if (arg == "-p") c->user.program = zirm::upper(zirm::alltrim(value));
      if (arg == "-x") c->user.exclude = zirm::upper(zirm::alltrim(value));
      c->user_options = c->user_options || arg != "-d";
      continue;
    }
    if (options && arg.size() > 1 && arg[0] == '-') return "unknown option " + std::string(arg);
    if (c->verb.empty()) {
      c->verb = std::string(arg);
      continue;
    }
    c->names.push_back(std::string(arg));
  }
  if (c->verb.empty()) return "no command given";
  const Verb* verb = find_verb(c->verb);
  if (!verb) return "unknown command " + c->verb;
  if (c->user_options && c->verb != "add") return "-p and -x belong to add";
  if (c->names.size() != verb->names) {
    return verb->names == 0 ? c->verb + " takes no name" : c->verb + " takes one user name";
  }
  return {};
}

// A password from the terminal (typed twice) or the first line of standard input.
bool read_password(std::string* password, std::string* error) {
  if (!zirm::read_secret_line("Password: ", password)) {
    *error = "no password given";
    return false;
  }
  if (zirm::stdin_is_terminal()) {
    std::string again;
    const bool same = zirm::read_secret_line("Password again: ", &again) && again == *password;
    again.assign(again.size(), '\0');
    if (!same) {
      *error = "the two passwords differ";
      return false;
    }
  }
  if (!zirm::password_acceptable(*password)) {
    *error = "a password is 1 to 7 printable ASCII characters, with no blank at either end";
    return false;
  }
  return true;
}

bool user_exists(const std::string& table, const std::string& name, std::string* error) {
  std::vector<users::UserEntry> list;
  *error = users::list(table, &list);
  if (!error->empty()) return false;
  for (const users::UserEntry& u : list) {
    if (u.name == zirm::alltrim(name)) return true;
  }
  *error = "there is no user named " + zirm::alltrim(name);
  return false;
}

int run_list(const std::string& table) {
  std::vector<users::UserEntry> list;
  if (std::string error = users::list(table, &list); !error.empty()) return refuse(error);
  const auto line = [](const std::string& name, const std::string& program, const std::string& exclude) {
    char text[128];
    std::snprintf(text, sizeof text, "%-30s  %-10s  %s", name.c_str(), program.c_str(), exclude.c_str());
    std::printf("%s\n", zirm::rtrim(text).c_str());
  };
  line("NAME", "PROGRAM", "EXCLUDE");
  for (const users::UserEntry& u : list) line(u.name, u.program, u.exclude);
  return kDone;
}

// Runs a command that sets a password: add or passwd.
int run_with_password(const Command& c, const std::string& table) {
  const std::string& name = c.names[0];
  std::string error;
  if (c.verb == "add") {
    users::NewUser user = c.user;
    user.name = zirm::alltrim(name);
    if (error = users::check_new_user(user); !error.empty()) return refuse(error);
  } else if (!user_exists(table, name, &error)) {
    return refuse(error);
  }
  std::string password;
  const bool have = read_password(&password, &error);
  if (have) {
    if (c.verb == "add") {
      users::NewUser user = c.user;
      user.name = zirm::alltrim(name);
      error = users::add(table, user, password);
    } else {
      error = users::set_password(table, name, password);
    }
  }
  password.assign(password.size(), '\0');
  if (!error.empty()) return refuse(error);
  std::printf(c.verb == "add" ? "%s added\n" : "%s has a new password\n", zirm::alltrim(name).c_str());
  return kDone;
}

int run_remove(const std::string& table, const std::string& name) {
  bool packed = false;
  if (std::string error = users::remove(table, name, &packed); !error.empty()) return refuse(error);
  std::printf(packed ? "%s removed\n" : "%s removed (marked deleted: the table was in use, so it was not packed)\n",
              zirm::alltrim(name).c_str());
  return kDone;
}

}  // namespace

int main(int argc, char** argv) {
  Command c;
  if (std::string error = parse(argc, argv, &c); !error.empty()) return usage(error);
  if (c.help) return std::fputs(kHelp, stdout) >= 0 && std::fflush(stdout) == 0 ? kDone : kRefused;
  if (c.version) {
    std::printf("zirmuser (ZIRM MENU) %s\n", zirm::build_info::kVersion);
    return std::fflush(stdout) == 0 ? kDone : kRefused;
  }
  if (!c.folder.empty() && zirm::enter_directory(c.folder) != zirm::kDosOk) {
    return refuse("cannot work in the folder " + c.folder);
  }
  std::string table;
  if (std::string error = zirm::users::locate(&table); !error.empty()) return refuse(error);
  if (c.verb == "list") return run_list(table);
  if (c.verb == "remove") return run_remove(table, c.names[0]);
  return run_with_password(c, table);
}
