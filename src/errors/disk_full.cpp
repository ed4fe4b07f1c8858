#include <cctype>

#include "errors/error_screens.h"
#include "services/console/keyboard.h"
#include "services/console/screen_output.h"
#include "support/screen_helpers.h"

namespace zirm {

bool disk_full_question() {
  const std::string top_row = SAVESCREEN(0, 0, 0, 79);
  clear_to_eol(0, 0);
  say(0, 0, "disk full");
  say(0, 61, "  Continue? ");
  const int key = INKEY(0);
  RESTSCREEN(0, 0, 0, 79, top_row);
  const int answer = key >= 0 && key < 256 ? std::toupper(key) : 0;
  if (answer == 'Y' || answer == 'T') return true;
  // The operation is given up, not the program: its files are put back on the way out.
  throw OperationAbandoned{};
}

}  // namespace zirm
