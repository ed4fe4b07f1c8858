// The keyboard: the type-ahead buffer, the key reader, the last key, hot keys and the wait
// state that every screen waiting for a key goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zirm {

// Type-ahead buffer ---------------------------------------------------------------------

// Keys the buffer holds at most; further keys are dropped. Large enough for the longest
// string KEYBOARD is given (an import stuffs up to 32,000 characters).
constexpr size_t kTypeAheadCapacity = 32767;

// KEYBOARD: empties the type-ahead buffer, then appends each character of the text as
// the key code of that character.
void KEYBOARD(std::string_view text);
// Appends one key code (the mouse translator's keys); false when the buffer is full.
bool typeahead_push(int code);
void clear_typeahead();
size_t typeahead_size();
// Whether a key is waiting, in the buffer or at the display.
bool keys_pending();

// Reading keys ----------------------------------------------------------------------------

// INKEY: without an argument the next key or 0 at once; with seconds > 0 waits up to that
// long (in hundredths) and gives 0 when the time ran out; 0 or less waits without limit.
// Hot keys are returned like any other key.
int INKEY(std::optional<double> seconds = std::nullopt);
// LASTKEY(): the last key taken by INKEY or a wait state (also one a hot key consumed).
int LASTKEY();
// Makes a code the last key (PUTKEY, and the forms for the key that ended them).
void set_lastkey(int code);

// Hot keys ---------------------------------------------------------------------------------

constexpr size_t kHotKeyCapacity = 33;

// Binds a key to a procedure (called by name); an empty name removes the key's entry.
// Key 0 is ignored, and a new key is not recorded when the table is full.
void set_hot_key(int key, std::string_view procedure);
// The procedure bound to a key, "" when none.
std::string hot_key(int key);
size_t hot_key_count();

// READVAR(): the upper-case name of the form field being edited, "" outside a form. Hot-key
// procedures receive it as their third argument.
std::string READVAR();
void set_readvar(std::string_view name);

struct WaitOptions {
  // Milliseconds to wait at most; negative waits without limit, 0 looks once.
  int64_t timeout_ms = -1;
  // Puts the cursor position, shape and visibility back after a hot-key procedure.
  bool keep_cursor = false;
  // Asked after each hot-key procedure; true ends the wait with the hot key's code.
  std::function<bool()> end_after_hot_key;
  // Asked at the idle moments of this wait itself (not of waits inside its hot-key
  // procedures): while no key is in the type-ahead buffer, before the first look at the
  // display and then at least once a second. True ends the wait with 0.
  std::function<bool()> end_when_idle;
};

// The wait state of forms, menus, pick lists, browses, the memo editor and the waits for
// any key: returns the next key that is not a hot key (0 when the time ran out). A hot key
// calls its procedure with the waiting procedure's name, its line and READVAR(), and the
// wait goes on.
int wait_state_key(const WaitOptions& options = {});

// Hooks -------------------------------------------------------------------------------------

// Called while a key is awaited: before the first wait and then at least once a second
// (at each change of the second of the time of day). The on-screen clock draws here.
void set_idle_hook(std::function<void()> hook);
// The idle hook in place (empty when none), so that a hook can chain to the one before it.
const std::function<void()>& idle_hook();
// Sees every key the display delivers before anyone else; returns the key to use, or 0 to
// drop it. The mouse translator turns mouse reports into keys here.
void set_key_translator(std::function<int(int)> translator);
// The translator in place (empty when none), so that a screen that reads the mouse itself
// can put it back.
const std::function<int(int)>& key_translator();
// The cell of a left click. The translator marks the Enter it gives for a left click with
// the clicked cell; key_click() gives that cell while the key last taken is such an Enter
// (a pick list or light-bar menu then chooses the item under the pointer), and nothing
// after any other key.
struct ClickCell {
  int row = 0;
  int col = 0;
};
void mark_key_as_click(int row, int col);
std::optional<ClickCell> key_click();

// Leaving the program from the notice shown while the window is too small for the
// screen: `offered` tells (before each wait) whether the notice offers Esc to leave, and
// `leave` ends the program when the user takes that offer (it does not return). Without
// the hook the notice offers Esc, which then reaches the waiting screen as Esc.
void set_leave_hook(std::function<bool()> offered, std::function<void()> leave);

// Runs `action` once, when the next key is taken by INKEY or a wait state, before that key
// is acted on (a note on the screen that lasts until the next key). A later call replaces
// an action still pending.
void on_next_key(std::function<void()> action);

}  // namespace zirm
