#include "platform/host_info.h"

#include <sys/sysinfo.h>
#include <unistd.h>

namespace zirm::platform {

std::string host_name() {
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

int64_t available_memory_kb() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  const auto unit = static_cast<int64_t>(info.mem_unit == 0 ? 1 : info.mem_unit);
  return static_cast<int64_t>(info.freeram + info.bufferram) * unit / 1024;
}

}  // namespace zirm::platform
