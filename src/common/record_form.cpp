#include "common/record_form.h"

#include <string>
#include <vector>

#include "common/field_pictures.h"
#include "common/record_lock.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/memvars.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/data/workareas.h"
#include "services/ui/forms.h"
#include "support/string_helpers.h"
#include "support/tone.h"

namespace zirm {

namespace {

// The working copy of the record the form edits: a private array of the form's procedure.
constexpr std::string_view kWorkingArray = "FEMP_VALUE";
constexpr int kLabelWidth = 12;
constexpr int kFirstColumn = 5;
constexpr int kSecondColumn = 45;
// The refusal of a form on no record at all.
constexpr double kRefusalFrequency = 2323;
constexpr double kRefusalDuration = 1;

// What sets the two forms apart.
struct FormRules {
  const char* procedure;
  bool character_only;  // only character fields get an input
  int max_fields;       // fields shown and written; 0 for all
};

constexpr FormRules kFempedit{"FEMPEDIT", false, kRecordFormMaxFields};
constexpr FormRules kFempedit5{"FEMPEDIT5", true, 0};

struct Slot {
  int row;
  int col;  // of the label; the input follows kLabelWidth columns further
};

// Field i (from 1) of the form's layout.
Slot slot_of(int i) {
  if (i <= kRecordFormColumnFields) return {i + 1, kFirstColumn};
  return {i - (kRecordFormColumnFields - 1), kSecondColumn};
}

bool has_input(const FieldDesc& field, const FormRules& rules) {
  if (rules.character_only) return field.type == 'C';
  return field.type != 'M';
}

// The working value of field i (from 1).
Value working_value(int i) {
  const Value* array = memvars().find(kWorkingArray);
  return array && array->is_array() ? (*array->arr())[static_cast<size_t>(i - 1)] : Value();
}

std::string record_form(const FormRules& rules) {
  ProcFrame frame(rules.procedure);
  WorkArea& area = workareas().current();
  if (!area.used() || area.eof() || area.lastrec() == 0) {
    TONE(kRefusalFrequency, kRefusalDuration);
    return "";
  }
  settings().cursor = true;
  const std::vector<FieldDesc>& fields = area.fields();
  int count = static_cast<int>(fields.size());
  if (rules.max_fields > 0 && count > rules.max_fields) count = rules.max_fields;

  std::vector<Value> read;
  memvars().declare_private(kWorkingArray);
  Value working = Value::array(static_cast<size_t>(count));
  for (int i = 1; i <= count; ++i) {
    read.push_back(area.get_field(i - 1));
    (*working.arr())[static_cast<size_t>(i - 1)] = read.back();
  }
  memvars().assign(kWorkingArray, working);

  for (int i = 1; i <= count; ++i) {
    const FieldDesc& field = fields[static_cast<size_t>(i - 1)];
    const Slot at = slot_of(i);
    // A field whose row lies below the screen could not be seen while it is edited.
    if (!has_input(field, rules) || at.row > MAXROW()) continue;
    {
      const TableText name_text(area.code_page());
      say(at.row, at.col, PAD(field.name + ": ", kLabelWidth));
    }
    place_field(at.row, at.col + kLabelWidth, std::string(kWorkingArray) + "[" + std::to_string(i) + "]",
                GET_PIC1(field.name), {}, FieldVisibility::Shown, area.code_page());
  }
  read_form();
  discard_fields();
  if (LASTKEY() == keys::kEsc) return "";
  std::vector<FieldWrite> writes;
  for (int i = 1; i <= count; ++i) writes.push_back({i - 1, read[static_cast<size_t>(i - 1)], working_value(i)});
  write_changed_fields(area, writes);
  return "";
}

Value FEMPEDIT_proc(std::vector<Value>&) { return Value::character(FEMPEDIT()); }
Value FEMPEDIT5_proc(std::vector<Value>&) { return Value::character(FEMPEDIT5()); }

}  // namespace

std::string FEMPEDIT() { return record_form(kFempedit); }
std::string FEMPEDIT5() { return record_form(kFempedit5); }

ZIRM_PROCEDURE(FEMPEDIT, FEMPEDIT_proc);
ZIRM_PROCEDURE(FEMPEDIT5, FEMPEDIT5_proc);

}  // namespace zirm
