// The terminal display on the terminal's terminfo entry (ncurses' terminfo library): this
// file sets the terminal's modes, has each frame's changed cells turned into the
// terminal's control strings (terminal_output) and sends them in one write, reads and
// decodes the keys itself, follows the window size and puts the terminal back on every
// way out of the program.
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

// term.h names every capability as a macro; these collide with names used here.
#undef cursor_visible
#undef tone
#undef clear_screen

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <climits>
#include <clocale>
#include <cwchar>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/terminal.h"
#include "platform/terminal_output.h"
#include "platform/terminal_style.h"
#include "platform/terminfo_keys.h"

namespace zirm {
namespace {

using Clock = std::chrono::steady_clock;

// xterm mouse reporting: clicks and the wheel (1000), movement only while a button is held
// (1002, so that the pointer passing over the window moves nothing and the terminal's
// text selection works as usual), reports in the SGR form (1006), which has no limit on
// rows and columns.
constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

// How long a window asked to grow is given to do it: a terminal that honours the request
// answers within a few frames; one that ignores it costs the user no more than this.
constexpr int kWindowSizeWaitMs = 500;

// What the signal handlers and exit hooks need to put the terminal back. Written only
// while no handler can run it (before `active` is set), read by async-signal-safe code.
struct RestoreState {
  volatile sig_atomic_t active = 0;
  int in_fd = -1;
  int out_fd = -1;
  struct termios saved_modes;
  bool have_saved_modes = false;
  char bytes[512];
  size_t length = 0;
};

RestoreState g_restore;
int g_winch_pipe[2] = {-1, -1};
std::terminate_handler g_previous_terminate = nullptr;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT,
                                  SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// Async-signal-safe: only write() and tcsetattr().
void restore_terminal_now() {
  if (!g_restore.active) return;
  g_restore.active = 0;
  size_t done = 0;
  while (done < g_restore.length) {
    ssize_t n = ::write(g_restore.out_fd, g_restore.bytes + done, g_restore.length - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (g_restore.have_saved_modes) ::tcsetattr(g_restore.in_fd, TCSANOW, &g_restore.saved_modes);
}

void on_ending_signal(int sig) {
  restore_terminal_now();
  // SA_RESETHAND put the default action back: the signal ends the program as it would have.
  ::raise(sig);
}

void on_window_change(int) {
  int saved = errno;
  char c = 1;
  ssize_t ignored = ::write(g_winch_pipe[1], &c, 1);
  (void)ignored;
  errno = saved;
}

void on_terminate() {
  restore_terminal_now();
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

void on_exit_hook() { restore_terminal_now(); }

void arm_ending_signal(int sig) {
  struct sigaction old;
  ::sigaction(sig, nullptr, &old);
  // A signal the program was started with ignored (nohup, background jobs) stays ignored.
  if (old.sa_handler == SIG_IGN) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_ending_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  ::sigaction(sig, &sa, nullptr);
}

// Installed before ncurses starts, so that ncurses keeps its own handlers out of the way.
void install_process_hooks_once() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : kEndingSignals) arm_ending_signal(sig);
  if (::pipe2(g_winch_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_window_change;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &sa, nullptr);
  }
  g_previous_terminate = std::set_terminate(on_terminate);
  std::atexit(on_exit_hook);
}

// Takes the environment's character type; true when it is UTF-8, so that the glyphs of
// code page 437 can be sent as Unicode. A terminal set up for any other character set
// would show UTF-8 bytes as garbage.
bool use_locale_ctype() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

// A capability found by its name (the extended ones have no fixed place), without its
// padding; empty when the terminal has none.
std::string capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return without_padding(value);
}

// A standard capability of the entry in use, read through term.h's names for it (no
// search by name): its string without padding, empty when absent or cancelled.
std::string string_of(const char* value) {
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return without_padding(value);
}

bool flag_of(int value) { return value > 0; }

// The terminal's size from the kernel, or {0, 0}.
std::pair<int, int> window_size(int fd) {
  struct winsize ws;
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return {0, 0};
  return {ws.ws_row, ws.ws_col};
}

// A positive number from the environment, or 0.
int environment_number(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::max(0, std::atoi(value)) : 0;
}

// The colours the terminal shows: 16 where it has 16 colours and room for as many pairs,
// 8 where it has 8, none where it has fewer or no way to set them.
TerminalColors colors_of_entry() {
  const bool settable = (!string_of(set_a_foreground).empty() && !string_of(set_a_background).empty()) ||
                        (!string_of(set_foreground).empty() && !string_of(set_background).empty());
  const int colors = static_cast<int>(max_colors);
  const int pairs = static_cast<int>(max_pairs);
  if (!settable || colors < 8 || pairs < 64) return TerminalColors::None;
  return colors >= 16 && pairs >= 128 ? TerminalColors::Sixteen : TerminalColors::Eight;
}

// The locale's single byte for a character, or -1 (a locale that is not UTF-8).
int locale_byte(char32_t c) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  const size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(c), &state);
  return n == 1 ? static_cast<unsigned char>(bytes[0]) : -1;
}

