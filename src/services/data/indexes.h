// Index commands of the current work area: INDEX ON, SET INDEX, SET ORDER, INDEXKEY,
// INDEXEXT and SEEK. Open indexes give GO TOP, GO BOTTOM and SKIP their key order and are
// kept up to date whenever a record is written or appended, and rebuilt by PACK and ZAP.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/core/value.h"

namespace zirm {

class WorkArea;
class NtxFile;

// The most index files one area keeps open; a further one is ignored.
constexpr int kMaxIndexes = 15;

// INDEX ON key TO file: writes pending changes, closes the area's indexes, writes the
// index file (".NTX" added when the name has no extension; an existing file is replaced
// whole), opens it as the only and controlling index and goes to the first record.
// Raises "database required" in an empty area, "zero length index key" for a key that is
// empty on a blank record, and the open error when the file cannot be written.
void index_on(std::string_view key, std::string_view file);

// SET INDEX TO file: closes the area's indexes, opens the file as the controlling index
// and goes to the first record. An empty name only closes the indexes.
void set_index(std::string_view file);
// Opens one more index file for the area (the first one opened controls the order).
void add_index(std::string_view file);
// Closes every index of the area (record-number order again).
void close_indexes();

// SET ORDER TO n: the n-th open index controls the order; 0 gives record-number order.
void set_order(int n);
// The number of open indexes of the current area, and the controlling one (0 = none).
int index_count();
int index_order();

// INDEXKEY(n): the key expression of the n-th open index (0: the controlling one), ""
// when there is none. INDEXEXT(): ".NTX".
std::string indexkey(int n);
std::string indexext();

// SEEK value: positions on the first record, in the controlling index, whose key begins
// with the value (character values compare over their own length unless the exact
// setting is on; numbers and dates must be equal), passing over records the filter
// hides. Not found: the phantom record. Sets and returns FOUND().
bool seek(const Value& value);

// The open index files of an area, in the order they were opened (tests and tools).
std::vector<NtxFile*> open_indexes(WorkArea& area);

}  // namespace zirm
