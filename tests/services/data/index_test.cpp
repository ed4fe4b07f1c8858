/*
 * Checks the index layer from the key bytes up. Free functions turn numbers and seek values into
 * key bytes. IndexTest builds small PEOPLE tables through the work area, indexes them, and checks
 * order, seeks, file bytes and error kinds. Most tests run in one order: people() creates and
 * fills the table, index_on writes and opens an index, then moves or seeks are checked, while
 * set_index, add_index and set_order change which files are open and which one sets the order. A
 * parameterised test drives thousands of random changes against a map model at two key widths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "services/core/dates.h"
#include "services/core/memvars.h"
#include "services/data/index_keys.h"
#include "services/data/indexes.h"
#include "services/data/ntx_file.h"
#include "services/data/ntx_format.h"
#include "services/data/table_fixture.h"
#include "services/expr/expr.h"

namespace zirm::testing {
namespace {

// Little-endian byte helpers for building expected header and page bytes.
std::string u16(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string u32(uint32_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

std::string numeric_key(double v, int size, int decimals) {
  // Pre-filled with '?' so any byte encode_numeric_key leaves unwritten shows up in the
  // comparison.
  std::string out(static_cast<size_t>(size), '?');
  encode_numeric_key(v, size, decimals, out.data());
  return out;
}

TEST(IndexKeys, NumericKeysSortByValue) {
  struct Case {
    double value;
    int size;
    int decimals;
    std::string key;
  };
  const Case cases[] = {
      {5, 4, 0, "0005"},
      {0, 4, 0, "0000"},
      {-5, 4, 0, ",,,'"},
      {-15, 4, 0, ",,+'"},
      {123.5, 6, 1, "0123.5"},
      {-1.5, 5, 1, ",,+.'"},
  };
  for (const Case& c : cases) EXPECT_EQ(numeric_key(c.value, c.size, c.decimals), c.key) << c.value;

  const double values[] = {-999, -150.25, -15, -9.5, -5, -1, -0.5, 0, 0.5, 1, 5, 15, 150.25, 999};
  // Adjacent values of the ascending list must give ascending keys under byte-wise string
  // comparison, across negatives, fractions and zero.
  for (size_t i = 0; i + 1 < std::size(values); ++i) {
    EXPECT_LT(numeric_key(values[i], 8, 2), numeric_key(values[i + 1], 8, 2)) << values[i] << " vs " << values[i + 1];
  }
}

TEST(IndexKeys, SeekKeysFollowThePrefixRuleAndTheExactSetting) {
  // Without exact a seek key covers only the value's own bytes (2 for "AB"); with exact it is
  // padded to the full 6. A value longer than the key is unusable unless only blanks run past the
  // width, and a number against a character key is unusable.
  const KeyFormat chr{KeyType::Character, 6, 0};
  SeekKey k = make_seek_key(Value::character("AB"), chr, false);
  EXPECT_TRUE(k.usable);
  EXPECT_EQ(k.length, 2u);
  k = make_seek_key(Value::character("AB"), chr, true);
  EXPECT_EQ(k.length, 6u);
  EXPECT_EQ(k.bytes, "AB    ");
  EXPECT_FALSE(make_seek_key(Value::character("ABCDEFG"), chr, false).usable);
  EXPECT_TRUE(make_seek_key(Value::character("ABCDEF  "), chr, false).usable);
  EXPECT_FALSE(make_seek_key(Value::number(5), chr, false).usable);

  const KeyFormat date{KeyType::Date, 8, 0};
  k = make_seek_key(Value::date(julian_from_civil(1991, 3, 15)), date, false);
  // Date keys are year, month and day as eight digits.
  EXPECT_EQ(k.bytes, "19910315");
  EXPECT_EQ(k.length, 8u);
}

class IndexTest : public TableTest {
 protected:
  // A table NAME C len, QTY N 6 with the given names, opened exclusive (or shared).
  std::string people(const std::vector<std::string>& names, bool exclusive = true, int len = 10) {
    const std::string path = make_table("PEOPLE.DBF", {{"NAME", 'C', len, 0, 0}, {"QTY", 'N', 6, 0, 0}});
    area().use(path, exclusive);
    int qty = 0;
    for (const std::string& n : names) {
      area().append_blank();
      area().put_field(0, Value::character(n));
      area().put_field(1, Value::number(qty++ * 7 % 11 - 5));
    }
    area().unlock();
    return path;
  }

  std::vector<std::string> names_in_order() {
    std::vector<std::string> out;
    // Names are right-trimmed so tests compare without the field's padding.
    for (area().go_top(); !area().eof(); area().skip()) out.push_back(rtrim(area().get_field(0).text()));
    return out;
  }

  // Record numbers in the file's stored key order, independent of the area's pointer.
  std::vector<int64_t> index_entries(NtxFile& f) {
    std::vector<int64_t> out;
    f.for_each([&](std::string_view, int64_t r) { out.push_back(r); });
    return out;
  }
};

TEST_F(IndexTest, IndexOnWritesTheHeaderByteForByte) {
  people({"DELTA", "ALPHA", "CHARLIE", "BRAVO"});
  index_on("NAME", dir.file("NAMES"));
  const std::string bytes = read_file(dir.file("NAMES.NTX"));
  ASSERT_EQ(bytes.size(), 2 * ntx::kPageSize);
  // The first page is the header: fixed fields, then the expression text "NAME", then zeros to the
  // page size.
  std::string head = u16(6) + u16(1) + u32(1024) + u32(0) + u16(18) + u16(10) + u16(0) + u16(50) + u16(25);
  head += "NAME";
  head.resize(ntx::kPageSize, '\0');
  EXPECT_EQ(bytes.substr(0, ntx::kPageSize), head);

  // The root leaf: 4 entries, 51 slots, then the entries in key order.
  const std::string page = bytes.substr(ntx::kPageSize);
  EXPECT_EQ(page.substr(0, 2), u16(4));
  // The count takes 2 bytes and 51 slots take 2 each, so entries start at byte 104.
  const size_t base = 2 + 2 * 51;
  EXPECT_EQ(page.substr(2, 2), u16(static_cast<int>(base)));
  const char* want[] = {"ALPHA     ", "BRAVO     ", "CHARLIE   ", "DELTA     "};
  const uint32_t recnos[] = {2, 4, 3, 1};
  for (int i = 0; i < 4; ++i) {
    // Each entry is 18 bytes: a 4-byte child (0 in a leaf), a 4-byte record number and the 10-byte
    // NAME key; records 2, 4, 3, 1 hold ALPHA, BRAVO, CHARLIE, DELTA.
    const size_t at = base + 18 * static_cast<size_t>(i);
    EXPECT_EQ(page.substr(at, 8), u32(0) + u32(recnos[i]));
    EXPECT_EQ(page.substr(at + 8, 10), want[i]);
  }
}

TEST_F(IndexTest, MovesFollowKeyOrder) {
  people({"DELTA", "ALPHA", "CHARLIE", "BRAVO", "ALPHA"});
  index_on("NAME", dir.file("NAMES.NTX"));
  // index_on leaves the pointer on the first record in key order, ALPHA at record 2; records 2 and
  // 5 share that key.
  EXPECT_EQ(area().recno(), 2);
  EXPECT_EQ(names_in_order(), (std::vector<std::string>{"ALPHA", "ALPHA", "BRAVO", "CHARLIE", "DELTA"}));
  area().go_bottom();
  // DELTA is record 1; one step back is CHARLIE, record 3.
  EXPECT_EQ(area().recno(), 1);
  area().skip(-1);
  EXPECT_EQ(area().recno(), 3);
  area().go_top();
  area().skip(-1);
  // Skipping back from the top sets bof and stays on the top record, 2.
  EXPECT_TRUE(area().bof());
  EXPECT_EQ(area().recno(), 2);
  area().go_bottom();
  area().skip();
  EXPECT_TRUE(area().eof());
  // Past the bottom the pointer is on lastrec + 1, here 6; one step back returns to the last in
  // key order, record 1.
  EXPECT_EQ(area().recno(), 6);
  area().skip(-1);
  EXPECT_EQ(area().recno(), 1);

  // Order 0 is natural record order; order 1 restores the index.
  set_order(0);
  area().go_top();
  EXPECT_EQ(area().recno(), 1);
  set_order(1);
  area().go_top();
  EXPECT_EQ(area().recno(), 2);
}

// The kind of the error a call raises; Expression error when none.
template <typename F>
ErrorKind error_of(F&& call) {
  // Exceptions other than RuntimeError propagate to the test.
  try {
    call();
  } catch (const RuntimeError& e) {
    return e.info().kind;
  }
  return ErrorKind::ExpressionError;
}

// Index entries beyond the table's records are damage: "index file corrupted", whether
// the table was cut short or an entry holds a record number that no table has.
TEST_F(IndexTest, EntriesBeyondTheTablesRecordsAreACorruptedIndex) {
  const std::string path = people({"DELTA", "ALPHA", "CHARLIE", "BRAVO", "ECHO"});
  const std::string ntx = dir.file("NAMES.NTX");
  index_on("NAME", ntx);
  area().close();

  // An entry with record number 0x7FFFFFFF, last in key order.
  {
    int dos_error = 0;
    // The scoped block destroys f, closing the file before the area reopens it.
    auto f = NtxFile::open(ntx, true, false, &dos_error);
    ASSERT_TRUE(f);
    // The inserted key sorts after every name, so it is the last entry.
    f->insert("ZULU      ", 0x7FFFFFFF);
  }
  area().use(path, true);
  set_index(ntx);
  EXPECT_EQ(error_of([&] { area().go_bottom(); }), ErrorKind::IndexCorrupted);
  area().go_top();
  // From the top, skip(5) moves onto the sixth entry, the bad one.
  EXPECT_EQ(error_of([&] { area().skip(5); }), ErrorKind::IndexCorrupted);
  EXPECT_EQ(error_of([&] { seek(Value::character("ZULU")); }), ErrorKind::IndexCorrupted);
  area().close();

  // The table cut short after its third record; the index still names five.
  {
    int dos_error = 0;
    auto f = NtxFile::open(ntx, true, false, &dos_error);
    ASSERT_TRUE(f);
    f->remove("ZULU      ", 0x7FFFFFFF);
  }
  const std::string table = read_file(path);
  // In a dBASE III header bytes 8-9 hold the header length and bytes 10-11 the record length, both
  // little-endian.
  const size_t header = static_cast<unsigned char>(table[8]) | static_cast<unsigned char>(table[9]) << 8;
  const size_t length = static_cast<unsigned char>(table[10]) | static_cast<unsigned char>(table[11]) << 8;
  // Only DELTA, ALPHA and CHARLIE (records 1-3) remain in the file.
  write_file(path, table.substr(0, header + 3 * length));
  area().use(path, true);
  set_index(ntx);
  area().go_top();
  EXPECT_EQ(area().recno(), 2);  // ALPHA; BRAVO, next in key order, was record 4
  EXPECT_EQ(error_of([&] { area().skip(); }), ErrorKind::IndexCorrupted);
  EXPECT_EQ(error_of([&] { area().go_bottom(); }), ErrorKind::IndexCorrupted);
}

// A shared table's header count lags behind another station's appends until that station
// closes it: the records the file's length shows are reached through the index as usual.
TEST_F(IndexTest, AnotherStationsAppendsBeyondTheHeaderCountAreNoDamage) {
  const std::string path = people({"DELTA", "ALPHA"}, false);
  const std::string ntx = dir.file("NAMES.NTX");
  index_on("NAME", ntx);
  // Area 2 opens the same table and index shared and appends record 3 while area 1 stays open.
  workareas().select(2);
  area().use(path, false);
  set_index(ntx);
  area().append_blank();
  ASSERT_FALSE(neterr());
  area().put_field(0, Value::character("ZULU"));
  area().unlock();
  workareas().select(1);
  // Area 1 reaches record 3 through the index without an IndexCorrupted error.
  area().go_bottom();
  EXPECT_EQ(rtrim(area().get_field(0).text()), "ZULU");
  EXPECT_EQ(area().recno(), 3);
}

TEST_F(IndexTest, NumericKeysOrderNegativesFirst) {
  // QTY values -5, 2, -2, 5, 1, -3 from the fixture.
  people({"A", "B", "C", "D", "E", "F"});
  index_on("QTY", dir.file("QTY"));
  std::vector<double> seen;
  for (area().go_top(); !area().eof(); area().skip()) seen.push_back(area().get_field(1).num());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_LT(seen.front(), 0);
  // The greatest quantity is found; 1000 lies outside every stored key.
  EXPECT_TRUE(seek(Value::number(seen.back())));
  EXPECT_FALSE(seek(Value::number(1000)));
}

TEST_F(IndexTest, SeekUsesThePrefixRuleAndTheExactSetting) {
  people({"ABC", "XYZ", "ABD"});
  index_on("NAME", dir.file("NAMES"));
  // "AB" matches ABC and ABD as a prefix; ABC, record 1, comes first in key order.
  EXPECT_TRUE(seek(Value::character("AB")));
  EXPECT_TRUE(area().found());
  EXPECT_EQ(area().recno(), 1);
  EXPECT_TRUE(seek(Value::character("ABD")));
  EXPECT_EQ(area().recno(), 3);
  EXPECT_FALSE(seek(Value::character("ABE")));
  EXPECT_TRUE(area().eof());
  EXPECT_FALSE(area().found());
  // A failed seek leaves the pointer on lastrec + 1, here 4.
  EXPECT_EQ(area().recno(), 4);

  settings().exact = true;
  // With exact set, "AB" is padded to the full key width and no longer matches ABC.
  EXPECT_FALSE(seek(Value::character("AB")));
  EXPECT_TRUE(seek(Value::character("ABC")));
  EXPECT_EQ(area().recno(), 1);
}

TEST_F(IndexTest, IndexKeyAndExtensionAreReachableByName) {
  people({"ONE"});
  // INDEXKEY(0) is the controlling index's key, empty with no index open.
  EXPECT_EQ(evaluate("INDEXKEY(0)").text(), "");
  index_on("QTY", dir.file("N2"));
  index_on("NAME", dir.file("N1"));
  add_index(dir.file("N2"));
  EXPECT_EQ(index_count(), 2);
  EXPECT_EQ(evaluate("INDEXKEY(0)").text(), "NAME");
  EXPECT_EQ(evaluate("INDEXKEY(2)").text(), "QTY");
  set_order(2);
  EXPECT_EQ(evaluate("INDEXKEY(0)").text(), "QTY");
  // An order beyond the open indexes gives an empty key.
  EXPECT_EQ(evaluate("INDEXKEY(3)").text(), "");
  EXPECT_EQ(evaluate("INDEXEXT()").text(), ".NTX");
  // An empty name closes every index of the area.
  set_index("");
  EXPECT_EQ(index_count(), 0);
}

TEST_F(IndexTest, AKeyEmptyOnABlankRecordCannotBeIndexed) {
  people({"ONE"});
  memvars().assign("BLANKS", Value::character("   "));
  try {
    // TRIM of an all-blank value gives an empty key for the record being keyed.
    index_on("TRIM(BLANKS)", dir.file("EMPTY"));
    FAIL() << "indexed an empty key";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::ZeroLengthIndexKey);
  }
  memvars().release("BLANKS");
}

TEST_F(IndexTest, AMissingIndexFileIsAnOpenError) {
  people({"ONE"});
  try {
    set_index(dir.file("NOSUCH"));
    FAIL() << "opened a missing index";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::OpenError);
    // dos_error 2 is reported for the missing file, and the reported name carries the added .NTX
    // extension.
    EXPECT_EQ(e.info().dos_error, 2);
    EXPECT_NE(e.info().name.find("NOSUCH.NTX"), std::string::npos);
  }
  EXPECT_EQ(index_count(), 0);
  try {
    index_on("NAME", "Q:\\NOWHERE\\X");
    FAIL() << "indexed to a drive that does not exist";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::OpenError);
  }
}

TEST_F(IndexTest, AtMostFifteenIndexesStayOpen) {
  people({"ONE", "TWO"});
  for (int i = 0; i < 20; ++i) index_on("NAME", dir.file("N" + std::to_string(i)));
  set_index("");
  // set_index("") closes the 20 files first; of the 20 adds only kMaxIndexes stay open.
  for (int i = 0; i < 20; ++i) add_index(dir.file("N" + std::to_string(i)));
  EXPECT_EQ(index_count(), kMaxIndexes);
  EXPECT_EQ(indexkey(kMaxIndexes), "NAME");
}

// Random appends, key changes and deletions against a model of the index: after every
// step the index holds each record once, in (key, record) order.
class IndexUpkeepTest : public IndexTest, public ::testing::WithParamInterface<int> {};

TEST_P(IndexUpkeepTest, MatchesAModelThroughSplitsAndMerges) {
  const std::string path = make_table("KEYS.DBF", {{"K", 'C', GetParam(), 0, 0}});
  area().use(path, true);
  index_on("K", dir.file("KEYS"));
  // Reference to the index's file object, read by check() after each batch of steps.
  NtxFile& ntx = *open_indexes(area()).front();
  std::mt19937 rng(7);
  std::map<int64_t, std::string> model;
  const auto random_key = [&] {
    std::string k(3, 'A');
    // Three letters from A-F give 216 distinct keys, so many records share keys; padding brings
    // the key to the parameter width.
    for (char& c : k) c = static_cast<char>('A' + rng() % 6);
    k.resize(static_cast<size_t>(GetParam()), ' ');
    return k;
  };
  const auto check = [&] {
    std::vector<std::pair<std::string, int64_t>> want;
    for (const auto& [r, k] : model) want.emplace_back(k, r);
    std::sort(want.begin(), want.end());
    std::vector<std::pair<std::string, int64_t>> got;
    ntx.for_each([&](std::string_view k, int64_t r) { got.emplace_back(std::string(k), r); });
    return got == want;
  };
  for (int step = 0; step < 4000; ++step) {
    const unsigned op = rng() % 3;
    // Appending only while the model holds fewer than 50 records gives key changes enough records
    // to pick from.
    if (op == 0 || model.size() < 50) {
      area().append_blank();
      const std::string k = random_key();
      area().put_field(0, Value::character(k));
      model[area().recno()] = k;
    } else {
      // Change a record's key; the blank key "   " plays the part of removed entries
      // collecting at the front.
      const int64_t r = 1 + static_cast<int64_t>(rng() % model.size());
      area().go_to(r);
      const std::string k = op == 1 ? random_key() : std::string(static_cast<size_t>(GetParam()), ' ');
      area().put_field(0, Value::character(k));
      model[r] = k;
    }
    area().flush();
    // The full comparison runs every 250 steps; the model's (key, record) pairs sorted give the
    // expected entry order.
    if (step % 250 == 0) {
      ASSERT_TRUE(check()) << "step " << step;
    }
  }
  ASSERT_TRUE(check());
  // Walking the area both ways gives the model's order.
  std::vector<int64_t> forward;
  for (area().go_top(); !area().eof(); area().skip()) forward.push_back(area().recno());
  std::vector<int64_t> backward;
  for (area().go_bottom(); !area().bof(); area().skip(-1)) backward.push_back(area().recno());
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward.size(), model.size());
  EXPECT_EQ(forward, backward);
  // SEEK of every key lands on the key's first record, however many records share it.
  std::map<std::string, int64_t> first_of;
  // The model iterates in ascending record number and emplace keeps the first insertion, so each
  // key maps to its lowest record.
  for (const auto& [r, k] : model) first_of.emplace(k, r);
  for (const auto& [k, r] : first_of) {
    ASSERT_TRUE(seek(Value::character(k))) << k;
    EXPECT_EQ(area().recno(), r) << k;
  }
  // G is never generated, so no key starts with AAG.
  EXPECT_FALSE(seek(Value::character("AAG")));
}

// Short keys give wide pages; long keys give pages of six keys and a deep tree.
INSTANTIATE_TEST_SUITE_P(KeySizes, IndexUpkeepTest, ::testing::Values(3, 120));

TEST_F(IndexTest, PackAndZapRebuildEveryOpenIndex) {
  people({"DELTA", "ALPHA", "CHARLIE", "BRAVO"});
  index_on("QTY", dir.file("BYQTY"));
  index_on("NAME", dir.file("NAMES"));
  // Open order is NAMES, then BYQTY; QTY values are DELTA -5, ALPHA 2, CHARLIE -2, BRAVO 5.
  add_index(dir.file("BYQTY"));
  area().go_to(2);
  area().delete_record();
  area().go_to(3);
  area().delete_record();
  // PACK drops ALPHA and CHARLIE and renumbers DELTA to 1 and BRAVO to 2, giving NAMES {2, 1} and
  // BYQTY {1, 2}.
  area().pack();
  EXPECT_EQ(names_in_order(), (std::vector<std::string>{"BRAVO", "DELTA"}));
  EXPECT_EQ(index_entries(*open_indexes(area())[0]), (std::vector<int64_t>{2, 1}));
  EXPECT_EQ(index_entries(*open_indexes(area())[1]), (std::vector<int64_t>{1, 2}));
  area().zap();
  area().go_top();
  EXPECT_TRUE(area().eof());
  for (NtxFile* f : open_indexes(area())) EXPECT_TRUE(index_entries(*f).empty());
  // After ZAP the open index keeps up with new appends.
  area().append_blank();
  area().put_field(0, Value::character("ECHO"));
  EXPECT_EQ(names_in_order(), (std::vector<std::string>{"ECHO"}));
}

TEST_F(IndexTest, RecordFunctionsInAKeySeeTheRecordBeingKeyed) {
  using Entries = std::vector<std::pair<std::string, int64_t>>;
  const auto entries = [](NtxFile& f) {
    Entries out;
    f.for_each([&](std::string_view key, int64_t r) { out.emplace_back(key, r); });
    return out;
  };
  struct Case {
    const char* key;
    Entries want;
  };
  const Case cases[] = {
      {"STR(RECNO(), 3)", {{"  1", 1}, {"  2", 2}, {"  3", 3}, {"  4", 4}, {"  5", 5}}},
      {"STR(10 - RECNO(), 2)", {{" 5", 5}, {" 6", 4}, {" 7", 3}, {" 8", 2}, {" 9", 1}}},
      {"NAME + STR(RECNO(), 2)",
       {{"APPLE      2", 2}, {"APPLE      5", 5}, {"FIG        4", 4}, {"PEAR       1", 1}, {"PEAR       3", 3}}},
      {"IIF(DELETED(), 'D', 'L') + IIF(EOF() .OR. BOF(), 'E', 'R') + STR(RECNO(), 1)",
       {{"DR3", 3}, {"LR1", 1}, {"LR2", 2}, {"LR4", 4}, {"LR5", 5}}},
  };
  // Record 3 is deleted, so the DELETED() case keys it with D; EOF() and BOF() are false for every
  // record being keyed.
  people({"PEAR", "APPLE", "PEAR", "FIG", "APPLE"});
  area().go_to(3);
  area().delete_record();
  for (const Case& c : cases) {
    // Every build starts with the pointer past the end, so keys that show real record numbers come
    // from the record being keyed, not the pointer.
    area().go_to(area().lastrec() + 1);  // the pointer on the phantom record while the keys are made
    index_on(c.key, dir.file("KEYS"));
    EXPECT_EQ(entries(*open_indexes(area())[0]), c.want) << c.key;
  }

  // A changed record keeps the number in its key; PACK renumbers the keys with the records.
  index_on("NAME + STR(RECNO(), 2)", dir.file("KEYS"));
  // FIG becomes APPLE; its key keeps the number 4.
  area().go_to(4);
  area().put_field(0, Value::character("APPLE"));
  area().flush();
  EXPECT_EQ(entries(*open_indexes(area())[0]),
            (Entries{{"APPLE      2", 2}, {"APPLE      4", 4}, {"APPLE      5", 5}, {"PEAR       1", 1}, {"PEAR       3", 3}}));
  // Record 3 (PEAR, deleted) goes; records 4 and 5 become 3 and 4 and their keys are rebuilt with
  // the new numbers.
  area().pack();
  EXPECT_EQ(entries(*open_indexes(area())[0]),
            (Entries{{"APPLE      2", 2}, {"APPLE      3", 3}, {"APPLE      4", 4}, {"PEAR       1", 1}}));
}

TEST_F(IndexTest, FilterAppliesToSeek) {
  people({"ABC", "ABD", "ABE"});
  index_on("NAME", dir.file("NAMES"));
  area().set_filter("NAME <> 'ABC'", [this] { return rtrim(area().get_field(0).text()) != "ABC"; });
  // The filter hides ABC, so the seek lands on ABD, record 2, the first matching key that passes.
  EXPECT_TRUE(seek(Value::character("AB")));
  EXPECT_EQ(area().recno(), 2);
  // A filter that rejects every record makes the seek fail and leaves the area at eof.
  area().set_filter("x", [] { return false; });
  EXPECT_FALSE(seek(Value::character("AB")));
  EXPECT_TRUE(area().eof());
}

}  // namespace
}  // namespace zirm::testing
