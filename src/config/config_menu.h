// The configuration menu and its editors. CONFIG shows the fourteen items of ARRCON in a
// small panel on the left of the screen; PCONFIG runs one of them: an editor of a group of
// settings (company details, the data directory, screen rows and font, colour and
// intensity), a tool reached by its registered name (the printer drivers PDRIVER, the
// menu editor MENUBROW, the text viewer M_VIEW), the manual list, or the system screen
// with the date and time.
//
// Every editor works on the shared copy of ZIRMMENU.CFG (in D_DBLOC): CONFIG reads it when
// it opens, an editor writes it when the user confirms and reads it back when the user
// leaves with Esc. Unless an item says otherwise, it ends by putting its screen back and
// Down into the type-ahead buffer, so that the menu's light bar moves on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zirm {

// The items of the configuration menu.
enum ConfigItem : int {
  kItemCompanyName = 1,
  kItemCompanyAddress = 2,
  kItemCompanyTelephone = 3,
  kItemPrinterDrivers = 4,
  kItemMenuTable = 5,
  kItemDataDirectory = 8,
  kItemScreenRows = 9,
  kItemScreenFont = 10,
  kItemManuals = 11,
  kItemSystem = 12,
  kItemColor = 13,
  kItemIntensity = 14,
};

// CONFIG: the configuration menu, until Esc (or an item that closes it).
void CONFIG();
// PCONFIG: runs item 1 to 14; items 6 and 7, and other numbers, do nothing.
void PCONFIG(int item);

// The manual list --------------------------------------------------------------------------

inline constexpr int kManualEntries = 24;
inline constexpr int kOtherFileEntry = 24;
inline constexpr std::string_view kDocConfigFile = "ZIRMDOC.CFG";

struct ManualEntry {
  std::string_view text;       // as the list shows it
  std::string_view variable;   // "E_" + the module's name; "" for entry 24
  std::string_view path;       // the default path; "***" for entry 24
};
// Entries 1 to 24 in list order.
const std::vector<ManualEntry>& manual_entries();

// The system screen ------------------------------------------------------------------------

// The monitor type as the system screen names a MONTYPE() answer: "???", "MDA", "CGA",
// "EGA", "PGA", "VGA" or "MCGA".
std::string monitor_type_name(int montype);

}  // namespace zirm
