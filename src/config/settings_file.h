// Settings files: the memory-variable files the configuration keeps (ZIRMMENU.CFG, and the
// manual paths ZIRMDOC.CFG). Each is read whole or found damaged: cut short, not a
// memory-variable file, or holding a known setting of the wrong type. A damaged file is
// renamed aside (its name with the extension .BAD, or .B01 to .B99 when that is taken),
// told in the error log and on the status row, and never written over when it could not
// be moved.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/core/value.h"
#include "services/data/memvar_file.h"

namespace zirm {

// The type a known setting must hold; nullopt for a name the file may hold in any type.
using SettingType = std::function<std::optional<ValueType>(std::string_view name)>;

struct SettingsFileRead {
  std::vector<MemvarEntry> entries;  // the whole entries, in file order
  std::string damage;                // "" when the file is whole, else what is wrong with it
};

// Reads a settings file (DOS path). A file that cannot be opened raises the open error.
SettingsFileRead read_settings_file(std::string_view dos_name, const SettingType& type_of);

// Sets a damaged file aside and reports it: in the error log as "<dos name> is damaged
// (<why>): kept as <aside>, <consequence>", on the status row as "Damaged <file name>
// kept as <aside>: <why>" with a tone and a short wait.
void set_damaged_settings_aside(std::string_view dos_name, std::string_view why, std::string_view consequence);

// SAVE of the variables matching the mask to the file, unless the file is a damaged one
// that could not be set aside (then nothing is written).
void save_settings_file(std::string_view dos_name, std::string_view mask);

}  // namespace zirm
