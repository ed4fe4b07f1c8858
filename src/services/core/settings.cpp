#include "services/core/settings.h"

#include "base/runtime_state.h"

namespace zirm {

// Back to the values the runtime starts with.
ZIRM_RUNTIME_STATE(settings, Core, [] { settings() = Settings{}; });

}  // namespace zirm
