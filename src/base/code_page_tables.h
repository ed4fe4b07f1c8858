// The data behind code_pages.h: the upper halves of the code pages other than 437, made
// by scripts/code_pages.py. Only code_pages.cpp and the generated tables include it.
#pragma once

namespace zirm::code_page_data {

constexpr int kOtherPages = 21;

struct UpperHalf {
  int number;            // the code page's number
  char16_t chars[128];   // bytes 80h-FFh as Unicode; FFFDh where the page has none
};

// In the order of the CodePage enumeration, after 437.
extern const UpperHalf kUpperHalves[kOtherPages];

}  // namespace zirm::code_page_data
