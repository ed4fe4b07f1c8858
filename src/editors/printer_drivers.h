// The printer drivers: named sets of printer control sequences kept in PDRIVER.DBF, one of
// which is the default, copied into PDRIVER.CFG as PD_NAME and PD_1 to PD_16. The screen
// sends the default driver's sequences to the printer, ejects the page, runs the driver's
// command and opens the driver list, where drivers are added, edited, deleted and made the
// default. After it has been left once, Alt-P opens it from any screen that reads keys.
#pragma once

#include <string>
#include <string_view>

namespace zirm {

// PDRIVER: the printer-driver screen.
void PDRIVER();

// F_PDRIVER: the user function of the driver list's browse; answers 0, 1 or 2 as every
// browse function does.
int F_PDRIVER(int mode, int column);

// _SETPRNT: where printer output goes: "1" to "3" the ports LPT1 to LPT3, "" the default
// printer, anything else a device or file of that name.
void SETPRNT(std::string_view code);

// The two files of the drivers: "\ZIRM\PDRIVER.CFG" and "\ZIRM\PDRIVER.DBF" when they exist,
// else those of the current directory.
std::string printer_file_name();
std::string driver_table_name();

}  // namespace zirm
