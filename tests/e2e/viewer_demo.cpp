// A small full-screen program for the end-to-end tests and the viewer benchmark: the text
// file viewer on the terminal display, reached by name through VIEWTEXT, the caller the
// configuration screens use. F1 is bound to a stand-in help procedure that shows the place
// it was called for, as the program's start-up binds the real one. When the viewer ends
// the program prints the chosen line, the result code (window-settings slot 30) and the
// last key.
//
// Usage: zirm_viewer_demo FILE [--rows50] [--wait]
//   --wait  the viewer opens only after a key, so that the time from that key to the
//           file on the screen can be measured in the running program
#include <cstdio>
#include <string>
#include <vector>

#include "demo_terminal.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"

namespace {

using namespace zirm;

constexpr const char* kHelpProcedure = "DEMOHELP";

// The stand-in help: names its place on the top row until a key is pressed.
Value demo_help(std::vector<Value>& args) {
  const std::string image = save_screen_image();
  std::string line = " Help for " + text_arg(args, 0) + " - press a key ";
  line.resize(kScreenCols, ' ');
  screen().put_text(0, 0, line, 0x4F);
  INKEY(0);
  restore_screen_image(image);
  return Value();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zirm_viewer_demo FILE [--rows50] [--wait]\n");
    return 2;
  }
  bool rows50 = false;
  bool wait = false;
  for (int i = 2; i < argc; ++i) {
    rows50 = rows50 || std::string(argv[i]) == "--rows50";
    wait = wait || std::string(argv[i]) == "--wait";
  }

  std::string chosen;
  {
    const e2e::DemoTerminal terminal;
    register_procedure(kHelpProcedure, demo_help);
    set_hot_key(keys::kF1, kHelpProcedure);
    settings().cursor = false;
    if (rows50) screen().set_rows(50);
    screen().put_text(0, 0, " ZIRM viewer demo", 0x1F);
    if (wait) {
      screen().put_text(0, 18, "- press a key to open the file", 0x1F);
      INKEY(0);
    }
    std::vector<Value> args{Value::character(argv[1])};
    chosen = call_procedure("VIEWTEXT", args).text();
  }
  std::vector<Value> slot{Value::number(30)};
  const int result = static_cast<int>(call_procedure("M_DATA", slot).num());
  const int last = LASTKEY();
  std::printf("chosen: [%s]\nresult: %d\nlastkey: %d\n", chosen.c_str(), result, last);
  return 0;
}
