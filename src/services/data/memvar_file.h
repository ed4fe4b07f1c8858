// Memory-variable files: SAVE writes the variables whose names match a mask, RESTORE
// reads them back as assignments of the calling procedure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/core/value.h"

namespace zirm {

// SAVE TO file ALL LIKE mask (or, with `except`, ALL EXCEPT mask). ".MEM" is added to a
// name without an extension. The file is written beside its old version and replaces it
// whole; a file that already holds exactly the bytes it would get is left as it is. A
// file that cannot be made raises the open error.
void SAVE(std::string_view file, std::string_view mask, bool except = false);

// RESTORE FROM file. A file that cannot be opened raises the open error. Reading stops
// at the first entry that is cut short or of an unknown type; the entries before it are
// restored.
void RESTORE(std::string_view file);

// Whether a variable name matches a SAVE mask: "?" matches any one character, "*" the
// rest of the name; otherwise the characters must be equal and the name must end where
// the mask ends (trailing "?" may be left over).
bool memvar_mask_match(std::string_view mask, std::string_view name);

struct MemvarEntry {
  std::string name;
  Value value;
};

// The file image of entries (character, numeric, date and logical values), ended by
// byte 26.
std::string encode_memvar_file(const std::vector<MemvarEntry>& entries);
// The entries of a file image, as RESTORE reads them: up to the end mark, or up to the
// first entry that is cut short or of an unknown type. `complete`, when given, tells
// whether the image held whole entries up to an end mark.
std::vector<MemvarEntry> decode_memvar_file(std::string_view bytes, bool* complete = nullptr);

// The bytes of a memory-variable file (".MEM" added to a name without an extension). A
// file that cannot be opened raises the open error.
std::string read_memvar_image(std::string_view file);

}  // namespace zirm
