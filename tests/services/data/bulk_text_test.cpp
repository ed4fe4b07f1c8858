// APPEND FROM a text file stores most numbers and dates without converting their values;
// on random values, every field must end up as replacing it with its value leaves it,
// failures included.
#include <gtest/gtest.h>

#include <algorithm>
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

// A random DELIMITED line: mostly plain values, some that need converting (a plus sign,
// more decimals than the field has), some odd bytes (a lone carriage return, a zero
// byte, an unclosed quote), so that the quick road, the field-by-field road and the
// general reader all take their turn.
std::string random_line(std::mt19937& random) {
  const char* names[] = {"\"Smith\"", "Jones", "\"O,Brien\"", "", "\"open"};
  const char* numbers[] = {"12.5", "7", "+3", "1.239", "-0.5", "", "99999.99"};
  const char* dates[] = {"20260131", "19991231", "x", ""};
  std::string line = names[random() % 5];
  if (random() % 200 == 0) line = random() % 2 ? "a\rb" : std::string("nu\0l", 4);
  line += ',';
  line += numbers[random() % 7];
  line += ',';
  line += dates[random() % 4];
  line += random() % 2 ? ",T" : ",n";
  line += ",\"" + std::string(random() % 40, 'w') + '"';
  return line + (random() % 5 == 0 ? "\n" : "\r\n");
}

// The same file read in one go (on two threads, where the machine has two processors)
// and as small files of its lines appended one after the other give the same table,
// records of several kilobytes included (the second thread then stops early and leaves
// the rest of its lines to the first).
TEST_F(BulkTextTest, ALargeFileAppendsAsItsLinesInSmallFilesDo) {
  std::mt19937 random(77);
  for (const int wide_fields : {0, 8}) {
    std::vector<FieldDesc> fields = {
        {"NAME", 'C', 10, 0, 0}, {"QTY", 'N', 8, 2, 0}, {"WHEN", 'D', 8, 0, 0}, {"OK", 'L', 1, 0, 0}, {"NOTE", 'C', 30, 0, 0}};
    for (int i = 0; i < wide_fields; ++i) fields.push_back({"WIDE" + std::to_string(i), 'C', 254, 0, 0});
    std::string text;
    std::vector<std::string> small = {""};
    while (text.size() < (3u << 20)) {
      const std::string line = random_line(random);
      text += line;
      if (small.back().size() > (60u << 10) && line[0] != '\r') small.push_back("");
      small.back() += line;
    }
    write_file(dir.file("IN.TXT"), text);
    area().use(make_table("WHOLE.DBF", fields), true);
    append_from(dir.file("IN.TXT"), CopyFormat::Delimited);
    const int64_t whole = area().lastrec();
    area().close();
    area().use(make_table("PARTS.DBF", fields), true);
    for (const std::string& part : small) {
      write_file(dir.file("IN.TXT"), part);
      append_from(dir.file("IN.TXT"), CopyFormat::Delimited);
    }
    EXPECT_EQ(area().lastrec(), whole);
    area().close();
    EXPECT_GT(whole, 50000);
    const std::string got = read_file(dir.file("WHOLE.DBF"));
    const std::string want = read_file(dir.file("PARTS.DBF"));
    ASSERT_EQ(got.size(), want.size());
    const auto differs = std::mismatch(got.begin(), got.end(), want.begin()).first;
    EXPECT_TRUE(differs == got.end()) << "first difference at byte " << (differs - got.begin());
  }
}

}  // namespace
}  // namespace zirm::testing
