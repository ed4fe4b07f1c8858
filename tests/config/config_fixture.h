// Shared set-up of the configuration menu tests: the shell's files made as a first start
// makes them in C:\WORK (ZIRMMENU.CFG among them), a hot key that looks at the screen while
// the configuration waits for a key, and readers of the settings files.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>

#include "editors/editor_fixture.h"
#include "services/console/keyboard.h"
#include "services/core/settings.h"
#include "services/core/procedures.h"
#include "services/data/memvar_file.h"

namespace zirm::testing {

class ConfigTest : public LookingEditorTest {
 protected:
  void SetUp() override {
    LookingEditorTest::SetUp();
    settings().scoreboard = false;  // as the shell sets it
  }
  void keys(std::initializer_list<int> codes) { display.push_keys(codes); }
  void type(const char* text) { display.type_text(text); }

  // The variables of a settings file, by name.
  static std::map<std::string, Value> saved(const std::string& path) {
    std::map<std::string, Value> out;
    for (MemvarEntry& e : decode_memvar_file(read_file(path))) out[e.name] = e.value;
    return out;
  }
  std::string config_file() const { return work("ZIRMMENU.CFG"); }
  std::string saved_text(const char* name) const { return saved(config_file()).at(name).text(); }

  // The keys waiting in the type-ahead buffer, taken out of it.
  static std::vector<int> typeahead() {
    std::vector<int> codes;
    while (typeahead_size() > 0) codes.push_back(INKEY());
    return codes;
  }
};

}  // namespace zirm::testing
