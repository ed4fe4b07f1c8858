// The table browse: the records of the current work area as rows, expression strings as
// columns, and a user function that reacts to the keys the browse does not handle itself.
#pragma once

#include <optional>
#include <string>

#include "services/core/value.h"

namespace zirm {

// The modes the browse gives its user function, and the answers it takes.
enum DbeditMode { kDbeditIdle = 0, kDbeditTop = 1, kDbeditBottom = 2, kDbeditEmpty = 3, kDbeditKey = 4 };
enum DbeditAnswer { kDbeditAbort = 0, kDbeditContinue = 1, kDbeditRefresh = 2, kDbeditAppend = 3 };

// The arguments of DBEDIT. Pictures, headings, separators and footings are each either one
// string for every column or an array with one element per column; an undefined value
// means "not given" (default headings, the default separators, no pictures and footings).
struct DbeditArgs {
  int top = 0;
  int left = 0;
  std::optional<int> bottom;  // missing: the last row
  std::optional<int> right;   // missing: the last column
  Value columns;              // expression strings; not an array: every field in order
  std::string user_function;  // "" for none
  Value pictures;
  Value headings;
  Value heading_separators;
  Value column_separators;
  Value footing_separators;
  Value footings;
  // The columns come from the user (field names of a user's table, which may be any
  // text): they are compiled as a user's expressions (UserTextScope).
  bool user_columns = false;
};

// DBEDIT: browses the current work area until the user function (or, without one, Enter
// or Esc) ends it. Returns false at once when there is no column to show.
bool DBEDIT(const DbeditArgs& args);

}  // namespace zirm
