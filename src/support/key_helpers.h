// Key routines: a wait for a key with a time-out in clock ticks, setting the last key, and
// an in-place line editor.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zirm {

// WAITKEY: without ticks looks once (0 when no key waits); with ticks > 0 waits at most
// that many timer ticks (18.2 a second) and gives 0 when they ran out; 0 waits without
// limit. Hot keys are honoured, the cursor kept around their procedures, which are told
// that WAITKEY was the procedure waiting.
int WAITKEY(std::optional<int> ticks = std::nullopt);
// PUTKEY: makes the code the last key (LASTKEY()) without queueing it; returns it.
int PUTKEY(int code);
// READS: edits `text` in place on the screen at (row, col) in the attribute (the standard
// one when negative) and returns the key that ended the edit. An ending key other than Esc
// ends it only when the named procedure, if any, does not answer false.
int READS(int row, int col, std::string& text, int attribute = -1, std::string_view procedure = {});

}  // namespace zirm
