#include "services/ui/forms.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/runtime_state.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/errors.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/data/workareas.h"
#include "services/expr/expr.h"
#include "services/ui/edit_picture.h"
#include "services/ui/field_editor.h"

namespace zirm {

namespace {

constexpr int kScoreboardRow = 0;
constexpr int kScoreboardCol = 60;
constexpr std::string_view kInsertOn = "Ins";
constexpr std::string_view kInsertOff = "   ";
// Where the scoreboard tells that a date typed into a field does not exist.
constexpr int kNoticeCol = 64;
constexpr std::string_view kInvalidDate = "Invalid date";
// Ctrl-Enter, which leaves a field forwards like Down.
constexpr int kCtrlEnter = 10;
// The tone of a character typed at the end of a field before a secret one.
constexpr double kRefusalFrequency = 2323;

struct PendingField {
  int row = 0;
  int col = 0;
  Reference target;
  std::string picture;
  std::string valid;
  // The field's characters are never drawn (a password): blanks, or one "*" each, stand
  // in for them.
  FieldVisibility visibility = FieldVisibility::Shown;
  // The code page of the field's text.
  CodePage page = CodePage::k437;
  bool secret() const { return visibility != FieldVisibility::Shown; }
};

struct FormState {
  std::vector<PendingField> pending;
  // Counts the discards, so that a form can tell that one happened while it waited.
  uint64_t discards = 0;
  bool insert = false;
  bool updated = false;
};

FormState& forms() {
  static FormState state;
  return state;
}

// The value a field edits; arrays and undefined values cannot be edited.
Value editable_value(const Reference& target) {
  Value v = target.get();
  if (v.is_array() || v.is_undefined()) {
    ErrorInfo info;
    info.kind = ErrorKind::TypeMismatch;
    info.model = "_1";
    info.operands = {v};
    raise_error(std::move(info));
  }
  return v;
}

uint8_t inactive_attr() {
  const ColorSetting& c = screen().colors();
  return settings().intensity ? c.unselected : c.standard;
}

void draw_at(int row, int col, std::string_view text, uint8_t attr) {
  screen().write_linear(row, col, text, attr);
}

// What stands for a secret field's text: blanks, or one "*" per character up to the
// last that is not blank.
std::string stand_in(const PendingField& f, std::string_view text) {
  std::string shown(text.size(), ' ');
  if (f.visibility == FieldVisibility::Masked) {
    const size_t last = text.find_last_not_of(' ');
    if (last != std::string_view::npos) shown.replace(0, last + 1, last + 1, '*');
  }
  return shown;
}

// Draws a field's text, or what stands for it in a secret field.
void draw_field(const PendingField& f, int col, std::string_view text, uint8_t attr) {
  if (f.secret()) {
    draw_at(f.row, col, stand_in(f, text), attr);
    return;
  }
  const TableText table_text(f.page);
  draw_at(f.row, col, text, attr);
}

// The field as it shows while it is not being edited: its first columns from the start.
void show_inactive(const PendingField& f) {
  const Value v = editable_value(f.target);
  const EditPicture pic = make_edit_picture(v, f.picture);
  const std::string buffer = edit_buffer_of(v, pic);
  draw_field(f, f.col, buffer.substr(0, static_cast<size_t>(pic.display_width())), inactive_attr());
}

void show_scoreboard_text(int col, std::string_view text) {
  if (!settings().scoreboard) return;
  draw_at(kScoreboardRow, col, text, screen().colors().standard);
}

// Reads the pending fields of one form. A discard (from a hot-key procedure or a
// validation) ends it; fields placed while it runs belong to the next form.
class FormReader {
 public:
  explicit FormReader(std::vector<PendingField> fields)
      : fields_(std::move(fields)), discards_at_start_(forms().discards) {}

  void run() {
    size_t i = 0;
    while (auto next = edit_field(i)) i = *next;
  }

 private:
  // Where leaving a field goes.
  enum class Exit { Next, Prev, First, End };

  bool discarded() const { return forms().discards != discards_at_start_; }
  bool is_last(size_t i) const { return i + 1 == fields_.size(); }
  // Whether typing must not run on from field i into the next one.
  bool secret_follows(size_t i) const { return !is_last(i) && fields_[i + 1].secret(); }

