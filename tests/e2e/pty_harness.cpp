// The pseudo-terminal harness: forkpty for the program, libvterm for the screen.
#include "pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace zirm::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Encodes one code point as UTF-8 by its size: one byte below 0x80, two below 0x800, three below
// 0x10000, four above. For example, U+00E9 gives 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | 0x29 =
// 0xA9.
void put_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Maps a libvterm colour to the palette numbering that ScreenCell uses. The default foreground
// reads as 7 and the default background as 0. An indexed colour keeps its index, which may be
// above 15 on a 256-colour terminal.
int color_index(const VTermColor& c, bool foreground) {
  if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&c)) return 7;
  if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&c)) return 0;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -1;  // a direct RGB colour: none of the 16
}

}  // namespace

// The window size goes to forkpty, so the program sees it from its first instruction. The parent
// then builds a libvterm screen of the same size that takes everything the program writes.
PtySession::PtySession(const PtyOptions& options) : rows_(options.rows), cols_(options.cols), utf8_(options.utf8), honour_size_requests_(options.honour_size_requests) {
  struct winsize ws;
  std::memset(&ws, 0, sizeof ws);
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  // Taken before the fork so that the child can hand its parent's id to prepare_child.
  const pid_t parent = ::getpid();
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  // Child side: it sets up the environment, then execs the program. Exit 126 means chdir failed
  // and 127 means exec failed, and wait_exit reports either one.
  if (pid_ == 0) {
    // The program dies with the test; the waits below carry the deadlines.
    zirm::testing::prepare_child(parent, std::chrono::seconds(0));
    // Programs ended by abort() or a crash leave no core files behind.
    struct rlimit no_core = {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // The program starts as a terminal would start it, with every signal at its default:
    // a test run started in the background (which ignores Ctrl-C and Ctrl-\) must not
    // pass that on to the session.
    for (int sig : {SIGINT, SIGQUIT}) ::signal(sig, SIG_DFL);
    ::setenv("TERM", options.term.c_str(), 1);
    ::unsetenv("LINES");
    ::unsetenv("COLUMNS");
    ::setenv("LC_ALL", options.utf8 ? "C.UTF-8" : "C", 1);
    // Applied after TERM and LC_ALL, so an entry in options.env overrides them.
    for (const auto& [k, v] : options.env) ::setenv(k.c_str(), v.c_str(), 1);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    // The pointers point into options.argv, which stays alive in the child until execv replaces
    // the process. The const_cast only fits execv's signature.
    for (const std::string& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // From here on child_ holds the program: reap asks it whether the program ended, and the
  // destructor ends it through it.
  child_ = zirm::testing::Child::adopt(pid_);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, options.utf8 ? 1 : 0);
  // libvterm's replies to the program's queries go through on_output back into the master.
  vterm_output_set_callback(vt_, &PtySession::on_output, this);
  screen_ = vterm_obtain_screen(vt_);
  // One table serves every session, and each session reaches its own state through the `this`
  // passed at the call below. Captureless lambdas convert to the plain function pointers libvterm
  // wants. Callbacks left zeroed stay null.
  static VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks cb;
    std::memset(&cb, 0, sizeof cb);
    cb.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      return PtySession::on_settermprop(prop, val, user);
    };
    // Only the position is kept; cursor visibility arrives through settermprop as
    // VTERM_PROP_CURSORVISIBLE.
    cb.movecursor = [](VTermPos pos, VTermPos, int visible, void* user) {
      auto* self = static_cast<PtySession*>(user);
      self->cursor_row_ = pos.row;
      self->cursor_col_ = pos.col;
      (void)visible;
      return 1;
    };
    cb.bell = [](void* user) { return PtySession::on_bell(user); };
    return cb;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // Gives the alternate screen its own buffer, so a program that switches to it and back gets the
  // main screen restored, as a real terminal does.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  // Starts the clock at construction, so last_output_time() has a value before any output arrives.
  last_output_ = Clock::now();
}

// Ends the program first, then closes the master, then frees the screen that reads came through.
PtySession::~PtySession() {
  child_.kill();
  if (master_ >= 0) ::close(master_);
  if (vt_) vterm_free(vt_);
}

// Records the three properties that the accessors expose and ignores the others. Returning 1 tells
// libvterm the property was handled.
int PtySession::on_settermprop(int prop, void* value, void* user) {
  auto* self = static_cast<PtySession*>(user);
  auto* val = static_cast<VTermValue*>(value);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE: self->cursor_visible_ = val->boolean; break;
    case VTERM_PROP_ALTSCREEN: self->alt_screen_ = val->boolean; break;
    case VTERM_PROP_CURSORSHAPE: self->cursor_shape_ = val->number; break;
    default: break;
  }
  return 1;
}

