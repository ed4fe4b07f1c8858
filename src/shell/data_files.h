// The shell's data files and their first-run set-up: the configuration file, the printer
// driver file and table, the menu table, the help table with its memo file and index.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "services/data/workareas.h"

namespace zirm {

// The field layouts of the shell's tables (name, type, width; decimals 0). The menu
// table's command (PROG_NAME) and folder (LOCATION) hold 120 characters each, room for a
// Linux command line and path; tables made with the old widths (12 and 40) keep working.
const std::vector<FieldDesc>& menu_table_fields();
const std::vector<FieldDesc>& driver_table_fields();
const std::vector<FieldDesc>& help_table_fields();

// The key of the help index.
inline constexpr std::string_view kHelpIndexKey = "MODULE+CALLPRG+HELPVAR";

// ALLHERE: runs the system check, sets the configuration variables to their first-run
// values, lets ZIRMMENU.CFG of the current directory override them (writing it first when
// it is missing) and writes the result to D_DBLOC + "ZIRMMENU.CFG"; then makes every
// missing data file, filling new tables with their first records, and rebuilds the help
// index when it is missing, not from today (with D_AINDEX on), or when `rebuild_help` is
// set, and copies the manual the program ships when the current directory has none. Work
// area 1 is left empty or holding a table it made or opened.
void ALLHERE(bool rebuild_help = false);

// FIL_DATE: the date of last change of the first file the name (after text
// substitution) matches, as a Julian day; 0 when no file matches.
int32_t FIL_DATE(std::string_view name);

}  // namespace zirm
