// Input pictures for the fields of a table, as the record edit forms and the key search
// use them.
#pragma once

#include <string>
#include <string_view>

namespace zirm {

// GET_PIC1: the input picture for the named field of the current work area, chosen from
// its type and width; "" for dates, logicals, memos and names that are no field here.
std::string GET_PIC1(std::string_view field_name);

}  // namespace zirm
