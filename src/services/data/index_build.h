// Writing a whole index file from a table: used by INDEX ON and by the rebuild after PACK
// and ZAP. Internal to the index service.
#pragma once

#include <cstdint>
#include <string>

#include "services/data/index_keys.h"

namespace zirm {

class WorkArea;

// Computes the key of every record of the area's table in record-number order (deleted
// records included), sorts them in bounded memory and writes the index file under a
// temporary name beside `linux_path`, which it then replaces in one step: an interruption
// leaves the old file or the new one. Raises the open error when the file cannot be
// made and "disk full" when it cannot be written whole; the error names the file `name`
// when given, else its path.
void build_index_file(WorkArea& area, KeyExpression& key, const KeyFormat& format, const std::string& linux_path,
                      const std::string& name = {});

// Memory the key sort may use for one run (a million keys of 20 bytes fit in one).
inline constexpr size_t kIndexSortBudget = 64u << 20;

}  // namespace zirm
