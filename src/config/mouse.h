// The mouse. In menus and forms it becomes keys: while the translator is on, a left click
// is Enter, a right click Esc, a middle click F1, and movement is counted into arrow keys.
// The query routines serve the text viewer. Without a mouse (a terminal that cannot report
// one, or ZIRM_MOUSE=off) the translator cannot be switched on and every query answers as
// if no mouse were there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "services/core/value.h"

namespace zirm {

// The translator: M_SET_ON switches it on (false without a mouse), M_SET_OFF off.
bool M_SET_ON();
bool M_SET_OFF();
bool mouse_translator_on();
// The translation of one code read from the display (kMouseEventKey: the next mouse event).
int mouse_translate(int raw);

// Queries.
bool MOUSE(bool enable);
int M_ROW();
int M_COL();
bool M_REGION(int top, int left, int bottom, int right);
int M_AREGION(const Value& tops, const Value& lefts, const Value& bottoms, const Value& rights);
bool ISBUTTON(int button);  // _ISBUTTON: 0 left, 1 right, 2 middle
void M_CSRON();
void M_CSROFF();
bool mouse_cursor_shown();
// The viewer's parameters (1 to 30 16-bit numbers, 31 a 64-bit file offset), title and
// frame.
int64_t M_DATA(int number, std::optional<double> value = std::nullopt);
std::string M_TITLE(std::optional<std::string_view> title = std::nullopt);
std::string M_FRAME(std::optional<std::string_view> frame = std::nullopt);
int M_SQUEAK();

// Keeps the mouse position inside the screen after a mode change (part of __VINIT).
void mouse_rerange();

}  // namespace zirm
