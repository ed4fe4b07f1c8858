// The browse key search: the value typed into the search field, the jump to the first
// record whose key begins with it, and the refusals.
#include <gtest/gtest.h>

#include "common/key_search.h"
#include "services/console/keyboard.h"
#include "services/core/dates.h"
#include "services/data/indexes.h"
#include "services/data/table.h"
#include "services/expr/expr.h"
#include "shell/shell_fixture.h"

namespace zirm::testing {
namespace {

class KeySearchTest : public ShellTest {
 protected:
  // Builds PEOPLE with four records and indexes on NAME, AGE and BORN. It reopens the table with
  // those indexes as orders 1, 2 and 3, and leaves the table on record 2 (Jones).
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(create_table(work("PEOPLE.DBF"), {{"NAME", 'C', 15, 0, 0},
                                                {"AGE", 'N', 3, 0, 0},
                                                {"BORN", 'D', 8, 0, 0},
                                                {"OK", 'L', 1, 0, 0}}),
              0);
    WorkArea& a = area();
    a.use("PEOPLE", true);
    const struct {
      const char* name;
      int age;
    } people[] = {{"Smith", 42}, {"Jones", 30}, {"Sanders", 55}, {"Brown", 42}};
    for (const auto& p : people) {
      a.append_blank();
      a.put_field(0, Value::character(p.name));
      a.put_field(1, Value::number(p.age));
      // Every record gets the same birth date, 1960-01-01, so a search for today's date cannot
      // succeed.
      a.put_field(2, Value::date(julian_from_civil(1960, 1, 1)));
    }
    index_on("NAME", "BYNAME");
    index_on("AGE", "BYAGE");
    index_on("BORN", "BYBORN");
    a.close();
    a.use("PEOPLE");
    set_index("BYNAME");
    add_index("BYAGE");
    add_index("BYBORN");
    a.go_to(2);  // Jones
  }

  static WorkArea& area() { return workareas().current(); }
  std::string name_here() { return rtrim(area().get_field(0).text()); }
  // Lists the frequencies of the tones played, so that a test can tell which sound was made.
  std::vector<int> tone_frequencies() const {
    std::vector<int> f;
    for (const auto& t : sound.tones) f.push_back(t.frequency_hz);
    return f;
  }
};

// The last key 'S' becomes the first character of the value, and the typed "and" makes it "Sand".
// The search lands on Sanders, returns 2, and puts the rows it drew back as they were.
TEST_F(KeySearchTest, TypedKeyStartsTheSearchValue) {
  const std::string before = text(15, 10, 63);
  set_lastkey('S');
  display.type_text("and\r");
  EXPECT_EQ(DFINDERX(), 2);
  EXPECT_EQ(name_here(), "Sanders");
  EXPECT_EQ(display.text_at(15, 12, 18), "Enter NAME:  Sand ");
  EXPECT_EQ(text(15, 10, 63), before);
  EXPECT_TRUE(sound.tones.empty());

  // The typed key alone is a value of its own: the first name beginning with it.
  area().go_to(2);
  set_lastkey('S');
  display.push_key('\r');
  EXPECT_EQ(DFINDERX(), 2);
  EXPECT_EQ(name_here(), "Sanders");
}

// "Zed" matches no name, so the record stays at 2. The refusal is shown with a 3223 Hz tone.
TEST_F(KeySearchTest, ValueNotFoundGoesBackToTheRecord) {
  set_lastkey('Z');
  display.type_text("ed\r");
  EXPECT_EQ(DFINDERX(), 2);
  EXPECT_EQ(name_here(), "Jones");
  EXPECT_EQ(area().recno(), 2);
  EXPECT_EQ(display.text_at(15, 12, 23), "SORRY, Zed NOT FOUND!  ");
  EXPECT_EQ(tone_frequencies(), std::vector<int>{3223});
}

// F6 (-5) chooses order 2. The order stays selected after the search.
TEST_F(KeySearchTest, FunctionKeyPicksTheOrderAndKeepsIt) {
  set_lastkey(-5);  // F6: order 2, the ages
  display.type_text("42\r");
  EXPECT_EQ(DFINDER(3), 2);
  EXPECT_EQ(index_order(), 2);
  EXPECT_EQ(area().get_field(1).num(), 42);
  EXPECT_EQ(display.text_at(15, 12, 11), "Enter AGE: ");
}

// F7 (-6) chooses the date order, and the value starts as today's date. Enter searches for today,
// which no record has.
TEST_F(KeySearchTest, DateKeyStartsFromToday) {
  set_lastkey(-6);  // F7: order 3, the birth dates
  display.push_key('\r');
  EXPECT_EQ(DFINDER(3), 2);
  EXPECT_EQ(area().recno(), 2);
  const std::string today = date_to_display(evaluate("DATE()").julian());
  const std::string message = "SORRY, " + today + " NOT FOUND! ";
  EXPECT_EQ(display.text_at(15, 12, static_cast<int>(message.size())), message);
}

TEST_F(KeySearchTest, OrdersWithoutAKeyOnlySoundTheShortTone) {
  struct Case {
    int lastkey;
    bool current_order;  // DFINDERX with record-number order
  } cases[] = {{-3, false}, {-9, false}, {'A', true}};
  for (const Case& c : cases) {
    sound.tones.clear();
    if (c.current_order) set_order(0);
    set_lastkey(c.lastkey);
    EXPECT_EQ(c.current_order ? DFINDERX() : DFINDER(3), 1) << c.lastkey;
    EXPECT_EQ(tone_frequencies(), std::vector<int>{4333}) << c.lastkey;
    EXPECT_EQ(row_text(14), "") << c.lastkey;  // nothing is drawn
    EXPECT_EQ(display.text_at(15, 12, 6), "      ") << c.lastkey;
  }
}

TEST_F(KeySearchTest, LogicalKeyCannotBeSought) {
  // An index whose key expression names the logical field (written by another program).
  std::string ntx = read_file(work("BYNAME.NTX"));
  ntx.replace(22, 5, std::string("OK\0\0\0", 5));
  write_file(work("LOGIC.NTX"), ntx);
  set_index("LOGIC");
  // Any typed key is refused on a logical key, with a 2323 Hz tone, and the search returns 2.
  set_lastkey('T');
  EXPECT_EQ(DFINDERX(), 2);
  EXPECT_EQ(display.text_at(15, 12, 50), "SORRY, BUT I CAN'T FIND A LOGICAL OR MEMO FIELD...");
  EXPECT_EQ(tone_frequencies(), std::vector<int>{2323});
}

}  // namespace
}  // namespace zirm::testing