// The character of one byte of the locale's character set, or 0.
char32_t locale_char(unsigned char byte) {
  const char in = static_cast<char>(byte);
  wchar_t c = 0;
  std::mbstate_t state{};
  const size_t n = std::mbrtowc(&c, &in, 1, &state);
  return n == 1 ? static_cast<char32_t>(c) : 0;
}

TerminalCaps caps_of_entry(bool utf8) {
  TerminalCaps c;
  c.cup = string_of(cursor_address);
  c.clear = capability("clear");
  c.sgr0 = string_of(exit_attribute_mode);
  c.bold = string_of(enter_bold_mode);
  c.blink = string_of(enter_blink_mode);
  c.rev = string_of(enter_reverse_mode);
  c.smul = string_of(enter_underline_mode);
  c.smacs = string_of(enter_alt_charset_mode);
  c.rmacs = string_of(exit_alt_charset_mode);
  c.acsc = string_of(acs_chars);
  c.civis = string_of(cursor_invisible);
  c.cnorm = string_of(cursor_normal);
  c.cvvis = capability("cvvis");
  c.ech = string_of(erase_chars);
  c.op = string_of(orig_pair);
  c.setaf = string_of(set_a_foreground);
  c.setab = string_of(set_a_background);
  c.setf = string_of(set_foreground);
  c.setb = string_of(set_background);
  c.auto_margins = flag_of(auto_right_margin);
  c.eat_newline = flag_of(eat_newline_glitch);
  c.erase_in_background = flag_of(back_color_erase);
  c.move_standout = flag_of(move_standout_mode);
  c.colors = colors_of_entry();
  c.utf8 = utf8;
  if (!utf8) c.locale_byte = locale_byte;
  return c;
}

class TerminalDisplay : public Display {
 public:
  ~TerminalDisplay() override { close(); }

  bool open(const TerminalOptions& options, std::string* error);

  void present(const ScreenFrame& frame) override;
  int read_key(int timeout_ms) override;
  bool key_waiting() override;
  bool has_colors() const override { return colors_ != TerminalColors::None; }
  int device_rows() const override { return rows_; }
  void suspend() override;
  void resume() override;
  void clear_while_suspended() override;
  void write_while_suspended(const std::string& text, uint8_t attr) override;
  bool mouse_available() const override { return mouse_available_; }
  void set_mouse_reporting(bool on) override;
  bool take_mouse_event(MouseEvent* event) override;
  void set_leave_offered(bool offered) override;

 private:
  enum class Wait { Input, Resize, Timeout, Closed };

  void prepare_restore_bytes();
  void take_terminal();
  void give_back_terminal();
  void follow_window_size();
  void close();
  void draw();
  void draw_notice();
  void show_cursor();
  void send();
  void write_raw(const std::string& bytes);
  Wait wait_for_input(int timeout_ms);
  bool read_available();
  int take_key(bool peek);
  void handle_resize();
  bool ask_for_window_size();
  void put_window_size_back();
  [[noreturn]] void hang_up();

