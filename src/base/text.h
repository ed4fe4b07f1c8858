// Floor base/: the small text helpers every floor uses, platform/ included. It includes
// the C++ standard library only and nothing of the program.
//
// Case and blanks of code page 437 text as the runtime treats them: only the ASCII
// letters have a case, and only the blank (32) is trimmed.
#pragma once

#include <string>
#include <string_view>

namespace zirm {

std::string upper(std::string_view s);
std::string lower(std::string_view s);
// The text without trailing, leading, or both kinds of blanks.
std::string rtrim(std::string_view s);
std::string ltrim(std::string_view s);
std::string alltrim(std::string_view s);

}  // namespace zirm
