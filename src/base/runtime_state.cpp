#include "base/runtime_state.h"

#include <algorithm>
#include <tuple>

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
void sort_registry() {
  std::sort(registry().begin(), registry().end(), [](const Registration& a, const Registration& b) {
    return std::tuple(-static_cast<int>(a.floor), a.name) < std::tuple(-static_cast<int>(b.floor), b.name);
  });
}

}  // namespace

bool register_state_reset(std::string_view name, StateFloor floor, StateReset reset) {
  for (Registration& r : registry()) {
    if (r.name == name) {
      r = {std::string(name), floor, reset};
      sort_registry();
      return true;
    }
  }
  registry().push_back({std::string(name), floor, reset});
  sort_registry();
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
