#include "common/exit_code.h"

#include "services/core/errors.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"

namespace zirm {

namespace {

Value ERRORLEVEL_proc(std::vector<Value>& args) {
  std::optional<int> code;
  if (arg_is_number(args, 0)) code = int_arg(args, 0, 0);
  return Value::number(ERRORLEVEL(code));
}

}  // namespace

int ERRORLEVEL(std::optional<int> code) {
  const int old = exit_code();
  // The system keeps the low byte of an exit status.
  if (code) set_exit_code(*code & 0xFF);
  return old;
}

ZIRM_PROCEDURE(ERRORLEVEL, ERRORLEVEL_proc);

}  // namespace zirm
