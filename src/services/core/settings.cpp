#include "services/core/settings.h"

#include "base/runtime_state.h"
#include "platform/command_runner.h"

namespace zirm {

Settings starting_settings() {
  Settings s;
  if (const std::optional<std::string> page = environment_variable("ZIRM_TABLE_CODEPAGE")) {
    s.table_code_page = code_page_of_name(*page).value_or(CodePage::k437);
  }
  return s;
}

// Back to the defaults, whatever the environment says (the tests start from them).
ZIRM_RUNTIME_STATE(settings, Core, [] { settings() = Settings{}; });

}  // namespace zirm
