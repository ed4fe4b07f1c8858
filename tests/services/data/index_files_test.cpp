// Index files against the outside world: read by an independent reader, written by
// another program, damaged, and shared between processes.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>

#include "services/data/indexes.h"
#include "services/data/ntx_file.h"
#include "services/data/ntx_format.h"
#include "services/data/table_fixture.h"
#include "support_lib/child_process.h"
#include "support_lib/damaged_files.h"

namespace zirm::testing {
namespace {

// Fixture that builds a one-field table for hand-made or damaged index files, walks it in the
// current order, and classifies the errors raised.
class IndexFilesTest : public TableTest {
 protected:
  // A table with one C 4 field K holding the given keys, closed.
  std::string keyed(const std::vector<std::string>& keys) {
    // Keys become records in vector order, so keyed({"BB", "AA"}) gives record 1 = BB and record 2
    // = AA. The table is closed before returning so each test reopens it with the index it wants.
    const std::string path = make_table("KEYED.DBF", {{"K", 'C', 4, 0, 0}});
    area().use(path, true);
    for (const std::string& k : keys) {
      area().append_blank();
      area().put_field(0, Value::character(k));
    }
    area().close();
    return path;
  }

  std::vector<int64_t> walk() {
    std::vector<int64_t> out;
    // With a controlling index this lists record numbers in key order; eof ends the walk.
    for (area().go_top(); !area().eof(); area().skip()) out.push_back(area().recno());
    return out;
  }

