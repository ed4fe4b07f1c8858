/*
 * Helpers shared by the command-line tools, all working on the current work area and answering ""
 * when done or the reason for a refusal. load_data_folder reads the settings file into the memory
 * variable D_DBLOC, retrying through wait_for while another program holds the file.
 * with_shared_table and pack_when_alone open a table, do their work, and close it again in a
 * separate step, turning each RuntimeError into a message or a false result. parse_command_line
 * stops at --help or --version and may leave the verb unread, so answer_help_or_version's result
 * comes before check_verb's.
 */
#include "tools/tool_tables.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "base/build_info.h"
#include "base/text.h"
#include "common/file_checks.h"
#include "platform/clock.h"
#include "platform/dos_paths.h"
#include "platform/files.h"
#include "platform/secret_input.h"
#include "platform/tool_support.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/value.h"
#include "services/data/indexes.h"
#include "services/data/memvar_file.h"
#include "services/data/workareas.h"

namespace zirm::tools {

namespace {

constexpr std::string_view kConfigFile = "ZIRMMENU.CFG";
// The pause between tries in wait_for: with kLockWaitMs at 10000, a request refused every time is
// tried about 500 times.
constexpr int kLockRetryMs = 20;

WorkArea& area() { return workareas().current(); }

}  // namespace

std::string load_data_folder() {
  std::string dbloc;
  // With no settings file, dbloc stays empty and D_DBLOC is still set, to "".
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
        // Returning true ends the wait. Only a network error or access denied, meaning the file is
        // held, leads to another try; any other error ends the wait with its text kept in failure.
        return !neterr() && doserror() != kDosAccessDenied;
      }
    });
    // A wait that timed out returns the last try's error text.
    if (!read || !failure.empty()) return failure;
    const auto damaged = [] {
      return std::string(kConfigFile) + " here is damaged: start the shell here once, which sets it right";
    };
    // complete is false when the file was cut short.
    if (!complete) return damaged();
    // The loop does not stop at the first match: if D_DBLOC appears twice, the last text wins.
    for (const MemvarEntry& e : entries) {
      if (e.name != "D_DBLOC") continue;
      if (!e.value.is_text()) return damaged();
      dbloc = e.value.text();
    }
  }
  memvars().assign("D_DBLOC", Value::character(dbloc));
  return {};
}

std::string create_table_as_new(const std::string& table, const std::vector<FieldDesc>& fields) {
  const std::string path = dos_to_linux(table);
  if (path.empty()) return "no drive for " + table;
  OpenResult temp = filesystem().create_temp(path);
  if (!temp.file) return "cannot create a file beside " + path;
  const std::string temp_path = temp.file->path();
  // The temporary file is closed before create_table writes to that path.
  temp.file.reset();
  if (create_table(temp_path, fields) != kDosOk) {
    filesystem().remove(temp_path);
    return "cannot create " + path;
  }
  const int placed = rename_as_new(temp_path, path);
  if (placed == kDosOk) return {};
  filesystem().remove(temp_path);
  // kDosFileExists means another program placed the table first. The temporary file is removed and
  // "" is returned, so the caller goes on with that table.
  return placed == kDosFileExists ? std::string() : "cannot create " + path;
}

std::string field_text(std::string_view field) {
  const int i = area().field_index(field);
  if (i < 0) return {};
  const Value v = area().get_field(i);
  // A field that holds no text gives "", as a missing field does.
  return v.is_text() ? rtrim(v.text()) : std::string();
}

void put_field_text(std::string_view field, const std::string& text) {
  area().put_field(area().field_index(field), Value::character(text));
}

bool wait_for(const std::function<bool()>& request) {
  Clock& clock = clock_source();
  const int64_t deadline = clock.monotonic_ms() + kLockWaitMs;
  while (!request()) {
    // The request is tried before the deadline is checked, so a request granted at once never
    // sleeps.
    if (clock.monotonic_ms() >= deadline) return false;
    sleep_ms(kLockRetryMs);
  }
  return true;
}

std::string with_shared_table(const std::string& table, const std::string& what,
                              const std::function<std::string()>& check,
                              const std::function<std::string()>& work) {
  if (!shell_file_exists(table)) return "there is no " + what + " " + dos_to_linux(table);
  std::string error;
  try {
    // false opens the table shared. pack_when_alone passes true to ask for the table alone.
    area().use(table, false);
    if (!area().used()) {
      // A failed open with a network error means another program has the table alone; otherwise
      // the file is not a table.
      error = neterr() ? "the " + what + " is held by another program for itself alone; try again"
                       : dos_to_linux(table) + " is not a table";
    } else if (error = check(); error.empty()) {
      error = work();
    }
  } catch (const RuntimeError& e) {
    error = e.what();
  }
  // The close has its own try, so it runs after any earlier failure. Its error is reported only
  // when nothing else failed.
  try {
    area().close();
  } catch (const RuntimeError& e) {
    if (error.empty()) error = e.what();
  }
  return error;
}

