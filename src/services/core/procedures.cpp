#include "services/core/procedures.h"

#include <map>

namespace zirm {

namespace {

std::map<std::string, Procedure, std::less<>>& registry() {
  static std::map<std::string, Procedure, std::less<>> procs;
  return procs;
}

}  // namespace

bool register_procedure(std::string_view name, Procedure proc) {
  registry()[normalize_name(name)] = std::move(proc);
  return true;
}

const Procedure* find_procedure(std::string_view name) {
  auto it = registry().find(normalize_name(name));
  return it == registry().end() ? nullptr : &it->second;
}

void unregister_procedure(std::string_view name) { registry().erase(normalize_name(name)); }

}  // namespace zirm
