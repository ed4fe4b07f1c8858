// zirmentry: keeps the menu table ZIRMMENU.DBF from the command line and from scripts:
// lists, adds and removes entries, and exports and imports them as tab-separated text.
// An entry password is read from the terminal without echo, or from standard input;
// never from the command line, and never printed.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "tools/menu_entries.h"
#include "tools/tool_tables.h"

namespace {

namespace entries = zirm::entries;

// The statuses the run functions return for a done and a refused command; wrong usage takes its
// status from usage_error instead.
constexpr int kDone = zirm::tools::kDoneStatus;
constexpr int kRefused = zirm::tools::kRefusedStatus;

const char kHelp[] =
    "Usage: zirmentry [-d FOLDER] list\n"
    "       zirmentry [-d FOLDER] add NAME COMMAND [-D DESCRIPTION] [-l LOCATION] [-p]\n"
    "       zirmentry [-d FOLDER] remove NAME\n"
    "       zirmentry [-d FOLDER] export\n"
    "       zirmentry [-d FOLDER] import FILE\n"
    "       zirmentry --help | -h | --version | -V\n"
    "\n"
    "Keeps the menu table ZIRMMENU.DBF of ZIRM MENU, in the data folder that ZIRMMENU.CFG\n"
    "names for a shell started in FOLDER (the current folder by default). Running shells\n"
    "show a change when their menu is next built (after the utilities or the configuration).\n"
    "  list            the entries: name, command, description, location, and whether\n"
    "                  the entry has a password (never the password), tab-separated\n"
    "  add NAME COMMAND  adds an entry\n"
    "  -D DESCRIPTION  (add) the text the menu shows beside the name\n"
    "  -l LOCATION     (add) the folder the command runs in\n"
    "  -p              (add) the entry asks for a password before it runs: typed twice\n"
    "                  without echo at a terminal, or the first line of standard input\n"
    "  remove NAME     removes an entry\n"
    "  export          writes the entries as tab-separated text with a header line\n"
    "                  (PROGRAM, PROG_NAME, DESC, LOCATION), passwords left out\n"
    "  import FILE     adds or replaces (by name) the entries of such a text (\"-\" reads\n"
    "                  standard input); one bad line refuses the whole file\n"
    "Exit status: 0 done, 1 refused, 2 wrong usage.\n";

// Each verb with the number of words that must follow it, and how that number is named when the
// count is wrong. check_verb holds the parsed command to this table, and the run functions then
// index words without checking again.
const std::vector<zirm::tools::Verb> kVerbs = {{"list", 0, "no words"},
                                                {"add", 2, "a name and a command"},
                                                {"remove", 1, "one name"},
                                                {"export", 0, "no words"},
                                                {"import", 1, "one file"}};

int usage(const std::string& message) { return zirm::tools::usage_error("zirmentry", message); }

int refuse(const std::string& message) { return zirm::tools::refusal("zirmentry", message); }

// Takes the words apart; "" when they make a command, else what is wrong.
std::string parse(int argc, char** argv, zirm::tools::CommandLine* c) {
  // True marks an option that takes a value; -p is a bare switch here. When help or version was
  // asked, the result is returned before check_verb runs, so a bare --help is not refused for
  // lacking a verb.
  if (std::string error = zirm::tools::parse_command_line(
          argc, argv, {{"-d", true}, {"-D", true}, {"-l", true}, {"-p", false}}, c);
      !error.empty() || c->help || c->version) {
    return error;
  }
  if (std::string error = zirm::tools::check_verb(*c, kVerbs); !error.empty()) return error;
  // Add's options given with any other verb are wrong usage rather than ignored, so "remove NAME
  // -p" ends with the usage status.
  if ((c->given("-D") || c->given("-l") || c->given("-p")) && c->verb != "add") return "-D, -l and -p belong to add";
  return {};
}

bool write_out(const std::string& text) {
  // One fwrite and a flush. A short write or a failed flush, as on a full disk or a closed pipe,
  // makes list and export report refused instead of done.
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

int run_list(const std::string& table) {
  std::vector<entries::Entry> list;
  if (std::string error = entries::list(table, &list); !error.empty()) return refuse(error);
  std::string out = "PROGRAM\tCOMMAND\tDESCRIPTION\tLOCATION\tPASSWORD\n";
  // Each row is the entry's exchange line, the same form export writes, followed by yes or no for
  // whether a password is set.
  for (const entries::Entry& e : list) out += entries::exchange_line(e) + "\t" + (e.has_password ? "yes" : "no") + "\n";
  return write_out(out) ? kDone : kRefused;
}

int run_add(const zirm::tools::CommandLine& c, const std::string& table) {
  entries::Entry entry;
  entry.program = c.words[0];
  entry.command = c.words[1];
  entry.desc = c.value("-D");
  entry.location = c.value("-l");
  // decode_entry may refuse the entry with its own reason. The empty-name check comes after it, on
  // the name as decode_entry left it.
  if (std::string why = entries::decode_entry(&entry); !why.empty()) return refuse(why);
  if (entry.program.empty()) return refuse("the name is empty");
  // Without -p the password stays empty and add receives "". With -p, a failed read or a password
  // outside the rule stops the command before the table is touched.
  std::string password;
  std::string error;
  if (c.given("-p") && !zirm::tools::read_password(&password, entries::password_acceptable,
                                                "an entry password is 1 to 7 printable ASCII characters, with no "
                                                "blank at either end",
                                                &error)) {
    return refuse(error);
  }
  error = entries::add(table, entry, password);
  // The password's characters are overwritten with zeros as soon as add has it, on the success and
  // refusal paths alike.
  password.assign(password.size(), '\0');
  if (!error.empty()) return refuse(error);
  std::printf("%s added\n", c.words[0].c_str());
  return kDone;
}

int run_remove(const std::string& table, const std::string& name) {
  bool packed = false;
  if (std::string error = entries::remove(table, name, &packed); !error.empty()) return refuse(error);
  std::printf(packed ? "%s removed\n"
                     : "%s removed (marked deleted: the menu table is in use, so it was not packed, and running "
                       "shells list the entry until it is; PACK in the utilities packs it)\n",
              zirm::alltrim(name).c_str());
  return kDone;
}

int run_export(const std::string& table) {
  std::string text;
  if (std::string error = entries::export_text(table, &text); !error.empty()) return refuse(error);
  return write_out(text) ? kDone : kRefused;
}

bool read_input(const std::string& file, std::string* text) {
  // "-" reads standard input to its end. Any other name is read in binary, so import_text gets the
  // bytes unchanged. Only bad() counts as failure, because reaching the end of input is how the
  // read normally stops.
  if (file == "-") {
    text->assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return !std::cin.bad();
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int run_import(const std::string& table, const std::string& file, const std::string& text) {
  int64_t added = 0;
  int64_t replaced = 0;
  // The reason is prefixed with the file name as given, "-" for standard input.
  if (std::string error = entries::import_text(table, text, &added, &replaced); !error.empty()) {
    return refuse(file + ": " + error + "; nothing was changed");
  }
  // The int64_t counts are cast to long long, so they match %lld whatever type int64_t is.
  std::printf("%lld added, %lld replaced\n", static_cast<long long>(added), static_cast<long long>(replaced));
  return kDone;
}

}  // namespace

int main(int argc, char** argv) {
  zirm::tools::CommandLine c;
  // A parse error is wrong usage and is answered before help or version is considered.
  if (std::string error = parse(argc, argv, &c); !error.empty()) return usage(error);
  // A non-negative result means help or version was answered, and it is the exit status; a
  // negative one means go on with the verb.
  if (const int answered = zirm::tools::answer_help_or_version("zirmentry", kHelp, c); answered >= 0) return answered;
  // The file to import is read before the tool moves to the folder, so that a relative
  // name is the one the user meant.
  std::string text;
  if (c.verb == "import" && !read_input(c.words[0], &text)) return refuse("cannot read " + c.words[0]);
  // enter_start_folder moves to the -d folder, or stays put without it, so locate finds the table
  // as a shell started there would.
  if (std::string error = zirm::tools::enter_start_folder(c); !error.empty()) return refuse(error);
  std::string table;
  if (std::string error = entries::locate(&table); !error.empty()) return refuse(error);
  if (c.verb == "list") return run_list(table);
  if (c.verb == "add") return run_add(c, table);
  if (c.verb == "remove") return run_remove(table, c.words[0]);
  if (c.verb == "export") return run_export(table);
  // Import is the only verb left once check_verb has passed, so it needs no test of its own.
  return run_import(table, c.words[0], text);
}
