// APPEND FROM a text file stores most numbers and dates without converting their values;
// on random values, every field must end up as replacing it with its value leaves it,
// failures included.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "services/data/text_append_check.h"

namespace zirm::testing {
namespace {

class BulkTextTest : public TextAppendTest {};

// A random text for a number or date field: mostly the usual digits with a point, some
// with leading zeros, signs, blanks, too many digits or stray bytes.
std::string random_value(std::mt19937& random) {
  const char* parts[] = {"0", "00", "7", "12", "305", "99999", "1.5", "2.5.1", "98765432109876543", ".", "-", "+", " ", "x", "e3"};
  std::string text;
  const int n = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < n; ++i) text += parts[random() % (random() % 3 == 0 ? sizeof parts / sizeof parts[0] : 7)];
  if (random() % 4 == 0) text = "20" + std::to_string(random() % 100000000);  // sometimes a date
  return text;
}

TEST_F(BulkTextTest, RandomNumbersAndDatesAreStoredAsReplacingThemWould) {
  std::mt19937 random(41);
  for (int round = 0; round < 400; ++round) {
    std::vector<FieldDesc> fields;
    for (int i = 0; i < 3; ++i) {
      const int length = 1 + static_cast<int>(random() % 24);
      const int decimals = random() % 3 == 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(length));
      fields.push_back({"N" + std::to_string(i), 'N', length, decimals, 0});
    }
    fields.push_back({"WHEN", 'D', 8, 0, 0});
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) line += (i > 0 ? "," : "") + random_value(random);
    const std::string text = line + "\r\n";
    SCOPED_TRACE(line);
    expect_appended_as_replaced(fields, text, CopyFormat::Delimited);
  }
}

}  // namespace
}  // namespace zirm::testing
