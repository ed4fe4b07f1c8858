// A forked child that runs a function with a pseudo-terminal as its controlling terminal
// (standard input, output and error), in a session of its own, for tests of job control, terminal modes and
// interactive command processors. The test reads what the child writes and types to it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "support_lib/child_process.h"

namespace zirm::testing {

class PtyChild {
 public:
  // `fn` runs in the child; its result is the child's exit code.
  explicit PtyChild(const std::function<int()>& fn);
  ~PtyChild();
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  // Reads output until it contains `text` (after what earlier waits consumed); false
  // when the child ended or a generous deadline passed first.
  bool wait_for(std::string_view text);
  void type(std::string_view bytes);
  // Waits for the child to end; its exit code, 128 + signal, or kChildHung when it did
  // not end within the deadline (it is killed then).
  int finish();
  // Everything the child wrote so far.
  const std::string& output() const { return output_; }

 private:
  bool read_some(int timeout_ms);

  int master_ = -1;  // before child_, which sets it
  Child child_;
  std::string output_;
  size_t seen_ = 0;
  int status_ = -1;
};

}  // namespace zirm::testing