int PtySession::on_bell(void* user) {
  ++static_cast<PtySession*>(user)->bells_;
  return 1;
}

// libvterm's answers to the program's queries go back as the terminal's input.
void PtySession::on_output(const char* s, size_t len, void* user) {
  auto* self = static_cast<PtySession*>(user);
  // A failed write is ignored, and the reply is lost.
  ssize_t n = ::write(self->master_, s, len);
  (void)n;
}

// Retries partial writes and EINTR until every byte is written. Any other error, or a write of
// zero, stops it silently with the rest unsent.
void PtySession::type(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      return;
    }
  }
}

// Resizes the emulator first, then the kernel's window size. TIOCSWINSZ sends SIGWINCH to the
// terminal's foreground process group. The new rows_ and cols_ also set the width row_text reads
// and the size ever_showed replays at.
void PtySession::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  struct winsize ws;
  std::memset(&ws, 0, sizeof ws);
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ::ioctl(master_, TIOCSWINSZ, &ws);
}

// Does at most one read of up to 8192 bytes, after waiting up to timeout_ms for it. It returns
// false on a timeout, a poll error, or a read of nothing or an error, as happens once the program
// has closed the terminal. The screen takes the bytes before size requests are looked for, so a
// request that is honoured resizes only after the whole chunk has been drawn.
bool PtySession::read_once(int timeout_ms) {
  struct pollfd p = {master_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return false;
  char buf[8192];
  ssize_t n = ::read(master_, buf, sizeof buf);
  if (n <= 0) return false;
  transcript_.append(buf, static_cast<size_t>(n));
  bytes_since_mark_ += static_cast<size_t>(n);
  last_output_ = Clock::now();
  vterm_input_write(vt_, buf, static_cast<size_t>(n));
  take_size_requests();
  return true;
}

// The window-size requests in the output so far; a request cut off at the end of what was
// read is taken once the rest has come.
void PtySession::take_size_requests() {
  // Parses ESC [ 8 ; rows ; cols t. For example, "\x1b[8;50;80t" reads 50, switches to the second
  // number at ';', reads 80, and ends at 't' with which == 2, which records {50, 80}.
  static constexpr std::string_view kStart = "\x1b[8;";
  for (;;) {
    const size_t at = transcript_.find(kStart, size_scan_at_);
    if (at == std::string::npos) {
      // Leaves the last kStart.size() bytes for the next search, so a start sequence split across
      // two reads is still found.
      size_scan_at_ = transcript_.size() > kStart.size() ? transcript_.size() - kStart.size() : 0;
      return;
    }
    size_t end = at + kStart.size();
    int numbers[2] = {0, 0};
    int which = 0;
    while (end < transcript_.size() && which < 2) {
      const char c = transcript_[end];
      if (c >= '0' && c <= '9') {
        numbers[which] = numbers[which] * 10 + (c - '0');
      } else if (c == ';' && which == 0) {
        which = 1;
      } else if (c == 't' && which == 1) {
        which = 2;
      } else {
        break;
      }
      ++end;
    }
    // The transcript ended inside a request, so the next call parses it again from its ESC.
    if (end == transcript_.size() && which < 2) {
      size_scan_at_ = at;  // the rest has not come yet
      return;
    }
    size_scan_at_ = end;
    // A malformed sequence such as "\x1b[8;5x" is dropped, and the search goes on past the bytes
    // it used.
    if (which < 2) continue;
    size_requests_.push_back({numbers[0], numbers[1]});
    // A request is always recorded, but a size of zero is never applied.
    if (honour_size_requests_ && numbers[0] > 0 && numbers[1] > 0) resize(numbers[0], numbers[1]);
  }
}

// A zero timeout reads only what is already there, and the loop stops at the first empty poll.
void PtySession::pump() {
  while (read_once(0)) {
  }
}

// The condition is checked at least once, even with a zero timeout. Between checks the loop blocks
// at most 20 ms for output, and when none comes it reaps, so a condition on the exit status also
// advances.
bool PtySession::wait_for(const std::function<bool()>& condition, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    pump();
    if (condition()) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    if (!read_once(static_cast<int>(std::min<long long>(left, 20)))) reap();
  }
}