  // Runs fn and tells whether it raised "index file corrupted".
  static bool corrupted(const std::function<void()>& fn) {
    // A RuntimeError of another kind also gives false, and exceptions of other types propagate to
    // the test.
    try {
      fn();
    } catch (const RuntimeError& e) {
      return e.kind() == ErrorKind::IndexCorrupted;
    }
    return false;
  }
};

TEST_F(IndexFilesTest, AnIndependentReaderSeesEveryRecordOnceInKeyOrder) {
  const std::string path = make_table("MANY.DBF", {{"NAME", 'C', 12, 0, 0}, {"QTY", 'N', 7, 2, 0}});
  area().use(path, true);
  // Fixed seed, so names, quantities and updated records repeat from run to run; names can repeat,
  // which puts equal keys in the index.
  std::mt19937 rng(11);
  std::map<int64_t, std::string> names;
  for (int i = 0; i < 3000; ++i) {
    area().append_blank();
    std::string n = "N" + std::to_string(rng() % 100000);
    area().put_field(0, Value::character(n));
    // rng() % 20000 - 10000 lies in -10000..9999, so quantities run from -100.00 to 99.99 and
    // cover negative numeric keys.
    area().put_field(1, Value::number(static_cast<double>(static_cast<int>(rng() % 20000) - 10000) / 100));
    // Padded to the field width because the dump prints stored keys with their trailing blanks.
    n.resize(12, ' ');
    names[area().recno()] = n;
  }
  index_on("NAME", dir.file("BYNAME"));
  // Later changes go through the upkeep rather than the bulk build.
  for (int i = 0; i < 300; ++i) {
    // A record may be picked more than once; the model keeps only its latest name.
    area().go_to(1 + static_cast<int64_t>(rng() % 3000));
    std::string n = "U" + std::to_string(rng() % 1000);
    area().put_field(0, Value::character(n));
    n.resize(12, ' ');
    names[area().recno()] = n;
  }
  index_on("QTY", dir.file("BYQTY"));
  area().close();

  for (const char* file : {"BYNAME.NTX", "BYQTY.NTX"}) {
    int status = -1;
    // stderr is merged into the captured output so a failing dump shows its message in the
    // assertion.
    const std::string out = run_command("/usr/bin/perl " ZIRM_TEST_TOOLS_DIR "/ntx_dump.pl " + dir.file(file) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out.substr(0, 500);
    std::istringstream lines(out);
    std::string line;
    std::set<int64_t> seen;
    std::string previous;
    bool ordered = true;
    bool keys_match = true;
    std::string expr;
    int64_t count = -1;
    while (std::getline(lines, line)) {
      // rfind with position 0 is a prefix test; only lines that are neither count= nor expr= are
      // key/record pairs.
      if (line.rfind("count=", 0) == 0) {
        count = std::stoll(line.substr(6));
        continue;
      }
      if (line.rfind("expr=", 0) == 0) {
        expr = line.substr(5);
        continue;
      }
      const size_t tab = line.find('\t');
      ASSERT_NE(tab, std::string::npos) << line;
      const std::string key = line.substr(0, tab);
      const int64_t recno = std::stoll(line.substr(tab + 1));
      // previous starts empty, so the first key always passes, and <= accepts runs of equal keys.
      ordered = ordered && previous <= key;
      previous = key;
      seen.insert(recno);
      // Only BYNAME keys are compared with the model; BYQTY holds encoded numeric keys, which are
      // checked for order only.
      if (std::string(file) == "BYNAME.NTX") keys_match = keys_match && names[recno] == key;
    }
    EXPECT_EQ(count, 3000) << file;
    // A set of 3000 numbers whose least is 1 and greatest is 3000 holds each record exactly once.
    EXPECT_EQ(seen.size(), 3000u) << file;
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), 3000);
    EXPECT_TRUE(ordered) << file;
    EXPECT_TRUE(keys_match) << file;
    EXPECT_EQ(expr, std::string(file) == "BYNAME.NTX" ? "NAME" : "QTY");
  }
}

TEST_F(IndexFilesTest, AnIndexWrittenElsewhereOpensSeeksAndIsKeptUp) {
  const std::string path = keyed({"BB", "AA", "CC", "AA", "DD", "BB"});
  // Two leaves under a root; equal keys not in record order; a lower-case expression.
  std::string file = ntx_header(3 * 1024, "k");
  file += ntx_page({{0, 4, "AA  "}, {0, 2, "AA  "}, {0, 6, "BB  "}}, 0);
  file += ntx_page({{0, 3, "CC  "}, {0, 5, "DD  "}}, 0);
  file += ntx_page({{1024, 1, "BB  "}}, 2048);
  write_file(dir.file("OTHER.NTX"), file);

  area().use(path, true);
  set_index(dir.file("other"));
  // The expression is returned as stored, lower case included.
  EXPECT_EQ(indexkey(0), "k");
  EXPECT_EQ(walk(), (std::vector<int64_t>{4, 2, 6, 1, 3, 5}));
  // The first BB in index order is record 6 in the left leaf; the next skip climbs to the root's
  // record 1.
  EXPECT_TRUE(seek(Value::character("BB")));
  EXPECT_EQ(area().recno(), 6);
  area().skip();
  EXPECT_EQ(area().recno(), 1);
  // "C" matches CC as a prefix, landing on record 3.
  EXPECT_TRUE(seek(Value::character("C")));
  EXPECT_EQ(area().recno(), 3);
  area().go_bottom();
  area().skip(-1);
  EXPECT_EQ(area().recno(), 3);

  // Record 2's entry sits after record 4's: it is still found, and moved.
  area().go_to(2);
  area().put_field(0, Value::character("EE"));
  area().go_to(4);
  area().put_field(0, Value::character("A"));
  EXPECT_EQ(walk(), (std::vector<int64_t>{4, 6, 1, 3, 5, 2}));
  std::vector<int64_t> entries;
  // Reading the file's entries directly confirms the stored tree changed, not only the navigation.
  open_indexes(area()).front()->for_each([&](std::string_view, int64_t r) { entries.push_back(r); });
  EXPECT_EQ(entries, (std::vector<int64_t>{4, 6, 1, 3, 5, 2}));
}

// A page read from another writer's layout (entries in reverse behind their slots) and
// changed is written in this program's layout: the count, every slot of the page in
// order, the entries in key order behind them, the child after the last, zeros beyond.
TEST_F(IndexFilesTest, AChangedPageIsWrittenInTheStoredLayout) {
  const std::string path = keyed({"BB", "AA"});
  write_file(dir.file("OTHER.NTX"), ntx_header(1024, "K") + ntx_page({{0, 2, "AA  "}, {0, 1, "BB  "}}, 0));
  area().use(path, true);
  set_index(dir.file("other"));
  area().append_blank();
  area().put_field(0, Value::character("AB"));
  area().close();

  // The expected page is rebuilt from the format helpers: count 3, max_keys + 1 slots each
  // pointing at base + item * i, then the three entries (child 0, record, key) in key order, zeros
  // after.
  const int max_keys = ntx::max_keys_of(4);
  const size_t item = 4 + ntx::kEntryOverhead;
  const size_t base = ntx::entries_base(max_keys);
  std::string page(ntx::kPageSize, '\0');
  page.replace(0, 2, le16(3));
  for (int i = 0; i <= max_keys; ++i) page.replace(2 + 2 * static_cast<size_t>(i), 2, le16(static_cast<int>(base + item * i)));
  const std::vector<std::pair<uint32_t, std::string>> entries = {{2, "AA  "}, {3, "AB  "}, {1, "BB  "}};
  for (size_t i = 0; i < entries.size(); ++i) {
    page.replace(base + item * i, item, le32(0) + le32(entries[i].first) + entries[i].second);
  }
  const std::string file = read_file(dir.file("OTHER.NTX"));
  // Header plus one page: three four-byte keys fit in the root leaf without a split.
  ASSERT_EQ(file.size(), 2 * ntx::kPageSize);
  EXPECT_EQ(file.substr(ntx::kPageSize), page);
}

TEST_F(IndexFilesTest, DamagedFilesAreReportedNeverFollowed) {
  const std::string path = keyed({"BB", "AA", "CC"});
  const std::string good_leaf = ntx_page({{0, 2, "AA  "}, {0, 1, "BB  "}, {0, 3, "CC  "}}, 0);
  struct Case {
    const char* name;
    std::string bytes;
  };
  // An entry count far above what a page can hold.
  std::string bad_count = good_leaf;
  bad_count.replace(0, 2, le16(500));
  std::string bad_slot = good_leaf;
  bad_slot.replace(2, 2, le16(1020));
  // First entry has a child, the second has none, so one page is part leaf, part inner page.
  std::string half_children = ntx_page({{2048, 2, "AA  "}, {0, 1, "BB  "}}, 0);
  const Case cases[] = {
      {"signature", le16(7) + ntx_header(1024, "K").substr(2) + good_leaf},
      {"root past the end", ntx_header(8 * 1024, "K") + good_leaf},
      {"root not on a page", ntx_header(1000, "K") + good_leaf},
      {"no expression", ntx_header(1024, "") + good_leaf},
      {"key size against item size", ntx_header(1024, "K").replace(12, 2, le16(99)) + good_leaf},
      {"truncated", ntx_header(1024, "K") + good_leaf.substr(0, 600)},
      {"entry count", ntx_header(1024, "K") + bad_count},
      {"slot outside the page", ntx_header(1024, "K") + bad_slot},
      {"child is its own page", ntx_header(1024, "K") + ntx_page({{1024, 2, "AA  "}}, 1024)},
      {"children loop", ntx_header(1024, "K") + ntx_page({{2048, 2, "AA  "}}, 2048) + ntx_page({{1024, 1, "BB  "}}, 1024)},
      {"two entries lead to one page", ntx_header(1024, "K") + ntx_page({{2048, 2, "BB  "}}, 2048) + good_leaf},
      {"leaf and inner page mixed", ntx_header(1024, "K") + half_children + good_leaf},
  };
  // Any step of the sequence raising IndexCorrupted passes the case; every case reuses BAD.NTX and
  // reopens the table, and the area is closed after the exception as well.
  for (const Case& c : cases) {
    write_file(dir.file("BAD.NTX"), c.bytes);
    area().use(path, true);
    const bool reported = corrupted([&] {
      set_index(dir.file("BAD"));
      walk();
      seek(Value::character("CC"));
      area().go_bottom();
      area().skip(-1);
      area().append_blank();
      area().put_field(0, Value::character("ZZ"));
      area().flush();
    });
    EXPECT_TRUE(reported) << c.name;
    area().close();
  }
}

TEST_F(IndexFilesTest, AnIndexThatDisagreesWithItsTableIsWalkedOnce) {
  const std::string path = keyed({"BB", "AA", "CC"});
  // The inner entry says record 2 holds BB; the table says AA.
  std::string file = ntx_header(1024, "K");
  // Root at 1024: entry BB/record 2 with left child 2048 (AA/record 3) and last child 3072
  // (CC/record 1).
  file += ntx_page({{2048, 2, "BB  "}}, 3 * 1024);
  file += ntx_page({{0, 3, "AA  "}}, 0);
  file += ntx_page({{0, 1, "CC  "}}, 0);
  write_file(dir.file("STALE.NTX"), file);
  area().use(path, true);
  set_index(dir.file("STALE"));
  // The walk follows the index's entries rather than record 2's current key, so record 2 is
  // neither repeated nor skipped.
  EXPECT_EQ(walk(), (std::vector<int64_t>{3, 2, 1}));
  std::vector<int64_t> back;
  for (area().go_bottom(); !area().bof(); area().skip(-1)) back.push_back(area().recno());
  EXPECT_EQ(back, (std::vector<int64_t>{1, 2, 3}));
}

// Two processes replace key fields and append records of one shared indexed table, each
// under its record locks; afterwards the index holds every record once, in key order,
// with the key each record holds.
TEST_F(IndexFilesTest, TwoStationsKeepASharedIndexConsistent) {
  // Four records indexed on K, then closed so both stations open the table shared.
  const std::string path = keyed({"M000", "M001", "M002", "M003"});
  area().use(path, true);
  index_on("K", dir.file("SHARED"));
  area().close();

  // Each station runs in a child process: shared open, its own seed, and keys starting with a
  // different letter per seed, so the stations' keys never clash.
  const auto station = [&](int seed) {
    workareas().close_all();
    WorkArea& a = workareas().current();
    a.use(path);
    set_index(dir.file("SHARED"));
    std::mt19937 rng(static_cast<unsigned>(seed));
    for (int i = 0; i < 2000; ++i) {
      const std::string key = std::string(1, static_cast<char>('A' + seed)) + std::to_string(rng() % 1000);
      if (rng() % 3 == 0) {
        a.append_blank();
        // A failed append sets neterr and leaves nothing to write, so the iteration is dropped.
        if (neterr()) continue;
      } else {
        // std::max keeps the modulus at least 1, so an empty count never divides by zero; the lock
        // is retried every millisecond until taken.
        a.go_to(1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(std::max<int64_t>(1, a.lastrec()))));
        while (!a.lock()) sleep_ms(1);
      }
      a.put_field(0, Value::character(key));
      a.unlock();
      // Walk a little in key order, as a browse would.
      a.skip(static_cast<int64_t>(rng() % 5) - 2);
    }
    a.close();
    return 0;
  };
  // Both children start before either is waited on, so their changes interleave; a nonzero exit
  // fails the test.
  Child stations[] = {Child([&] { return station(0); }), Child([&] { return station(1); })};
  for (Child& s : stations) ASSERT_EQ(s.wait(), 0);

  area().use(path, true);
  set_index(dir.file("SHARED"));
  std::vector<std::pair<std::string, int64_t>> entries;
  open_indexes(area()).front()->for_each([&](std::string_view k, int64_t r) { entries.emplace_back(std::string(k), r); });
  std::vector<std::pair<std::string, int64_t>> want;
  // The expected index is every record's stored key with its number, sorted by key then record.
  for (int64_t r = 1; r <= area().lastrec(); ++r) {
    area().go_to(r);
    want.emplace_back(area().get_field(0).text(), r);
  }
  std::sort(want.begin(), want.end());
  // More than 100 records shows that appends from the stations took place.
  EXPECT_GT(area().lastrec(), 100);
  EXPECT_TRUE(entries == want) << entries.size() << " entries for " << want.size() << " records";
}

}  // namespace
}  // namespace zirm::testing
