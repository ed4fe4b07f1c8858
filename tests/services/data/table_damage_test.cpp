// Damaged files and failing writes: a clear error or the documented result, never a
// crash, a hang, or a write reported as done that was not.
#include <gtest/gtest.h>

#include <filesystem>

#include "services/core/memvars.h"
#include "services/data/file_formats.h"
#include "services/data/memvar_file.h"
#include "services/data/record_scope.h"
#include "services/data/table_fixture.h"
#include "support_lib/short_writes.h"

namespace zirm::testing {
namespace {

class DamagedTableTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    path = make_table("GOOD.DBF", sample_fields());
    area().use(path, true);
    for (const char* name : {"ONE", "TWO", "THREE"}) {
      area().append_blank();
      area().put_field(0, Value::character(name));
      area().put_field(4, Value::memo(std::string("memo of ") + name));
    }
    area().close();
    good = read_file(path);
  }

  // Opens a damaged copy; the area must either hold it or stay empty without an error.
  void open_copy(const std::string& bytes) {
    const std::string copy = dir.file("BAD.DBF");
    write_file(copy, bytes);
    std::filesystem::copy_file(dir.file("GOOD.DBT"), dir.file("BAD.DBT"),
                               std::filesystem::copy_options::overwrite_existing);
    area().use(copy, true);
  }

  std::string path;
  std::string good;
};

TEST_F(DamagedTableTest, FilesThatAreNoTableLeaveTheAreaEmpty) {
  std::string no_terminator = good.substr(0, 194);
  no_terminator[192] = 'X';
  std::string wrong_version = good;
  wrong_version[0] = 0x04;
  std::string header_too_long = good;
  header_too_long[8] = '\xff';
  header_too_long[9] = '\x7f';
  std::string short_records = good;
  short_records[10] = 5;  // record length below the sum of the fields
  short_records[11] = 0;
  std::string zero_length_field = good;
  zero_length_field[32 + 16] = 0;
  std::string garbage(300, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919 + 13) & 0xFF);
  garbage[0] = 0x42;
  const std::pair<const char*, std::string> cases[] = {
      {"empty file", ""},
      {"truncated header", good.substr(0, 20)},
      {"truncated descriptors", good.substr(0, 100)},
      {"no terminator", no_terminator},
      {"wrong version", wrong_version},
      {"header length past the file", header_too_long},
      {"record length too small", short_records},
      {"zero-length field", zero_length_field},
      {"garbage", garbage},
  };
  for (const auto& [what, bytes] : cases) {
    open_copy(bytes);
    EXPECT_FALSE(area().used()) << what;
    EXPECT_TRUE(area().eof()) << what;
  }
}

TEST_F(DamagedTableTest, CountLargerThanTheFileOpensWithTheRecordsItHolds) {
  std::string bytes = good;
  bytes[4] = 100;  // the header claims 100 records
  bytes.resize(bytes.size() - 1 - 20);  // the end mark and part of the last record lost
  open_copy(bytes);
  ASSERT_TRUE(area().used());
  EXPECT_EQ(area().lastrec(), 2);
  area().go_bottom();
  EXPECT_EQ(area().get_field(0).text(), "TWO       ");
  area().skip();
  EXPECT_TRUE(area().eof());
}

TEST_F(DamagedTableTest, MemoPointerPastTheEndReadsEmpty) {
  std::string bytes = good;
  // Record 1's memo field (the last 10 bytes of the record) points far past the end.
  bytes.replace(194 + 36 - 10, 10, "     99999");
  open_copy(bytes);
  ASSERT_TRUE(area().used());
  EXPECT_EQ(area().get_field(4).text(), "");
  area().skip();
  EXPECT_EQ(area().get_field(4).text(), "memo of TWO");
}