  TerminalOptions options_;
  TERMINAL* entry_ = nullptr;  // the terminal's terminfo entry, while the display is open
  bool open_ = false;
  bool suspended_ = false;
  TerminalColors colors_ = TerminalColors::None;
  bool utf8_ = true;  // the locale's character set is UTF-8
  std::unique_ptr<TerminalOutput> output_;
  std::string pending_;  // bytes gathered for the next write
  struct termios program_modes_;
  // The window's size.
  int rows_ = 0;
  int cols_ = 0;
  // The strings that take the terminal and give it back (alternate screen, scrolling
  // region, line-drawing set, auto margins).
  std::string take_;
  std::string take_after_;
  std::string scroll_region_;
  std::string give_back_;
  // Made from the entry's key sequences when the first bytes arrive, not before the
  // first screen.
  std::optional<KeyDecoder> decoder_;

  // Undecoded input and when its oldest bytes arrived.
  std::string input_;
  Clock::time_point input_since_;

  // The frame last presented, kept for redraws after a resize or resume.
  std::vector<Cell> frame_cells_;
  ScreenFrame frame_;
  bool have_frame_ = false;
  // The size of the frame the terminal shows now.
  int shown_rows_ = 0;
  int shown_cols_ = 0;
  bool full_redraw_ = true;
  bool too_small_ = false;
  bool leave_offered_ = true;

  // The window-size request, made at most once, when the first frame does not fit: the
  // size the window had then, and the size it took when asked (0 until it took it).
  bool size_asked_ = false;
  int found_rows_ = 0;
  int found_cols_ = 0;
  int enlarged_rows_ = 0;
  int enlarged_cols_ = 0;

  // Cursor as last sent: -1 unknown, 0 hidden, 1 underline, 2 block.
  int cursor_state_ = -1;
  std::string cursor_style_;  // Ss: DECSCUSR with a parameter
  std::string cursor_reset_;  // Se
  // cnorm, sent again once the normal screen is back: terminals that keep the cursor's
  // visibility with the saved cursor would otherwise bring back the menu's hidden one.
  std::string cursor_normal_;

  struct sigaction saved_int_, saved_quit_;

  bool mouse_available_ = false;
  bool mouse_reporting_ = false;
  MouseTracker mouse_tracker_;
  std::deque<MouseEvent> mouse_events_;
};

bool g_display_open = false;

bool TerminalDisplay::open(const TerminalOptions& options, std::string* error) {
  options_ = options;
  std::string term = options.term;
  if (term.empty()) {
    const char* env = std::getenv("TERM");
    term = env ? env : "";
  }
  if (term.empty() || term == "dumb") {
    *error = "ZIRM MENU needs a terminal: TERM is not set to a screen terminal";
    return false;
  }
  if (!::isatty(options.in_fd) || !::isatty(options.out_fd)) {
    *error = "ZIRM MENU needs a terminal: its input or output is not one";
    return false;
  }
  utf8_ = use_locale_ctype();
  install_process_hooks_once();

  // The terminal's entry is read once; an unknown type is told, not fatal.
  int err = 0;
  TERMINAL* saved_term = cur_term;
  use_extended_names(TRUE);
  if (setupterm(term.c_str(), options.out_fd, &err) != OK) {
    set_curterm(saved_term);
    *error = "ZIRM MENU does not know the terminal type \"" + term + "\"";
    return false;
  }
  entry_ = cur_term;

  if (::tcgetattr(options.in_fd, &g_restore.saved_modes) == 0) g_restore.have_saved_modes = true;
  g_restore.in_fd = options.in_fd;
  g_restore.out_fd = options.out_fd;
  // Keys come byte by byte, unechoed, with no signal keys, no flow control and no
  // translation of the line ends; output keeps its own processing.
  program_modes_ = g_restore.saved_modes;
  program_modes_.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | BRKINT | PARMRK);
  program_modes_.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  program_modes_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  program_modes_.c_lflag |= NOFLSH;
  program_modes_.c_cc[VMIN] = 1;
  program_modes_.c_cc[VTIME] = 0;

  colors_ = colors_of_entry();
  output_ = std::make_unique<TerminalOutput>(caps_of_entry(utf8_));
  follow_window_size();
  // Taking the terminal: its alternate screen, the whole screen to scroll, the
  // line-drawing set ready, attributes off, wrapping at the right margin off where it can
  // be (so the last cell can be written) and the cursor hidden.
  take_ = string_of(enter_ca_mode);
  take_after_ = string_of(ena_acs) + string_of(exit_attribute_mode) + string_of(exit_am_mode);
  scroll_region_ = string_of(change_scroll_region);
  give_back_ = string_of(enter_am_mode) + string_of(exit_attribute_mode) + string_of(cursor_normal) + string_of(exit_ca_mode);
  cursor_style_ = capability("Ss");
  cursor_reset_ = capability("Se");
  cursor_normal_ = string_of(cursor_normal);
  const char* mouse_setting = std::getenv("ZIRM_MOUSE");
  mouse_available_ = !string_of(key_mouse).empty() &&
                     !(mouse_setting && std::strcmp(mouse_setting, "off") == 0);
  prepare_restore_bytes();
  open_ = true;
  take_terminal();
  g_display_open = true;
  return true;
}

