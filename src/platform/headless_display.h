// A display without a terminal, for the tests and for runs without a screen: it keeps the
// last frame it was shown and serves key codes from a script. Waiting takes time only on
// the installed clock (a ManualClock in the tests), so no test sleeps.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/display.h"

namespace zirm {

// Thrown when something waits for a key that the script will never deliver: an unlimited
// wait with an empty script, or more waiting time than the display's idle limit. Not a
// std::exception, so that ordinary handlers in the code under test do not swallow it.
struct KeysExhausted {};

class HeadlessDisplay : public Display {
 public:
  // Appends a key to the script; it arrives `after_ms` of waiting after the previous one.
  void push_key(int code, int64_t after_ms = 0);
  void push_keys(std::initializer_list<int> codes);
  // Appends the characters of a text as keys.
  void type_text(const char* text);
  // Appends the characters of UTF-8 text as the keys a UTF-8 terminal's typing gives
  // ("ç" its code page 437 byte, "€" a Unicode key code).
  void type_utf8(std::string_view text);
  size_t keys_left() const { return script_.size(); }

  void set_colors(bool colors) { colors_ = colors; }
  void set_device_rows(int rows) { device_rows_ = rows; }
  // Simulated waiting allowed with an empty script before KeysExhausted is thrown.
  void set_idle_limit_ms(int64_t ms) { idle_limit_ms_ = ms; }

  // The last frame shown (rows x cols cells) and its cursor.
  const std::vector<Cell>& cells() const { return cells_; }
  int rows() const { return rows_; }
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  bool cursor_visible() const { return cursor_visible_; }
  CursorShape cursor_shape() const { return cursor_shape_; }
  uint64_t frames_presented() const { return frames_; }
  // Cells that differed from the previous frame in the last present().
  int cells_changed_last() const { return changed_last_; }
  // The characters of the last frame from (row, col), `len` cells long.
  std::string text_at(int row, int col, int len) const;
  // The same as the characters shown, in UTF-8: each cell's byte read in its code page.
  std::string utf8_at(int row, int col, int len) const;
  uint8_t attr_at(int row, int col) const;
  int suspends() const { return suspends_; }
  // Keeps the text of every frame from now on, so that a test can ask whether a text was
  // shown at all, also one drawn over before the end.
  void keep_frame_texts() { keep_texts_ = true; }
  bool ever_showed(const std::string& text) const { return frame_texts_.find(text) != std::string::npos; }

  void present(const ScreenFrame& frame) override;
  int read_key(int timeout_ms) override;
  bool key_waiting() override;
  bool has_colors() const override { return colors_; }
  int device_rows() const override { return device_rows_; }
  void suspend() override { ++suspends_; }
  void resume() override { ++resumes_; }
  int resumes() const { return resumes_; }
  // What was shown while suspended, in order: "<clear>" for a clear, else each text
  // written with its attribute as "[attr in hex]text".
  void clear_while_suspended() override { suspended_output_.push_back("<clear>"); }
  void write_while_suspended(const std::string& text, uint8_t attr) override;
  const std::vector<std::string>& suspended_output() const { return suspended_output_; }

  // The mouse: whether one is present, and events that arrive like scripted keys.
  void set_mouse_available(bool available) { mouse_available_ = available; }
  void push_mouse(const MouseEvent& event, int64_t after_ms = 0);
  bool mouse_reporting() const { return mouse_reporting_; }
  bool mouse_available() const override { return mouse_available_; }
  void set_mouse_reporting(bool on) override { mouse_reporting_ = on; }
  bool take_mouse_event(MouseEvent* event) override;

 private:
  struct ScriptedKey {
    int code;
    int64_t after_ms;
  };
  void wait(int64_t ms);

  std::deque<ScriptedKey> script_;
  std::vector<Cell> cells_;
  bool keep_texts_ = false;
  std::string frame_texts_;  // the rows of each frame kept, one line each
  int rows_ = 0;
  int cols_ = 0;
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  bool cursor_visible_ = false;
  CursorShape cursor_shape_ = CursorShape::Underline;
  uint64_t frames_ = 0;
  int changed_last_ = 0;
  bool colors_ = true;
  int device_rows_ = 50;
  int64_t idle_limit_ms_ = 15 * 60 * 1000;
  int64_t idle_ms_ = 0;
  int suspends_ = 0;
  int resumes_ = 0;
  std::vector<std::string> suspended_output_;
  bool mouse_available_ = false;
  bool mouse_reporting_ = false;
  std::deque<MouseEvent> mouse_events_;
};

// A sound sink that records the tones it was given.
class RecordingSoundSink : public SoundSink {
 public:
  struct Tone {
    int frequency_hz;
    int duration_ms;
    bool operator==(const Tone&) const = default;
  };
  void tone(int frequency_hz, int duration_ms) override { tones.push_back({frequency_hz, duration_ms}); }
  std::vector<Tone> tones;
};

}  // namespace zirm
