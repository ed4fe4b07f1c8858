// Reads key capabilities, the extended ones (kUP5 ...) included: through tigetstr for an
// entry read on purpose, and by one walk through the strings of the entry in use.
#include "platform/terminfo_keys.h"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace zirm {
namespace {

std::vector<std::pair<std::string, std::string>> read_current() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& name : key_capability_names()) {
    char* value = tigetstr(name.c_str());
    if (value == nullptr || value == reinterpret_cast<char*>(-1) || *value == '\0') continue;
    out.emplace_back(name, value);
  }
  return out;
}

std::vector<KeySequence> to_sequences(const std::vector<std::pair<std::string, std::string>>& caps) {
  std::vector<KeySequence> out;
  for (const auto& [name, bytes] : caps) out.push_back({bytes, key_code_of_capability(name)});
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> terminfo_key_capabilities(const std::string& term) {
  TERMINAL* saved = cur_term;
  int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  int err = 0;
  std::vector<std::pair<std::string, std::string>> out;
  use_extended_names(TRUE);
  if (setupterm(term.c_str(), null_fd, &err) == OK) {
    out = read_current();
    TERMINAL* temp = cur_term;
    set_curterm(saved);
    del_curterm(temp);
  } else {
    set_curterm(saved);
  }
  if (null_fd >= 0) ::close(null_fd);
  return out;
}

std::vector<KeySequence> terminfo_key_sequences(const std::string& term) {
  return to_sequences(terminfo_key_capabilities(term));
}

std::vector<KeySequence> current_terminfo_key_sequences() {
  const std::vector<std::string>& names = key_capability_names();
  const std::vector<int>& codes = key_capability_codes();
  // Each name's value. tigetstr() searches every capability name for each one asked for;
  // the entry's own tables (which term.h shows for reading) are walked once instead.
  std::vector<const char*> values(names.size(), nullptr);
#if NCURSES_XNAMES
  // The names in order, each with its place in `names`.
  static const std::vector<std::pair<std::string_view, size_t>> sorted = [&] {
    std::vector<std::pair<std::string_view, size_t>> v;
    for (size_t i = 0; i < names.size(); ++i) v.emplace_back(names[i], i);
    std::sort(v.begin(), v.end());
    return v;
  }();
  const auto* entry = reinterpret_cast<const TERMTYPE*>(cur_term);
  if (entry) {
    const auto take = [&](const char* name, const char* value) {
      if (name == nullptr || name[0] != 'k') return;  // every key capability's name starts so
      const std::string_view wanted(name);
      const auto it = std::lower_bound(sorted.begin(), sorted.end(), wanted,
                                       [](const auto& entry, std::string_view n) { return entry.first < n; });
      if (it != sorted.end() && it->first == wanted) values[it->second] = value;
    };
    const int standard = entry->num_Strings - entry->ext_Strings;
    for (int i = 0; i < standard && strnames[i] != nullptr; ++i) take(strnames[i], entry->Strings[i]);
    const int first_name = entry->ext_Booleans + entry->ext_Numbers;
    for (int i = 0; i < entry->ext_Strings; ++i) take(entry->ext_Names[first_name + i], entry->Strings[standard + i]);
  }
#else
  for (size_t i = 0; i < names.size(); ++i) values[i] = tigetstr(names[i].c_str());
#endif
  std::vector<KeySequence> out;
  for (size_t i = 0; i < names.size(); ++i) {
    const char* value = values[i];
    if (value == nullptr || value == reinterpret_cast<char*>(-1) || *value == '\0') continue;
    out.push_back({value, codes[i]});
  }
  return out;
}

}  // namespace zirm
