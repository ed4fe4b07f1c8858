// The text file viewer: a file of any size shown in a framed window, line by line, without
// loading it. Only the rows on screen are held, each with the byte offset where its line
// starts; the file is moved through with the line routines of the file handles. The user
// scrolls by line and page, jumps to the top or the end, scrolls sideways by 8 columns,
// searches, and leaves or picks the highlighted line. A footer shows the file, the window
// title and an icon strip the mouse can use (close, up, down, left, right).
//
// What survives a call is kept in the window settings (M_DATA): slot 2 the active row,
// 4 whether a click outside closed it, 30 the result code, 31 the file offset of the top
// row (64-bit), so that a caller setting slot 29 to 1 resumes at the same place.
#pragma once

#include <string>
#include <string_view>

#include "services/core/value.h"

namespace zirm {

// Result codes left in window-settings slot 30.
constexpr int kViewClosed = 0;            // Esc or the close icon
constexpr int kViewChosen = -1;           // a line was chosen
constexpr int kViewClickedOutside = -2;   // a click outside the window closed it
constexpr int kViewNotOpened = -7;        // the file could not be opened

// M_VIEW: shows the file in the window (corners, frame included) and returns the text of
// the chosen line (Enter or a click on a row), or "" (Esc, the close icon, a click outside,
// a file that cannot be opened). `file` is a name, which the viewer opens for reading and
// closes again, or the handle of a file the caller opened and positioned, which stays open
// where the last read left it. `color` is the window's attribute; -1 takes the standard
// and enhanced colours.
std::string M_VIEW(int top, int left, int bottom, int right, const Value& file, int color = -1);

// VIEWTEXT: shows a text file the way the configuration screens do (the window from row 1
// to 22, 41 or 48 by screen mode, columns 1 to 79, bright white on blue, titled with the
// file's name) and puts the screen back; returns the chosen line, "" when none.
std::string VIEWTEXT(std::string_view name);

}  // namespace zirm