  void show_active(const PendingField& f, const FieldEditor& ed) {
    draw_field(f, f.col, ed.visible_text(), screen().colors().enhanced);
    screen().set_cursor(f.row, f.col + ed.cursor_column());
  }

  void show_notice(std::string_view text) {
    show_scoreboard_text(kNoticeCol, text);
    notice_shown_ = settings().scoreboard;
  }

  void clear_notice() {
    if (!notice_shown_) return;
    show_scoreboard_text(kNoticeCol, std::string(kInvalidDate.size(), ' '));
    notice_shown_ = false;
  }

  // Puts the target's stored value back into the editor (after a failed check, which may
  // have changed it), keeping Ctrl-U's value of entry.
  void reload(const PendingField& f, FieldEditor& ed, const Value& entry) {
    const Value v = editable_value(f.target);
    EditPicture pic = make_edit_picture(v, f.picture);
    std::string buffer = edit_buffer_of(v, pic);
    std::string undo = edit_buffer_of(entry, pic);
    ed.reload(std::move(pic), std::move(buffer), std::move(undo));
  }

  enum class Check { Passed, Failed, Invalid };

  // Stores a changed buffer into the target, then evaluates the validation string, which
  // thus sees the new value. A buffer that holds no valid value is not stored.
  Check check(const PendingField& f, const FieldEditor& ed) {
    if (ed.changed()) {
      const std::optional<Value> v = value_of_edit_buffer(ed.buffer(), ed.picture(), f.target.get());
      if (!v) {
        if (ed.picture().type == ValueType::Date) show_notice(kInvalidDate);
        return Check::Invalid;
      }
      f.target.set(*v);
      forms().updated = true;
    }
    if (f.valid.empty()) return Check::Passed;
    const Value ok = evaluate(f.valid, "VALID");
    return ok.is_logical() && ok.boolean() ? Check::Passed : Check::Failed;
  }

  // Edits field i; returns the field to go to, or nothing when the form ends.
  std::optional<size_t> edit_field(size_t i) {
    const PendingField& f = fields_[i];
    set_readvar(f.target.name());
    const Value entry = editable_value(f.target);
    const EditPicture pic = make_edit_picture(entry, f.picture);
    const std::string entry_buffer = edit_buffer_of(entry, pic);
    FieldEditor ed(pic, entry_buffer, entry_buffer);
    show_active(f, ed);
    for (;;) {
      bool hot_key_ran = false;
      WaitOptions wait;
      wait.keep_cursor = true;
      wait.end_after_hot_key = [&hot_key_ran] { return hot_key_ran = true; };
      const int key = wait_state_key(wait);
      if (hot_key_ran) {
        if (discarded()) return std::nullopt;
        show_active(f, ed);
        continue;
      }
      clear_notice();
      std::optional<Exit> exit;
      switch (key) {
        case keys::kEsc:
          if (!f.target.get().same_as(entry)) f.target.set(entry);
          show_inactive(f);
          return std::nullopt;
        case keys::kEnter: exit = Exit::Next; break;
        case keys::kDown:
        case kCtrlEnter:
          if (!is_last(i)) exit = Exit::Next;
          break;
        case keys::kUp:
          if (i > 0) exit = Exit::Prev;
          break;
        case keys::kCtrlHome:
          if (i > 0) exit = Exit::First;
          break;
        case keys::kPgUp:
        case keys::kPgDn:
        case keys::kCtrlW: exit = Exit::End; break;
        case keys::kIns:
          forms().insert = !forms().insert;
          show_insert_scoreboard();
          break;
        default:
          if (const char32_t c = char_of_key(key)) {
            exit = typed(i, ed, c);
          } else {
            ed.edit_key(key);
          }
          break;
      }
      if (!exit) {
        show_active(f, ed);
        continue;
      }
      const Check result = check(f, ed);
      if (discarded()) return std::nullopt;
      if (result != Check::Passed) {
        if (result == Check::Failed) reload(f, ed, entry);
        ed.settle();
        show_active(f, ed);
        continue;
      }
      show_inactive(f);
      switch (*exit) {
        case Exit::Next: return is_last(i) ? std::nullopt : std::optional<size_t>(i + 1);
        case Exit::Prev: return i - 1;
        case Exit::First: return 0;
        case Exit::End: return std::nullopt;
      }
    }
  }

