// What the command-line tools (zirmuser, zirmentry) share: the shell's data folder found
// as the shell finds it, lock requests repeated for a while, a table worked on while it
// is open shared as the shell opens it, and a password read without echo. Every
// operation returns "" when done, or the reason it was refused.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/data/table.h"

namespace zirm::tools {

// The tools' exit statuses.
inline constexpr int kDoneStatus = 0;
inline constexpr int kRefusedStatus = 1;
inline constexpr int kUsageStatus = 2;

// How long a record or file lock held by another program is waited for.
inline constexpr int kLockWaitMs = 10000;

// Reads the data directory D_DBLOC from ZIRMMENU.CFG in the current directory, as the
// shell started there would, into the memory variable D_DBLOC ("" when there is no such
// file yet, as on the shell's first start). A file cut short or no settings file is
// refused, not guessed at.
std::string load_data_folder();

// Makes an empty table (a DOS path with its extension) under a name of its own and gives
// it the table's name only when no other program made one meanwhile (which is no error).
std::string create_table_as_new(const std::string& table, const std::vector<FieldDesc>& fields);

// The text of a character field of the current work area's record without its trailing
// blanks ("" for no such field), and a text written into one.
std::string field_text(std::string_view field);
void put_field_text(std::string_view field, const std::string& text);

// Repeats a lock request until it is granted or kLockWaitMs are over.
bool wait_for(const std::function<bool()>& request);

// Runs `work` with the table (a DOS path) open shared in the current work area, after
// `check` found its structure right; the table is closed again however the work ends.
// `what` names the table in the messages ("user table").
std::string with_shared_table(const std::string& table, const std::string& what,
                              const std::function<std::string()>& check,
                              const std::function<std::string()>& work);

// Packs the table (a DOS path with its extension), and the index `index` (a DOS path
// without extension, "" for none) with it, when this program can have it alone; whether
// it was packed. Packing rewrites the file, which only a program holding it alone may do;
// while others have it open, the deleted marks do the work.
bool pack_when_alone(const std::string& table, const std::string& index);

// A tool's command line: options anywhere among the words ("--" ends them, "-" alone is a
// word), --help/-h and --version/-V, then a verb and its words.
struct Option {
  std::string name;  // "-d"
  bool takes_value;
};
struct CommandLine {
  std::string verb;
  std::vector<std::string> words;  // after the verb
  std::vector<std::pair<std::string, std::string>> options;  // name, value ("" for a flag)
  bool help = false;
  bool version = false;
  bool given(const std::string& name) const;
  std::string value(const std::string& name) const;  // the last one given
};
// Takes the words apart; "" when they fit the options, else what is wrong (an unknown
// option, a value missing). Help and version end the reading.
std::string parse_command_line(int argc, char** argv, const std::vector<Option>& known, CommandLine* line);

// A verb of a tool and the number of words that follow it ("one name").
struct Verb {
  std::string name;
  size_t words;
  std::string what;
};
// Checks the verb and its words; "" when they fit one of the verbs.
std::string check_verb(const CommandLine& line, const std::vector<Verb>& verbs);

// Prints the help text or the version ("TOOL (ZIRM MENU) 2.0.0") when the command line
// asks for one; the exit status then, or -1 when it asked for neither.
int answer_help_or_version(const char* tool, const char* help, const CommandLine& line);

// Works in the folder -d names, when given; "" when done, else the refusal.
std::string enter_start_folder(const CommandLine& line);

// The tools' messages on standard error: wrong usage (exit status 2) and a refusal (1).
int usage_error(const char* tool, const std::string& message);
int refusal(const char* tool, const std::string& message);

// A password from the terminal, typed twice without echo, or the first line of standard
// input; then checked with `acceptable`, whose rule `rule` names.
bool read_password(std::string* password, const std::function<bool(const std::string&)>& acceptable,
                   const std::string& rule, std::string* error);

}  // namespace zirm::tools