// The modes and strings that give the program the terminal: also after a child program.
void TerminalDisplay::take_terminal() {
  ::tcsetattr(options_.in_fd, TCSADRAIN, &program_modes_);
  g_restore.active = 1;
  output_->forget();
  pending_ += take_;
  if (!scroll_region_.empty() && rows_ > 0) {
    if (const char* whole = tiparm(scroll_region_.c_str(), 0, rows_ - 1)) pending_ += whole;
  }
  pending_ += take_after_;
  output_->place_cursor(0, 0, 0, pending_);
  cursor_state_ = 0;
  full_redraw_ = true;
  send();
}

// The strings and modes the terminal had before: the screen of the shell, the cursor.
void TerminalDisplay::give_back_terminal() {
  if (mouse_reporting_) pending_ += kMouseOff;
  pending_ += cursor_reset_;
  pending_ += give_back_;
  pending_ += cursor_normal_;
  send();
  g_restore.active = 0;
  if (g_restore.have_saved_modes) ::tcsetattr(options_.in_fd, TCSADRAIN, &g_restore.saved_modes);
}

// The window's size from the kernel; the environment's LINES and COLUMNS, where set,
// stand for it (as for every terminfo program), the entry's size where nothing says.
void TerminalDisplay::follow_window_size() {
  auto [rows, cols] = window_size(options_.out_fd);
  if (rows <= 0) {
    rows = std::max(static_cast<int>(lines), 0);
    cols = std::max(static_cast<int>(columns), 0);
  }
  if (const int env_rows = environment_number("LINES")) rows = env_rows;
  if (const int env_cols = environment_number("COLUMNS")) cols = env_cols;
  rows_ = rows;
  cols_ = cols;
}

// The bytes that put the terminal back from a signal handler, where nothing else can run.
void TerminalDisplay::prepare_restore_bytes() {
  std::string bytes = std::string(mouse_available_ ? kMouseOff : "") + string_of(exit_attribute_mode) + string_of(enter_am_mode) +
                      string_of(cursor_normal) + cursor_reset_;
  std::string rmcup = string_of(exit_ca_mode);
  bytes += rmcup.empty() ? "\r\n" : rmcup;
  bytes += cursor_normal_;
  if (enlarged_rows_ > 0) bytes += window_size_request(found_rows_, found_cols_);
  g_restore.length = std::min(bytes.size(), sizeof g_restore.bytes);
  std::memcpy(g_restore.bytes, bytes.data(), g_restore.length);
}

