// The catalogue of damaged files (support_lib/damaged_files.h), run case by case: each
// gives its clear error or its documented reading, never a crash, a hang, or damage
// followed silently. The fuzz targets start from the same files.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/command_runner.h"
#include "services/core/memvars.h"
#include "services/data/indexes.h"
#include "services/data/memvar_file.h"
#include "services/data/table_fixture.h"
#include "support_lib/damaged_files.h"

namespace zirm::testing {
namespace {

const char* outcome_name(Outcome o) {
  switch (o) {
    case Outcome::NotOpened: return "not opened";
    case Outcome::OpenError: return "open error";
    case Outcome::Opens: return "opens";
    case Outcome::MemoDamaged: return "memo damaged";
    case Outcome::IndexCorrupted: return "index file corrupted";
    case Outcome::IndexKept: return "index kept";
    case Outcome::Restored: return "restored";
  }
  return "?";
}

class DamageCatalogueTest : public TableTest {
 protected:
  // The records of the area in its order, reading every field of each.
  std::vector<int64_t> walk() {
    std::vector<int64_t> out;
    for (area().go_top(); !area().eof() && out.size() < 1000; area().skip()) {
      for (int i = 0; i < area().fcount(); ++i) (void)area().get_field(i);
      out.push_back(area().recno());
    }
    return out;
  }

  void run_table_case(const DamageCase& c) {
    const std::string table = dir.file("BAD.DBF");
    const std::string memo = dir.file("BAD.DBT");
    write_file(table, c.file == DamagedFile::Table ? c.bytes : sound_table());
    write_file(memo, c.file == DamagedFile::Memo ? c.bytes : sound_memo());
    if (c.file == DamagedFile::Memo && c.outcome == Outcome::OpenError) std::filesystem::remove(memo);
    bool open_error = false;
    try {
      area().use(table, true);
    } catch (const RuntimeError& e) {
      open_error = e.kind() == ErrorKind::OpenError;
      EXPECT_EQ(e.info().dos_error, c.number);
    }
    EXPECT_EQ(open_error, c.outcome == Outcome::OpenError);
    if (c.outcome == Outcome::NotOpened || c.outcome == Outcome::OpenError) {
      EXPECT_FALSE(area().used());
      return;
    }
    ASSERT_TRUE(area().used());
    EXPECT_EQ(area().lastrec(), c.number);
    EXPECT_EQ(area().fcount(), c.fields);
    EXPECT_EQ(static_cast<int64_t>(walk().size()), c.number);
    if (c.outcome == Outcome::MemoDamaged) {
      const size_t memo_size = std::filesystem::file_size(memo);
      area().go_to(1);
      EXPECT_FALSE(area().table()->memo_intact(4));
      EXPECT_LE(area().get_field(4).text().size(), memo_size);
      area().go_to(2);
      if (c.file == DamagedFile::Table) {
        EXPECT_TRUE(area().table()->memo_intact(4));
        EXPECT_EQ(area().get_field(4).text(), "memo of TWO");
      }
    } else if (c.fields == 5 && c.number >= 2) {
      // New memos go after those in the file, whatever the memo header says.
      area().go_to(2);
      const std::string second = area().get_field(4).text();
      const std::string long_text(700, 'x');
      area().go_to(1);
      area().put_field(4, Value::memo(long_text));
      area().close();
      area().use(table, true);
      area().go_to(1);
      EXPECT_EQ(area().get_field(4).text(), long_text);
      area().go_to(2);
      EXPECT_EQ(area().get_field(4).text(), second);
      EXPECT_LT(std::filesystem::file_size(memo), 64u * 1024u);
    }
    // Closed and opened again, the table reads the same.
    area().close();
    area().use(table, true);
    EXPECT_EQ(area().lastrec(), c.number);
    area().close();
  }

  void run_index_case(const DamageCase& c) {
    const std::string table = dir.file("KEYED.DBF");
    write_file(table, sound_keyed_table());
    write_file(dir.file("BAD.NTX"), c.bytes);
    area().use(table, true);
    bool corrupted = false;
    std::vector<int64_t> order;
    try {
      set_index(dir.file("BAD"));
      walk();
      seek(Value::character("CC"));
      area().go_bottom();
      area().skip(-1);
      area().append_blank();
      area().put_field(0, Value::character("ZZ"));
      area().flush();
      order = walk();
    } catch (const RuntimeError& e) {
      corrupted = e.kind() == ErrorKind::IndexCorrupted;
      EXPECT_TRUE(corrupted) << e.what();
    }
    EXPECT_EQ(corrupted, c.outcome == Outcome::IndexCorrupted);
    if (c.outcome == Outcome::IndexKept) {
      EXPECT_EQ(order, (std::vector<int64_t>{2, 1, 3, 4}));
      // Enough keys to split pages, which takes pages from the free list.
      for (int i = 0; i < 150; ++i) {
        area().append_blank();
        area().put_field(0, Value::character("Y" + std::to_string(100 + i)));
      }
      area().flush();
      std::vector<int64_t> want = {2, 1, 3};
      for (int64_t r = 5; r <= 154; ++r) want.push_back(r);
      want.push_back(4);
      EXPECT_EQ(walk(), want);
      EXPECT_LT(std::filesystem::file_size(dir.file("BAD.NTX")), 16u * 1024u);
    }
    area().close();
  }

