// The screen items of the configuration menu: the number of rows and the font. Both go
// through the screen-mode engine (SETMODE, MONTYPE, FFONTS, __VINIT), which fits the
// terminal: a mode the terminal cannot show counts as one the adapter cannot.
#include <string>
#include <vector>

#include "common/panel.h"
#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "common/screen_rows.h"
#include "config/config_items.h"
#include "config/config_menu.h"
#include "config/fonts.h"
#include "config/screen_modes.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/ui/lightbar_menu.h"
#include "services/ui/pick_list.h"
#include "support/screen_helpers.h"

namespace zirm::config_items {

namespace {

// The row choices, and what each needs of the adapter (MONTYPE() above the figure).
struct RowChoice {
  std::string_view text;
  int setmode;      // 0: the mode found at the first start (D_SMODES)
  int needs_above;  // MONTYPE() must exceed this
};
constexpr RowChoice kRowChoices[] = {
    {"Normal: 25 lines", 0, -100},
    {"EGA:    43 lines", 43, 2},
    {"VGA:    50 lines", 50, 5},
};

constexpr std::string_view kRowsText[] = {
    "If you have an EGA or VGA card, you have the option to display more",
    "than the usual 25 lines per screen.",
    "The default is 25 lines...",
};

Value text_items(const auto& texts) {
  Value items = Value::array(std::size(texts));
  size_t i = 0;
  for (const auto& t : texts) (*items.arr())[i++] = Value::character(std::string(t));
  return items;
}

Value row_items() {
  std::vector<std::string_view> texts;
  for (const RowChoice& c : kRowChoices) texts.push_back(c.text);
  return text_items(texts);
}

Value font_items() {
  std::vector<std::string> names;
  for (int n = 1; n <= kFontCount; ++n) names.push_back(font_name(n));
  return text_items(names);
}

// The new row count is in force: the shared copy keeps it, the main frame is drawn anew
// for it and kept as the screen the main menu puts back, and Esc closes the menu, so that
// the main menu shows itself in the new size.
void rows_changed() {
  save_shared_config();
  CLS();
  VINIT();
  call_procedure_if_registered("HEADSCRN");
  if (!memvars().exists("HEADSCRN")) memvars().declare_public("HEADSCRN");
  memvars().assign("HEADSCRN", Value::character(SAVESCREEN()));
  typeahead_push(keys::kEsc);
}

// Switches to the chosen rows when the adapter shows them; false when it does not (or
// nothing was chosen).
bool switch_rows(int choice) {
  if (choice < 1 || choice > static_cast<int>(std::size(kRowChoices))) return false;
  const RowChoice& c = kRowChoices[choice - 1];
  if (MONTYPE() <= c.needs_above) return false;
  if (c.setmode == 0) {
    SETMODE(number_var("D_SMODES", 3));
    return true;
  }
  FFONTS(1);
  memvars().assign("D_FONT", Value::number(1));
  SETMODE(c.setmode);
  return true;
}

}  // namespace

ItemEnd screen_rows() {
  const std::string saved = SAVESCREEN(6, 0, 15, kScreenCols - 1);
  titled_panel({.box = {6, 1, 14, 78}, .title = "[ SCREEN MODE: 25, 43 (EGA), or 50 (VGA) lines ]"});
  set_scheme_color("YELLOW");
  int row = 7;
  for (std::string_view line : kRowsText) say(row++, 5, line);
  set_message_row(0);
  set_scheme_color("WHITE");
  say(11, 5, "Select Option ->");
  const int choice = ACHOICE(11, 22, 13, 45, row_items(), Value::logical(true), "", number_var("D_SMODE", 1), 0);
  memvars().assign("D_SMODE", Value::number(choice));
  ItemEnd end = ItemEnd::Stay;
  if (switch_rows(choice)) {
    rows_changed();
  } else {
    // The previous row count comes back with the shared copy.
    restore_shared_config();
    RESTSCREEN(6, 0, 15, kScreenCols - 1, saved);
    end = ItemEnd::Down;
  }
  set_message_row(configured_screen_rows().message_row, true);
  return end;
}

ItemEnd screen_font() {
  // Fonts need an EGA-class adapter in the 25-row mode.
  if (MONTYPE() < 3 || number_var("D_SMODE", 1) > 1) {
    TTONE(4323, 1);
    TTONE(2323, 1);
    return ItemEnd::Down;
  }
  const std::string saved = SAVESCREEN();
  F_SBOX(6, 1, 22, 48, scheme_color("BLUE"), true);
  set_scheme_color("INVERSE");
  say(6, 5, "[ SCREEN FONTS ]");
  set_scheme_color("RED");
  say(13, 5, "Esc (Exit)");
  set_scheme_color("RBLINK");
  say(13, 5, "Esc");
  set_scheme_color("WHITE");
  say(8, 5, "Select Font ->");
  const Value items = font_items();
  for (;;) {
    const int font = ACHOICE(8, 20, 20, 45, items, Value::logical(true), "", number_var("D_FONT", 1), 0);
    if (font <= 0) break;
    // Each font is applied and kept at once, so that fonts can be tried one after another.
    FFONTS(font);
    memvars().assign("D_FONT", Value::number(font));
    save_shared_config();
  }
  // The font last kept comes back; the font on the screen stays the last one applied.
  restore_shared_config();
  RESTSCREEN(saved);
  return ItemEnd::Down;
}

}  // namespace zirm::config_items