// Whether a memo can be read whole, for each kind of damage to the pointer or the memo
// file; the records whose memos were not touched stay whole.
TEST_F(DamagedTableTest, MemoIntactTellsADamagedMemoFromAWholeOne) {
  const std::string memo = read_file(dir.file("GOOD.DBT"));
  const size_t pointer = 194 + 36 - 10;  // record 1's memo field
  struct Case {
    const char* name;
    std::string table;
    std::string memo;
    bool first_intact;
  };
  std::string blank_pointer = good;
  blank_pointer.replace(pointer, 10, std::string(10, ' '));
  std::string zero_pointer = good;
  zero_pointer.replace(pointer, 10, "         0");
  std::string past_end = good;
  past_end.replace(pointer, 10, "     99999");
  std::string not_a_number = good;
  not_a_number.replace(pointer, 10, "   12x4   ");
  std::string too_large = good;
  too_large.replace(pointer, 10, "9999999999");
  std::string no_end_byte = memo;
  for (size_t i = 512; i < no_end_byte.size(); ++i) {
    if (no_end_byte[i] == '\x1A') no_end_byte[i] = 'Z';
  }
  const Case cases[] = {
      {"whole", good, memo, true},
      {"blank pointer (no memo)", blank_pointer, memo, true},
      {"zero pointer (no memo)", zero_pointer, memo, true},
      {"pointer past the end", past_end, memo, false},
      {"pointer not a number", not_a_number, memo, false},
      {"pointer beyond any memo file", too_large, memo, false},
      {"memo file cut to nothing", good, "", false},
      {"memo file cut inside the first memo", good, memo.substr(0, 520), false},
      {"memos without their end byte", good, no_end_byte, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir.file("BAD.DBF"), c.table);
    write_file(dir.file("BAD.DBT"), c.memo);
    area().use(dir.file("BAD.DBF"), true);
    ASSERT_TRUE(area().used());
    EXPECT_EQ(area().table()->memo_intact(4), c.first_intact);
    // A damaged memo reads as what is left of it, never more than the file holds.
    EXPECT_LE(area().get_field(4).text().size(), c.memo.size());
    area().close();
  }
}

// COPY TO over every kind of damaged memo pointer and memo: each is counted, copied as what
// can be read of it, and a memo without its end byte stops at the next memo in use or
// after 65,535 bytes, never running on over the rest of the memo file.
TEST_F(DamagedTableTest, CopyCountsDamagedMemosAndCutsAMemoWithoutItsEndByte) {
  const std::string table = make_table("MEMOS.DBF", sample_fields());
  area().use(table, true);
  const std::string long_memo(700, 'L');
  for (const std::string& text : {std::string("kept"), std::string("negative"), std::string("letters"),
                                  std::string("past the end"), long_memo, std::string("last")}) {
    area().append_blank();
    area().put_field(0, Value::character(text.substr(0, 8)));
    area().put_field(4, Value::memo(text));
  }
  area().close();
  std::string bytes = read_file(table);
  std::string memo = read_file(dir.file("MEMOS.DBT"));
  const size_t record_len = 36;
  const auto pointer_at = [&](int recno) { return 194 + (recno - 1) * record_len + record_len - 10; };
  const auto block_of = [&](int recno) { return std::stoul(bytes.substr(pointer_at(recno), 10)); };
  bytes.replace(pointer_at(2), 10, "        -2");
  bytes.replace(pointer_at(3), 10, "   ab12   ");
  bytes.replace(pointer_at(4), 10, "     40000");
  // The long memo loses its end bytes: it runs into the last memo's first block. The last
  // memo loses its own and a megabyte follows it.
  const size_t long_start = block_of(5) * 512, last_start = block_of(6) * 512;
  const auto drop_end_bytes = [&](size_t from, size_t to) {
    ASSERT_EQ(memo[from], '\x1A');
    for (size_t i = from; i < to; ++i) {
      if (memo[i] == '\x1A') memo[i] = ' ';
    }
  };
  drop_end_bytes(long_start + long_memo.size(), last_start);
  memo.resize(last_start + 512, '\0');
  drop_end_bytes(last_start + 4, last_start + 512);
  memo.append(1 << 20, 'x');
  write_file(table, bytes);
  write_file(dir.file("MEMOS.DBT"), memo);

  area().use(table, true);
  const std::vector<bool> intact = {true, false, false, false, false, false};
  for (int r = 1; r <= 6; ++r) {
    area().go_to(r);
    EXPECT_EQ(area().table()->memo_intact(4), intact[static_cast<size_t>(r - 1)]) << r;
  }
  EXPECT_EQ(copy_to(dir.file("COPY")), 5);
  area().close();

  // The independent reader sees the copy's memos: the sound one whole, the ones whose
  // pointer is damaged empty, the ones without end byte cut where they end now.
  const std::string lengths = run_command(
      "/usr/bin/python3 -c \"from dbfread import DBF; t = DBF('" + dir.file("COPY.DBF") +
      "', encoding='cp437'); print(' '.join(str(len(r['NOTES'] or '')) for r in t)); "
      "print(list(t)[0]['NOTES'])\" 2>&1");
  const std::string cut_long = std::to_string(last_start - long_start);
  EXPECT_EQ(lengths, "4 0 0 0 " + cut_long + " 65535\nkept\n");
  EXPECT_LT(std::filesystem::file_size(dir.file("COPY.DBT")), 70u * 1024);
}

