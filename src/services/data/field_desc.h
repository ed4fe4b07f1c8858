// One field of a table as its descriptor gives it: what the table file, the work areas
// and every caller that builds or reads a structure share.
#pragma once

#include <string>

namespace zirm {

struct FieldDesc {
  std::string name;   // upper case, at most 10 characters
  char type = 'C';    // C N D L M
  int length = 0;     // C may exceed 255
  int decimals = 0;   // N only
  int offset = 0;     // position in the record, after the deletion flag (so >= 1)
};

}  // namespace zirm