  void run_memvar_case(const DamageCase& c) {
    const std::string file = dir.file("BAD.MEM");
    write_file(file, c.bytes);
    memvars().release_all();
    RESTORE(file);
    int64_t restored = 0;
    memvars().for_each_visible([&](const std::string&, const Value&) { ++restored; });
    EXPECT_EQ(restored, c.number);
    memvars().release_all();
  }
};

TEST_F(DamageCatalogueTest, EveryDamagedFileGivesItsResult) {
  const std::vector<DamageCase> cases = damage_catalogue();
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name + " (" + outcome_name(c.outcome) + ")");
    switch (c.file) {
      case DamagedFile::Table:
      case DamagedFile::Memo: run_table_case(c); break;
      case DamagedFile::Index: run_index_case(c); break;
      case DamagedFile::MemoryVariables: run_memvar_case(c); break;
    }
  }
}

// The sound files the cases start from read whole: a case fails for its damage alone.
TEST_F(DamageCatalogueTest, TheSoundFilesReadWhole) {
  run_table_case({"sound table", DamagedFile::Table, sound_table(), Outcome::Opens, 3, 5});
  run_index_case({"sound index", DamagedFile::Index, sound_index(), Outcome::IndexKept, 3, 1});
  run_memvar_case({"sound variables", DamagedFile::MemoryVariables, sound_memory_variables(), Outcome::Restored, 4, 0});
  std::string out = python_tool("dbf_dump.py", dir.file("BAD.DBF"));
  EXPECT_NE(out.find("THREE"), std::string::npos) << out;
}

// A table killed after appends it made while shared holds more records than its header
// says: they are read from the file's length, and the next exclusive open mends the
// header so that another reader sees them too.
TEST_F(DamageCatalogueTest, RecordsBeyondTheHeaderCountAreKeptAndTheCountMended) {
  std::string bytes = sound_table();
  bytes.replace(4, 4, le32(1));
  const std::string table = dir.file("BAD.DBF");
  write_file(table, bytes);
  write_file(dir.file("BAD.DBT"), sound_memo());
  area().use(table, true);
  EXPECT_EQ(area().lastrec(), 3);
  area().close();
  EXPECT_EQ(read_file(table).substr(4, 4), le32(3));
  EXPECT_EQ(read_file(table).size(), sound_table().size());
  const std::string out = python_tool("dbf_dump.py", table);
  EXPECT_NE(out.find("THREE"), std::string::npos) << out;

  // Opened shared, the table reads them as well and an append goes after them.
  write_file(table, bytes);
  area().use(table, false);
  EXPECT_EQ(area().lastrec(), 3);
  area().append_blank();
  EXPECT_EQ(area().recno(), 4);
  area().close();
  area().use(table, true);
  area().go_to(3);
  EXPECT_EQ(area().get_field(0).text(), "THREE     ");
  EXPECT_EQ(area().lastrec(), 4);
}

// What a kill leaves at the end of a table, put right by an open that holds the table
// alone and left as it is by a shared open: a record written in part after the last whole
// one is cut, the end mark goes back, the header's count becomes the records the file
// holds. A whole table without an end mark is left as it is.
TEST_F(DamageCatalogueTest, AnExclusiveOpenCutsAPartWrittenRecordAndPutsTheEndMarkBack) {
  const std::string good = sound_table();
  const std::string whole = good.substr(0, good.size() - 1);  // the records, no end mark
  const int reclen = static_cast<unsigned char>(good[10]) | (static_cast<unsigned char>(good[11]) << 8);
  struct Case {
    const char* what;
    std::string left;
  } cases[] = {
      {"part of a record, no end mark", whole + std::string(static_cast<size_t>(reclen / 2), 'x')},
      {"part of a record after the end mark", good + std::string(3, 'x')},
      {"count behind, no end mark", whole.substr(0, 4) + le32(1) + whole.substr(8)},
      {"count behind, part of a record", good.substr(0, 4) + le32(2) + whole.substr(8) + " PAR"},
  };
  const std::string table = dir.file("CUT.DBF");
  write_file(dir.file("CUT.DBT"), sound_memo());
  for (const Case& c : cases) {
    write_file(table, c.left);
    area().use(table, false);  // shared: nothing is changed
    EXPECT_EQ(area().lastrec(), 3) << c.what;
    area().close();
    EXPECT_EQ(read_file(table), c.left) << c.what;
    area().use(table, true);
    EXPECT_EQ(area().lastrec(), 3) << c.what;
    // Put right at the open, before anything else is done.
    const std::string mended = read_file(table);
    area().close();
    EXPECT_EQ(mended.substr(4, 4), le32(3)) << c.what;
    EXPECT_EQ(mended.size(), good.size()) << c.what;
    EXPECT_EQ(mended.back(), '\x1a') << c.what;
    EXPECT_EQ(mended.substr(32), good.substr(32)) << c.what;
  }
  // A whole table without its end mark is another writer's habit, not damage.
  write_file(table, whole);
  area().use(table, true);
  area().close();
  EXPECT_EQ(read_file(table), whole);
}

// Every case's bytes are in the seed corpus of the fuzz target that reads that kind of
// file. ZIRM_WRITE_SEEDS=1 writes them there.
TEST_F(DamageCatalogueTest, TheFuzzSeedCorporaHoldEveryCase) {
  const std::filesystem::path seeds = std::filesystem::path(ZIRM_TEST_TOOLS_DIR) / ".." / ".." / "fuzz" / "seeds";
  const bool write = environment_variable("ZIRM_WRITE_SEEDS").value_or("") == "1";
  for (const DamageCase& c : damage_catalogue()) {
    const char* target = c.file == DamagedFile::Index ? "fuzz_index" : "fuzz_tables";
    const std::string path = (seeds / target / ("damaged-" + case_slug(c.name))).string();
    if (write) write_file(path, c.bytes);
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(read_file(path), c.bytes) << path;
  }
}

}  // namespace
}  // namespace zirm::testing
