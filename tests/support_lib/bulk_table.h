// Writes a large table straight into its file (header through the table service, the
// records in big blocks), for tests that need a million records in seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "services/data/workareas.h"

namespace zirm::testing {

// Creates the table and writes `count` records; `fill` receives the record number (from
// 1) and the record image (flag byte and fields, blank) to fill in. Returns false when the
// file could not be written.
bool write_bulk_table(const std::string& path, const std::vector<FieldDesc>& fields, int64_t count,
                      const std::function<void(int64_t recno, std::string& record)>& fill);

// The fields with their offsets in the record filled in, as the table file lays them out.
std::vector<FieldDesc> with_offsets(std::vector<FieldDesc> fields);

// Writes `text` right-aligned into a field of the record image (numbers) or left-aligned
// (anything else), cut to the field's width.
void put_raw(std::string& record, const FieldDesc& field, const std::string& text);

}  // namespace zirm::testing
