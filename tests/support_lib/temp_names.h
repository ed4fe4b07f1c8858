// Names of the program's own temporary files (own_temp_name()) as another process of this
// machine would make them, for tests that leave files "made" by a process that ended or
// still runs.
#pragma once

#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/files.h"

namespace zirm::testing {

// A temporary name of the kind, made on this machine by the process `pid`, with the
// extension given (".TMP", ".DBT"): one of this process's own, its id swapped.
inline std::string temp_name_for(char kind, int pid, std::string_view extension = ".TMP") {
  std::string name = own_temp_name(kind);
  const std::string own = "-" + std::to_string(::getpid()) + "-";
  name.replace(name.rfind(own), own.size(), "-" + std::to_string(pid) + "-");
  name.replace(name.size() - 4, 4, extension);
  return name;
}

// The process id a temporary name of this program's own carries; -1 for any other name.
inline int temp_name_pid(const std::string& name) {
  if (!is_own_temp_name(name)) return -1;
  const size_t last = name.rfind('-');
  const size_t before = name.rfind('-', last - 1);
  return std::stoi(name.substr(before + 1, last - before - 1));
}

}  // namespace zirm::testing
