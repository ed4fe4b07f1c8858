/*
 * Tests the table layer through the fixture's current work area, `area()`. It checks the exact
 * bytes of a written table and its memo file, and moving among records, including the phantom
 * record one past the last. It also checks kind checks, rounding and overflow on replace, the
 * quick paths for stored numbers and index keys, copying whole record images, reading into a
 * reused value, pack, and alias lookup. Each test opens a table made by `make_table`, often over
 * `sample_fields()`, before it reads or writes fields; `u16`, `u32` and `descriptor` spell out
 * header bytes to compare with.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <utility>

#include "services/core/dates.h"
#include "services/data/file_formats.h"
#include "services/data/index_keys.h"
#include "services/data/table_fixture.h"

namespace zirm::testing {
namespace {

// Low byte first: 194 becomes "\xC2\x00". Meant for values up to 0xFFFF.
std::string u16(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
// Four bytes, low byte first: 2 becomes "\x02\x00\x00\x00", as the header's record count and the
// memo file's next-block number are stored.
std::string u32(uint32_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}
// A 32-byte field descriptor, zero apart from the name from offset 0, the type letter at 11, the
// low length byte at 16 and byte 17. Byte 17 holds the decimals of an N field (QTY gives 2) and
// the high length byte of a long C field.
std::string descriptor(const char* name, char type, int len_lo, int byte17) {
  std::string d(32, '\0');
  d.replace(0, std::string(name).size(), name);
  d[11] = type;
  d[16] = static_cast<char>(len_lo);
  d[17] = static_cast<char>(byte17);
  return d;
}

TEST_F(TableTest, WritesTableAndMemoByteForByte) {
  const std::string path = make_table("FIXTURE.DBF", sample_fields());
  area().use(path, true);
  ASSERT_TRUE(area().used());
  append_values({Value::character("ALPHA"), Value::number(1.5), Value::date(julian_from_civil(1991, 3, 15)),
                 Value::logical(true), Value::memo("Hello memo")});
  append_values({Value::character("BETA"), Value::number(-2.5)});
  area().put_field(3, Value::logical(false));
  area().delete_record();
  area().close();

  std::string want;
  // Header length 194 is 32 header bytes, plus five descriptors of 32, plus the two bytes
  // "\x0d\x00". Record length 36 is one deletion flag plus 10+6+8+1+10.
  want += '\x83' + today_bytes() + u32(2) + u16(194) + u16(36) + std::string(20, '\0');
  want += descriptor("NAME", 'C', 10, 0) + descriptor("QTY", 'N', 6, 2) + descriptor("BORN", 'D', 8, 0) +
          descriptor("OK", 'L', 1, 0) + descriptor("NOTES", 'M', 10, 0);
  want += std::string("\x0d\x00", 2);
  // Blank flag, NAME padded to 10, QTY "  1.50" in width 6, the date as YYYYMMDD, 'T', and memo
  // block number 1 right-aligned in 10, since block 0 is the memo header.
  want += " ALPHA       1.5019910315T         1";
  // '*' because the record was deleted. The date and memo are blank, and the logical reads 'F'
  // from the put_field before the delete.
  want += "*BETA       -2.50        F          ";
  want += '\x1a';
  EXPECT_EQ(read_file(path), want);

  // Memo header block: the next free block, 2, then zeros to 512 bytes. Block 1 holds the text
  // ended by two 0x1A bytes and zero-padded to 512.
  std::string memo = u32(2) + std::string(508, '\0');
  std::string block = "Hello memo\x1a\x1a";
  block.resize(512, '\0');
  EXPECT_EQ(read_file(dir.file("FIXTURE.DBT")), memo + block);
}

TEST_F(TableTest, LongCharacterFieldUsesTheHighLengthByte) {
  const std::string path = make_table("LONG.DBF", {{"TEXT", 'C', 300, 0, 0}});
  const std::string bytes = read_file(path);
  // 300 = 44 + 1*256, so the length is split into a low byte at offset 16 and a high byte at
  // offset 17 of the first descriptor.
  EXPECT_EQ(static_cast<unsigned char>(bytes[32 + 16]), 44);
  EXPECT_EQ(static_cast<unsigned char>(bytes[32 + 17]), 1);
  area().use(path, true);
  ASSERT_EQ(area().fields()[0].length, 300);
  area().append_blank();
  // A 310-character value is cut to the field's 300 characters.
  area().put_field(0, Value::character(std::string(310, 'x')));
  area().go_top();
  EXPECT_EQ(area().get_field(0).text(), std::string(300, 'x'));
}

TEST_F(TableTest, EmptyTableIsAtBothEnds) {
  area().use(make_table("EMPTY.DBF", sample_fields()));
  EXPECT_TRUE(area().eof());
  EXPECT_TRUE(area().bof());
  // With no records, recno is lastrec + 1, the phantom position, and both ends are set at once.
  EXPECT_EQ(area().recno(), 1);
  EXPECT_EQ(area().lastrec(), 0);
  area().go_top();
  EXPECT_TRUE(area().eof());
  EXPECT_TRUE(area().bof());
  area().skip(-1);
  EXPECT_TRUE(area().bof());
  EXPECT_EQ(area().recno(), 1);
}

// An exclusive table reads through a cache of blocks and a buffer for sequential passes;
// changes and appends made meanwhile must show in every later read, in every direction.
TEST_F(TableTest, ReadsAfterChangesAndAppendsAcrossCacheBlocks) {
  area().use(make_table("MANY.DBF", sample_fields()), true);
  constexpr int kRecords = 5000;  // many blocks of 16 KB
  for (int i = 1; i <= kRecords; ++i) {
    area().append_blank();
    area().put_field(0, Value::character(std::to_string(i)));
  }
  // Reads NAME as an integer. Changed records hold the negated record number.
  auto name_at = [&] { return std::stoll(area().get_field(0).text()); };
  // Records of 36 bytes: 455 to a block. Block starts and records inside blocks change.
  auto changed = [](int64_t r) { return r <= kRecords && (r % 455 == 1 || r % 500 == 250); };
  // Record 911 = 2*455 + 1 is changed, so it reads -911, as the go_to below checks. Record 750
  // (750 % 500 == 250) reads -750.
  auto expected_name = [&](int64_t r) { return changed(r) ? -r : r; };
  // Forward, changing records as the pass meets them.
  int seen = 0;
  for (area().go_top(); !area().eof(); area().skip()) {
    ASSERT_EQ(name_at(), area().recno());
    // The record is changed while the forward pass is on it; the backward pass and the second
    // forward pass must both see the new text.
    if (changed(area().recno())) area().put_field(0, Value::character(std::to_string(-area().recno())));
    ++seen;
  }
  ASSERT_EQ(seen, kRecords);
  // Backward and by number, the changes are there.
  for (area().go_bottom(); !area().bof(); area().skip(-1)) {
    const int64_t r = area().recno();
    ASSERT_EQ(name_at(), expected_name(r)) << r;
  }
  area().go_to(911);
  EXPECT_EQ(name_at(), -911);
  // Appends after a pass, then a second pass sees old and new records.
  for (int i = kRecords + 1; i <= kRecords + 300; ++i) {
    area().append_blank();
    area().put_field(0, Value::character(std::to_string(i)));
  }
  int64_t expected = 1;
  // recno and expected advance together, so the loop ends with expected at 5000 + 300 + 1.
  for (area().go_top(); !area().eof(); area().skip(), ++expected) {
    ASSERT_EQ(area().recno(), expected);
    ASSERT_EQ(name_at(), expected_name(expected)) << expected;
  }
  EXPECT_EQ(expected, kRecords + 301);
}

// Each movement test starts on record 1 of an exclusively opened table holding ONE, TWO and THREE
// in NAME.
class MovementTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    area().use(make_table("MOVE.DBF", sample_fields()), true);
    for (const char* name : {"ONE", "TWO", "THREE"}) {
      area().append_blank();
      area().put_field(0, Value::character(name));
    }
    area().go_top();
  }
};

TEST_F(MovementTest, SkipStopsAtTheEnds) {
  EXPECT_EQ(area().recno(), 1);
  area().skip(-1);
  EXPECT_TRUE(area().bof());
  EXPECT_EQ(area().recno(), 1);
  // Skipping back from record 1 sets bof but stays on record 1, whose data stays readable.
  EXPECT_EQ(area().get_field(0).text(), "ONE       ");

  area().go_bottom();
  EXPECT_EQ(area().recno(), 3);
  area().skip();
  EXPECT_TRUE(area().eof());
  // Past the last record the area is on the phantom record 4. Its fields read as blank values:
  // spaces, zero, julian 0 and false.
  EXPECT_EQ(area().recno(), 4);
  EXPECT_EQ(area().get_field(0).text(), std::string(10, ' '));
  EXPECT_EQ(area().get_field(1).num(), 0);
  EXPECT_EQ(area().get_field(2).julian(), 0);
  EXPECT_FALSE(area().get_field(3).boolean());

  area().skip(-1);  // back from the phantom onto the last record
  EXPECT_FALSE(area().eof());
  EXPECT_EQ(area().recno(), 3);
  // Large skips stop at the ends: -5 from record 3 lands on record 1 with bof, and +10 ends at
  // eof.
  area().skip(-5);
  EXPECT_TRUE(area().bof());
  EXPECT_EQ(area().recno(), 1);
  area().skip(10);
  EXPECT_TRUE(area().eof());
}

TEST_F(MovementTest, GotoOutOfRangeGivesThePhantom) {
  // Record 0, negative numbers and numbers past lastrec all land on the phantom, like skipping
  // past the end.
  for (int64_t n : {0, -3, 4, 99}) {
    area().go_to(n);
    EXPECT_TRUE(area().eof()) << n;
    EXPECT_EQ(area().recno(), 4) << n;
  }
  area().go_to(2);
  EXPECT_FALSE(area().eof());
  EXPECT_EQ(area().get_field(0).text(), "TWO       ");
}

TEST_F(MovementTest, DeletedSettingAndFilterSkipRecords) {
  area().go_to(2);
  area().delete_record();
  area().go_top();
  // With the deleted setting on, the skip from record 1 passes the deleted record 2. It is
  // switched off again so the filter steps below see every record.
  settings().deleted = true;
  area().skip();
  EXPECT_EQ(area().recno(), 3);
  settings().deleted = false;

  // The filter keeps records whose NAME starts with 'T', so the top is 2. The second skip back
  // finds no earlier match, sets bof and stays on 2. Clearing it with an empty text and a null
  // predicate brings back record 1.
  area().set_filter("NAME = 'T'", [this] { return area().get_field(0).text()[0] == 'T'; });
  area().go_top();
  EXPECT_EQ(area().recno(), 2);
  area().skip();
  EXPECT_EQ(area().recno(), 3);
  area().skip(-1);
  area().skip(-1);
  EXPECT_TRUE(area().bof());
  EXPECT_EQ(area().recno(), 2);
  area().set_filter("", nullptr);
  area().go_top();
  EXPECT_EQ(area().recno(), 1);
}

TEST_F(TableTest, ReplaceChecksKindsRoundsAndFlagsOverflow) {
  area().use(make_table("KINDS.DBF", sample_fields()), true);
  area().append_blank();
  struct Case {
    int field;
    Value value;
  } mismatches[] = {{0, Value::number(1)}, {1, Value::character("1")}, {2, Value::character("19910315")},
                    {3, Value::number(1)}, {4, Value::logical(true)}};
  for (const Case& c : mismatches) {
    try {
      area().put_field(c.field, c.value);
      ADD_FAILURE() << "no error for field " << c.field;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::TypeMismatch);
    }
  }

  // QTY has width 6 and 2 decimals, so 2.675 is stored right-aligned as "  2.68", and the value
  // read back keeps that width and those decimals.
  area().put_field(1, Value::number(2.675));
  EXPECT_EQ(area().table()->raw(1), "  2.68");
  EXPECT_EQ(area().get_field(1).width(), 6);
  EXPECT_EQ(area().get_field(1).decimals(), 2);
  try {
    // 1000.00 needs 7 characters in a width of 6. The error is raised, and the field is still left
    // filled with asterisks.
    area().put_field(1, Value::number(1000.0));
    ADD_FAILURE() << "no overflow";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::FieldNumericOverflow);
    EXPECT_STREQ(e.info().description().c_str(), "field numeric overflow");
  }
  EXPECT_EQ(area().table()->raw(1), "******");
}

TEST_F(TableTest, WideNumericFieldsReadBeyondTheExactPath) {
  // More than 15 digits in the field text: read through the full conversion.
  area().use(make_table("WIDE.DBF", {FieldDesc{"BIG", 'N', 25, 2, 0}}), true);
  area().append_blank();
  // Values of 16 or more digits in a 25-wide field with 2 decimals; EXPECT_DOUBLE_EQ allows a few
  // units in the last place.
  for (double v : {12345678901234.5, -98765432109876.25, 1e19, -4.5e20}) {
    area().put_field(0, Value::number(v));
    EXPECT_DOUBLE_EQ(area().get_field(0).num(), v) << area().table()->raw(0);
  }
}

// The texts a stored number is taken from as it stands (by the index keys and APPEND
// FROM) must give exactly what converting the value and storing it again gives.
TEST(StoredNumberTest, PlainTextsStoreAsTheirValuesWould) {
  struct Case {
    const char* text;
    int length;
    int decimals;
    bool taken;  // whether the text is stored without converting its value
  };
  const Case cases[] = {
      {"   12.50", 8, 2, true}, {"12.5", 8, 2, true},     {"  -3", 8, 2, true},     {"-0", 8, 2, true},
      {"-0.00", 8, 2, true},    {".5", 8, 2, true},       {"-.5", 8, 2, true},      {"5.", 8, 2, true},
      {"007", 8, 2, true},      {"+4.25", 8, 2, true},    {"99999.99", 8, 2, true}, {"-9999.99", 8, 2, true},
      {"   0.00", 7, 2, true},  {"  00.10", 7, 2, true},  {"0.000001", 12, 6, true}, {"12", 4, 0, true},
      {"12.", 4, 0, true},      {"-123", 4, 0, true},     {"123456789012345", 20, 0, true},
      {"12345678901234.5", 20, 1, true},
      // Rounding, more than 15 digits, no room, or not a plain number: the full road.
      {"1.234", 8, 2, false},   {"12.0", 4, 0, false},    {"999999.99", 8, 2, false}, {"-1234", 4, 0, false},
      {"1234567890123456", 20, 0, false},                 {"1e3", 8, 2, false},     {"abc", 8, 2, false},
      {"", 8, 2, false},        {"        ", 8, 2, false}, {"1 2", 8, 2, false},   {".", 8, 2, false},
      {"-", 8, 2, false},       {"- 5", 8, 2, false},     {"+-5", 8, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    // The reference: parse the text to a double, then format it at the field's length and
    // decimals.
    const double v = parse_stored_number(c.text);
    const std::string want = format_fixed(v, c.length, c.decimals);
    // Filled with '#' so that any byte store_plain_number leaves unwritten shows in the
    // comparison.
    std::string got(static_cast<size_t>(c.length), '#');
    EXPECT_EQ(store_plain_number(c.text, c.length, c.decimals, got.data()), c.taken);
    if (c.taken) {
      EXPECT_EQ(got, want);
    }
    // A text already at the field's length that is canonical must come back unchanged from
    // formatting its own value.
    if (static_cast<int>(std::string_view(c.text).size()) == c.length && is_canonical_number(c.text, c.decimals)) {
      EXPECT_EQ(want, c.text);
    }
    std::string key(static_cast<size_t>(c.length), ' ');
    std::string slow_key(static_cast<size_t>(c.length), ' ');
    // The key built straight from the text must equal the key built from the parsed value for
    // every case, taken or not.
    encode_stored_numeric_key(c.text, c.length, c.decimals, key.data());
    encode_numeric_key(v, c.length, c.decimals, slow_key.data());
    EXPECT_EQ(key, slow_key);
  }
  // Every number stored with at most 15 digits reads as canonical, and keys alike.
  std::mt19937_64 rng(3);
  for (int i = 0; i < 20000; ++i) {
    const int decimals = static_cast<int>(rng() % 5);
    // Length runs from 3 + decimals up to 16 + decimals.
    const int length = 3 + decimals + static_cast<int>(rng() % 14);
    // An integer in [-1e12, 1e12) divided by 10^0 to 10^7, so the digits after the point vary as
    // well.
    const double v = static_cast<double>(static_cast<int64_t>(rng() % 2000000000000) - 1000000000000) /
                     std::pow(10.0, static_cast<double>(rng() % 8));
    const std::string stored = format_fixed(v, length, decimals);
    // Empty results are left out.
    if (stored.empty()) continue;
    std::string digits = alltrim(stored);
    if (digits[0] == '-') digits.erase(0, 1);
    const std::string whole = digits.substr(0, digits.find('.'));
    // Significant digits: the whole part (a lone "0" counts none) plus the decimals. "-12.345"
    // with 3 decimals gives 2 + 3 = 5; "0.25" with 2 gives 2.
    const size_t count = (whole == "0" ? 0 : whole.size()) + static_cast<size_t>(decimals);
    EXPECT_EQ(is_canonical_number(stored, decimals), count <= 15) << stored;
    std::string key(static_cast<size_t>(length), ' ');
    std::string slow_key(static_cast<size_t>(length), ' ');
    encode_stored_numeric_key(stored, length, decimals, key.data());
    encode_numeric_key(parse_stored_number(stored), length, decimals, slow_key.data());
    ASSERT_EQ(key, slow_key) << stored;
  }
  // Any short text of the characters numbers are written with (and a few at the limit of
  // 15 digits) is canonical exactly when storing it at its own length gives it back.
  const std::pair<std::string, int> at_limit[] = {
      {"0.123456789012345", 15}, {"-0.000000000000001", 15}, {"1.23456789012345", 14}, {"12.3456789012345", 14}};
  // The modulo below uses `sizeof alphabet - 1` so the closing NUL is never picked.
  const char alphabet[] = " 0123456789-.+";
  // The first four rounds, i from -4 to -1, test the at_limit entries in place of random texts.
  for (int i = -4; i < 200000; ++i) {
    std::string text(1 + rng() % 10, ' ');
    for (char& c : text) c = alphabet[rng() % (sizeof alphabet - 1)];
    int decimals = static_cast<int>(rng() % 4);
    if (i < 0) std::tie(text, decimals) = at_limit[i + 4];
    std::string stored(text.size(), '#');
    // Canonical means storing the text at its own length succeeds and gives back the same bytes.
    const bool same = store_plain_number(text, static_cast<int>(text.size()), decimals, stored.data()) && stored == text;
    ASSERT_EQ(is_canonical_number(text, decimals), same) << '"' << text << "\" " << decimals;
  }
}

TEST_F(TableTest, WholeRecordImagesCopyBetweenTablesOfOneStructure) {
  const std::vector<FieldDesc> fields = {{"NAME", 'C', 10, 0, 0}, {"QTY", 'N', 6, 2, 0}};
  workareas().select(2);
  area().use(make_table("SOURCE.DBF", fields), true);
  area().append_blank();
  area().put_field(0, Value::character("COPIED"));
  area().put_field(1, Value::number(7.25));
  area().delete_record();
  // The image includes the deletion flag, so the deleted mark travels with the data.
  const std::string image = area().table()->buffer();
  workareas().select(1);
  // The target is opened shared; put_image succeeds here only while the newly appended record is
  // still held, and after unlock the same call throws.
  area().use(make_table("TARGET.DBF", fields));
  area().append_blank();
  area().table()->put_image(image);
  area().unlock();
  area().go_top();
  EXPECT_EQ(area().get_field(0).text(), "COPIED    ");
  EXPECT_EQ(area().get_field(1).num(), 7.25);
  EXPECT_TRUE(area().deleted());
  // Without the lock a shared table refuses the image.
  EXPECT_THROW(area().table()->put_image(image), RuntimeError);
}

// One value read into field after field and record after record holds each time exactly
// what a new value of that field holds, whatever it held before (a longer text, an array).
TEST_F(TableTest, ReadingIntoOneValueGivesWhatANewValueGives) {
  const std::string path = make_table("INTO.DBF", sample_fields());
  area().use(path, true);
  append_values({Value::character("ALPHA"), Value::number(1.5), Value::date(julian_from_civil(1991, 3, 15)),
                 Value::logical(true), Value::memo("Hello memo")});
  append_values({Value::character("B"), Value::number(-2.5)});
  // An array of 3 to start, so each read must drop what the value held before; `arr()` must be
  // null afterwards.
  Value into = Value::array(3);
  for (int record = 1; record <= 2; ++record) {
    area().go_to(record);
    // Indexes -1 and fcount lie outside the fields; read_field must agree with get_field there
    // too.
    for (int i = -1; i <= area().fcount(); ++i) {
      SCOPED_TRACE("record " + std::to_string(record) + ", field " + std::to_string(i));
      const Value fresh = area().get_field(i);
      area().read_field(i, into);
      EXPECT_EQ(into.type(), fresh.type());
      EXPECT_EQ(into.text(), fresh.text());
      EXPECT_EQ(into.num(), fresh.num());
      EXPECT_EQ(into.width(), fresh.width());
      EXPECT_EQ(into.decimals(), fresh.decimals());
      EXPECT_EQ(into.julian(), fresh.julian());
      EXPECT_EQ(into.boolean(), fresh.boolean());
      EXPECT_EQ(into.arr(), nullptr);
    }
  }
  area().go_to(1);
  area().read_field(0, into);
  EXPECT_EQ(into.text(), "ALPHA     ");
  area().read_field(1, into);
  // Reading a number into a value that held "ALPHA     " leaves no text behind.
  EXPECT_EQ(into.text(), "");
  EXPECT_EQ(into.num(), 1.5);
}

TEST_F(TableTest, LogicalReadsTheDosLetters) {
  const std::string path = make_table("LOGIC.DBF", {{"OK", 'L', 1, 0, 0}});
  area().use(path, true);
  for (int i = 0; i < 6; ++i) area().append_blank();
  area().close();
  // Records at header length 66, two bytes each.
  std::string bytes = read_file(path);
  const char letters[] = {'T', 't', 'Y', 'y', 'F', '?'};
  // One logical field gives records of 2 bytes, flag then letter, after a 66-byte header (32 + 32
  // + 2).
  for (int i = 0; i < 6; ++i) bytes[66 + 2 * i + 1] = letters[i];
  write_file(path, bytes);

  area().use(path, true);
  const bool want[] = {true, true, true, true, false, false};
  for (int i = 0; i < 6; ++i) {
    area().go_to(i + 1);
    EXPECT_EQ(area().get_field(0).boolean(), want[i]) << letters[i];
  }
  area().go_to(4);
  // Record 4 held 'y'; storing true writes an uppercase 'T'.
  area().put_field(0, Value::logical(true));
  area().close();
  EXPECT_EQ(read_file(path)[66 + 2 * 3 + 1], 'T');
}

TEST_F(TableTest, PackKeepsTheUnmarkedRecordsInOrderByteForByte) {
  // Marks alone, in runs and none at all, over more than one block of records read.
  struct Case {
    const char* name;
    bool (*marked)(int r);
  };
  const Case cases[] = {
      {"EVERYOTHER.DBF", [](int r) { return r % 2 == 0; }},
      {"RUNS.DBF", [](int r) { return r % 1000 < 300 || r % 7 == 0 || r == 60000; }},
      {"NONE.DBF", [](int) { return false; }},
      {"ALL.DBF", [](int) { return true; }},
  };
  // Records of 1 + 15 + 8 = 24 bytes, so 60000 of them take 1,440,000 bytes.
  const int n = 60000;  // 1.4 MB of records of 24 bytes
  for (const Case& c : cases) {
    const std::string path = make_table(c.name, {{"NAME", 'C', 15, 0, 0}, {"QTY", 'N', 8, 2, 0}});
    std::string rows;
    std::string kept;
    for (int r = 1; r <= n; ++r) {
      char rec[32];
      // The flag, the record number left-aligned in 15, then r % 500 + 0.5 in 8 with 2 decimals
      // (at most "  499.50"). That is the exact record image in 24 characters plus a NUL, within
      // 32.
      std::snprintf(rec, sizeof rec, "%c%-15d%8.2f", c.marked(r) ? '*' : ' ', r, r % 500 + 0.5);
      rows.append(rec, 24);
      if (!c.marked(r)) kept.append(rec, 24);
    }
    area().use(path, true);
    // append_images returns how many images it appended.
    ASSERT_EQ(area().append_images(rows.data(), n), n) << c.name;
    area().pack();
    const int64_t count = static_cast<int64_t>(kept.size() / 24);
    EXPECT_EQ(area().lastrec(), count) << c.name;
    area().close();
    const std::string bytes = read_file(path);
    // The header length is read from the file itself. After it must come exactly the kept rows,
    // then one 0x1A; for ALL.DBF the count is 0 and only that byte follows the header.
    const size_t header = dbf::get_u16(reinterpret_cast<const unsigned char*>(bytes.data()) + dbf::kHeaderLenOffset);
    EXPECT_EQ(dbf::get_u32(reinterpret_cast<const unsigned char*>(bytes.data()) + dbf::kCountOffset),
              static_cast<uint32_t>(count)) << c.name;
    ASSERT_EQ(bytes.size(), header + kept.size() + 1) << c.name;
    EXPECT_TRUE(bytes.compare(header, kept.size(), kept) == 0) << c.name;
    EXPECT_EQ(bytes.back(), '\x1a') << c.name;
  }
}

TEST_F(TableTest, EmptyAreaRules) {
  WorkArea& a = area();
  ASSERT_FALSE(a.used());
  EXPECT_TRUE(a.eof());
  EXPECT_TRUE(a.bof());
  // With no table open, locks fail and record-level operations run without error, while field
  // access and appending raise DatabaseRequired.
  EXPECT_FALSE(a.lock());
  EXPECT_FALSE(a.flock());
  a.delete_record();
  a.recall();
  a.pack();
  a.zap();
  a.unlock();
  // The unary + turns each captureless lambda into a plain function pointer, so the list has one
  // element type.
  for (auto op : {+[](WorkArea& w) { w.get_field(0); }, +[](WorkArea& w) { w.put_field(0, Value::character("")); },
                  +[](WorkArea& w) { w.append_blank(); }}) {
    try {
      op(a);
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::DatabaseRequired);
    }
  }
}

TEST_F(TableTest, AliasesLettersAndFieldDescriptions) {
  workareas().select(3);
  area().use(make_table("CUSTOMERS1X.DBF", sample_fields()));
  // The alias comes from the file name cut to 10 characters: "CUSTOMERS1X" gives "CUSTOMERS1".
  EXPECT_EQ(area().alias(), "CUSTOMERS1");
  workareas().select(1);
  // An area is found by its alias in any case, by letter (C for area 3) or by number. "M" and an
  // unknown alias give 0.
  EXPECT_EQ(workareas().area_of("customers1"), 3);
  EXPECT_EQ(workareas().area_of("C"), 3);
  EXPECT_EQ(workareas().area_of("3"), 3);
  EXPECT_EQ(workareas().area_of("M"), 0);
  EXPECT_EQ(workareas().area_of("NOSUCH"), 0);
  WorkArea* c = workareas().resolve("c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->fcount(), 5);
  // Field numbers here count from 1, so 2 is QTY, and 0 or 6 give an empty name. Field types are
  // looked up by name in any case.
  EXPECT_EQ(c->field_name(2), "QTY");
  EXPECT_EQ(c->field_name(6), "");
  EXPECT_EQ(c->field_name(0), "");
  EXPECT_EQ(c->field_type("notes"), "M");
  EXPECT_EQ(c->field_type("nope"), "");

  Value names = Value::array(3), types = Value::array(8), lens = Value::array(8);
  // Null arrays are skipped, and filling stops at the shortest array given, so three entries are
  // written and 3 is returned. One array of 9 gets all 5 fields.
  EXPECT_EQ(c->afields(&names, &types, &lens, nullptr), 3);
  EXPECT_EQ((*names.arr())[2].text(), "BORN");
  EXPECT_EQ((*types.arr())[1].text(), "N");
  EXPECT_EQ((*lens.arr())[0].num(), 10);
  EXPECT_TRUE((*types.arr())[3].is_undefined());  // no more than the shortest array
  Value all = Value::array(9);
  EXPECT_EQ(c->afields(&all, nullptr, nullptr, nullptr), 5);

  workareas().close_all();
  // close_all leaves area 1 selected and closes the others.
  EXPECT_EQ(workareas().selected(), 1);
  EXPECT_FALSE(workareas().area(3).used());
}

}  // namespace
}  // namespace zirm::testing
