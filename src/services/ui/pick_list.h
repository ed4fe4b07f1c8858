// The pick list: a scrolling vertical list with a light bar.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "services/core/value.h"

namespace zirm {

// The codes the pick list gives its user function, and the answers it takes.
enum AchoiceMode { kAchoiceIdle = 0, kAchoiceTop = 1, kAchoiceBottom = 2, kAchoiceKey = 3, kAchoiceNone = 4 };
enum AchoiceAnswer { kAchoiceAbort = 0, kAchoiceSelect = 1, kAchoiceContinue = 2, kAchoiceGoto = 3 };

// Lets a pick list end without a key: `stop` is asked at the idle moments of the list's
// waits (see WaitOptions::end_when_idle, never while a key is being handled or waits in
// the type-ahead buffer); when it answers true the list ends, ACHOICE gives 0, and
// `stopped`, `item` and `row` tell that it stopped and where the light bar stood (its
// item and its row in the window), so that the list can be shown again as it was.
struct AchoiceWatch {
  std::function<bool()> stop;
  bool stopped = false;
  int item = 0;
  int row = 0;
};

// ACHOICE: shows `items` (an array of strings, up to the first element that is not a
// non-empty string) in the window and returns the number (from 1) of the chosen item, or
// 0. `selectable` is a logical for every item or an array of logicals and expression
// strings (evaluated once here); anything else makes every item selectable. The user
// function, called by name, is given (mode, item, window row) and answers with the codes
// above. A missing bottom or right means the last row or column. `watch` (when given) may
// end the list without a key.
int ACHOICE(int top, int left, std::optional<int> bottom, std::optional<int> right, const Value& items,
            const Value& selectable = Value::logical(true), std::string_view user_function = {},
            int initial_item = 0, int initial_row = 0, AchoiceWatch* watch = nullptr);

}  // namespace zirm
