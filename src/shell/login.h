// The login: who may enter the utilities and the configuration. With a user table
// ZIRMPAS.CFG in the data directory the user types a password that is looked up there;
// without one any non-empty name logs in. The login holds for the rest of the run.
#pragma once

#include <string>
#include <string_view>

namespace zirm {

// The file name of the user table in the data directory D_DBLOC.
inline constexpr std::string_view kUserTableName = "ZIRMPAS.CFG";

// The DOS path of the user table: ZIRMPAS.CFG in the data directory D_DBLOC, where the
// login and the user-administration tool look for it.
std::string user_table_path();

// The work area the user table occupies while a login runs.
inline constexpr int kLoginArea = 250;

// The longest password the login field takes.
inline constexpr int kPasswordLength = 7;

// The amounts by which the stored form lowers each character of a password, by position
// (the first character by the first amount; past the last amount the table starts over).
// Lowered by any of them, a printable character (codes 32 to 126) becomes a byte from 128
// to 255, so a stored password never begins or ends with a blank that trimming would cut.
inline constexpr int kScrambleAmounts[] = {131, 137, 139, 149, 151, 157, 127, 160};

// GETPASS: logs a user in unless one is already (THEUSER not empty). Returns whether a
// user is logged in afterwards. A password login sets THEUSER to the user's NAME and
// P_EXCLUDE to the user's EXCLUDE letters; a name login sets THEUSER to the name typed.
// A failed or abandoned login leaves THEUSER empty. Afterwards work area 1 is current and
// the user table is closed.
bool GETPASS();

// F_GETPAS: the check of the password field. Searches the user table from its first
// record for a record that is not marked deleted, is meant for every program (empty
// PROGRAM) or for this one (PROGRAM beginning "ZIRMMENU"), and whose stored password
// turns back into the password typed (THEUSER, trimmed; case counts). Leaves that record
// current and returns true; false when none qualifies or nothing was typed.
bool F_GETPAS();

// DE_CRYPT: the plain form of a stored password (trimmed of blanks first).
std::string DE_CRYPT(std::string_view stored);

// The stored form of a plain password: what the user-administration tool writes.
std::string scramble_password(std::string_view plain);

// Whether a password can be typed into the login field and stored: 1 to 7 printable
// ASCII characters, without blanks at either end of it or of its stored form (the login
// trims both).
bool password_acceptable(std::string_view plain);

}  // namespace zirm