TEST_F(DamagedTableTest, MissingMemoFileIsAnOpenError) {
  std::filesystem::remove(dir.file("GOOD.DBT"));
  try {
    area().use(path);
    ADD_FAILURE() << "no open error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::OpenError);
    EXPECT_EQ(e.info().dos_error, 2);
    EXPECT_NE(e.info().name.find("GOOD.DBT"), std::string::npos);
  }
  EXPECT_FALSE(area().used());
}

TEST_F(DamagedTableTest, MissingTableAndMissingDirectoryGiveTheirDosCodes) {
  const std::pair<std::string, int> cases[] = {{dir.file("NOSUCH.DBF"), 2}, {dir.file("NODIR/X.DBF"), 3}};
  for (const auto& [name, code] : cases) {
    try {
      area().use(name);
      ADD_FAILURE() << name;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.info().dos_error, code) << name;
      EXPECT_FALSE(neterr());
    }
  }
}

class DiskFullTest : public DamagedTableTest {
 protected:
  void SetUp() override {
    DamagedTableTest::SetUp();
    set_filesystem(&fs);
  }
  void TearDown() override {
    DamagedTableTest::TearDown();
    set_filesystem(nullptr);
  }
  testing::ShortWriteFileSystem fs;
};

TEST_F(DiskFullTest, AShortRecordWriteIsNeverPassedOverSilently) {
  area().use(path, true);
  area().put_field(0, Value::character("CHANGED"));
  fs.fail_nth_write(1);
  try {
    area().skip();
    ADD_FAILURE() << "the failed write passed silently";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::DiskFull);
    EXPECT_EQ(e.info().dos_error, kDosDiskFull);
  }
  EXPECT_EQ(fs.failures(), 1);
}

TEST_F(DiskFullTest, TheQuestionDecidesWhetherToCarryOn) {
  for (bool answer : {true, false}) {
    int asked = 0;
    set_disk_full_handler([&] {
      ++asked;
      return answer;
    });
    area().use(path, true);
    area().put_field(0, Value::character("CHANGED"));
    fs.fail_nth_write(1);
    bool raised = false;
    try {
      area().skip();
    } catch (const RuntimeError& e) {
      raised = e.kind() == ErrorKind::DiskFull;
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(raised, !answer);
    area().close();
  }
}

TEST_F(DiskFullTest, FailedPackOrZapLeavesTheOldTable) {
  area().use(path, true);
  area().go_to(2);
  area().delete_record();
  area().close();
  const std::string before = read_file(path);
  const std::string memo_before = read_file(dir.file("GOOD.DBT"));
  const std::pair<const char*, void (WorkArea::*)()> ops[] = {{"pack", &WorkArea::pack}, {"zap", &WorkArea::zap}};
  for (const auto& [what, op] : ops) {
    for (int nth : {1, 2, 3}) {
      area().use(path, true);
      fs.fail_nth_write(nth);
      bool raised = false;
      try {
        (area().*op)();
      } catch (const RuntimeError& e) {
        raised = e.kind() == ErrorKind::DiskFull;
      }
      fs.fail_nth_write(0);
      const int64_t count = area().lastrec();
      area().close();
      if (raised) {
        // Nothing was reported done, and the table and memo file are the old ones (ZAP's
        // new memo file waits beside them until both take their names together).
        EXPECT_EQ(count, 3) << what << " " << nth;
        EXPECT_EQ(read_file(path), before) << what << " " << nth;
        EXPECT_EQ(read_file(dir.file("GOOD.DBT")), memo_before) << what << " " << nth;
      } else {
        // Every write of the operation went through before the failing one was reached.
        EXPECT_NE(read_file(path), before) << what << " " << nth;
      }
      write_file(path, before);
      write_file(dir.file("GOOD.DBT"), memo_before);
    }
  }
  // No half-made replacement is left behind.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);
}

TEST_F(DiskFullTest, FailedSaveKeepsTheOldMemoryFile) {
  memvars().release_all();
  memvars().assign("D_A", Value::character("old"));
  const std::string mem = dir.file("CONF.CFG");
  SAVE(mem, "D_*");
  const std::string before = read_file(mem);
  memvars().assign("D_A", Value::character("new value"));
  fs.fail_nth_write(1);
  EXPECT_THROW(SAVE(mem, "D_*"), RuntimeError);
  EXPECT_EQ(read_file(mem), before);
  memvars().release_all();
}

}  // namespace
}  // namespace zirm::testing
