// The record edit form: every field of the current record of the current work area on one
// screen, its name as the label and an input whose picture GET_PIC1 chooses, read in one
// form and written back under the record lock. The printer drivers and the table browse of
// the utilities edit records through it. The caller draws the frame, title and key help
// first and restores the screen afterwards.
#pragma once

#include <string>

namespace zirm {

// Fields per column of the form, and the most fields FEMPEDIT shows.
constexpr int kRecordFormColumnFields = 21;
constexpr int kRecordFormMaxFields = 42;

// FEMPEDIT: fields 1 to 21 on rows 2 to 22 (label at column 5, input at column 17), fields
// 22 to 42 on rows 2 to 22 (label at column 45, input at column 57); memo fields keep their
// row empty, fields after the 42nd are neither shown nor written. Returns "".
std::string FEMPEDIT();

// FEMPEDIT5: the same form with inputs for character fields only (other fields keep their
// row empty) and without the 42-field limit: the second column goes on below row 22 as far
// as the screen reaches. Returns "".
std::string FEMPEDIT5();

}  // namespace zirm