  // A character typed into field i: where that leaves the form. A field full before a
  // secret one is not left: the character that filled it sounds a tone, and so does any
  // character typed at its end.
  std::optional<Exit> typed(size_t i, FieldEditor& ed, char32_t typed_char) {
    const int byte = code_page_byte(fields_[i].page, typed_char);
    if (byte < 0) {
      refuse_typing();
      return std::nullopt;
    }
    const auto c = static_cast<unsigned char>(byte);
    const bool at_end = ed.cursor() >= ed.picture().width();
    if (at_end && secret_follows(i)) {
      refuse_typing();
      return std::nullopt;
    }
    if (ed.type_char(c, forms().insert) != FieldEditor::Typed::Full) return std::nullopt;
    if (!secret_follows(i)) return Exit::Next;
    refuse_typing();
    return std::nullopt;
  }

  std::vector<PendingField> fields_;
  uint64_t discards_at_start_;
  bool notice_shown_ = false;
};

// Restores READVAR() when a form ends, however it ends (a form may run inside a hot-key
// procedure of another).
class ReadvarGuard {
 public:
  ReadvarGuard() : saved_(READVAR()) {}
  ~ReadvarGuard() { set_readvar(saved_); }
  ReadvarGuard(const ReadvarGuard&) = delete;
  ReadvarGuard& operator=(const ReadvarGuard&) = delete;

 private:
  std::string saved_;
};

Value READINSERT_proc(std::vector<Value>& args) {
  std::optional<bool> on;
  if (!args.empty() && args[0].is_logical()) on = args[0].boolean();
  return Value::logical(READINSERT(on));
}

Value UPDATED_proc(std::vector<Value>&) { return Value::logical(UPDATED()); }

}  // namespace

void refuse_typing() {
  std::vector<Value> args{Value::number(kRefusalFrequency), Value::number(1)};
  call_procedure_if_registered("TONE", std::move(args));
}

void place_field(int row, int col, std::string_view target, std::string_view picture, std::string_view valid,
                 FieldVisibility visibility, CodePage page) {
  if (settings().device == OutputDevice::Printer) return;
  PendingField f{row, col, Reference(target), std::string(picture), substitute(valid), visibility, page};
  if (const int area = f.target.field_area()) f.page = workareas().area(area).code_page();
  show_inactive(f);
  forms().pending.push_back(std::move(f));
  set_clear_screen_hook(discard_fields);
}

void say_and_place(int row, int col, std::string_view label, std::string_view target, std::string_view picture,
                   std::string_view valid) {
  say(row, col, label);
  place_field(ROW(), COL() + 1, target, picture, valid);
}

void read_form() {
  ReadvarGuard readvar;
  std::vector<PendingField> fields = std::move(forms().pending);
  forms().pending.clear();
  forms().updated = false;
  if (fields.empty()) return;
  show_insert_scoreboard();
  FormReader(std::move(fields)).run();
}

void discard_fields() {
  forms().pending.clear();
  ++forms().discards;
}

struct HeldForm::Saved {
  std::vector<PendingField> pending;
  uint64_t discards = 0;
  bool updated = false;
};

HeldForm::HeldForm() : saved_(std::make_unique<Saved>()) {
  FormState& f = forms();
  saved_->pending = std::move(f.pending);
  f.pending.clear();
  saved_->discards = f.discards;
  saved_->updated = f.updated;
}

HeldForm::~HeldForm() {
  FormState& f = forms();
  f.pending = std::move(saved_->pending);
  f.discards = saved_->discards;
  f.updated = saved_->updated;
}

size_t pending_field_count() { return forms().pending.size(); }

bool READINSERT(std::optional<bool> on) {
  const bool was = forms().insert;
  if (on) forms().insert = *on;
  return was;
}

bool insert_mode() { return forms().insert; }

bool UPDATED() { return forms().updated; }

void show_insert_scoreboard() { show_scoreboard_text(kScoreboardCol, forms().insert ? kInsertOn : kInsertOff); }

void reset_forms() {
  const uint64_t discards = forms().discards;
  forms() = FormState{};
  forms().discards = discards + 1;
}

ZIRM_PROCEDURE(READINSERT, READINSERT_proc);
ZIRM_PROCEDURE(UPDATED, UPDATED_proc);

ZIRM_RUNTIME_STATE(forms, Ui, reset_forms);

}  // namespace zirm
