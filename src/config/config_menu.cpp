// The configuration menu, its dispatcher, and the editors of plain settings: company
// details, the data directory, colour monitor and intensity.
#include "config/config_menu.h"

#include <string>
#include <vector>

#include "common/help_key.h"
#include "common/panel.h"
#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "common/screen_rows.h"
#include "config/config_items.h"
#include "config/config_store.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/ui/forms.h"
#include "services/ui/lightbar_menu.h"
#include "services/ui/pick_list.h"
#include "support/screen_helpers.h"
#include "support/string_helpers.h"

namespace zirm {

namespace config_items {

namespace {

// Company details: one panel per item, its fields one below the other from column 5.
struct CompanyField {
  std::string_view variable;
  int width;
  std::string_view label;
};
struct CompanyPanel {
  int top;
  int bottom;  // the frame's last row; the shadow lies on the row below
  std::string_view title;
  std::vector<CompanyField> fields;
};
const CompanyPanel& company_panel(int item) {
  static const std::vector<CompanyPanel> panels = {
      {10, 12, "[ COMPANY NAME ]", {{"D_NAME", 30, "Enter Your Company Name: "}}},
      {11,
       15,
       "[ COMPANY ADDRESS ]",
       {{"D_ADDR1", 30, "  Address Line 1: "}, {"D_ADDR2", 30, "  Address Line 2: "}, {"D_CITY", 30, "City, State  ZIP: "}}},
      {10, 12, "[ COMPANY TELEPHONE ]", {{"D_TELE", 14, "Enter Your Company Telephone: "}}},
  };
  return panels[static_cast<size_t>(item - kItemCompanyName)];
}

// Colour monitor and intensity: a question answered Y or N that sets a logical setting.
struct YesNoSetting {
  int top;
  std::string_view title;
  std::vector<std::string_view> texts;  // from the row below the title, column 5
  std::string_view question;            // row 11, column 5
  std::string_view variable;
};
const YesNoSetting& yes_no_setting(int item) {
  static const YesNoSetting color = {
      6,
      "[ COLOR MONITOR ]",
      {"If you have a color monitor and wish to display colors, then select Y,",
       "(YES), else select  N (NO) for monochrome and others.", "The default is color, high intensity"},
      "Do you have a color monitor? (Y/N)",
      "D_COLOR"};
  static const YesNoSetting intensity = {
      7,
      "[ COLOR INTENSITY ]",
      {"Intensity is only applicable with color set to  Y.", "It will make your colors brighter..."},
      "Set Color Intensity On?  (Y/N)",
      "D_INTEN"};
  return item == kItemColor ? color : intensity;
}
constexpr int kYesNoBoxBottom = 12;
constexpr int kQuestionRow = 11;
constexpr int kTextCol = 5;

// The data directory: its explanation, and the field. A Linux path is often longer than
// the 30 characters a DOS path needed, so the field holds 128 and shows 55 at a time.
constexpr std::string_view kDirectoryText[] = {
    "This module's databases can be located in a different location other",
    "than the current directory. If you have and wish to use ALL the",
    "databases currently found in this directory from a different drive and",
    "directory, then you need to tell this module where to find them.",
    "Be sure to include the rightmost slash, ie:  L:\\ZIRMMENU\\",
    "The drive designation is optional if same as this module.",
};
constexpr int kDirectoryWidth = 128;
constexpr std::string_view kDirectoryPicture = "@S55";
// Empty, or a directory that holds the menu table; a name with wildcards names no
// directory, even when some file matches it.
constexpr std::string_view kDirectoryValid =
    "(EMPTY(xtemp) .OR. (FILE(ALLTRIM(xtemp)+\"ZIRMMENU.DBF\") .AND. .NOT. \"*\"$xtemp .AND. .NOT. \"?\"$xtemp))";

bool escaped() { return LASTKEY() == keys::kEsc; }

}  // namespace

void restore_shared_config() { restore_config(ConfigCopy::Shared); }
void save_shared_config() { save_config(ConfigCopy::Shared); }

ItemEnd company(int item) {
  const CompanyPanel& panel = company_panel(item);
  const std::string saved = SAVESCREEN(panel.top, 0, panel.bottom + 1, kScreenCols - 1);
  titled_panel({.box = {panel.top, 1, panel.bottom, 78}, .title = panel.title});
  int row = panel.top + 1;
  for (const CompanyField& f : panel.fields) {
    memvars().assign(f.variable, Value::character(PAD(text_var(f.variable), f.width)));
    say_and_place(row++, kTextCol, f.label, f.variable);
  }
  read_form();
  if (escaped()) {
    restore_shared_config();
  } else {
    for (const CompanyField& f : panel.fields) memvars().assign(f.variable, Value::character(alltrim(text_var(f.variable))));
    save_shared_config();
  }
  RESTSCREEN(panel.top, 0, panel.bottom + 1, kScreenCols - 1, saved);
  return ItemEnd::Down;
}

ItemEnd data_directory() {
  const std::string saved = SAVESCREEN(3, 0, 12, kScreenCols - 1);
  frame_box({3, 1, 12, 78}, "BLUE");
  centred_title("[ CURRENT DIRECTORY DATABASE LOCATION ]", 3, "INVERSE");
  set_scheme_color("YELLOW");
  int row = 4;
  for (std::string_view line : kDirectoryText) say(row++, 3, line);
  set_scheme_color("WHITE");
  memvars().assign("XTEMP", Value::character(PAD(text_var("D_DBLOC"), kDirectoryWidth)));
  say_and_place(11, kTextCol, "Enter Location: ", "XTEMP", kDirectoryPicture, kDirectoryValid);
  read_form();
  if (escaped()) {
    restore_shared_config();
  } else {
    memvars().assign("D_DBLOC", Value::character(alltrim(text_var("XTEMP"))));
    save_config(ConfigCopy::Shared);
    save_config(ConfigCopy::Local);
  }
  RESTSCREEN(3, 0, 12, kScreenCols - 1, saved);
  return ItemEnd::Down;
}

ItemEnd color(int item) {
  const YesNoSetting& setting = yes_no_setting(item);
  const std::string saved = SAVESCREEN(setting.top, 0, 13, kScreenCols - 1);
  titled_panel({.box = {setting.top, 1, kYesNoBoxBottom, 78}, .title = setting.title});
  set_scheme_color("YELLOW");
  int row = setting.top + 1;
  for (std::string_view line : setting.texts) say(row++, kTextCol, line);
  const YesNo answer = ask_yes_no_prompt(
      {.row = kQuestionRow, .col = kTextCol, .text = setting.question, .start_on_yes = logical_var(setting.variable, true)});
  if (answer == YesNo::Escaped) {
    restore_shared_config();
  } else {
    memvars().assign(setting.variable, Value::logical(answer == YesNo::Yes));
    save_shared_config();
  }
  RESTSCREEN(setting.top, 0, 13, kScreenCols - 1, saved);
  return ItemEnd::Down;
}

}  // namespace config_items

namespace {

using config_items::ItemEnd;

constexpr int kListTop = 4;
constexpr int kListBottom = 15;

// The menu's panel: a framed box with a caption above the list and a prompt below it,
// each between separators that join the frame.
void draw_config_panel() {
  F_SBOX(1, 1, 18, 26, scheme_color("BLUE"), true);
  const std::string separator = "\xC7" + std::string(24, '\xC4') + "\xB6";
  say(3, 1, separator);
  say(16, 1, separator);
  set_scheme_color("INVERSE2");
  say(2, 2, "     CONFIGURATION      ");
  set_scheme_color("INVERSE1");
  say(17, 2, "     Select Option      ");
}

// Output back to the screen, printing back to the default printer, console on.
void reset_output() {
  Settings& s = settings();
  s.device = OutputDevice::Screen;
  s.console = true;
  s.printer_target.clear();
}

ItemEnd run_item(int item) {
  switch (item) {
    case kItemCompanyName:
    case kItemCompanyAddress:
    case kItemCompanyTelephone: return config_items::company(item);
    case kItemPrinterDrivers:
      // The printer-driver screen puts Down and Up into the type-ahead buffer itself.
      call_procedure_if_registered("PDRIVER");
      return ItemEnd::Stay;
    case kItemMenuTable:
      call_procedure_if_registered("MENUBROW");
      return ItemEnd::Down;
    case kItemDataDirectory: return config_items::data_directory();
    case kItemScreenRows: return config_items::screen_rows();
    case kItemScreenFont: return config_items::screen_font();
    case kItemManuals: return config_items::manuals();
    case kItemSystem: return config_items::system_screen();
    case kItemColor:
    case kItemIntensity: return config_items::color(item);
    default: return ItemEnd::Stay;  // the two rows of stars, and numbers beyond the menu
  }
}

Value CONFIG_proc(std::vector<Value>&) {
  CONFIG();
  return Value::character("");
}

Value PCONFIG_proc(std::vector<Value>& args) {
  PCONFIG(int_arg(args, 0, 0));
  return Value::character("");
}

}  // namespace

void CONFIG() {
  ProcFrame frame("CONFIG");
  config_items::restore_shared_config();
  set_scheme_color("RED");
  say(0, 43, "CONFIG");
  memvars().assign("OPT1", Value::number(1));
  const std::string saved = SAVESCREEN(0, 0, 20, 27);
  draw_config_panel();
  for (;;) {
    settings().cursor = false;
    set_scheme_color("WHITE");
    bind_help_key();
    const Value* items = memvars().find("ARRCON");
    const int opt = ACHOICE(kListTop, 3, kListBottom, 24, items ? *items : Value(), Value::logical(true), "",
                            number_var("OPT1", 1), 0);
    memvars().assign("OPT1", Value::number(opt));
    if (opt == 0) break;
    PCONFIG(opt);
    reset_output();
  }
  settings().printer_target.clear();
  settings().deleted = false;
  set_scheme_color("WHITE");
  say(0, 43, "      ");
  RESTSCREEN(0, 0, 20, 27, saved);
}

void PCONFIG(int item) {
  ProcFrame frame("PCONFIG", 1);
  settings().cursor = true;
  // The editors are laid out for 25 rows, or for the rows shown, over the cleared rows.
  TopRowsScreen top_rows;
  const ItemEnd end = run_item(item);
  settings().cursor = false;
  if (end == ItemEnd::Down) typeahead_push(keys::kDown);
}

ZIRM_PROCEDURE(CONFIG, CONFIG_proc);
ZIRM_PROCEDURE(PCONFIG, PCONFIG_proc);

}  // namespace zirm