bool pack_when_alone(const std::string& table, const std::string& index) {
  bool packed = false;
  try {
    area().use(table, true);
    if (area().used()) {
      // The index is set before pack so that the pack covers it too.
      if (!index.empty()) set_index(index);
      area().pack();
      packed = true;
    }
  } catch (const RuntimeError&) {
    // PACK replaces the file in one step: a failure leaves the table as it was.
    packed = false;
  }
  try {
    area().close();
  } catch (const RuntimeError&) {
  }
  return packed;
}

bool CommandLine::given(const std::string& name) const {
  for (const auto& [option, value] : options) {
    if (option == name) return true;
  }
  return false;
}

std::string CommandLine::value(const std::string& name) const {
  std::string found;
  // No break: for "-d A -d B", value("-d") is "B".
  for (const auto& [option, value] : options) {
    if (option == name) found = value;
  }
  return found;
}

std::string parse_command_line(int argc, char** argv, const std::vector<Option>& known, CommandLine* line) {
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // After "--", words that start with '-' are taken as words.
    if (options && arg == "--") {
      options = false;
      continue;
    }
    if (options && (arg == "--help" || arg == "-h")) line->help = true;
    if (options && (arg == "--version" || arg == "-V")) line->version = true;
    // Once help or version is seen, the remaining arguments are not read.
    if (line->help || line->version) return {};
    // A lone "-" has size 1 and is taken as a word.
    if (options && arg.size() > 1 && arg[0] == '-') {
      const Option* option = nullptr;
      for (const Option& o : known) {
        if (o.name == arg) option = &o;
      }
      if (!option) return "unknown option " + arg;
      if (option->takes_value && i + 1 >= argc) return arg + " needs a value";
      // A value is taken from the next argument, and i moves past it.
      line->options.emplace_back(arg, option->takes_value ? argv[++i] : "");
      continue;
    }
    if (line->verb.empty()) {
      line->verb = arg;
    } else {
      line->words.push_back(arg);
    }
  }
  return {};
}

std::string check_verb(const CommandLine& line, const std::vector<Verb>& verbs) {
  if (line.verb.empty()) return "no command given";
  for (const Verb& v : verbs) {
    if (v.name != line.verb) continue;
    // The first verb of that name decides; the word count must match exactly.
    return line.words.size() == v.words ? std::string() : line.verb + " takes " + v.what;
  }
  return "unknown command " + line.verb;
}

int answer_help_or_version(const char* tool, const char* help, const CommandLine& line) {
  // Done is returned only when the help text was written and flushed.
  if (line.help) return std::fputs(help, stdout) >= 0 && std::fflush(stdout) == 0 ? kDoneStatus : kRefusedStatus;
  if (!line.version) return -1;
  std::printf("%s (ZIRM MENU) %s\n", tool, build_info::kVersion);
  return std::fflush(stdout) == 0 ? kDoneStatus : kRefusedStatus;
}

std::string enter_start_folder(const CommandLine& line) {
  const std::string folder = line.value("-d");
  // No -d, or an empty value, leaves the folder as it is.
  if (folder.empty() || enter_directory(folder) == kDosOk) return {};
  return "cannot work in the folder " + folder;
}

int usage_error(const char* tool, const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", tool, message.c_str(), tool);
  return kUsageStatus;
}

int refusal(const char* tool, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", tool, message.c_str());
  return kRefusedStatus;
}

bool read_password(std::string* password, const std::function<bool(const std::string&)>& acceptable,
                   const std::string& rule, std::string* error) {
  if (!read_secret_line("Password: ", password)) {
    *error = "no password given";
    return false;
  }
  // Only a terminal is asked twice; piped input gives one line.
  if (stdin_is_terminal()) {
    std::string again;
    const bool same = read_secret_line("Password again: ", &again) && again == *password;
    // The second copy is overwritten before it is destroyed.
    again.assign(again.size(), '\0');
    if (!same) {
      *error = "the two passwords differ";
      return false;
    }
  }
  // acceptable is applied only after both entries matched; a refusal reports the rule text.
  if (!acceptable(*password)) {
    *error = rule;
    return false;
  }
  return true;
}

}  // namespace zirm::tools
