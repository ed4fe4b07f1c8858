// Output on the text screen: positioned writes, console output, cleared regions, frames
// and whole-screen snapshots. Everything is drawn in the standard colour.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "services/core/value.h"

namespace zirm {

// The frames' characters (code page 437): top-left corner, top side, top-right corner,
// right side, bottom-right corner, bottom side, bottom-left corner, left side.
inline constexpr std::string_view kSingleFrame = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
inline constexpr std::string_view kDoubleFrame = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";

// Positioned write: moves the cursor to (row, col) and writes the value's display form, or
// the value formatted by the picture (TRANSFORM); the cursor ends after the text. A
// position off the screen writes at the cursor instead. While the output device is the
// printer the text is printed at that position instead (printer_say).
void say(int row, int col, const Value& value, std::string_view picture = {});
void say(int row, int col, std::string_view text);
// Moves the cursor to (row, col) and blanks its row from there to the last column.
void clear_to_eol(int row, int col);

// Console output: `?` (a line break, then the values separated by blanks) and `??`
// (the values at the cursor). They reach the screen while the console setting is on, and
// the printer while printer output is on.
void console_line(const std::vector<Value>& values);
void console_append(const std::vector<Value>& values);
// Writes bytes as console output; carriage return goes to column 0, line feed to the
// start of the next row; the screen scrolls up at its end.
void console_write(std::string_view bytes);

// Clear screen: blanks the screen, puts the cursor at (0, 0) and runs the clear-screen
// hook (the forms discard their pending fields there).
void clear_screen();
void set_clear_screen_hook(std::function<void()> hook);
// Blanks a rectangle (clamped to the screen).
void clear_region(int top, int left, int bottom, int right);
// Draws a frame from 8 characters (clockwise from the top-left corner), filling the inside
// with a 9th character when there is one. Clamped to the screen.
void draw_frame(int top, int left, int bottom, int right, std::string_view frame);
void draw_single_frame(int top, int left, int bottom, int right);
void draw_double_frame(int top, int left, int bottom, int right);

// Whole-screen snapshots, in the image format of SAVESCREEN (2 bytes per cell).
std::string save_screen_image();
void restore_screen_image(std::string_view image);
// The same with the one image the service keeps itself.
void save_screen_unnamed();
void restore_screen_unnamed();

int ROW();
int COL();
int MAXROW();
int MAXCOL();

}  // namespace zirm
