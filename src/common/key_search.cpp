#include "common/key_search.h"

#include <cstdlib>
#include <string>

#include "common/field_pictures.h"
#include "common/panel.h"
#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/screen_output.h"
#include "services/core/dates.h"
#include "services/core/format.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/data/indexes.h"
#include "services/data/workareas.h"
#include "services/expr/expr.h"
#include "services/ui/forms.h"
#include "support/screen_helpers.h"

namespace zirm {

namespace {

constexpr int kTop = 14;
constexpr int kLeft = 10;
constexpr int kBottom = 16;
constexpr int kRight = 72;
constexpr int kTextRow = 15;
constexpr int kTextCol = 12;
// The memory variable the search field edits.
constexpr std::string_view kSearchVar = "DFVALUE";

void refuse() { TTONE(4333, 0.1); }

// The search box in the colour in force.
void clear_and_frame() { frame_box({kTop, kLeft, kBottom, kRight}, {}); }

// The search value a key of this type starts from.
Value start_value(const std::string& key, const std::string& type) {
  if (type == "N") return Value::number(0);
  if (type == "D") return Value::date(today_julian());
  const UserTextScope user;  // an index key comes with the index file
  const size_t width = key.find("PHONE") != std::string::npos ? 4 : evaluate(key).text().size();
  return Value::character(std::string(width, ' '));
}

// What "SORRY, ... NOT FOUND!" shows of the value sought.
std::string shown_value(const Value& v) { return v.is_text() ? v.text() : alltrim(display_text(v)); }

// Reads a value and moves to the first record whose key begins with it, or tells that
// there is none and goes back. The key of the current order decides the field.
void common_search(std::string_view procedure, int64_t recno) {
  const std::string key = upper(alltrim(indexkey(0)));
  const std::string type = [&] {
    const UserTextScope user;  // an index key comes with the index file
    return type_of(key);
  }();
  const std::string saved = SAVESCREEN(kTop, kLeft, kBottom, kRight);
  const std::string saved_color = SETCOLOR();
  WorkArea& area = workareas().current();
  if (type == "L" || type == "M") {
    clear_and_frame();
    say(kTextRow, kTextCol, "SORRY, BUT I CAN'T FIND A LOGICAL OR MEMO FIELD...");
    TTONE(2323, 1);
    INKEY(2);
  } else {
    ProcFrame frame(procedure);
    memvars().declare_private(kSearchVar);
    memvars().assign(kSearchVar, start_value(key, type));
    clear_and_frame();
    CSRON();
    say_and_place(kTextRow, kTextCol, "Enter " + key + ": ", kSearchVar, GET_PIC1(key));
    read_form();
    Value sought = *memvars().find(kSearchVar);
    if (sought.is_character()) sought = Value::character(rtrim(sought.text()));
    Settings& s = settings();
    const bool exact = s.exact;
    s.exact = false;
    seek(sought);
    s.exact = exact;
    if (area.eof()) {
      clear_and_frame();
      say(kTextRow, kTextCol, "SORRY, " + shown_value(sought) + " NOT FOUND! ");
      TTONE(3223, 1);
      INKEY(2);
      area.go_to(recno);
    }
  }
  set_color(saved_color);
  RESTSCREEN(kTop, kLeft, kBottom, kRight, saved);
}

Value DFINDER_proc(std::vector<Value>& args) { return Value::number(DFINDER(int_arg(args, 0, 0))); }
Value DFINDERX_proc(std::vector<Value>&) { return Value::number(DFINDERX()); }

}  // namespace

int DFINDER(int offset) {
  const int order = std::abs(LASTKEY()) - offset;
  // Order 0 is record-number order, which has no key to search.
  if (order <= 0 || indexkey(order).empty()) {
    refuse();
    return 1;
  }
  const int64_t recno = workareas().current().recno();
  const std::string saved_color = SETCOLOR();
  set_scheme_color("GREEN");
  set_order(order);
  common_search("DFINDER", recno);
  set_color(saved_color);
  return 2;
}

int DFINDERX() {
  if (indexkey(0).empty()) {
    refuse();
    return 1;
  }
  KEYBOARD(std::string(1, static_cast<char>(LASTKEY())));
  const int64_t recno = workareas().current().recno();
  const std::string saved_color = SETCOLOR();
  set_scheme_color("GREEN");
  common_search("DFINDERX", recno);
  set_color(saved_color);
  return 2;
}

ZIRM_PROCEDURE(DFINDER, DFINDER_proc);
ZIRM_PROCEDURE(DFINDERX, DFINDERX_proc);

}  // namespace zirm
