// Shared set-up of the form and menu tests: the headless screen with distinct colours for
// the standard, enhanced and unselected positions, a scripted type-ahead, a hot key (F10)
// that lets a test look at the screen in the middle of a form or menu, and the runtime
// state reset around each test.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/core/memvars.h"
#include "services/core/procedures.h"
#include "services/ui/forms.h"
#include "services/ui/lightbar_menu.h"
#include "support_lib/screen_fixture.h"

namespace zirm {

constexpr uint8_t kStd = 0x17;    // W/B
constexpr uint8_t kEnh = 0x4E;    // GR+/R
constexpr uint8_t kUnsel = 0x71;  // B/W
constexpr int kPeekKey = -9;      // F10

class FormFixture : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    set_color("W/B,GR+/R,N,N,B/W");
    register_procedure("T_PEEK", [this](std::vector<Value>& args) {
      peek_args = args;
      if (on_peek) on_peek();
      return Value::character("");
    });
    set_hot_key(kPeekKey, "T_PEEK");
  }

  void TearDown() override {
    unregister_procedure("T_PEEK");
    ScreenTest::TearDown();
  }

  using Key = std::variant<int, const char*>;
  // Queues keys: numbers are key codes, texts their characters one by one.
  static void press(std::initializer_list<Key> keys) {
    for (const Key& k : keys) {
      if (const int* code = std::get_if<int>(&k)) {
        typeahead_push(*code);
        continue;
      }
      for (const char* c = std::get<const char*>(k); *c; ++c) typeahead_push(static_cast<unsigned char>(*c));
    }
  }

  static void set_var(const char* name, Value v) { memvars().assign(name, std::move(v)); }
  static Value var(const char* name) {
    const Value* v = memvars().find(name);
    return v ? *v : Value();
  }
  static std::string text_var(const char* name) { return var(name).text(); }

  // Called when F10 is pressed inside a form or menu; peek_args holds its arguments.
  std::function<void()> on_peek;
  std::vector<Value> peek_args;
};

}  // namespace zirm
