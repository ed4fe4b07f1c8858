/*
 * Replays a queue of scripted key codes, each with its own delay, to read_key, and keeps a copy of
 * each frame that present() is given, for inspection. Delays are spent on the installed clock.
 * Time spent waiting with no script left adds up in idle_ms_ until the idle limit throws
 * KeysExhausted. Mouse events wait in their own queue, matched to kMouseEventKey entries in the
 * key script: take_mouse_event pops one after read_key returns that code, or read_key drops it
 * itself when mouse reporting is off.
 */
#include "platform/headless_display.h"

#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/key_decoder.h"

namespace zirm {

void HeadlessDisplay::push_key(int code, int64_t after_ms) { script_.push_back({code, after_ms}); }

void HeadlessDisplay::push_keys(std::initializer_list<int> codes) {
  for (int c : codes) push_key(c);
}

void HeadlessDisplay::type_text(const char* text) {
  for (const char* p = text; *p; ++p) push_key(static_cast<unsigned char>(*p));
}

// A decoder without terminal sequences and with more=false never waits for further bytes, so a
// cut-off sequence at the end is consumed and skipped. Input that decodes to Ignored adds no key.
// The consumed==0 check stops the loop if decode makes no progress.
void HeadlessDisplay::type_utf8(std::string_view text) {
  const KeyDecoder decoder;
  while (!text.empty()) {
    const DecodedInput d = decoder.decode(text, false);
    if (d.consumed == 0) break;
    if (d.kind == DecodedInput::Kind::Key) push_key(d.key);
    text.remove_prefix(d.consumed);
  }
}

// The index runs on past the end of the row into the next one and stops only at the end of the
// buffer: with 80 columns, row 0, col 78, len 4 reads cells 78..81, and the last two come from row
// 1.
std::string HeadlessDisplay::text_at(int row, int col, int len) const {
  std::string out;
  for (int i = 0; i < len; ++i) {
    const size_t at = static_cast<size_t>(row * cols_ + col + i);
    if (row < 0 || col < 0 || at >= cells_.size()) break;
    out += static_cast<char>(cells_[at].ch);
  }
  return out;
}

std::string HeadlessDisplay::utf8_at(int row, int col, int len) const {
  std::string out;
  for (int i = 0; i < len; ++i) {
    const size_t at = static_cast<size_t>(row * cols_ + col + i);
    if (row < 0 || col < 0 || at >= cells_.size()) break;
    append_utf8(out, cell_char(cells_[at]));
  }
  return out;
}

// Any position that falls outside the buffer gives attribute 0.
uint8_t HeadlessDisplay::attr_at(int row, int col) const {
  const size_t at = static_cast<size_t>(row * cols_ + col);
  return at < cells_.size() ? cells_[at].attr : 0;
}

// When the size differs from the previous frame, every cell counts as changed and the old buffer
// is never indexed, so a first 25x80 frame reports 2000 changes.
void HeadlessDisplay::present(const ScreenFrame& frame) {
  const size_t n = static_cast<size_t>(frame.rows * frame.cols);
  const bool same_size = frame.rows == rows_ && frame.cols == cols_;
  changed_last_ = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!same_size || !(cells_[i] == frame.cells[i])) ++changed_last_;
  }
  cells_.assign(frame.cells, frame.cells + n);
  rows_ = frame.rows;
  cols_ = frame.cols;
  cursor_row_ = frame.cursor_row;
  cursor_col_ = frame.cursor_col;
  cursor_visible_ = frame.cursor_visible;
  cursor_shape_ = frame.cursor_shape;
  ++frames_;
  if (!keep_texts_) return;
  for (int row = 0; row < rows_; ++row) frame_texts_ += text_at(row, 0, cols_) + '\n';
}

void HeadlessDisplay::wait(int64_t ms) {
  if (ms <= 0) return;
  clock_source().sleep_ms(ms);
}

// A negative timeout means wait without limit. A key whose delay is longer than the timeout stays
// queued with its delay shortened: after_ms 500 and timeout 200 return 0 and leave 300. Delivering
// a key resets the idle count.
int HeadlessDisplay::read_key(int timeout_ms) {
  if (script_.empty()) {
    if (timeout_ms < 0) throw KeysExhausted{};
    idle_ms_ += timeout_ms;
    if (idle_ms_ > idle_limit_ms_) throw KeysExhausted{};
    wait(timeout_ms);
    return 0;
  }
  ScriptedKey& next = script_.front();
  if (timeout_ms >= 0 && next.after_ms > timeout_ms) {
    next.after_ms -= timeout_ms;
    wait(timeout_ms);
    return 0;
  }
  wait(next.after_ms);
  const int code = next.code;
  script_.pop_front();
  idle_ms_ = 0;
  if (code == kMouseEventKey && !mouse_reporting_) {
    // A terminal whose mouse reports are off sends nothing for the mouse.
    mouse_events_.pop_front();
    return 0;
  }
  return code;
}

void HeadlessDisplay::push_mouse(const MouseEvent& event, int64_t after_ms) {
  mouse_events_.push_back(event);
  push_key(kMouseEventKey, after_ms);
}

bool HeadlessDisplay::take_mouse_event(MouseEvent* event) {
  if (mouse_events_.empty()) return false;
  *event = mouse_events_.front();
  mouse_events_.pop_front();
  return true;
}

// Only a key whose delay has already run out counts as waiting.
bool HeadlessDisplay::key_waiting() { return !script_.empty() && script_.front().after_ms <= 0; }

void HeadlessDisplay::write_while_suspended(const std::string& text, uint8_t attr) {
  char hex[8];
  // "[%02X]" needs at most 4 characters plus the terminator, which fits in 8 bytes.
  std::snprintf(hex, sizeof hex, "[%02X]", attr);
  suspended_output_.push_back(hex + text);
}

}  // namespace zirm
