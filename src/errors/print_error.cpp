/*
 * The printer prompt: when the printer takes no output, the top row names the procedure and line
 * and waits for the operator's choice of ignore, retry, break, redirect to a file or quit.
 * PRINT_ERRO is reached from error_procedures as the Print procedure, and its true or false tells
 * the caller whether to send the output again. Output goes to the screen while the prompt is up,
 * so the prompt itself can be seen. Ignore, retry and file send output back to the printer with
 * the console off; break and quit reset the printer target first.
 */
#include <cctype>
#include <string>

#include "common/exit_code.h"
#include "errors/error_screens.h"
#include "platform/printer.h"
#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/screen_output.h"
#include "services/core/memvars.h"
#include "services/core/settings.h"
#include "services/ui/forms.h"

namespace zirm {

namespace {

// The width of the entry field in the file-name form.
constexpr size_t kFileNameWidth = 60;

void output_to_printer() {
  settings().console = false;
  settings().device = OutputDevice::Printer;
}

void printer_target_cleared() {
  settings().printer_target.clear();
  printer().close();
}

// The form on the top row that asks for the file the printer output goes to instead.
std::string ask_file_name() {
  ProcFrame frame("PRINT_ERRO");
  memvars().declare_private("FILENAME");
  // FILENAME starts as 60 blanks, so the form's field is 60 characters wide; the answer is
  // trimmed, so an empty entry gives an empty printer target, which is the default printer.
  memvars().assign("FILENAME", Value::character(std::string(kFileNameWidth, ' ')));
  say_and_place(0, 0, "Filename - ", "FILENAME");
  read_form();
  return alltrim(text_var("FILENAME"));
}

}  // namespace

bool PRINT_ERRO(const std::string& procedure, int line) {
  Settings& s = settings();
  s.device = OutputDevice::Screen;
  s.console = true;
  clear_to_eol(0, 0);
  say(0, 0, "Proc " + procedure + " line " + std::to_string(line) +
                "  Press <I>gnore, <R>etry, <B>REAK, F<ile>, <Q>uit...");
  for (;;) {
    const int key = INKEY(0);
    // Keys outside 0 to 255 (function and cursor keys) become 0 and fall to the default, so only
    // the five letters, in either case, end the wait.
    switch (key >= 0 && key < 256 ? std::toupper(key) : 0) {
      case 'Q':
        printer_target_cleared();
        s.device = OutputDevice::Screen;
        s.console = true;
        s.cursor = true;
        set_color("W+/N");
        // Quit puts the screen, console, cursor and a plain colour back before leaving with
        // kExitAbandoned and no message.
        throw ProgramExit{kExitAbandoned, ""};
      case 'I':
        clear_to_eol(0, 0);
        output_to_printer();
        return false;
      case 'R':
        clear_to_eol(0, 0);
        output_to_printer();
        return true;
      case 'B':
        clear_to_eol(0, 0);
        printer_target_cleared();
        s.device = OutputDevice::Screen;
        s.console = true;
        throw BreakToRecovery{};
      case 'F': {
        clear_to_eol(0, 0);
        s.cursor = true;
        const std::string file = ask_file_name();
        // The named file becomes the printer target and the caller retries into it.
        s.printer_target = file;
        clear_to_eol(0, 0);
        output_to_printer();
        return true;
      }
      default:
        break;  // any other key: wait for the next
    }
  }
}

}  // namespace zirm
