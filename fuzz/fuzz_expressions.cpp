// Feeds arbitrary text to text substitution, the expression compiler, TYPE() and the
// evaluator. Every failure must surface as the runtime's own error, never as a crash, a
// hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/expr/expr.h"
#include "services/expr/expr_program.h"

namespace {

void set_variables() {
  using zirm::Value;
  zirm::MemVars& vars = zirm::memvars();
  vars.release_all();
  vars.assign("THEDB", Value::character("SALES"));
  vars.assign("D_DBLOC", Value::character("/data/"));
  vars.assign("SELF", Value::character("&SELF&SELF"));
  vars.assign("MACRO", Value::character("UPPER(THEDB) + '&THEDB.'"));
  vars.assign("N", Value::number(12.5, 6, 2));
  vars.assign("ARR", Value::array(3));
  vars.assign("WHEN", Value::date(2448331));
}

// Whether the program runs the program's own procedures: a call by name, or TYPE() of a
// text built while evaluating (which may name any procedure).
bool calls_procedures(const zirm::expr::Program& p) {
  if (!p.proc_names.empty()) return true;
  for (const zirm::expr::Node& n : p.nodes) {
    if (n.op == zirm::expr::Op::Builtin && std::string(zirm::expr::builtin_at(n.aux).name) == "TYPE") return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (set_variables(), true);
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)zirm::substitute(text);
  zirm::ExpressionPtr compiled;
  try {
    compiled = zirm::compile_expression(text);
  } catch (const zirm::RuntimeError&) {
    return 0;
  }
  // Registered procedures draw screens, wait for keys or run commands; only
  // self-contained expressions are evaluated.
  if (calls_procedures(compiled->program())) return 0;
  (void)zirm::type_of(text);
  try {
    (void)compiled->evaluate();
  } catch (const zirm::RuntimeError&) {
  }
  return 0;
}
