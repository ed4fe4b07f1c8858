#include "services/core/procedures.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "base/runtime_state.h"

namespace zirm {

namespace {

// Some two hundred procedures register at start-up: a hash table takes them without
// ordering them, with room for all from the start. Its entries stay where they are while
// others come and go, so a procedure running may register or replace others.
std::unordered_map<std::string, Procedure>& registry() {
  static std::unordered_map<std::string, Procedure> procs = [] {
    std::unordered_map<std::string, Procedure> m;
    m.reserve(512);
    return m;
  }();
  return procs;
}

int g_user_text = 0;

// The procedures a user's expression may call, in alphabetical order: the built-in
// functions the shell implements as procedures, ALLTRIM, INDEXEXT, and the helpers that
// change nothing outside the screen (no key is taken or put back, no tone sounds).
constexpr std::string_view kUserCallable[] = {
    "ALLTRIM", "AMAXSTRLEN", "ATLAST",  "CLS",      "COL",     "CSROFF",  "CSRON",      "INDEXEXT",
    "INDEXKEY", "INKEY",     "ISCOLOR", "LASTKEY",  "LEFT",    "PAD",     "PCOL",       "PRINT",
    "PROW",     "READVAR",   "RESTSCREEN", "RIGHT", "ROLOC",   "ROW",     "SAVESCREEN", "SCROLL",
    "UNTRIM",   "UPDATED",
};

}  // namespace

UserTextScope::UserTextScope() { ++g_user_text; }
UserTextScope::~UserTextScope() { --g_user_text; }

ProgramTextScope::ProgramTextScope() : saved_(g_user_text) { g_user_text = 0; }
ProgramTextScope::~ProgramTextScope() { g_user_text = saved_; }

bool in_user_text() { return g_user_text > 0; }

bool user_callable(std::string_view name) {
  const std::string key = normalize_name(name);
  return std::binary_search(std::begin(kUserCallable), std::end(kUserCallable), std::string_view(key));
}

bool register_procedure(std::string_view name, Procedure proc) {
  registry()[normalize_name(name)] = std::move(proc);
  return true;
}

const Procedure* find_procedure(std::string_view name) {
  auto it = registry().find(normalize_name(name));
  return it == registry().end() ? nullptr : &it->second;
}

void unregister_procedure(std::string_view name) { registry().erase(normalize_name(name)); }

ZIRM_RUNTIME_STATE(user_text, Core, [] { g_user_text = 0; });

}  // namespace zirm
