// Whole text files in and out of strings, for the memo editor and its callers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zirm {

// The most MEMOREAD gives of a file.
constexpr size_t kMemoReadLimit = 65500;

// MEMOREAD: the file's content (at most kMemoReadLimit bytes) without one trailing
// end-of-file character (26); "" when the file cannot be opened. Never raises an error.
std::string MEMOREAD(std::string_view dos_name);

// MEMOWRIT: replaces the file's content (or creates the file) with the text followed by one
// end-of-file character. The new content is written beside the file and takes its name in
// one step, so that a failure at any point leaves the old file as it was. False when the
// file could not be written whole (DOSERROR() tells why). Never raises an error.
bool MEMOWRIT(std::string_view dos_name, std::string_view text);

}  // namespace zirm
