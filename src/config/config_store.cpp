#include "config/config_store.h"

#include <optional>
#include <string_view>

#include "common/start_notes.h"
#include "config/settings_file.h"
#include "platform/dos_paths.h"
#include "platform/files.h"
#include "services/console/colors.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/memvars.h"
#include "services/core/procedures.h"
#include "support/machine_info.h"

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

// The type a configuration variable must hold in a copy; nullopt for other names.
std::optional<ValueType> config_type(std::string_view name) {
  const ConfigVar* v = config_var(name);
  if (!v) return std::nullopt;
  return v->type;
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
  // Seen while the configuration is read and the first-run files are made.
  screen().present();
}

void set_config_defaults() {
  for (const ConfigVar& v : kConfigVars) memvars().assign(v.name, first_run_value(v));
}

std::string config_path(ConfigCopy copy) {
  return copy == ConfigCopy::Local ? std::string(kConfigFileName) : dbloc() + kConfigFileName;
}

void save_config(ConfigCopy copy) { save_settings_file(config_path(copy), "D_*"); }

bool restore_config(ConfigCopy copy) {
  const std::string name = config_path(copy);
  SettingsFileRead read = read_settings_file(name, config_type);
  if (read.damage.empty()) {
    for (MemvarEntry& e : read.entries) memvars().assign(e.name, std::move(e.value));
    return true;
  }
  set_damaged_settings_aside(name, read.damage, "first-run values used");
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

}  // namespace zirm
