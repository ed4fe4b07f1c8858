// Per-keystroke cost of the pick list on a long list: the time from a key to the frame
// handed to the display, and the cells that frame changed. Runs on the headless display, so
// it measures the runtime's own work (the terminal's bytes are measured by its own bench).
//
//   bench_pick_list [--smoke]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/headless_display.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/ui/pick_list.h"

namespace {

using namespace zirm;

Value make_items(int n) {
  auto data = std::make_shared<ArrayData>();
  char buf[32];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(buf, sizeof buf, "Entry number %06d", i);
    data->push_back(Value::character(buf));
  }
  return Value::array(data);
}

struct Run {
  double seconds = 0;
  int keys = 0;
  int max_cells_changed = 0;
};

// Records the largest frame change while the list runs.
class MeasuringDisplay : public HeadlessDisplay {
 public:
  void present(const ScreenFrame& frame) override {
    HeadlessDisplay::present(frame);
    if (frames_presented() > 1) max_changed = std::max(max_changed, cells_changed_last());
  }
  int max_changed = 0;
};

Run run(const Value& items, int key, int presses) {
  MeasuringDisplay display;
  attach_display(&display);
  for (int i = 0; i < presses; ++i) display.push_key(key);
  display.push_key(keys::kEsc);
  const auto start = std::chrono::steady_clock::now();
  ACHOICE(0, 0, screen().max_row(), screen().max_col(), items);
  const auto end = std::chrono::steady_clock::now();
  attach_display(nullptr);
  Run r;
  r.seconds = std::chrono::duration<double>(end - start).count();
  r.keys = presses + 1;
  r.max_cells_changed = display.max_changed;
  return r;
}

void report(const char* what, const Run& r) {
  std::printf("%-34s %7d keys  %9.2f us/key  max %5d cells changed per frame\n", what, r.keys,
              r.seconds * 1e6 / r.keys, r.max_cells_changed);
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  const int n = smoke ? 1'000 : 10'000;
  ManualClock clock;
  set_clock_source(&clock);
  const Value items = make_items(n);
  std::printf("pick list of %d items in an 80x25 window\n", n);
  report("Down within the window (24 moves)", run(items, keys::kDown, 24));
  report("Down through the whole list", run(items, keys::kDown, n - 1));
  report("PgDn through the whole list", run(items, keys::kPgDn, n / 24 + 1));
  report("first-letter search, no match", run(items, 'q', smoke ? 100 : 1'000));
  set_clock_source(nullptr);
  return 0;
}