void TerminalDisplay::close() {
  if (open_) {
    if (!suspended_) {
      // Where there is no alternate screen, the shell goes on below the last row.
      if (rows_ > 0) output_->place_cursor(rows_ - 1, 0, 1, pending_);
      give_back_terminal();
      put_window_size_back();
    }
    g_restore.active = 0;
    if (g_restore.have_saved_modes) ::tcsetattr(options_.in_fd, TCSANOW, &g_restore.saved_modes);
    open_ = false;
    g_display_open = false;
  }
  if (entry_) {
    if (cur_term == entry_) set_curterm(nullptr);
    del_curterm(entry_);
    entry_ = nullptr;
  }
}

// The bytes gathered, in one write.
void TerminalDisplay::send() {
  write_raw(pending_);
  pending_.clear();
}

void TerminalDisplay::write_raw(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(options_.out_fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      return;
    }
  }
}

void TerminalDisplay::present(const ScreenFrame& frame) {
  size_t count = static_cast<size_t>(frame.rows) * static_cast<size_t>(frame.cols);
  frame_cells_.assign(frame.cells, frame.cells + count);
  frame_ = frame;
  frame_.cells = frame_cells_.data();
  have_frame_ = true;
  if (suspended_) return;
  draw();
}

void TerminalDisplay::draw() {
  if (!have_frame_) return;
  const bool fits = rows_ >= frame_.rows && cols_ >= frame_.cols;
  if (!fits && !ask_for_window_size()) {
    draw_notice();
    return;
  }
  // A window the user makes smaller later on is the user's choice: it is never asked back.
  size_asked_ = true;
  const bool resized = frame_.rows != shown_rows_ || frame_.cols != shown_cols_;
  const bool everything = too_small_ || full_redraw_ || resized;
  shown_rows_ = frame_.rows;
  shown_cols_ = frame_.cols;
  too_small_ = false;
  full_redraw_ = false;
  output_->draw(frame_, rows_, cols_, everything, pending_);
  show_cursor();
  send();
}

void TerminalDisplay::show_cursor() {
  const int wanted = !frame_.cursor_visible ? 0 : frame_.cursor_shape == CursorShape::Block ? 2 : 1;
  const int row = std::min(std::max(frame_.cursor_row, 0), frame_.rows - 1);
  const int col = std::min(std::max(frame_.cursor_col, 0), frame_.cols - 1);
  // With DECSCUSR the shape is set apart; without it the terminal's "very visible" cursor
  // stands for the block.
  output_->place_cursor(row, col, wanted != 0 && !cursor_style_.empty() ? 1 : wanted, pending_);
  if (wanted != cursor_state_ && wanted != 0 && !cursor_style_.empty()) {
    // Steady underline (4) or steady block (2).
    const char* seq = tiparm(cursor_style_.c_str(), wanted == 2 ? 2 : 4);
    if (seq) pending_ += seq;
  }
  cursor_state_ = wanted;
}

void TerminalDisplay::draw_notice() {
  too_small_ = true;
  const std::string text = too_small_notice(frame_.cols, frame_.rows, cols_, rows_, leave_offered_);
  output_->clear_screen(pending_);
  const std::vector<std::string> rows = wrap_at_blanks(text, cols_);
  for (size_t row = 0; row < rows.size() && static_cast<int>(row) < rows_; ++row) {
    output_->text_at(static_cast<int>(row), 0, rows[row].substr(0, static_cast<size_t>(std::max(cols_, 0))), pending_);
  }
  output_->place_cursor(0, 0, 0, pending_);
  cursor_state_ = 0;
  send();
}

