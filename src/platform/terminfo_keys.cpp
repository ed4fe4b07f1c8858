// Reads key capabilities, the extended ones (kUP5 ...) included, through tigetstr.
#include "platform/terminfo_keys.h"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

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
  std::vector<KeySequence> out;
  for (size_t i = 0; i < names.size(); ++i) {
    const char* value = tigetstr(names[i].c_str());
    if (value == nullptr || value == reinterpret_cast<char*>(-1) || *value == '\0') continue;
    out.push_back({value, codes[i]});
  }
  return out;
}

}  // namespace zirm
