/*
 * Memory variables are kept as one chain of bindings per normalized name, and the visible binding
 * is the back of its chain. The call stack is a static vector of FrameInfo. A ProcFrame pushes its
 * record on entry. When it ends, it drops the private variables of its depth and cuts the stack
 * back. If it ends by unwinding, it also records the frame that was left for failed_frame(). The
 * runtime-state hook clears both the variables and the frames.
 */
#include "services/core/memvars.h"

#include <exception>
#include <optional>
#include <unordered_map>

#include "base/runtime_state.h"

namespace zirm {

namespace {

std::vector<FrameInfo>& frames() {
  static std::vector<FrameInfo> stack;
  return stack;
}

std::optional<FrameInfo>& failed() {
  static std::optional<FrameInfo> frame;
  return frame;
}

}  // namespace

MemVars& memvars() {
  static MemVars store;
  return store;
}

std::string text_var(std::string_view name, std::string_view fallback) {
  const Value* v = memvars().find(name);
  return v && v->is_text() ? v->text() : std::string(fallback);
}

int number_var(std::string_view name, int fallback) {
  const Value* v = memvars().find(name);
  return v && v->is_number() ? static_cast<int>(v->num()) : fallback;
}

bool logical_var(std::string_view name, bool fallback) {
  const Value* v = memvars().find(name);
  return v && v->is_logical() ? v->boolean() : fallback;
}

void MemVars::declare_public(std::string_view name) {
  const std::string key = normalize_name(name);
  auto& chain = vars_[key];
  // Only the front of the chain is checked. A public declared while privates of that name exist is
  // inserted beneath them and stays hidden until they are released.
  if (!chain.empty() && chain.front().depth == 0) return;
  chain.insert(chain.begin(), Binding{0, Value::logical(false)});
}

void MemVars::declare_private(std::string_view name) {
  const std::string key = normalize_name(name);
  const size_t depth = frames().size();
  auto& chain = vars_[key];
  // Only the newest binding is compared. A repeated PRIVATE in the same frame keeps its value, but
  // at depth 0 each PRIVATE pushes a fresh undefined binding.
  if (!chain.empty() && chain.back().depth == depth && depth > 0) return;
  chain.push_back(Binding{depth, Value()});
}

Value* MemVars::find(std::string_view name) {
  auto it = vars_.find(normalize_name(name));
  if (it == vars_.end() || it->second.empty()) return nullptr;
  return &it->second.back().value;
}

const Value* MemVars::find(std::string_view name) const {
  auto it = vars_.find(normalize_name(name));
  if (it == vars_.end() || it->second.empty()) return nullptr;
  return &it->second.back().value;
}

bool MemVars::is_public(std::string_view name) const {
  auto it = vars_.find(normalize_name(name));
  return it != vars_.end() && !it->second.empty() && it->second.back().depth == 0;
}

void MemVars::assign(std::string_view name, Value value) {
  if (Value* v = find(name)) {
    *v = std::move(value);
    return;
  }
  // No binding is visible, so one is created at the current stack size. With two frames active it
  // gets depth 2 and ends with the second frame; with no frames it gets depth 0 and is public.
  vars_[normalize_name(name)].push_back(Binding{frames().size(), std::move(value)});
}

void MemVars::release(std::string_view name) {
  auto it = vars_.find(normalize_name(name));
  if (it == vars_.end() || it->second.empty()) return;
  it->second.pop_back();
  if (it->second.empty()) vars_.erase(it);
}

void MemVars::release_all() { vars_.clear(); }

void MemVars::for_each_visible(
    const std::function<void(const std::string& name, const Value&)>& fn) const {
  for (const auto& [name, chain] : vars_) {
    if (!chain.empty()) fn(name, chain.back().value);
  }
}

void MemVars::release_frame(size_t depth) {
  for (auto it = vars_.begin(); it != vars_.end();) {
    auto& chain = it->second;
    while (!chain.empty() && chain.back().depth >= depth && chain.back().depth > 0) chain.pop_back();
    it = chain.empty() ? vars_.erase(it) : std::next(it);
  }
}

// The in-flight exception count is captured first, so the destructor can tell a normal return from
// unwinding.
ProcFrame::ProcFrame(std::string_view name, int pcount) : uncaught_(std::uncaught_exceptions()) {
  frames().push_back(FrameInfo{normalize_name(name), 0, pcount});
  depth_ = frames().size();
  failed().reset();
}

ProcFrame::~ProcFrame() {
  // The first frame an exception unwinds is the one it was thrown in.
  const bool unwinding = std::uncaught_exceptions() > uncaught_;
  if (!unwinding) {
    failed().reset();
  } else if (!failed() && frames().size() >= depth_) {
    failed() = frames()[depth_ - 1];
  }
  memvars().release_frame(depth_);
  // After a reset_call_stack() during unwinding the stack may already be shorter.
  if (frames().size() >= depth_) frames().resize(depth_ - 1);
}

void ProcFrame::at(int line) {
  // The size guard covers a stack already shortened by reset_call_stack().
  if (frames().size() >= depth_) frames()[depth_ - 1].line = line;
}

const std::vector<FrameInfo>& call_stack() { return frames(); }

std::string procname(int level) {
  const auto& f = frames();
  if (level < 0 || static_cast<size_t>(level) >= f.size()) return "";
  // Level 0 reads the back of the stack: with three frames, level 1 reads f[1] and level 3 gives
  // "".
  return f[f.size() - 1 - static_cast<size_t>(level)].name;
}

int procline(int level) {
  const auto& f = frames();
  if (level < 0 || static_cast<size_t>(level) >= f.size()) return 0;
  return f[f.size() - 1 - static_cast<size_t>(level)].line;
}

// Both pcount() and set_current_line() act on the innermost frame only.
int pcount() { return frames().empty() ? 0 : frames().back().pcount; }

void set_current_line(int line) {
  if (!frames().empty()) frames().back().line = line;
}

void reset_call_stack() { frames().clear(); }

FrameInfo failed_frame() { return failed().value_or(FrameInfo{}); }

ZIRM_RUNTIME_STATE(memory_variables, Core, [] {
  memvars().release_all();
  reset_call_stack();
});

}  // namespace zirm
