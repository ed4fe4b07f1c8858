// A small program for the end-to-end tests of the menu editor and the printer drivers,
// which the configuration menu will call by name and which no screen of the shell reaches
// before it. Started in a folder the shell has set up, it prepares what the shell's
// start-up prepares for its modules (the public variables, the configuration read from the
// folder, the colour scheme, the menu table open in work area 1 with its index), then calls
// the procedure named on its command line by its registered name, as the configuration
// menu will. Afterwards row 0 says "Done" and the program waits for keys in the wait state,
// where hot keys work (Alt-P once the printer-driver screen has been left), until q ends it.
//
// Usage: zirm_editor_demo PROCEDURE [--pack]
//   --pack  after the procedure, packs the menu table as the utilities' PACK does: the
//           table opened for this program alone, its index rebuilt with it; row 0 then says
//           "Done, packed" or "Done, not packed" (another station has the table open).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/scheme_colors.h"
#include "common/table_open.h"
#include "config/colorset.h"
#include "config/config_store.h"
#include "errors/error_screens.h"
#include "platform/terminal.h"
#include "services/console/keyboard.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/settings.h"
#include "services/data/indexes.h"
#include "services/data/workareas.h"

namespace {

using namespace zirm;

constexpr int kMenuArea = 1;

bool open_menu_table(bool exclusive) {
  workareas().select(kMenuArea);
  if (!USE_NET(text_var("D_DBLOC") + "zirmmenu", exclusive, 1)) return false;
  set_index(text_var("D_DBLOC") + "zirmmenu");
  workareas().current().go_top();
  return true;
}

// The table packed for this program alone, as the utilities do it.
bool pack_menu_table() {
  workareas().area(kMenuArea).close();
  if (!open_menu_table(true)) return false;
  workareas().current().pack();
  workareas().current().close();
  return open_menu_table(false);
}

int run(const std::string& procedure, bool pack) {
  PUBLIC();
  restore_config(ConfigCopy::Local);
  COLORSET();
  settings().scoreboard = false;
  settings().menu_wrap = true;
  set_scheme_color("WHITE");
  clear_screen();
  say(0, 0, "editor demo: " + procedure);
  if (!open_menu_table(false)) return 2;
  std::vector<Value> none;
  call_procedure(procedure, none);
  std::string done = "Done";
  if (pack) done += pack_menu_table() ? ", packed" : ", not packed";
  set_scheme_color("WHITE");
  clear_to_eol(0, 0);
  say(0, 0, done);
  settings().cursor = false;
  while (wait_state_key() != 'q') {
  }
  workareas().close_all();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zirm_editor_demo PROCEDURE [--pack]\n");
    return 2;
  }
  const std::string procedure = argv[1];
  const bool pack = argc > 2 && std::string(argv[2]) == "--pack";
  std::string error;
  std::unique_ptr<Display> terminal = open_terminal_display({}, &error);
  if (!terminal) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  std::unique_ptr<SoundSink> sound = make_sound_sink(1);
  attach_display(terminal.get());
  attach_sound_sink(sound.get());
  ERRORSYS();
  int code = 3;
  try {
    code = run(procedure, pack);
  } catch (...) {
    code = 4;
  }
  attach_sound_sink(nullptr);
  attach_display(nullptr);
  return code;
}
