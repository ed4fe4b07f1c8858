// zirmuser: keeps the login's user table ZIRMPAS.CFG: adds, lists, gives a new password
// to and removes users. Passwords are read from the terminal without echo, or from
// standard input; never from the command line, and never printed.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "services/core/value.h"
#include "shell/login.h"
#include "tools/tool_tables.h"
#include "tools/user_table.h"

namespace {

namespace users = zirm::users;

// The statuses for a done and a refused command; wrong usage takes its status from usage_error.
constexpr int kDone = zirm::tools::kDoneStatus;
constexpr int kRefused = zirm::tools::kRefusedStatus;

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

// Each verb with the count of words after it. check_verb holds the command to this table, so
// words[0] is used unchecked for every verb but list.
const std::vector<zirm::tools::Verb> kVerbs = {
    {"add", 1, "one user name"}, {"list", 0, "no name"}, {"passwd", 1, "one user name"}, {"remove", 1, "one user name"}};

int usage(const std::string& message) { return zirm::tools::usage_error("zirmuser", message); }

int refuse(const std::string& message) { return zirm::tools::refusal("zirmuser", message); }

// Takes the words apart; "" when they make a command, else what is wrong.
std::string parse(int argc, char** argv, zirm::tools::CommandLine* c) {
  // Here -p and -x both take a value, unlike zirmentry's bare -p. Help or version returns before
  // the verb is checked.
  if (std::string error = zirm::tools::parse_command_line(argc, argv, {{"-d", true}, {"-p", true}, {"-x", true}}, c);
      !error.empty() || c->help || c->version) {
    return error;
  }
  if (std::string error = zirm::tools::check_verb(*c, kVerbs); !error.empty()) return error;
  // -p and -x with any verb but add are wrong usage rather than ignored.
  if ((c->given("-p") || c->given("-x")) && c->verb != "add") return "-p and -x belong to add";
  return {};
}

// The new user the options describe.
users::NewUser new_user(const zirm::tools::CommandLine& c) {
  users::NewUser user;
  // The name is trimmed, and the program and letters are trimmed and uppercased. So "-p zirmmenu
  // -x ' em '" reaches check_new_user as ZIRMMENU and EM.
  user.name = zirm::alltrim(c.words[0]);
  user.program = zirm::upper(zirm::alltrim(c.value("-p")));
  user.exclude = zirm::upper(zirm::alltrim(c.value("-x")));
  return user;
}

bool read_password(std::string* password, std::string* error) {
  // The shared reader judges the password by the login's own rule, so the tool takes only
  // passwords that rule accepts.
  return zirm::tools::read_password(
      password, [](const std::string& p) { return zirm::password_acceptable(p); },
      "a password is 1 to 7 printable ASCII characters, with no blank at either end", error);
}

// Looks the name up among the listed users, those not marked deleted, comparing it trimmed and
// letter for letter. Returns false either when the list fails, with error holding its reason, or
// when no name matches.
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
  // The name is padded to 30 columns and the program to 10. rtrim drops the padding left when a
  // user has no letters, and the 128-byte buffer cuts a longer line short.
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
int run_with_password(const zirm::tools::CommandLine& c, const std::string& table) {
  // The name is passed on as typed; new_user and user_exists trim it themselves.
  const std::string& name = c.words[0];
  std::string error;
  if (c.verb == "add") {
    // The user is checked, or found, before the password is asked. A bad name, program or letters,
    // or an unknown user, is refused without a password being typed.
    if (error = users::check_new_user(new_user(c)); !error.empty()) return refuse(error);
  } else if (!user_exists(table, name, &error)) {
    return refuse(error);
  }
  std::string password;
  // When the read fails, error holds its reason and neither add nor set_password runs.
  const bool have = read_password(&password, &error);
  if (have) {
    if (c.verb == "add") {
      error = users::add(table, new_user(c), password);
    } else {
      error = users::set_password(table, name, password);
    }
  }
  // The password is zeroed on every path after the read, before any refusal returns.
  password.assign(password.size(), '\0');
  if (!error.empty()) return refuse(error);
  std::printf(c.verb == "add" ? "%s added\n" : "%s has a new password\n", zirm::alltrim(name).c_str());
  return kDone;
}

int run_remove(const std::string& table, const std::string& name) {
  bool packed = false;
  // When packed is false, the record is only marked deleted, because the table could not be had
  // for this program alone.
  if (std::string error = users::remove(table, name, &packed); !error.empty()) return refuse(error);
  std::printf(packed ? "%s removed\n" : "%s removed (marked deleted: the table was in use, so it was not packed)\n",
              zirm::alltrim(name).c_str());
  return kDone;
}

}  // namespace

int main(int argc, char** argv) {
  zirm::tools::CommandLine c;
  if (std::string error = parse(argc, argv, &c); !error.empty()) return usage(error);
  if (const int answered = zirm::tools::answer_help_or_version("zirmuser", kHelp, c); answered >= 0) return answered;
  // The -d folder is entered before locate, which finds the table through the ZIRMMENU.CFG of the
  // current directory.
  if (std::string error = zirm::tools::enter_start_folder(c); !error.empty()) return refuse(error);
  std::string table;
  if (std::string error = zirm::users::locate(&table); !error.empty()) return refuse(error);
  if (c.verb == "list") return run_list(table);
  if (c.verb == "remove") return run_remove(table, c.words[0]);
  // Add and passwd are the verbs left, and both set a password.
  return run_with_password(c, table);
}
