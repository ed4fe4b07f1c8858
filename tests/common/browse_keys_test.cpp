// The keys the browse screens share: the data-key test, the function-key numbers and the
// hot keys that end an in-place edit.
#include "common/browse_keys.h"

#include <gtest/gtest.h>

#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/core/memvars.h"
#include "services/ui/forms.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

class BrowseKeysTest : public ScreenTest {
 protected:
  void TearDown() override {
    memvars().release_all();
    ScreenTest::TearDown();
  }
};

TEST(BrowseKeys, DataKeysAreTheTypedCharactersButTheSemicolon) {
  const struct {
    int key;
    bool data;
  } cases[] = {{31, false}, {32, true}, {'A', true}, {';', false}, {':', true},
               {248, true}, {249, false}, {255, false}, {-1, false}, {keys::kF1, false}};
  for (const auto& c : cases) EXPECT_EQ(ISDATA(c.key), c.data) << c.key;
}

TEST_F(BrowseKeysTest, MenuKeyNumbersTheFunctionKeysOfTheCallersKeystroke) {
  const struct {
    int key;
    int number;
  } cases[] = {{28, 1}, {-1, 2}, {-7, 8}, {255, 2}, {249, 8}, {13, 0}, {-8, 0}, {248, 0}, {0, 0}};
  for (const auto& c : cases) {
    memvars().assign("KEYSTROKE", Value::number(c.key));
    EXPECT_EQ(MENU_KEY(), c.number) << c.key;
  }
  memvars().release("KEYSTROKE");
  EXPECT_EQ(MENU_KEY(), 0);
}

TEST_F(BrowseKeysTest, BoundFunctionKeysEndAFormAndAreTheLastKey) {
  XKEY_CLEAR();
  for (int key = -1; key >= -7; --key) EXPECT_EQ(hot_key(key), "CLEAR_GETS") << key;
  EXPECT_EQ(hot_key(keys::kF1), "");
  EXPECT_EQ(hot_key(-8), "");

  memvars().assign("FIRST", Value::character("    "));
  memvars().assign("SECOND", Value::character("    "));
  place_field(5, 5, "FIRST");
  place_field(6, 5, "SECOND");
  display.type_text("ab");
  display.push_key(-2);  // F3 in the first field ends the form
  read_form();
  EXPECT_EQ(LASTKEY(), -2);
  EXPECT_EQ(display.keys_left(), 0u);
  EXPECT_EQ(pending_field_count(), 0u);

  XKEY_NORM();
  for (int key = -1; key >= -7; --key) EXPECT_EQ(hot_key(key), "") << key;
  // Without the bindings F3 is an ignored key and the form goes on to Enter.
  place_field(5, 5, "FIRST");
  display.push_keys({-2, keys::kEnter});
  read_form();
  EXPECT_EQ(LASTKEY(), keys::kEnter);
}

}  // namespace
}  // namespace zirm
