// APPEND FROM a text file stores most numbers and dates without converting their values;
// on random values, every field must end up as replacing it with its value leaves it,
// failures included.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "services/data/record_scope.h"
#include "services/data/table.h"
#include "services/data/table_fixture.h"
#include "services/data/text_formats.h"

namespace zirm::testing {
namespace {

class BulkTextTest : public TableTest {};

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

    // The record as APPEND BLANK and replacing each field with its value leave it.
    area().use(make_table("REF.DBF", fields), true);
    std::string image(static_cast<size_t>(area().table()->record_length()), ' ');
    TextRecordReader reader(text);
    ASSERT_TRUE(reader.next_delimited(area().fields(), image));
    area().append_blank();
    int want_error = -1;
    try {
      for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDesc& f = area().fields()[i];
        area().put_field(static_cast<int>(i), stored_field_value(f, std::string_view(image).substr(
                                                                        static_cast<size_t>(f.offset),
                                                                        static_cast<size_t>(f.length))));
      }
    } catch (const RuntimeError& e) {
      want_error = static_cast<int>(e.kind());
    }
    const std::string want = area().table()->buffer();
    area().close();

    area().use(make_table("OUT.DBF", fields), true);
    write_file(dir.file("IN.TXT"), text);
    int got_error = -1;
    try {
      append_from(dir.file("IN.TXT"), CopyFormat::Delimited);
    } catch (const RuntimeError& e) {
      got_error = static_cast<int>(e.kind());
    }
    EXPECT_EQ(got_error, want_error);
    ASSERT_EQ(area().lastrec(), 1);
    area().go_to(1);
    EXPECT_EQ(area().table()->buffer(), want);
    area().close();
  }
}

}  // namespace
}  // namespace zirm::testing
