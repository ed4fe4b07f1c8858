#include "services/core/settings.h"

namespace zirm {

Settings& settings() {
  static Settings s;
  return s;
}

void reset_settings() { settings() = Settings{}; }

}  // namespace zirm
