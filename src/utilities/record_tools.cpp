// The record tools: DELETE and RECALL RECORDS mark and unmark the records that meet a
// condition, record by record under record locks on a shared table; PACK and ZAP remove
// records for good on a table held for this station alone.
#include <string>
#include <vector>

#include "common/panel.h"
#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "common/table_open.h"
#include "services/console/keyboard.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/format.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "services/ui/forms.h"
#include "support/string_helpers.h"
#include "utilities/util_shared.h"
#include "utilities/utilities.h"

namespace zirm {

namespace {

using namespace utilities;

constexpr int kEsc = 27;
constexpr int kFilterWidth = 80;
constexpr int kCounterRow = 21;
// Records read per block while the table is searched for the condition.
constexpr int64_t kScanBytes = 1 << 20;
// Lock attempts a tenth of a second apart before the waiting note shows (about a second).
constexpr int kAttemptsBeforeNote = 10;

// The texts and tests in which DELETE and RECALL RECORDS differ.
struct MarkingTool {
  const char* procedure;
  const char* title;
  const char* prompt;
  const char* counter;
  bool marks;             // true: marks deleted; false: removes the mark
  bool name_before_open;  // the table name is shown before the table is opened
};

constexpr MarkingTool kDeleteTool = {"FDELETE", "[ DELETE SELECTED RECORDS (Not Already Deleted) ]",
                                     "Delete Records For Condition: ", "Number of Records Deleted: ", true, false};
constexpr MarkingTool kRecallTool = {"FRECALL", "[ RECALL SELECTED RECORDS (Marked as Deleted) ]",
                                     "Recall Records For Condition: ", "Number of Records Recalled: ", false, true};

// The texts in which PACK and ZAP differ.
struct RemovingTool {
  const char* procedure;
  const char* banner_color;
  int banner_right;
  const char* banner;
  const char* heading;
  const char* question;
  bool zaps;
};

constexpr RemovingTool kPackTool = {"PACKIT", "BLUE", 26, "PACK!", "PACK ",
                                    " Are you sure you want to PACK (remove deleted records) ?  ", false};
constexpr RemovingTool kZapTool = {"FZAP", "RED", 25, "ZAP!", "ZAP ",
                                   " Are you sure you want to ZAP (remove all records permanantly) ?  ", true};

void show_table_name(const std::string& name) {
  set_scheme_color("YELLOW");
  say(17, 26, PAD(name, 33));
}

// Waits for the record lock, asking again and again. After about a second the status
// row tells which record the operation waits for; Esc gives up (false).
bool wait_for_lock(WorkArea& area) {
  int attempts = 0;
  bool noted = false;
  bool locked = false;
  while (!(locked = area.lock())) {
    if (++attempts == kAttemptsBeforeNote) {
      const int row = MAXROW();
      clear_to_eol(row, 0);
      say(row, 0, "Waiting for record " + std::to_string(area.recno()) + ", in use at another station... (Esc stops)");
      noted = true;
    }
    if (INKEY(0.1) == kEsc) break;
  }
  if (noted) clear_to_eol(MAXROW(), 0);
  return locked;
}

// Whether the area's current record is one the tool acts on: it meets the filter (the
// condition) and is in the state the tool changes.
bool acted_on(WorkArea& area, const MarkingTool& tool) {
  return area.deleted() != tool.marks && area.record_visible();
}

// Goes through the table in record-number order, reading it in large blocks and testing
// the condition on each record as read; a record that qualifies is then locked, read
// again, tested again (another station may have changed it meanwhile) and changed. The
// count shown counts only records changed.
void mark_records(WorkArea& area, const MarkingTool& tool, int counter_col) {
  Table& table = *area.table();
  const size_t len = static_cast<size_t>(table.record_length());
  const int64_t per = std::max<int64_t>(1, kScanBytes / static_cast<int64_t>(len));
  std::vector<char> block(static_cast<size_t>(per) * len);
  std::string image(len, ' ');
  int64_t count = 0;
  for (int64_t first = 1; first <= table.refresh_count(); first += per) {
    const int64_t got = table.read_images(first, per, block.data());
    for (int64_t i = 0; i < got; ++i) {
      const int64_t recno = first + i;
      image.assign(block.data() + static_cast<size_t>(i) * len, len);
      bool qualifies = false;
      {
        const RecordImageScope scope(area, image, recno);
        qualifies = acted_on(area, tool);
      }
      if (!qualifies) continue;
      area.go_to(recno);
      if (!wait_for_lock(area)) return;
      if (acted_on(area, tool)) {
        if (tool.marks) {
          area.delete_record();
        } else {
          area.recall();
        }
        area.unlock();
        ++count;
        say(kCounterRow, counter_col, display_text(Value::number(static_cast<double>(count))));
      } else {
        area.unlock();
      }
    }
    if (got < per) break;
  }
}

void run_marking_tool(const MarkingTool& tool) {
  ProcFrame frame(tool.procedure);
  declare_form_variables();
  frame_box({16, 1, 23, 78}, "BLUE");
  centred_title(tool.title, 16, "INVERSE");
  set_scheme_color("WHITE");
  const bool named = read_table_name(17, 5);
  const std::string name = table_in_data_dir(true);
  if (!named || !usable_table(name)) return;
  if (tool.name_before_open) show_table_name(name);
  workareas().select(1);
  if (!USE_NET(name, false, 3)) {
    if (neterr()) table_in_use_message("Someone in the file: " + name + ".DBF !!!", true);
    return;
  }
  WorkArea& area = workareas().current();
  if (!tool.name_before_open) show_table_name(name);
  show_field_strip(area);
  set_scheme_color("GREEN");
  say(19, 5, "Sample condition:   COST > 100 ");
  set_scheme_color("WHITE");
  memvars().assign("FILTER", Value::character(blanks(kFilterWidth)));
  settings().cursor = true;
  say_and_place(18, 5, tool.prompt, "FILTER", "@S32", "FILT(dummy)");
  read_form();
  discard_fields();
  settings().cursor = false;
  const std::string condition = alltrim(text_var("FILTER"));
  if (LASTKEY() == kEsc || condition.empty()) {
    area.close();
    return;
  }
  set_scheme_color("YELLOW");
  say(20, 5, "CONDITION: " + condition.substr(0, 60));
  const std::string counter = tool.counter;
  say(kCounterRow, 5, counter);
  set_scheme_color("CYAN");
  mark_records(area, tool, 5 + static_cast<int>(counter.size()));
  area.close();
  set_scheme_color("RBLINK");
  CENTER1("Press any key to continue...", 22);
  INKEY(99);
  set_scheme_color("WHITE");
}

void run_removing_tool(const RemovingTool& tool) {
  ProcFrame frame(tool.procedure);
  declare_form_variables();
  memvars().declare_private("ANSWER");
  set_scheme_color(tool.banner_color);
  draw_single_frame(1, 20, 3, tool.banner_right);
  set_scheme_color("RBLINK");
  say(2, 21, tool.banner);
  frame_box({16, 10, 18, 74}, "BLUE");
  set_scheme_color("WHITE");
  const bool named = read_table_name(17, 12);
  const std::string name = table_in_data_dir(false);
  if (!named || !usable_table(name)) return;
  frame_box({12, 2, 16, 77}, "WHITE");
  set_scheme_color("RBLINK");
  say(13, 30, tool.heading + name);
  set_scheme_color("CYAN");
  settings().cursor = true;
  memvars().assign("ANSWER", Value::character("N"));
  say_and_place(14, 3, tool.question, "ANSWER", "Y");
  read_form();
  discard_fields();
  settings().cursor = false;
  if (upper(text_var("ANSWER")) == "Y") {
    workareas().select(1);
    if (F_CK_FIL(name)) {
      WorkArea& area = workareas().current();
      if (tool.zaps) {
        area.zap();
      } else {
        area.pack();
      }
      area.close();
    }
  }
  set_scheme_color("WHITE");
}

Value FDELETE_proc(std::vector<Value>&) {
  FDELETE();
  return Value::character("");
}
Value FRECALL_proc(std::vector<Value>&) {
  FRECALL();
  return Value::character("");
}
Value PACKIT_proc(std::vector<Value>&) {
  PACKIT();
  return Value::character("");
}
Value FZAP_proc(std::vector<Value>&) {
  FZAP();
  return Value::character("");
}

}  // namespace

void FDELETE() { run_marking_tool(kDeleteTool); }
void FRECALL() { run_marking_tool(kRecallTool); }
void PACKIT() { run_removing_tool(kPackTool); }
void FZAP() { run_removing_tool(kZapTool); }

ZIRM_PROCEDURE(FDELETE, FDELETE_proc);
ZIRM_PROCEDURE(FRECALL, FRECALL_proc);
ZIRM_PROCEDURE(PACKIT, PACKIT_proc);
ZIRM_PROCEDURE(FZAP, FZAP_proc);

}  // namespace zirm
