#include "base/runtime_state.h"

#include <algorithm>

namespace zirm {

namespace {

struct Registration {
  std::string name;
  StateFloor floor;
  StateReset reset;
};

std::vector<Registration>& registry() {
  static std::vector<Registration> entries;
  return entries;
}

// Top floor first, then by name: the order does not depend on the order of static
// initialisation.
bool comes_before(StateFloor floor, std::string_view name, const Registration& r) {
  if (floor != r.floor) return static_cast<int>(floor) > static_cast<int>(r.floor);
  return name < r.name;
}

}  // namespace

bool register_state_reset(std::string_view name, StateFloor floor, StateReset reset) {
  std::vector<Registration>& entries = registry();
  const auto same = std::find_if(entries.begin(), entries.end(), [&](const Registration& r) { return r.name == name; });
  if (same != entries.end()) entries.erase(same);
  // Kept in order as it grows: each registration goes in at its place.
  const auto at = std::find_if(entries.begin(), entries.end(),
                               [&](const Registration& r) { return comes_before(floor, name, r); });
  entries.insert(at, {std::string(name), floor, reset});
  return true;
}

void reset_runtime_state() {
  for (const Registration& r : registry()) r.reset();
}

std::vector<std::string> runtime_state_names() {
  std::vector<std::string> names;
  for (const Registration& r : registry()) names.push_back(r.name);
  return names;
}

}  // namespace zirm
