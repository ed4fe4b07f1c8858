#include "shell/login.h"

#include <cstddef>
#include <vector>

#include "common/file_checks.h"
#include "common/panel.h"
#include "common/scheme_colors.h"
#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen_output.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/settings.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "services/ui/forms.h"
#include "support/screen_helpers.h"

namespace zirm {

namespace {

constexpr int kBoxTop = 12;
constexpr int kBoxBottom = 16;
constexpr int kPromptRow = 14;
constexpr int kPromptCol = 5;
constexpr int kNameLength = 30;
constexpr std::string_view kThisProgram = "ZIRMMENU";
constexpr std::string_view kNoUserTable = "ZIRMPAS.CFG is not a table: nobody can log in";
constexpr std::string_view kUnreadableUserTable = "ZIRMPAS.CFG cannot be read: nobody can log in";

bool empty_text(std::string_view text) { return alltrim(text).empty(); }

int scramble_amount(size_t position) {
  constexpr size_t kCount = sizeof kScrambleAmounts / sizeof kScrambleAmounts[0];
  return kScrambleAmounts[position % kCount];
}

// The index of a field the login needs; a user table without it is reported as an
// undefined identifier.
int required_field(WorkArea& area, std::string_view name) {
  const int i = area.field_index(name);
  if (i >= 0) return i;
  ErrorInfo info;
  info.kind = ErrorKind::UndefinedIdentifier;
  info.model = "_1";
  info.name = std::string(name);
  raise_error(std::move(info));
}

std::string field_text(WorkArea& area, std::string_view name) {
  const Value v = area.get_field(required_field(area, name));
  return v.is_text() ? v.text() : std::string();
}

// PROGRAM empty, or beginning with this program's name (the comparison of texts that
// stops at the end of the right-hand one).
bool meant_for_this_program(std::string_view program) {
  return empty_text(program) || program.substr(0, kThisProgram.size()) == kThisProgram;
}

bool record_matches(WorkArea& area, std::string_view typed) {
  if (area.deleted()) return false;
  if (!meant_for_this_program(field_text(area, "PROGRAM"))) return false;
  return DE_CRYPT(alltrim(field_text(area, "PASSWORD"))) == typed;
}

// The common box of both logins: rows 12-16 framed twice in the panel colour.
std::string open_login_box() {
  const std::string saved = SAVESCREEN(kBoxTop, 0, kBoxBottom, kScreenCols - 1);
  frame_box({kBoxTop, 0, kBoxBottom, kScreenCols - 1}, "BLUE");
  draw_single_frame(kBoxTop + 1, 1, kBoxBottom - 1, kScreenCols - 2);
  settings().cursor = true;
  return saved;
}

void close_login_box(const std::string& saved) {
  set_scheme_color("WHITE");
  RESTSCREEN(kBoxTop, 0, kBoxBottom, kScreenCols - 1, saved);
}

bool name_login() {
  set_scheme_color("WHITE");
  memvars().assign("THEUSER", Value::character(std::string(kNameLength, ' ')));
  say_and_place(kPromptRow, kPromptCol, "Enter Your Name: ", "THEUSER", {}, "(!EMPTY(theuser))");
  read_form();
  return LASTKEY() != keys::kEsc && !empty_text(text_var("THEUSER"));
}

// The password login with the user table open in the login area. The typed password
// is never drawn: the field shows blanks, white on white.
bool password_login() {
  WorkArea& users = workareas().area(kLoginArea);
  set_color("W+/N,W/W,,,W/W");
  memvars().assign("THEUSER", Value::character(std::string(kPasswordLength, ' ')));
  say(kPromptRow, kPromptCol, "Enter Your Password: ");
  place_field(ROW(), COL() + 1, "THEUSER", {}, "f_getpas()", FieldVisibility::Hidden);
  read_form();
  if (LASTKEY() == keys::kEsc || empty_text(text_var("THEUSER"))) return false;
  // The form may end by a key that skips its check; the user is looked up once more.
  if (!F_GETPAS()) return false;
  memvars().assign("THEUSER", Value::character(field_text(users, "NAME")));
  memvars().assign("P_EXCLUDE", Value::character(alltrim(field_text(users, "EXCLUDE"))));
  return true;
}

// Opens the user table shared in the login area, runs the password login there and
// closes it again, leaving work area 1 current.
bool login_with_table(const std::string& table) {
  // Whatever has the name and is no table this program can read (a directory, a file of
  // other bytes, one the account may not read) lets nobody in, as no user table would
  // let anybody in.
  const std::string path = shell_file_path(table);
  // A name that leads nowhere (a link to nothing) is no table either.
  const TableExamination examined =
      filesystem().exists(path) ? examine_table(path) : TableExamination{TableFault::NotATable, {}, 0};
  if (examined.fault != TableFault::None) {
    const bool unreadable = examined.fault == TableFault::NoPermission;
    status_message({.text = unreadable ? kUnreadableUserTable : kNoUserTable,
                    .tones = {{2323, 1}},
                    .wait_seconds = 3,
                    .clear_after = true});
    return false;
  }
  struct AreaGuard {
    ~AreaGuard() {
      workareas().area(kLoginArea).close();
      workareas().select(1);
    }
  } guard;
  workareas().select(kLoginArea);
  workareas().current().use(table, false);
  if (workareas().current().used()) return password_login();
  // A file that is no table opens nothing without an error; the user is told why the
  // login cannot start. (A table another station holds was reported by the open.)
  if (!neterr()) status_message({.text = kNoUserTable, .tones = {{2323, 1}}, .wait_seconds = 3, .clear_after = true});
  return false;
}

// Whether anything at all has the user table's name: a file, a directory, a link that
// leads nowhere. Only where nothing has it does the name login let anybody in.
bool user_table_present(const std::string& table) {
  const std::string path = shell_file_path(table);
  if (path.empty()) return false;
  if (filesystem().exists(path)) return true;
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  const std::string name = upper(slash == std::string::npos ? path : path.substr(slash + 1));
  for (const DirEntry& e : filesystem().list_dir(dir)) {
    if (upper(e.name) == name) return true;
  }
  return false;
}

Value GETPASS_proc(std::vector<Value>&) { return Value::logical(GETPASS()); }
Value F_GETPAS_proc(std::vector<Value>&) { return Value::logical(F_GETPAS()); }
Value DE_CRYPT_proc(std::vector<Value>& args) { return Value::character(DE_CRYPT(text_arg(args, 0))); }

}  // namespace

bool GETPASS() {
  ProcFrame frame("GETPASS");
  if (!empty_text(text_var("THEUSER"))) return true;
  const std::string saved = open_login_box();
  const std::string table = user_table_path();
  bool ok = false;
  try {
    ok = user_table_present(table) ? login_with_table(table) : name_login();
  } catch (...) {
    // Whatever was typed must not outlive the prompt.
    memvars().assign("THEUSER", Value::character(""));
    throw;
  }
  close_login_box(saved);
  if (!ok) memvars().assign("THEUSER", Value::character(""));
  return ok;
}

std::string user_table_path() { return text_var("D_DBLOC") + std::string(kUserTableName); }

bool F_GETPAS() {
  ProcFrame frame("F_GETPAS");
  const std::string typed = alltrim(text_var("THEUSER"));
  WorkArea& users = workareas().area(kLoginArea);
  if (typed.empty() || !users.used()) return false;
  for (users.go_top(); !users.eof(); users.skip()) {
    if (record_matches(users, typed)) return true;
  }
  return false;
}

std::string DE_CRYPT(std::string_view stored) {
  std::string plain = alltrim(stored);
  for (size_t i = 0; i < plain.size(); ++i) {
    plain[i] = static_cast<char>((static_cast<unsigned char>(plain[i]) + scramble_amount(i)) & 0xFF);
  }
  return plain;
}

std::string scramble_password(std::string_view plain) {
  std::string stored(plain);
  for (size_t i = 0; i < stored.size(); ++i) {
    stored[i] = static_cast<char>((static_cast<unsigned char>(stored[i]) - scramble_amount(i)) & 0xFF);
  }
  return stored;
}

bool password_acceptable(std::string_view plain) {
  if (plain.empty() || plain.size() > static_cast<size_t>(kPasswordLength)) return false;
  if (plain.front() == ' ' || plain.back() == ' ') return false;
  for (const char c : plain) {
    if (c < 32 || c > 126) return false;
  }
  const std::string stored = scramble_password(plain);
  return stored.front() != ' ' && stored.back() != ' ';
}

ZIRM_PROCEDURE(GETPASS, GETPASS_proc);
ZIRM_PROCEDURE(F_GETPAS, F_GETPAS_proc);
ZIRM_PROCEDURE(DE_CRYPT, DE_CRYPT_proc);

}  // namespace zirm
