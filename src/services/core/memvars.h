// Memory variables and procedure frames.
//
// Public variables live for the whole run. A private variable belongs to the procedure
// frame that created it, hides any older variable of the same name for as long as that
// frame is active (also inside the procedures it calls) and is released when the frame
// ends. An assignment to a name with no visible variable creates a private variable of
// the innermost frame (a public one when no procedure runs).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/core/value.h"

namespace zirm {

class MemVars {
 public:
  // PUBLIC: creates a public variable holding false, unless a variable of that name is
  // already public (then it is left as it is).
  void declare_public(std::string_view name);
  // PRIVATE: creates a new undefined variable in the innermost frame, hiding any older
  // variable of that name; a second PRIVATE of the same name in the same frame keeps
  // the existing one.
  void declare_private(std::string_view name);

  // The visible variable of that name, or nullptr.
  Value* find(std::string_view name);
  const Value* find(std::string_view name) const;
  bool exists(std::string_view name) const { return find(name) != nullptr; }
  bool is_public(std::string_view name) const;

  // Assignment as a statement of the innermost procedure performs it.
  void assign(std::string_view name, Value value);

  // RELEASE name: the visible variable ends (an older hidden one becomes visible).
  void release(std::string_view name);
  // Ends every variable (the restart after an error).
  void release_all();

  // Visits every visible variable, in name order.
  void for_each_visible(const std::function<void(const std::string& name, const Value&)>& fn) const;

  // Used by ProcFrame: drops the privates of a frame at the given depth.
  void release_frame(size_t depth);

 private:
  struct Binding {
    size_t depth = 0;  // 0 = public; n = the n-th frame of the call stack
    Value value;
  };
  std::map<std::string, std::vector<Binding>, std::less<>> vars_;
};

// The process-wide memory variable store.
MemVars& memvars();

// Typed reads of a memory variable: its value when the variable is visible and holds that
// type (text: character or memo), else the fallback. number_var gives the whole part.
std::string text_var(std::string_view name, std::string_view fallback = {});
int number_var(std::string_view name, int fallback = 0);
bool logical_var(std::string_view name, bool fallback = false);

// One active procedure. Constructed on entry to a procedure (it records the name for
// PROCNAME() and the error screens), destroyed on return (it releases the procedure's
// private variables).
class ProcFrame {
 public:
  explicit ProcFrame(std::string_view name, int pcount = 0);
  ~ProcFrame();
  ProcFrame(const ProcFrame&) = delete;
  ProcFrame& operator=(const ProcFrame&) = delete;

  // Sets the current line number reported by PROCLINE() and the error screens.
  void at(int line);

 private:
  size_t depth_;
  int uncaught_;  // exceptions in flight when the frame began
};

// Sets the current line of the innermost frame to the line of the statement.
#define ZIRM_LINE(frame) (frame).at(__LINE__)

struct FrameInfo {
  std::string name;
  int line = 0;
  int pcount = 0;
};

// The active frames, outermost first.
const std::vector<FrameInfo>& call_stack();
// PROCNAME(level) / PROCLINE(level): level 0 is the innermost procedure; "" and 0 beyond
// the outermost.
std::string procname(int level = 0);
int procline(int level = 0);
// PCOUNT(): the number of arguments the innermost procedure received.
int pcount();
// Sets the line of the innermost frame (no-op when no procedure runs).
void set_current_line(int line);
// Drops every frame record (the restart after an error unwinds them anyway).
void reset_call_stack();

// The innermost procedure an exception has left since the last procedure began or ended
// normally: where a failure that escaped without being reported happened. Empty name
// when none.
FrameInfo failed_frame();

}  // namespace zirm
