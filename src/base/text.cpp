/*
 * Returns new strings with ASCII case changed or blanks (32) trimmed; every other byte, including
 * code page 437 letters above 7Fh, passes unchanged.
 */
#include "base/text.h"

namespace zirm {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string rtrim(std::string_view s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  return std::string(s.substr(0, end));
}

std::string ltrim(std::string_view s) {
  size_t start = 0;
  while (start < s.size() && s[start] == ' ') ++start;
  return std::string(s.substr(start));
}

// The right end is trimmed first, so ltrim scans only what remains; a string of blanks gives "".
std::string alltrim(std::string_view s) { return ltrim(rtrim(s)); }

}  // namespace zirm
