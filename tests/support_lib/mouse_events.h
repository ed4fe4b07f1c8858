// Mouse events as the display delivers them, for tests that script the mouse.
#pragma once

#include "platform/display.h"

namespace zirm::testing {

// Button 0 (left), 1 (right) or 2 (middle) pressed at a cell, and held.
inline MouseEvent click(int row, int col, int button = 0) {
  MouseEvent e;
  e.row = row;
  e.col = col;
  e.pressed = button;
  e.held = 1 << button;
  return e;
}

// The mouse moved to a cell with the buttons `held` (bits: 1 left, 2 right, 4 middle).
inline MouseEvent move_to(int row, int col, int held = 0) {
  MouseEvent e;
  e.row = row;
  e.col = col;
  e.moved = true;
  e.held = held;
  return e;
}

}  // namespace zirm::testing