bool PtySession::wait_for_text(int row, std::string_view text, int timeout_ms) {
  return wait_for([&] { return row_text(row).find(text) != std::string::npos; }, timeout_ms);
}

// The cell is zeroed first, so an empty cell (chars[0] == 0) reads as a space. Only the first code
// point of the cell is kept.
ScreenCell PtySession::cell(int row, int col) const {
  VTermScreenCell c;
  std::memset(&c, 0, sizeof c);
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
  ScreenCell out;
  out.ch = c.chars[0] ? c.chars[0] : U' ';
  out.fg = color_index(c.fg, true);
  out.bg = color_index(c.bg, false);
  out.bold = c.attrs.bold;
  out.blink = c.attrs.blink;
  out.reverse = c.attrs.reverse;
  out.underline = c.attrs.underline != 0;
  return out;
}

// Trailing blanks are trimmed, so a blank row reads as "".
std::string PtySession::row_text(int row) const {
  std::string out;
  for (int col = 0; col < cols_; ++col) put_utf8(out, cell(row, col).ch);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Replays the first `end` bytes on a new libvterm with the present size and character set, and
// checks every row after each byte that occurs in `text`. For text "OK" and bytes "abOxK", it
// writes "abO", checks, then writes "xK" and checks. An empty text is always true.
bool PtySession::ever_showed(std::string_view text, size_t end) const {
  if (text.empty()) return true;
  end = std::min(end, transcript_.size());
  VTerm* vt = vterm_new(rows_, cols_);
  vterm_set_utf8(vt, utf8_ ? 1 : 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);
  auto row_holds = [&](int row) {
    std::string line;
    for (int col = 0; col < cols_; ++col) {
      VTermScreenCell c;
      std::memset(&c, 0, sizeof c);
      vterm_screen_get_cell(screen, VTermPos{row, col}, &c);
      put_utf8(line, c.chars[0] ? c.chars[0] : U' ');
    }
    return line.find(text) != std::string::npos;
  };
  bool seen = false;
  // The text can stand whole only once one of its bytes is written (the program may send
  // only the characters that change, anywhere in the text): the screen is looked at after
  // each such byte.
  for (size_t from = 0; !seen && from < end;) {
    size_t upto = transcript_.find_first_of(text, from);
    // The chunk ends just after the matching byte, or takes all the rest when no such byte remains
    // before `end`.
    upto = upto >= end ? end : upto + 1;
    vterm_input_write(vt, transcript_.data() + from, upto - from);
    for (int row = 0; row < rows_ && !seen; ++row) seen = row_holds(row);
    from = upto;
  }
  vterm_free(vt);
  return seen;
}

// Every row ends with a newline, so 25 blank rows give exactly 25 "\n", which the tests compare
// against.
std::string PtySession::screen_text() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) out += row_text(r) + "\n";
  return out;
}

// Reads the pty's termios through the master. It is true only when canonical input, echo and
// signal keys are all on, and false when tcgetattr fails.
bool PtySession::line_mode_restored() const {
  struct termios t;
  if (::tcgetattr(master_, &t) != 0) return false;
  return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG);
}

// Signals only the program's own process, not its process group.
void PtySession::send_signal(int sig) { ::kill(pid_, sig); }

// Does nothing once a status is stored; otherwise it waits only when child_ reports that the
// program has ended, so it never blocks.
void PtySession::reap() {
  if (exit_status_ >= 0 || pid_ <= 0) return;
  if (child_.ended()) exit_status_ = child_.wait();
}

// Reaps inside the condition, then pumps once more to take output the program wrote before it
// ended. Returns -1 when the time runs out first.
int PtySession::wait_exit(int timeout_ms) {
  wait_for(
      [&] {
        reap();
        return exit_status_ >= 0;
      },
      timeout_ms);
  pump();
  return exit_status_;
}

}  // namespace zirm::e2e
