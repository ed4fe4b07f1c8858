// Runs a program in a pseudo-terminal and reads its screen through libvterm, as a real
// terminal emulator would show it.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support_lib/child_process.h"

struct VTerm;
struct VTermScreen;

namespace zirm::e2e {

// One cell as the terminal shows it. Colours are palette indexes: 0-7 the normal colours
// (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white), 8-15 the bright
// ones; the terminal's default foreground reads as 7 and its default background as 0.
struct ScreenCell {
  char32_t ch = U' ';
  int fg = 7;
  int bg = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
};

struct PtyOptions {
  std::vector<std::string> argv;  // the program and its arguments
  std::string term = "xterm-256color";
  int rows = 25;
  int cols = 80;
  std::map<std::string, std::string> env;  // set in the child's environment
  std::string cwd;                         // the child's working directory ("" = ours)
  // The child's locale (LC_ALL) and the terminal's character set: C.UTF-8 and UTF-8, or
  // the C locale and a terminal of single bytes. `env` may name another locale.
  bool utf8 = true;
  // Whether the terminal honours the program's window-size requests (the xterm control
  // sequence CSI 8 ; rows ; cols t) by taking that size, as xterm with its window
  // operations allowed does; otherwise it ignores them, as many terminals do.
  bool honour_size_requests = false;
};

struct WindowSize {
  int rows;
  int cols;
  bool operator==(const WindowSize&) const = default;
};

class PtySession {
 public:
  explicit PtySession(const PtyOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Sends bytes as the terminal would for the keys typed.
  void type(std::string_view bytes);
  // Changes the window size (the program gets SIGWINCH).
  void resize(int rows, int cols);
  // Reads the program's output until `condition` holds or the time runs out; returns
  // whether it held.
  bool wait_for(const std::function<bool()>& condition, int timeout_ms = 5000);
  // Shorthand: the row contains the text.
  bool wait_for_text(int row, std::string_view text, int timeout_ms = 5000);
  // Reads whatever output is there without waiting.
  void pump();

  // The screen.
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  std::string row_text(int row) const;  // UTF-8, trailing blanks removed
  std::string screen_text() const;      // all rows, one line each
  ScreenCell cell(int row, int col) const;
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }  // 1 block, 2 underline (libvterm)
  bool alternate_screen() const { return alt_screen_; }
  int bells() const { return bells_; }
  // The window sizes the program asked for, in order, whether or not they were honoured.
  const std::vector<WindowSize>& size_requests() const { return size_requests_; }

  // Every byte the program sent to the terminal, and a counter that can be reset.
  const std::string& transcript() const { return transcript_; }
  // Whether `text` stood whole on one row of the screen at any moment of the transcript so
  // far, or of its first `end` bytes (a text written over at once, before this harness read
  // it, counts too), replayed on a terminal of the present size.
  bool ever_showed(std::string_view text, size_t end = std::string::npos) const;
  size_t bytes_received() const { return bytes_since_mark_; }
  void reset_byte_count() { bytes_since_mark_ = 0; }
  // When the last output arrived.
  std::chrono::steady_clock::time_point last_output_time() const { return last_output_; }

  // The terminal's line discipline: canonical input and echo, as a shell expects them.
  bool line_mode_restored() const;

  void send_signal(int sig);
  // The program's process id.
  int pid() const { return pid_; }
  // Waits for the program to end; returns its exit status, 128 + signal when a signal
  // ended it, or -1 when it still runs after the timeout.
  int wait_exit(int timeout_ms = 5000);

 private:
  static int on_settermprop(int prop, void* value, void* user);
  static int on_bell(void* user);
  static void on_output(const char* s, size_t len, void* user);
  bool read_once(int timeout_ms);
  void reap();
  void take_size_requests();

  int master_ = -1;
  int pid_ = -1;
  zirm::testing::Child child_;  // the program, ended with its process group
  int exit_status_ = -1;
  int rows_, cols_;
  bool utf8_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string transcript_;
  size_t bytes_since_mark_ = 0;
  std::chrono::steady_clock::time_point last_output_;
  int cursor_row_ = 0, cursor_col_ = 0;
  bool cursor_visible_ = true;
  int cursor_shape_ = 1;
  bool alt_screen_ = false;
  int bells_ = 0;
  bool honour_size_requests_;
  std::vector<WindowSize> size_requests_;
  size_t size_scan_at_ = 0;  // where the transcript has not been searched for requests
};

// Key sequences as xterm sends them.
namespace keys {
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kPgDn = "\x1b[6~";
inline constexpr std::string_view kPgUp = "\x1b[5~";
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kF5 = "\x1b[15~";
}  // namespace keys

}  // namespace zirm::e2e
