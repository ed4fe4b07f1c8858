// Opening tables that other stations share, and building an index with a progress bar.
#pragma once

#include <string_view>

namespace zirm {

// USE_NET: opens the table in the current work area, exclusively or shared as asked
// (whatever the exclusive setting says), trying `tries` times (0: until it opens). Each
// attempt refused because another station holds the file shows the count-down box for
// about two seconds (a key shortens the wait). Returns true when the table is open; false
// at once when neither the name nor the name + ".DBF" exists, when the attempts run out,
// or when the open failed for any other reason (which the open error has reported).
bool USE_NET(std::string_view table, bool exclusive = false, int tries = 5);

// CINDEX: opens the table (its name without extension) shared in the current work area,
// builds the index on the key with a progress bar, closes the index and rewrites the
// 10 header bytes after the key text with zeros, so that the file holds the plain key
// expression. ".NTX" is added to an index name whose last component has no extension.
// Returns whether exactly those 10 bytes could be written. The table stays open without
// an index.
bool CINDEX(std::string_view table, std::string_view index, std::string_view key);

}  // namespace zirm
