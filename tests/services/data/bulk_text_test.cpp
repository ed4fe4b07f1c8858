// APPEND FROM a text file stores most numbers and dates without converting their values;
// on random values, every field must end up as replacing it with its value leaves it,
// failures included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
// general reader all take their turn. One line in `odd_every` is other than plain.
std::string random_line(std::mt19937& random, unsigned odd_every) {
  const char* names[] = {"\"Smith\"", "Jones", "\"O,Brien\"", "", "\"open"};
  const char* numbers[] = {"12.5", "7", "99999.99", "", "+3", "1.239", "-0.5"};
  const char* dates[] = {"20260131", "19991231", "", "x"};
  const bool odd = random() % odd_every == 0;
  std::string line = names[random() % (odd ? 5 : 4)];
  if (odd && random() % 20 == 0) line = random() % 2 ? "a\rb" : std::string("nu\0l", 4);
  line += ',';
  line += numbers[random() % (odd ? 7 : 3)];
  line += ',';
  line += dates[random() % (odd ? 4 : 3)];
  line += random() % 2 ? ",T" : ",n";
  line += ",\"" + std::string(random() % 40, 'w') + '"';
  return line + (random() % 5 == 0 ? "\n" : "\r\n");
}

// The same file read in one go (on two threads, where the machine has two processors)
// and as small files of its lines appended one after the other give the same table: with
// lines that must take the field-by-field road (the second thread stops at the first of
// its part and leaves the rest to the first thread), with records of several kilobytes
// (it stops when its rows are full), with only plain lines (it reads its whole part and
// the next piece of the file), and with a byte 26 that ends the file in the first or in
// the second thread's part of a step.
TEST_F(BulkTextTest, ALargeFileAppendsAsItsLinesInSmallFilesDo) {
  const struct {
    int wide_fields;
    unsigned odd_every;  // one line in so many is other than plain
    size_t file_end_at;  // where a line that starts with byte 26 goes; 0: none
  } cases[] = {{0, 2, 0}, {8, 2, 0}, {0, 1, 0}, {0, 100000, 0}, {0, 100000, 400u << 10}, {0, 100000, 1500u << 10}};
  std::mt19937 random(77);
  for (const auto& c : cases) {
    std::vector<FieldDesc> fields = {
        {"NAME", 'C', 10, 0, 0}, {"QTY", 'N', 8, 2, 0}, {"WHEN", 'D', 8, 0, 0}, {"OK", 'L', 1, 0, 0}, {"NOTE", 'C', 30, 0, 0}};
    for (int i = 0; i < c.wide_fields; ++i) fields.push_back({"WIDE" + std::to_string(i), 'C', 254, 0, 0});
    std::string text;
    std::vector<std::string> small = {""};
    size_t last_part = SIZE_MAX;  // the small file that holds the byte 26
    while (text.size() < (3u << 20)) {
      std::string line = random_line(random, c.odd_every);
      if (c.file_end_at != 0 && last_part == SIZE_MAX && text.size() >= c.file_end_at) {
        line = "\x1a\"after\",1\r\n" + line;
        last_part = small.size() - 1;
      }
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
    for (size_t i = 0; i < small.size() && i <= last_part; ++i) {
      write_file(dir.file("IN.TXT"), small[i]);
      append_from(dir.file("IN.TXT"), CopyFormat::Delimited);
    }
    EXPECT_EQ(area().lastrec(), whole);
    area().close();
    EXPECT_GT(whole, c.file_end_at == 0 ? 50000 : static_cast<int64_t>(c.file_end_at / 100));
    const std::string got = read_file(dir.file("WHOLE.DBF"));
    const std::string want = read_file(dir.file("PARTS.DBF"));
    ASSERT_EQ(got.size(), want.size());
    const auto differs = std::mismatch(got.begin(), got.end(), want.begin()).first;
    EXPECT_TRUE(differs == got.end()) << "first difference at byte " << (differs - got.begin());
  }
}

}  // namespace
}  // namespace zirm::testing