// Asks the terminal, when the first frame does not fit, to make the window as large as the
// frame needs (keeping a larger width or height it has), and waits briefly for it to do
// so. True when the window took the size.
bool TerminalDisplay::ask_for_window_size() {
  if (size_asked_ || g_winch_pipe[0] < 0) return false;
  size_asked_ = true;
  found_rows_ = rows_;
  found_cols_ = cols_;
  const int rows = std::max(frame_.rows, rows_);
  const int cols = std::max(frame_.cols, cols_);
  write_raw(window_size_request(rows, cols));
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kWindowSizeWaitMs);
  for (;;) {
    auto [now_rows, now_cols] = window_size(options_.out_fd);
    if (now_rows >= frame_.rows && now_cols >= frame_.cols) {
      rows_ = now_rows;
      cols_ = now_cols;
      enlarged_rows_ = now_rows;
      enlarged_cols_ = now_cols;
      prepare_restore_bytes();
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    struct pollfd winch = {g_winch_pipe[0], POLLIN, 0};
    if (::poll(&winch, 1, static_cast<int>(left)) > 0) {
      char drain[64];
      while (::read(g_winch_pipe[0], drain, sizeof drain) > 0) {
      }
    }
  }
}

// The window the program enlarged goes back to the size it was found in, unless the user
// has given it another size since.
void TerminalDisplay::put_window_size_back() {
  if (enlarged_rows_ == 0) return;
  auto [rows, cols] = window_size(options_.out_fd);
  if (rows == enlarged_rows_ && cols == enlarged_cols_) write_raw(window_size_request(found_rows_, found_cols_));
  enlarged_rows_ = enlarged_cols_ = 0;
}

TerminalDisplay::Wait TerminalDisplay::wait_for_input(int timeout_ms) {
  struct pollfd fds[2] = {{options_.in_fd, POLLIN, 0}, {g_winch_pipe[0], POLLIN, 0}};
  int n = ::poll(fds, g_winch_pipe[0] >= 0 ? 2 : 1, timeout_ms);
  if (n < 0) return errno == EINTR ? Wait::Timeout : Wait::Closed;
  if (n == 0) return Wait::Timeout;
  if (g_winch_pipe[0] >= 0 && (fds[1].revents & POLLIN)) return Wait::Resize;
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return Wait::Input;
  return Wait::Timeout;
}

// Reads what the terminal has sent; false when the terminal is gone.
bool TerminalDisplay::read_available() {
  char buf[512];
  ssize_t n = ::read(options_.in_fd, buf, sizeof buf);
  if (n > 0) {
    if (input_.empty()) input_since_ = Clock::now();
    input_.append(buf, static_cast<size_t>(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  return false;
}

// The next key in the input, or 0. Sequences that are no key are dropped; an unfinished
// sequence waits for the rest until the Esc delay has passed.
int TerminalDisplay::take_key(bool peek) {
  while (!input_.empty()) {
    bool more = Clock::now() - input_since_ < std::chrono::milliseconds(options_.esc_delay_ms);
    if (!decoder_) {
      if (utf8_) {
        decoder_.emplace(current_terminfo_key_sequences());
      } else {
        decoder_.emplace(current_terminfo_key_sequences(), locale_char);
      }
    }
    DecodedInput d = decoder_->decode(input_, more);
    if (d.kind == DecodedInput::Kind::Incomplete) return 0;
    MouseEvent event;
    const bool mouse = d.kind == DecodedInput::Kind::Mouse && mouse_reporting_ &&
                       (peek || mouse_tracker_.event_of(d.mouse, &event));
    if (peek && (d.kind == DecodedInput::Kind::Key || mouse)) return mouse ? kMouseEventKey : d.key;
    input_.erase(0, d.consumed);
    input_since_ = Clock::now();
    if (d.kind == DecodedInput::Kind::Key) return d.key;
    if (mouse) {
      mouse_events_.push_back(event);
      return kMouseEventKey;
    }
  }
  return 0;
}

void TerminalDisplay::handle_resize() {
  char drain[64];
  while (::read(g_winch_pipe[0], drain, sizeof drain) > 0) {
  }
  follow_window_size();
  if (too_small_ && have_frame_ && rows_ >= frame_.rows && cols_ >= frame_.cols) {
    // Keys typed while the notice was up were typed blind: they are dropped.
    while (wait_for_input(0) == Wait::Input && read_available()) {
    }
    input_.clear();
  }
  full_redraw_ = true;
  if (!suspended_) draw();
}

void TerminalDisplay::hang_up() {
  // The terminal is gone (its window was closed): end as a hang-up ends the program.
  restore_terminal_now();
  ::raise(SIGHUP);
  std::_Exit(128 + SIGHUP);
}

int TerminalDisplay::read_key(int timeout_ms) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  for (;;) {
    if (int key = take_key(false)) {
      // While the notice is up the user cannot see what a key would do: only the Esc it
      // offers counts, and it leaves the program.
      if (!too_small_) return key;
      if (key == 27 && leave_offered_) return kLeaveKey;
      continue;
    }
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait_ms = static_cast<int>(std::max<long long>(left, 0));
    }
    if (!input_.empty()) {
      auto esc_left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          input_since_ + std::chrono::milliseconds(options_.esc_delay_ms) - Clock::now())
                          .count();
      int esc_wait = static_cast<int>(std::max<long long>(esc_left, 0)) + 1;
      wait_ms = wait_ms < 0 ? esc_wait : std::min(wait_ms, esc_wait);
    }
    switch (wait_for_input(wait_ms)) {
      case Wait::Input:
        if (!read_available()) hang_up();
        break;
      case Wait::Resize:
        handle_resize();
        return 0;
      case Wait::Closed:
        hang_up();
      case Wait::Timeout:
        if (input_.empty() && timeout_ms >= 0 && Clock::now() >= deadline) return 0;
        break;
    }
  }
}

