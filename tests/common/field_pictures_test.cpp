// Input pictures chosen from a field's type and width.
#include <gtest/gtest.h>

#include "common/field_pictures.h"
#include "services/data/table_fixture.h"

namespace zirm::testing {
namespace {

class FieldPicturesTest : public TableTest {};

// Character fields get "@KS" plus the width (ONE gets "@KS1"), but wider ones get "@S20". DEBIT
// and IT share one picture whatever their width. Numbers become nines with the decimals placed:
// 6,2 gives "999.99". Field names match in any case, and an unknown field gets "".
TEST_F(FieldPicturesTest, PictureFollowsTypeWidthAndName) {
  const std::vector<FieldDesc> fields = {
      {"CODE", 'C', 10, 0, 0},   {"TITLE", 'C', 21, 0, 0},  {"WIDE", 'C', 120, 0, 0}, {"DEBIT", 'C', 12, 0, 0},
      {"IT", 'C', 5, 0, 0},      {"CREDIT", 'C', 30, 0, 0}, {"AMOUNT", 'N', 6, 2, 0}, {"QTY", 'N', 5, 0, 0},
      {"BORN", 'D', 8, 0, 0},    {"OK", 'L', 1, 0, 0},      {"NOTES", 'M', 10, 0, 0}, {"ONE", 'C', 1, 0, 0},
      {"RATE", 'N', 3, 1, 0},
  };
  make_table("PICS.DBF", fields);
  area().use(dir.file("PICS.DBF"));
  struct Case {
    const char* field;
    const char* picture;
  } cases[] = {
      {"CODE", "@KS10"},         {"code", "@KS10"},  {"TITLE", "@S20"},         {"WIDE", "@S20"},
      {"DEBIT", "XXXXX-XXXXXX"}, {"IT", "XXXXX-XXXXXX"}, {"CREDIT", "@S20"},   {"AMOUNT", "999.99"},
      {"QTY", "99999"},          {"BORN", ""},       {"OK", ""},                {"NOTES", ""},
      {"ONE", "@KS1"},           {"RATE", "9.9"},    {"NOSUCH", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GET_PIC1(c.field), c.picture) << c.field;
}

}  // namespace
}  // namespace zirm::testing
