// Text substitution: "&name" replaced by the text of a character variable.
#include <cctype>

#include "services/core/memvars.h"
#include "services/expr/expr.h"
#include "services/expr/expr_program.h"

namespace zirm {

namespace {

// A variable may hold "&" and its own name, which would expand forever; after this many
// replacements in one text, further "&name" stay as written.
constexpr int kMaxReplacements = 4096;

bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

std::string substitute(std::string_view text) {
  std::string s(text);
  int replacements = 0;
  size_t pos = 0;
  while ((pos = s.find('&', pos)) != std::string::npos) {
    const size_t start = pos + 1;
    if (start >= s.size() || !name_start(s[start])) {
      pos = start;
      continue;
    }
    size_t end = start;
    while (end < s.size() && name_char(s[end])) ++end;
    const Value* v = memvars().find(std::string_view(s).substr(start, end - start));
    if (v == nullptr || !v->is_character() || replacements >= kMaxReplacements) {
      pos = end;
      continue;
    }
    const size_t cut = end < s.size() && s[end] == '.' ? end + 1 : end;
    if (s.size() - (cut - pos) + v->text().size() > expr::kMaxString) {
      pos = end;
      continue;
    }
    // Scanning goes on at the start of the inserted text.
    const std::string value = v->text();
    s.replace(pos, cut - pos, value);
    ++replacements;
  }
  return s;
}

}  // namespace zirm
