// Floor config/ (a module): the configuration store, colour schemes, screen modes, fonts,
// the mouse and the configuration menus. Like every module it includes common/ and the
// floors below it, never another module (editors/, utilities/, help/, errors/): those it
// reaches by a procedure's registered name.
//
// The configuration store: the public variables every procedure shares, and the
// configuration variables (names beginning "D_") kept between runs in ZIRMMENU.CFG, a
// memory-variable file with a local copy in the start directory and a shared copy in the
// data directory D_DBLOC.
#pragma once

#include <string>

namespace zirm {

constexpr const char* kConfigFileName = "ZIRMMENU.CFG";

enum class ConfigCopy { Local, Shared };

// PUBLIC: declares every public variable, fills the fixed menu texts ARRMISC and ARRCON,
// empties THEUSER, sets P_EXCLUDE to "#", CURDR to the current directory, D_SMODES to the
// video mode found at start, gives the configuration variables their first-run values,
// and writes "Loading Arrays" at the start of row 24.
void PUBLIC();

// Every configuration variable back to its first-run value (D_SMODES and D_START keep
// theirs).
void set_config_defaults();

// The DOS path of a copy: ZIRMMENU.CFG in the current directory, or D_DBLOC followed by
// ZIRMMENU.CFG.
std::string config_path(ConfigCopy copy);

// Saves every variable whose name begins with "D_" to a copy. A copy found damaged that
// could not be set aside is never written over (the save is passed over).
void save_config(ConfigCopy copy);

// Restores a copy: every variable in it is created or overwritten, others keep their
// values. A copy that cannot be opened raises the open error. A damaged copy (cut short,
// not a memory-variable file, or holding a configuration variable of the wrong type)
// changes no variable: it is renamed aside (ZIRMMENU.BAD, or .B01 to .B99 when taken),
// reported on the status row and in the error log, and false is returned.
bool restore_config(ConfigCopy copy);

// The start-up steps of the store: first-run values; the local copy written when it is
// missing; the local copy restored (it is the master); the shared copy written from the
// result. A copy that cannot be written (a read-only file, a full disk) is left as it is
// and the run goes on with the settings in memory, with a start note (start_notes.h).
void config_first_run();

}  // namespace zirm