bool TerminalDisplay::key_waiting() {
  for (;;) {
    Wait w = wait_for_input(0);
    if (w == Wait::Resize) {
      handle_resize();
      continue;
    }
    if (w != Wait::Input) break;
    if (!read_available()) hang_up();
  }
  int key = take_key(true);
  return key != 0 && (!too_small_ || (key == 27 && leave_offered_));
}

void TerminalDisplay::set_leave_offered(bool offered) {
  if (offered == leave_offered_) return;
  leave_offered_ = offered;
  if (too_small_ && !suspended_) draw_notice();
}

void TerminalDisplay::suspend() {
  if (suspended_ || !open_) return;
  // Where there is no alternate screen, the child's output starts on the last row.
  if (rows_ > 0) output_->place_cursor(rows_ - 1, 0, 1, pending_);
  give_back_terminal();
  suspended_ = true;
  // Like system(): Ctrl-C and Ctrl-\ typed for the child do not end the waiting program.
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, &saved_int_);
  ::sigaction(SIGQUIT, &ignore, &saved_quit_);
}

void TerminalDisplay::resume() {
  if (!suspended_ || !open_) return;
  ::sigaction(SIGINT, &saved_int_, nullptr);
  ::sigaction(SIGQUIT, &saved_quit_, nullptr);
  suspended_ = false;
  follow_window_size();
  input_.clear();
  mouse_events_.clear();
  if (mouse_reporting_) pending_ += kMouseOn;
  take_terminal();
  draw();
}

void TerminalDisplay::clear_while_suspended() {
  if (!suspended_) return;
  std::string out;
  output_->clear_screen(out);
  write_raw(out);
}

void TerminalDisplay::write_while_suspended(const std::string& text, uint8_t attr) {
  if (!suspended_) return;
  std::string out;
  output_->text_here(text, attr, out);
  write_raw(out);
}

void TerminalDisplay::set_mouse_reporting(bool on) {
  on = on && mouse_available_;
  if (on == mouse_reporting_) return;
  mouse_reporting_ = on;
  if (!on) mouse_events_.clear();
  if (!suspended_) write_raw(on ? kMouseOn : kMouseOff);
}

bool TerminalDisplay::take_mouse_event(MouseEvent* event) {
  if (mouse_events_.empty()) return false;
  *event = mouse_events_.front();
  mouse_events_.pop_front();
  return true;
}

}  // namespace

std::unique_ptr<Display> open_terminal_display(const TerminalOptions& options, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  if (g_display_open) {
    *error = "the terminal is already open";
    return nullptr;
  }
  auto display = std::make_unique<TerminalDisplay>();
  if (!display->open(options, error)) return nullptr;
  return display;
}

}  // namespace zirm
