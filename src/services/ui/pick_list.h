// The pick list: a scrolling vertical list with a light bar.
#pragma once

#include <optional>
#include <string_view>

#include "services/core/value.h"

namespace zirm {

// The codes the pick list gives its user function, and the answers it takes.
enum AchoiceMode { kAchoiceIdle = 0, kAchoiceTop = 1, kAchoiceBottom = 2, kAchoiceKey = 3, kAchoiceNone = 4 };
enum AchoiceAnswer { kAchoiceAbort = 0, kAchoiceSelect = 1, kAchoiceContinue = 2, kAchoiceGoto = 3 };

// ACHOICE: shows `items` (an array of strings, up to the first element that is not a
// non-empty string) in the window and returns the number (from 1) of the chosen item, or
// 0. `selectable` is a logical for every item or an array of logicals and expression
// strings (evaluated once here); anything else makes every item selectable. The user
// function, called by name, is given (mode, item, window row) and answers with the codes
// above. A missing bottom or right means the last row or column.
int ACHOICE(int top, int left, std::optional<int> bottom, std::optional<int> right, const Value& items,
            const Value& selectable = Value::logical(true), std::string_view user_function = {},
            int initial_item = 0, int initial_row = 0);

}  // namespace zirm
