// zirmmenu: the menu shell's entry point. Attaches the terminal and its sound, installs
// the error procedures and runs ZIRMMENU with the command-line words; the terminal is
// handed back however the program ends.
#include <cstdio>
#include <string>
#include <vector>

#include "errors/error_screens.h"
#include "platform/program_restart.h"
#include "platform/terminal.h"
#include "program_info.h"
#include "services/console/screen.h"
#include "services/core/errors.h"
#include "shell/main_menu.h"

namespace {

// Runs the shell on the terminal until it ends; the terminal is restored on return.
zirm::ProgramExit run_shell(const std::vector<std::string>& words, std::string* error) {
  std::unique_ptr<zirm::Display> display = zirm::open_terminal_display({}, error);
  if (!display) return zirm::ProgramExit{1, {}, false};
  std::unique_ptr<zirm::SoundSink> sound = zirm::make_sound_sink(1);
  zirm::attach_display(display.get());
  zirm::attach_sound_sink(sound.get());
  zirm::ERRORSYS();
  zirm::ProgramExit outcome;
  try {
    zirm::ZIRMMENU(words);
  } catch (const zirm::ProgramExit& end) {
    outcome = end;
  }
  zirm::attach_sound_sink(nullptr);
  zirm::attach_display(nullptr);
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  // --help, --version and wrong usage answer before anything touches a file or the
  // terminal.
  if (const zirm::ProgramInfo info = zirm::program_info(words); info.answered) {
    std::fputs(info.err.c_str(), stderr);
    std::fputs(info.out.c_str(), stdout);
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    return info.status != 0 ? info.status : written ? 0 : 1;
  }
  std::string error;
  const zirm::ProgramExit outcome = run_shell(words, &error);
  if (!error.empty()) {
    std::fprintf(stderr, "zirmmenu: %s\n", error.c_str());
    return outcome.code;
  }
  if (!outcome.message.empty()) std::printf("%s\n", outcome.message.c_str());
  std::fflush(stdout);
  if (outcome.restart) {
    zirm::restart_program(argv);
    std::fprintf(stderr, "zirmmenu: the program could not start again\n");
    return 1;
  }
  return outcome.code;
}
