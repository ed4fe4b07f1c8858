#include "config/config_store.h"

#include <cctype>
#include <set>
#include <string_view>

#include "base/runtime_state.h"
#include "common/error_log.h"
#include "common/panel.h"
#include "common/start_notes.h"
#include "platform/dos_paths.h"
#include "platform/files.h"
#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/screen_output.h"
#include "services/core/memvars.h"
#include "services/core/procedures.h"
#include "services/data/file_formats.h"
#include "services/data/memvar_file.h"
#include "support/machine_info.h"
#include "support/tone.h"

namespace zirm {

namespace {

struct ConfigVar {
  const char* name;
  ValueType type;
  // The first-run value: text for character variables, "T"/"F" for logical ones, the
  // number's digits for numeric ones.
  const char* first_run;
};

// The configuration variables that have first-run values, in the order they are set.
constexpr ConfigVar kConfigVars[] = {
    {"D_NAME", ValueType::Character, "YOUR COMPANY NAME                       "},
    {"D_ADDR1", ValueType::Character, "Computer/Data Processing Mgr. "},
    {"D_ADDR2", ValueType::Character, "PO Box 5555                   "},
    {"D_CITY", ValueType::Character, "ANYCITY, STATE 55555-5555     "},
    {"D_TELE", ValueType::Character, "800-555-5555  "},
    {"D_COLOR", ValueType::Logical, "T"},
    {"D_INTEN", ValueType::Logical, "T"},
    {"D_AINDEX", ValueType::Logical, "T"},
    {"D_VISUAL", ValueType::Logical, "T"},
    {"D_MODULE", ValueType::Character, "ZIRMMENU"},
    {"D_PRINT", ValueType::Character, "STANDARD"},
    {"D_PORT", ValueType::Character, "1"},
    {"D_DBLOC", ValueType::Character, ""},
    {"D_SMODE", ValueType::Numeric, "1"},
    {"D_FONT", ValueType::Numeric, "1"},
};

// Configuration variables without a first-run value, and their types.
constexpr ConfigVar kOtherConfigVars[] = {
    {"D_SMODES", ValueType::Numeric, ""},
    {"D_START", ValueType::Character, ""},
};

// The public variables that are not configuration variables.
constexpr const char* kPublicVars[] = {
    "YELLOW", "CYAN", "RED", "BLUE", "GBLINK", "YBLINK", "INVERSE1", "INVERSE2", "BINVERSE",
    "BINVERSE2", "WHITE", "MBLINK", "GREEN", "MAGENTA", "CBLINK", "RBLINK", "WBLINK", "INVERSE",
    "THEUSER", "P_EXCLUDE", "ARRMISC", "ARRCON", "ARRMENU", "CURDR", "ARRTEMP", "ARRTEMP1",
    "ARRTEMP2", "ARRTEMP3", "ARRTEMP4", "ARRTEMPX", "NUM", "X", "RC", "TEMP", "XTEMP", "OPT1",
    "H", "CC", "KEYSTROKE", "GET_DATA", "D_SMODES",
};

// The utilities menu.
constexpr const char* kMiscMenu[] = {
    "APPEND FROM      ", "BROWSE DATABASES ", "COPY (.DBF) TO   ", "CREATE DATABASE  ",
    "DELETE RECORDS   ", "ERASE FILE       ", "EXIT TO DOS      ", "INDEX A DATABASE ",
    "LIST FIELDS      ", "PACK DATABASE    ", "MODIFY DATABASE  ", "RECALL RECORDS   ",
    "RETURN TO MENU   ", "RUN (DOS COMMAND)", "SIMPLE EDITOR    ", "SORT DATABASE    ",
    "TYPE (PRINT) FILE", "ZAP DATABASE     ",
};

// The configuration menu.
constexpr const char* kConfigMenu[] = {
    "Company Name        ", "Company Address     ", "Company Telephone   ", "Printer Driver/Setup",
    "Browse Menu Database", "********************", "********************", "Current Directory   ",
    "Screen Mode/Lines   ", "Screen Font         ", "Read ZIRM Manuals   ", "System              ",
    "Color               ", "High Intensity      ",
};

// Text-mode numbers of the PC: 80x25 colour and monochrome.
constexpr int kColorTextMode = 3;
constexpr int kMonoTextMode = 7;

constexpr int kLoadingRow = 24;
constexpr int kStatusWaitSeconds = 3;
constexpr int kAsideAttempts = 100;

// Copies found damaged that could not be set aside (Linux paths): never written over.
std::set<std::string>& unsafe_to_write() {
  static std::set<std::string> paths;
  return paths;
}

Value first_run_value(const ConfigVar& v) {
  switch (v.type) {
    case ValueType::Logical: return Value::logical(v.first_run[0] == 'T');
    case ValueType::Numeric: return Value::number(std::stod(v.first_run));
    default: return Value::character(v.first_run);
  }
}

Value text_array(const auto& texts) {
  Value arr = Value::array(std::size(texts));
  for (size_t i = 0; i < std::size(texts); ++i) (*arr.arr())[i] = Value::character(texts[i]);
  return arr;
}

// The video mode at start-up: the screen-mode service's answer when it is there, else
// the text mode the display stands for.
Value start_video_mode() {
  if (const Procedure* getmode = find_procedure("GETMODE")) {
    std::vector<Value> none;
    const Value mode = (*getmode)(none);
    if (mode.is_number()) return mode;
  }
  return Value::number(ISCOLOR() ? kColorTextMode : kMonoTextMode);
}

const ConfigVar* config_var(std::string_view name) {
  for (const ConfigVar& v : kConfigVars) {
    if (name == v.name) return &v;
  }
  for (const ConfigVar& v : kOtherConfigVars) {
    if (name == v.name) return &v;
  }
  return nullptr;
}

bool valid_name(const std::string& name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// Whether an image starts with the header of a variable: a name of letters, digits and
// underscores ended by a zero byte, and a known type.
bool entry_header_valid(std::string_view image) {
  const std::string_view head = image.substr(0, dbf::kMemEntrySize);
  const size_t end = head.find('\0');
  if (end == std::string_view::npos || end > dbf::kMemNameSize) return false;
  const char type = static_cast<char>(static_cast<unsigned char>(head[dbf::kMemTypeOffset]) & ~dbf::kMemTypeHighBit);
  return valid_name(upper(head.substr(0, end))) && std::string_view("CNDL").find(type) != std::string_view::npos;
}

// What is wrong with a copy's image; "" when nothing.
std::string damage_of(const std::string& image, const std::vector<MemvarEntry>& entries, bool complete) {
  for (const MemvarEntry& e : entries) {
    if (!valid_name(e.name)) return "not a settings file";
    const ConfigVar* v = config_var(e.name);
    if (v && e.value.type() != v->type) return e.name + " of the wrong type";
  }
  if (complete) return "";
  if (entries.empty() && image.size() >= dbf::kMemEntrySize && !entry_header_valid(image)) {
    return "not a settings file";
  }
  return "cut short";
}

// Renames a damaged copy aside; the new DOS-style name, or "" when it cannot be moved.
std::string set_aside(const std::string& linux_path) {
  const size_t slash = linux_path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : linux_path.substr(0, slash + 1);
  for (int i = 0; i < kAsideAttempts; ++i) {
    std::string name = "ZIRMMENU.BAD";
    if (i > 0) name = std::string("ZIRMMENU.B") + static_cast<char>('0' + i / 10) + static_cast<char>('0' + i % 10);
    const std::string target = match_existing(dir + name);
    if (filesystem().exists(target)) continue;
    if (filesystem().rename(linux_path, dir + name) == kDosOk) return name;
    return "";
  }
  return "";
}

// Tells of a damaged copy in the error log (with its path) and on the status row.
void report_damage(const std::string& copy_name, const std::string& why, const std::string& aside) {
  const std::string kept = aside.empty() ? "left in place" : "kept as " + aside;
  append_error_log(copy_name + " is damaged (" + why + "): " + kept + ", first-run values used", false);
  status_message({.text = std::string("Damaged ") + kConfigFileName + " " + kept + ": " + why,
                  .tones = {{2323, 1}},
                  .wait_seconds = kStatusWaitSeconds,
                  .clear_after = true});
}

std::string dbloc() { return rtrim(text_var("D_DBLOC")); }

// Saves a copy at start-up. A copy that cannot be written (read-only, on a full disk)
// stays as it is: the settings in memory hold for this run, and the main menu says so.
void save_at_start(ConfigCopy copy) {
  try {
    QuietFileErrors quiet(true);
    save_config(copy);
  } catch (const RuntimeError& e) {
    leave_start_note(config_path(copy) + " not written (" + unwritten_reason(e.info()) +
                     "): the settings hold for this run only");
  }
}

}  // namespace

void PUBLIC() {
  MemVars& vars = memvars();
  for (const char* name : kPublicVars) vars.declare_public(name);
  for (const ConfigVar& v : kConfigVars) vars.declare_public(v.name);
  vars.assign("ARRMISC", text_array(kMiscMenu));
  vars.assign("ARRCON", text_array(kConfigMenu));
  vars.assign("THEUSER", Value::character(""));
  vars.assign("P_EXCLUDE", Value::character("#"));
  vars.assign("CURDR", Value::character(CURDIR()));
  vars.assign("D_SMODES", start_video_mode());
  set_config_defaults();
  clear_to_eol(kLoadingRow, 0);
  say(kLoadingRow, 0, "Loading Arrays");
}

void set_config_defaults() {
  for (const ConfigVar& v : kConfigVars) memvars().assign(v.name, first_run_value(v));
}

std::string config_path(ConfigCopy copy) {
  return copy == ConfigCopy::Local ? std::string(kConfigFileName) : dbloc() + kConfigFileName;
}

void save_config(ConfigCopy copy) {
  const std::string name = config_path(copy);
  const std::string path = dos_to_linux(name);
  if (!path.empty() && unsafe_to_write().count(match_existing(path))) return;
  SAVE(name, "D_*");
}

bool restore_config(ConfigCopy copy) {
  const std::string name = config_path(copy);
  const std::string image = read_memvar_image(name);
  bool complete = false;
  std::vector<MemvarEntry> entries = decode_memvar_file(image, &complete);
  const std::string why = damage_of(image, entries, complete);
  if (why.empty()) {
    for (MemvarEntry& e : entries) memvars().assign(e.name, std::move(e.value));
    return true;
  }
  const std::string path = match_existing(dos_to_linux(name));
  const std::string aside = set_aside(path);
  if (aside.empty()) unsafe_to_write().insert(path);
  report_damage(name, why, aside);
  return false;
}

void config_first_run() {
  set_config_defaults();
  const std::string local = dos_to_linux(config_path(ConfigCopy::Local));
  if (local.empty() || !filesystem().exists(local)) save_at_start(ConfigCopy::Local);
  // A copy that could not be made leaves the first-run values in memory. A damaged local
  // copy has been set aside: a fresh one takes its place.
  const bool made = !local.empty() && filesystem().exists(local);
  if (made && !restore_config(ConfigCopy::Local)) save_at_start(ConfigCopy::Local);
  save_at_start(ConfigCopy::Shared);
}

ZIRM_RUNTIME_STATE(unsafe_config_copies, Modules, [] { unsafe_to_write().clear(); });

}  // namespace zirm
