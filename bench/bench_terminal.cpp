// Terminal output and key-to-screen latency, measured on the demo program's pick list
// (ACHOICE on the terminal display) in a pseudo-terminal: bytes the terminal receives for
// a one-row move of the light bar and for the full redraw after a switch to 50 rows, and
// the time from a key arriving to the moved light bar being on the terminal's screen in a
// 10,000-item list.
//
// Usage: bench_terminal [--smoke]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "pty_harness.h"

namespace {

using zirm::e2e::PtyOptions;
using zirm::e2e::PtySession;
namespace keys = zirm::e2e::keys;

PtyOptions demo(std::vector<std::string> args, int rows) {
  PtyOptions o;
  o.argv = {ZIRM_LIGHTBAR_DEMO};
  for (auto& a : args) o.argv.push_back(a);
  o.term = "xterm-256color";
  o.rows = rows;
  o.cols = 80;
  o.env["ZIRM_SOUND"] = "off";
  return o;
}

bool bar_on(const PtySession& s, int row) { return s.cell(row, 3).bg == 7; }

// Reads on until the program has been quiet for `ms`, so every byte of an update counts.
void settle(PtySession& s, int ms = 30) {
  for (;;) {
    auto before = s.last_output_time();
    s.wait_for([] { return false; }, ms);
    if (s.last_output_time() == before) return;
  }
}

[[noreturn]] void fail(const char* what, const PtySession& s) {
  std::fprintf(stderr, "bench_terminal: %s\n%s", what, s.screen_text().c_str());
  std::exit(1);
}

// One row's worth: the bytes of drawing the whole 25-row screen, divided by 25.
size_t full_screen_bytes(int rows) {
  PtySession s(demo({"1000", "--quiet", rows == 50 ? "--rows50" : ""}, rows));
  if (!s.wait_for([&] { return s.cell(rows - 2, 0).ch == U'╚' && bar_on(s, 3); })) {
    fail("the list was not drawn", s);
  }
  settle(s);
  return s.bytes_received();
}

void bar_move_bytes(int moves, size_t row_bytes) {
  PtySession s(demo({"1000", "--quiet"}, 25));
  if (!s.wait_for([&] { return bar_on(s, 3); })) fail("the list was not drawn", s);
  settle(s);
  size_t worst = 0, total = 0;
  int row = 3;
  for (int i = 0; i < moves; ++i) {
    bool down = (i / 19) % 2 == 0;  // down and up inside the 20-row window, never scrolling
    int next = down ? row + 1 : row - 1;
    s.reset_byte_count();
    s.type(down ? keys::kDown : keys::kUp);
    if (!s.wait_for([&] { return bar_on(s, next) && !bar_on(s, row); })) fail("the bar did not move", s);
    settle(s, 10);
    worst = std::max(worst, s.bytes_received());
    total += s.bytes_received();
    row = next;
  }
  std::printf("light bar one row: %d moves, mean %.1f bytes, max %zu bytes; two rows = %zu bytes: %s\n",
              moves, static_cast<double>(total) / moves, worst, 2 * row_bytes,
              worst <= 2 * row_bytes ? "within" : "OVER");
}

void mode_change_bytes(size_t screen50) {
  PtySession s(demo({"1000", "--quiet"}, 50));
  if (!s.wait_for([&] { return s.cell(23, 0).ch == U'╚' && bar_on(s, 3); })) fail("the list was not drawn", s);
  settle(s);
  s.reset_byte_count();
  s.type(keys::kF5);
  if (!s.wait_for([&] { return s.cell(48, 0).ch == U'╚'; })) fail("no 50-row screen", s);
  settle(s);
  std::printf("redraw after switching to 80x50: %zu bytes; one 80x50 screen = %zu bytes: %s\n",
              s.bytes_received(), screen50, s.bytes_received() <= screen50 ? "within" : "OVER");
}

void key_latency(int keys_pressed) {
  PtySession s(demo({"10000"}, 25));
  if (!s.wait_for_text(24, "Item 1 of 10000")) fail("the list was not drawn", s);
  std::vector<double> ms;
  for (int i = 0; i < keys_pressed; ++i) {
    std::string want = "Item " + std::to_string(i + 2) + " of";
    int row = std::min(3 + i + 1, 22);
    auto start = std::chrono::steady_clock::now();
    s.type(keys::kDown);
    if (!s.wait_for([&] { return bar_on(s, row) && s.row_text(24).find(want) != std::string::npos; })) {
      fail("the bar did not move", s);
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
  std::printf("key to screen, 10,000-item list, %d Down keys (most of them scroll the window): "
              "mean %.2f ms, median %.2f ms, p95 %.2f ms, max %.2f ms; one tick = 55 ms: %s\n",
              keys_pressed, mean, ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(),
              ms.back() < 55.0 ? "within" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
  bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  size_t screen25 = full_screen_bytes(25);
  size_t screen50 = full_screen_bytes(50);
  std::printf("full draw of 80x25: %zu bytes (%zu per row); of 80x50: %zu bytes\n", screen25,
              screen25 / 25, screen50);
  bar_move_bytes(smoke ? 10 : 200, screen25 / 25);
  mode_change_bytes(screen50);
  key_latency(smoke ? 30 : 500);
  return 0;
}
