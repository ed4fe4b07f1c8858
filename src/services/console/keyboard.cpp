/*
 * Keeps all keyboard state in one function-local KeyboardState and builds every key read on
 * take_key. take_key drains the type-ahead buffer first, then waits on the display, running the
 * idle hook, key translator and leave hook along the way. next_key adds the one-shot next-key
 * action. INKEY and wait_state_key sit on next_key, and wait_state_key also calls hot-key
 * procedures with the waiting procedure's name, line and READVAR. The registered runtime-state
 * reset puts the whole state back to its defaults.
 */
#include "services/console/keyboard.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "base/runtime_state.h"
#include "platform/clock.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"

namespace zirm {

namespace {

struct HotKey {
  int key;
  std::string procedure;
};

// Held in one struct so that the runtime-state reset can replace all of it with a fresh default at
// once.
struct KeyboardState {
  std::deque<int> typeahead;
  int lastkey = 0;
  std::vector<HotKey> hot_keys;
  std::string readvar;
  std::function<void()> idle_hook;
  std::function<int(int)> translator;
  std::function<void()> next_key_action;
  std::function<bool()> leave_offered;
  std::function<void()> leave;
  std::optional<ClickCell> click;  // the left click that gave the key last taken
};

KeyboardState& kb() {
  static KeyboardState state;
  return state;
}

int pop_typeahead() {
  auto& q = kb().typeahead;
  if (q.empty()) return 0;
  const int k = q.front();
  q.pop_front();
  return k;
}

// How long to wait at most before the idle hook is due again: until the next second of
// the time of day begins.
int64_t ms_to_next_second() { return 1000 - clock_source().ms_since_midnight() % 1000; }

// The next key from the type-ahead buffer or the display; 0 when `timeout_ms` (negative:
// no limit, 0: look once) ran out or `end_when_idle` asked to end. The screen is shown
// before every wait.
int take_key(int64_t timeout_ms, const std::function<bool()>& end_when_idle = nullptr) {
  // Cleared on entry so that a key taken from the type-ahead buffer never carries the click of an
  // earlier key.
  kb().click.reset();
  if (int k = pop_typeahead()) return k;
  Clock& clk = clock_source();
  const int64_t start = clk.monotonic_ms();
  bool force = false;
  for (;;) {
    if (kb().idle_hook) kb().idle_hook();
    // The buffer is checked again after the hook, so keys pushed meanwhile are taken before any
    // wait.
    if (int k = pop_typeahead()) return k;
    if (end_when_idle && end_when_idle()) return 0;
    screen().present(force);
    int64_t wait = -1;
    // The time left, never below 0; e.g. a 1000 ms timeout with 300 ms gone gives 700.
    if (timeout_ms >= 0) wait = std::max<int64_t>(0, timeout_ms - (clk.monotonic_ms() - start));
    // With an idle hook or an idle check, the wait is cut at the next second boundary; e.g. at
    // .250 past the second with 700 ms left the wait is min(700, 750) = 700, and without a limit
    // it is 750.
    if (kb().idle_hook || end_when_idle) wait = wait < 0 ? ms_to_next_second() : std::min(wait, ms_to_next_second());
    const int64_t before = clk.monotonic_ms();
    if (kb().leave_offered) display().set_leave_offered(kb().leave_offered());
    int raw = display().read_key(static_cast<int>(std::min<int64_t>(wait, INT32_MAX)));
    // The leave hook is called first; if it returns, or none is set, the waiting screen sees Esc.
    if (raw == kLeaveKey) {
      if (kb().leave) kb().leave();
      raw = keys::kEsc;
    }
    int k = raw;
    // Reset again so that only a translator that calls mark_key_as_click leaves a click on the key
    // it returns.
    kb().click.reset();
    if (raw != 0 && kb().translator) {
      k = kb().translator(raw);
    } else if (raw == kMouseEventKey) {
      // Without a translator a mouse event means no key.
      MouseEvent ignored;
      display().take_mouse_event(&ignored);
      k = 0;
    }
    if (k != 0) return k;
    // A key the translator dropped may have pushed keys into the buffer, and these are taken at
    // once.
    if (int queued = pop_typeahead()) return queued;
    // A dropped key did not use up the wait: look again at once.
    if (raw != 0) continue;
    const int64_t now = clk.monotonic_ms();
    // Time is checked only after an empty read, so a timeout of 0 returns here after one look.
    if (timeout_ms >= 0 && now - start >= timeout_ms) return 0;
    // A display returns early after a resize and then wants the whole frame again.
    force = wait < 0 || now - before < wait;
  }
}

// take_key, and the action waiting for the next key once there is one.
int next_key(int64_t timeout_ms, const std::function<bool()>& end_when_idle = nullptr) {
  const int k = take_key(timeout_ms, end_when_idle);
  if (k != 0 && kb().next_key_action) {
    // Moved out and cleared before it runs, so an action that calls on_next_key sets the following
    // one instead of having it wiped.
    const std::function<void()> action = std::move(kb().next_key_action);
    kb().next_key_action = nullptr;
    action();
  }
  return k;
}

void call_hot_key(const std::string& name, bool keep_cursor) {
  Screen& s = screen();
  const int row = s.cursor_row();
  const int col = s.cursor_col();
  const CursorShape shape = s.cursor_shape();
  const bool visible = settings().cursor;
  std::vector<Value> args{Value::character(procname(0)), Value::number(procline(0)),
                          Value::character(kb().readvar)};
  call_procedure(name, args);
  // Position, shape and visibility were saved before the call and are put back only when the wait
  // asks for it.
  if (!keep_cursor) return;
  s.set_cursor(row, col);
  s.set_cursor_shape(shape);
  settings().cursor = visible;
}

Value INKEY_proc(std::vector<Value>& args) {
  std::optional<double> seconds;
  if (arg_is_number(args, 0)) seconds = args[0].num();
  return Value::number(INKEY(seconds));
}

Value LASTKEY_proc(std::vector<Value>&) { return Value::number(LASTKEY()); }

Value READVAR_proc(std::vector<Value>&) { return Value::character(READVAR()); }

Value KEYBOARD_proc(std::vector<Value>& args) {
  KEYBOARD(text_arg(args, 0));
  return Value::character("");
}

}  // namespace

void KEYBOARD(std::string_view text) {
  clear_typeahead();
  for (char c : text) typeahead_push(static_cast<unsigned char>(c));
}

bool typeahead_push(int code) {
  if (kb().typeahead.size() >= kTypeAheadCapacity) return false;
  kb().typeahead.push_back(code);
  return true;
}

void clear_typeahead() { kb().typeahead.clear(); }
size_t typeahead_size() { return kb().typeahead.size(); }
bool keys_pending() { return !kb().typeahead.empty() || display().key_waiting(); }

int INKEY(std::optional<double> seconds) {
  int64_t timeout_ms = 0;
  if (seconds) {
    // NaN, infinity, zero and negatives wait without limit; without an argument the timeout stays
    // 0, a single look.
    if (!std::isfinite(*seconds) || *seconds <= 0) {
      timeout_ms = -1;
    } else {
      // Rounded to hundredths and then made milliseconds, capped at 1e9 seconds; e.g. 0.567 s
      // gives llround(56.7) = 57, times 10 = 570 ms.
      timeout_ms = std::llround(std::min(*seconds, 1e9) * 100) * 10;
    }
  }
  const int k = next_key(timeout_ms);
  // A timed-out 0 leaves LASTKEY as it was.
  if (k != 0) kb().lastkey = k;
  return k;
}

int LASTKEY() { return kb().lastkey; }
void set_lastkey(int code) { kb().lastkey = code; }

void set_hot_key(int key, std::string_view procedure) {
  // Key 0 is never bound, since 0 is what a read gives when no key came.
  if (key == 0) return;
  auto& table = kb().hot_keys;
  auto it = std::find_if(table.begin(), table.end(), [key](const HotKey& h) { return h.key == key; });
  if (procedure.empty()) {
    if (it != table.end()) table.erase(it);
    return;
  }
  if (it != table.end()) {
    it->procedure = std::string(procedure);
    return;
  }
  // A full table refuses only new keys; rebinding or removing an existing key still works.
  if (table.size() >= kHotKeyCapacity) return;
  table.push_back({key, std::string(procedure)});
}

std::string hot_key(int key) {
  for (const HotKey& h : kb().hot_keys) {
    if (h.key == key) return h.procedure;
  }
  return "";
}

size_t hot_key_count() { return kb().hot_keys.size(); }

std::string READVAR() { return kb().readvar; }
void set_readvar(std::string_view name) { kb().readvar = upper(name); }

int wait_state_key(const WaitOptions& options) {
  Clock& clk = clock_source();
  const int64_t start = clk.monotonic_ms();
  for (;;) {
    int64_t remaining = -1;
    if (options.timeout_ms >= 0) {
      remaining = std::max<int64_t>(0, options.timeout_ms - (clk.monotonic_ms() - start));
    }
    // The time left is recomputed each round, so time spent in hot-key procedures counts against
    // the timeout.
    const int k = next_key(remaining, options.end_when_idle);
    if (k == 0) return 0;
    // LASTKEY is set even for a hot key, before its procedure runs.
    kb().lastkey = k;
    const std::string proc = hot_key(k);
    if (proc.empty()) return k;
    call_hot_key(proc, options.keep_cursor);
    if (options.end_after_hot_key && options.end_after_hot_key()) return k;
    // Checked again after the procedure, so a long hot-key procedure still ends a timed wait with
    // 0.
    if (options.timeout_ms >= 0 && clk.monotonic_ms() - start >= options.timeout_ms) return 0;
  }
}

void set_idle_hook(std::function<void()> hook) { kb().idle_hook = std::move(hook); }
const std::function<void()>& idle_hook() { return kb().idle_hook; }
void set_key_translator(std::function<int(int)> translator) { kb().translator = std::move(translator); }
const std::function<int(int)>& key_translator() { return kb().translator; }

void mark_key_as_click(int row, int col) { kb().click = ClickCell{row, col}; }

std::optional<ClickCell> key_click() { return kb().click; }

void on_next_key(std::function<void()> action) { kb().next_key_action = std::move(action); }

void set_leave_hook(std::function<bool()> offered, std::function<void()> leave) {
  kb().leave_offered = std::move(offered);
  kb().leave = std::move(leave);
}

ZIRM_PROCEDURE(INKEY, INKEY_proc);
ZIRM_PROCEDURE(LASTKEY, LASTKEY_proc);
ZIRM_PROCEDURE(READVAR, READVAR_proc);
ZIRM_PROCEDURE(KEYBOARD, KEYBOARD_proc);

// The buffer emptied; the last key, the hot keys, READVAR and the hooks forgotten.
ZIRM_RUNTIME_STATE(keyboard, Console, [] { kb() = KeyboardState{}; });

}  // namespace zirm
