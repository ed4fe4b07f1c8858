#include "config/settings_file.h"

#include <cctype>
#include <set>

#include "base/runtime_state.h"
#include "base/text.h"
#include "common/error_log.h"
#include "common/panel.h"
#include "platform/dos_paths.h"
#include "platform/files.h"
#include "services/data/file_formats.h"

namespace zirm {

namespace {

constexpr int kStatusWaitSeconds = 3;
constexpr int kAsideAttempts = 100;

// Damaged files that could not be set aside (Linux paths): never written over.
std::set<std::string>& unsafe_to_write() {
  static std::set<std::string> paths;
  return paths;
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

// What is wrong with a file's image; "" when nothing.
std::string damage_of(const std::string& image, const std::vector<MemvarEntry>& entries, bool complete,
                      const SettingType& type_of) {
  for (const MemvarEntry& e : entries) {
    if (!valid_name(e.name)) return "not a settings file";
    const std::optional<ValueType> type = type_of(e.name);
    if (type && e.value.type() != *type) return e.name + " of the wrong type";
  }
  if (complete) return "";
  if (entries.empty() && image.size() >= dbf::kMemEntrySize && !entry_header_valid(image)) {
    return "not a settings file";
  }
  return "cut short";
}

// The file name of a path, and the name a damaged copy is kept under (attempt 0: .BAD,
// then .B01 to .B99).
std::string file_name_of(std::string_view path) {
  const size_t slash = path.find_last_of("/\\:");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string aside_name(const std::string& file_name, int attempt) {
  const size_t dot = file_name.find_last_of('.');
  const std::string base = upper(dot == std::string::npos ? file_name : file_name.substr(0, dot));
  if (attempt == 0) return base + ".BAD";
  return base + ".B" + static_cast<char>('0' + attempt / 10) + static_cast<char>('0' + attempt % 10);
}

// Renames a damaged file aside; the new name, or "" when it cannot be moved.
std::string set_aside(const std::string& linux_path) {
  const size_t slash = linux_path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : linux_path.substr(0, slash + 1);
  const std::string file_name = file_name_of(linux_path);
  for (int i = 0; i < kAsideAttempts; ++i) {
    const std::string name = aside_name(file_name, i);
    if (filesystem().exists(match_existing(dir + name))) continue;
    if (filesystem().rename(linux_path, dir + name) == kDosOk) return name;
    return "";
  }
  return "";
}

}  // namespace

SettingsFileRead read_settings_file(std::string_view dos_name, const SettingType& type_of) {
  const std::string image = read_memvar_image(dos_name);
  bool complete = false;
  SettingsFileRead read;
  read.entries = decode_memvar_file(image, &complete);
  read.damage = damage_of(image, read.entries, complete, type_of);
  return read;
}

void set_damaged_settings_aside(std::string_view dos_name, std::string_view why, std::string_view consequence) {
  const std::string path = match_existing(dos_to_linux(dos_name));
  const std::string aside = set_aside(path);
  if (aside.empty()) unsafe_to_write().insert(path);
  const std::string kept = aside.empty() ? "left in place" : "kept as " + aside;
  append_error_log(std::string(dos_name) + " is damaged (" + std::string(why) + "): " + kept + ", " +
                       std::string(consequence),
                   false);
  status_message({.text = "Damaged " + upper(file_name_of(dos_name)) + " " + kept + ": " + std::string(why),
                  .tones = {{2323, 1}},
                  .wait_seconds = kStatusWaitSeconds,
                  .clear_after = true});
}

void save_settings_file(std::string_view dos_name, std::string_view mask) {
  const std::string path = dos_to_linux(dos_name);
  if (!path.empty() && unsafe_to_write().count(match_existing(path))) return;
  SAVE(dos_name, mask);
}

ZIRM_RUNTIME_STATE(unsafe_settings_files, Modules, [] { unsafe_to_write().clear(); });

}  // namespace zirm
