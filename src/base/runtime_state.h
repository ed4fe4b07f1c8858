// Process-wide runtime state and its one reset. Every floor that keeps state for the whole
// process (the drives, the clock, the variables, the work areas, the screen, the
// keyboard, the installed test doubles ...) registers here how to put it back as a
// program finds it when it starts; reset_runtime_state() runs them all. It is what every
// test fixture calls before and after its test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zirm {

// The floors whose state is registered, from the bottom up. Higher floors are reset
// first: the work areas close before the file system under them is put back, the screen
// widgets forget their state before the screen does.
enum class StateFloor : int { Platform = 1, Core, Expr, Data, Console, Ui, Support, Common, Modules, Shell };

using StateReset = void (*)();

// Registers the reset of one piece of state under a name; returns true so that it can
// initialise a static at namespace scope. A reset never throws.
bool register_state_reset(std::string_view name, StateFloor floor, StateReset reset);

// Runs every registered reset, the top floor first (within a floor, by name).
void reset_runtime_state();

// The names of the registered resets in the order reset_runtime_state() runs them.
std::vector<std::string> runtime_state_names();

// Registers FN as the reset of the state NAME on FLOOR when the program starts.
#define ZIRM_RUNTIME_STATE(NAME, FLOOR, FN)                             \
  [[maybe_unused]] static const bool zirm_state_registered_##NAME = \
      ::zirm::register_state_reset(#NAME, ::zirm::StateFloor::FLOOR, FN)

}  // namespace zirm
