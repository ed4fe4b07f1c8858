#include "shell/overlay.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <vector>

#include "base/runtime_state.h"
#include "platform/dos_paths.h"
#include "services/console/screen.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"

namespace zirm {

namespace {

constexpr size_t kFirstLocationMax = 63;   // the first place when a second one follows
constexpr size_t kLocationMax = 66;        // any other place
constexpr size_t kParagraph = 16;

OverlayReport& last_report() {
  static OverlayReport report;
  return report;
}

OverlayRunner& runner() {
  static OverlayRunner r;
  return r;
}

// A drive's current directory in DOS form ("C:\HOME\OPS"), as the routine keeps it.
std::string dos_form(char drive, const std::string& linux_dir) {
  const std::string root = drive_root(drive);
  std::string below = root == "/" ? linux_dir : linux_dir.substr(std::min(root.size(), linux_dir.size()));
  if (below.empty()) below = "/";
  for (char& c : below) {
    if (c == '/') c = '\\';
  }
  return std::string(1, drive) + ":" + below;
}

// The swap places of the locations argument; false when a part is too long.
bool swap_locations(std::string_view locations, const std::string& current, OverlayReport* r) {
  r->first_location = r->second_location = current;
  if (locations.empty()) {
    // A TMP longer than a location may be is not used: the current directory serves.
    const std::optional<std::string> tmp = environment_variable("TMP");
    if (tmp && !tmp->empty() && tmp->size() <= kLocationMax) r->first_location = *tmp;
    return true;
  }
  const size_t semi = locations.find(';');
  if (semi == std::string_view::npos) {
    if (locations.size() > kLocationMax) return false;
    r->first_location = std::string(locations);
    return true;
  }
  const std::string_view first = locations.substr(0, semi);
  const std::string_view second = locations.substr(semi + 1);
  if (first.size() > kFirstLocationMax || second.size() > kLocationMax) return false;
  if (!first.empty()) r->first_location = std::string(first);
  if (!second.empty()) r->second_location = std::string(second);
  return true;
}

// The additions text as entries; pieces without "=" are no environment entries.
std::vector<std::string> split_additions(std::string_view additions) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= additions.size()) {
    size_t end = additions.find('\0', start);
    if (end == std::string_view::npos) end = additions.size();
    const std::string piece(additions.substr(start, end - start));
    if (piece.find('=') != std::string::npos && piece.front() != '=') out.push_back(piece);
    start = end + 1;
  }
  return out;
}

// The size DOS would give the environment block: each entry with its zero byte, the
// closing zero byte, taken up to whole paragraphs.
size_t environment_block_size(const std::vector<std::string>& env) {
  size_t size = 1;
  for (const std::string& e : env) size += e.size() + 1;
  return (size + kParagraph - 1) / kParagraph * kParagraph;
}

std::string env_value(const std::vector<std::string>& env, std::string_view name) {
  for (const std::string& e : env) {
    if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=') {
      return e.substr(name.size() + 1);
    }
  }
  return "";
}

// The command processor finds programs along the PATH; the current directory is searched
// first, as the DOS command processor did, by naming a program found there by its path.
std::string with_local_program(const std::string& command) {
  const size_t end = command.find(' ');
  const std::string word = command.substr(0, end);
  const std::string found = program_in_directory(current_dir(), word);
  if (found.empty()) return command;
  const std::string name = found.substr(found.rfind('/') + 1);
  return "./" + name + (end == std::string::npos ? "" : command.substr(end));
}

// What each DOS prompt code becomes in a POSIX prompt. Codes not listed show nothing.
struct PromptCode {
  char code;
  const char* text;
};
constexpr PromptCode kPromptCodes[] = {
    {'_', "\n"}, {'P', "${PWD}"}, {'G', ">"}, {'L', "<"}, {'B', "|"}, {'Q', "="},
};

void restore_directory(char drive, const std::string& dir) {
  set_current_drive(drive);
  change_dir(dos_form(drive, dir));
}

bool finish(OverlayReport& r, int error) {
  r.error = error;
  return error == kOverlayOk;
}

Value OVERLAY_proc(std::vector<Value>& args) {
  return Value::logical(OVERLAY(text_arg(args, 0), num_arg(args, 1, 0), text_arg(args, 2),
                                text_arg(args, 3)));
}

}  // namespace

std::string overlay_prompt_from_dos(std::string_view dos_prompt) {
  std::string out;
  for (size_t i = 0; i < dos_prompt.size(); ++i) {
    const char c = dos_prompt[i];
    if (c == '$' && i + 1 < dos_prompt.size()) {
      const char code = static_cast<char>(std::toupper(static_cast<unsigned char>(dos_prompt[++i])));
      for (const PromptCode& p : kPromptCodes) {
        if (p.code == code) out += p.text;
      }
      continue;
    }
    // Characters a POSIX shell would expand in its prompt are left out, so the text
    // can never run anything.
    if (c == '$' || c == '`' || c == '\\' || c == '!') continue;
    out += c;
  }
  return out;
}

bool OVERLAY(std::string_view command_arg, double /*memory*/, std::string_view locations,
             std::string_view additions, const OverlayLimits& limits) {
  OverlayReport& r = last_report();
  r = OverlayReport{};
  const std::string command(command_arg);
  if (command.size() > limits.command) return finish(r, kOverlayCommandTooLong);

  const char drive = current_drive();
  const std::string dir = current_dir();
  if (!swap_locations(locations, dos_form(drive, dir), &r)) {
    if (limits.locations) return finish(r, kOverlayLocationTooLong);
    r.first_location = r.second_location = dos_form(drive, dir);
  }

  const std::vector<std::string> added = split_additions(additions);
  const std::vector<std::string> env = merge_environment(process_environment(), added);
  if (environment_block_size(env) > kOverlayMaxEnvironment) return finish(r, kOverlayEnvironmentTooBig);

  CommandRequest& req = r.request;
  req.environment = added;
  req.processor = env_value(env, "COMSPEC");
  if (req.processor.empty()) req.processor = env_value(env, "SHELL");
  if (req.processor.empty()) return finish(r, kOverlayNoProcessor);
  if (is_interactive_command(command)) {
    req.interactive_prompt = overlay_prompt_from_dos(env_value(env, "PROMPT"));
    req.exit_in_any_case = true;
  } else {
    req.command = with_local_program(command);
  }

  CommandOutcome outcome;
  {
    TerminalHandOver hand_over;
    outcome = runner() ? runner()(req) : run_command_processor(req);
    if (!outcome.terminal_restored) {
      hand_over.terminal_lost();
      overlay_fatal(kOverlayTerminalLost);
    }
  }
  restore_directory(drive, dir);
  r.ran = outcome.started;
  r.exit_code = outcome.exit_code;
  return finish(r, outcome.started ? kOverlayOk : kOverlayCannotStart);
}

const OverlayReport& overlay_last_report() { return last_report(); }

void set_overlay_runner(OverlayRunner r) { runner() = std::move(r); }

void overlay_fatal(int code) {
  char text[96];
  std::snprintf(text, sizeof text,
                "\r\n\r\n>>>>>>>>>> OverLay() error %02d occurred!  Press any key to abort to DOS...",
                code);
  console_write_direct(text);
  console_wait_key_direct();
  throw ProgramExit{code, {}, false};
}

ZIRM_PROCEDURE(OVERLAY, OVERLAY_proc);

ZIRM_RUNTIME_STATE(overlay, Shell, [] {
  runner() = nullptr;
  last_report() = OverlayReport{};
});

}  // namespace zirm
