// Tables exchanged with independent readers and writers of dBASE III tables from Debian's packages
// (python3-dbfread reads ours, python3-dbf writes tables we read).
#include <gtest/gtest.h>

#include "services/core/dates.h"
#include "services/data/table.h"
#include "services/data/table_fixture.h"
#include "support_lib/memo_readers.h"

namespace zirm::testing {
namespace {

class InteropTest : public TableTest {
 protected:
  std::string dump(const std::string& path) {
    int status = -1;
    const std::string out = python_tool("dbf_dump.py", path, &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }
};

TEST_F(InteropTest, IndependentReaderSeesOurRecordsFlagsAndMemos) {
  const std::string path = make_table("OURS.DBF", sample_fields());
  area().use(path, true);
  append_values({Value::character("ALPHA"), Value::number(12.345), Value::date(julian_from_civil(1999, 12, 31)),
                 Value::logical(true), Value::memo("line one\r\nline two")});
  area().append_blank();
  area().put_field(0, Value::character("BETA"));
  area().put_field(4, Value::memo(std::string(600, 'm')));  // two blocks
  area().delete_record();
  area().append_blank();
  area().put_field(0, Value::character("GAMMA"));  // other fields stay blank
  area().put_field(4, Value::memo("short"));
  area().go_to(1);
  area().put_field(4, Value::memo("replaced in place"));  // reuses its block
  area().close();

  const std::string out = dump(path);
  EXPECT_NE(out.find(" NAME='ALPHA'\tQTY=12.35\tBORN=1999-12-31\tOK=True\tNOTES='replaced in place'\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" NAME='GAMMA'\tQTY=None\tBORN=None\tOK=None\tNOTES='short'\n"), std::string::npos) << out;
  EXPECT_NE(out.find("*NAME='BETA'\tQTY=None\tBORN=None\tOK=None\tNOTES='" + std::string(600, 'm') + "'\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("count=3\n"), std::string::npos) << out;
}

// Memos at the block edges, new and replaced, read alike by python3-dbf (which ends a memo
// at two bytes 26), dbfread and XBase; a replaced memo keeps its block when the text and
// its two end bytes are shorter than a block, and moves to the end of the file otherwise.
TEST_F(InteropTest, MemosAtTheBlockEdgesNewAndReplacedReadAlikeByEveryReader) {
  const std::vector<std::string> texts = memo_texts_at_block_edges();
  const std::vector<FieldDesc> fields = {{"NAME", 'C', 4, 0, 0}, {"NOTES", 'M', 10, 0, 0}};
  const std::string fresh = make_table("FRESH.DBF", fields);
  area().use(fresh, true);
  for (const std::string& t : texts) append_values({Value::character("R"), Value::memo(t)});
  area().close();
  EXPECT_EQ(memos_as_readers_see(fresh), memo_lines_expected("NOTES", texts));
  // The header, then 1 byte in block 1, 509 in block 2, 510 in block 3 (its end bytes
  // fill it), 511 in blocks 4 and 5, 512 in blocks 6 and 7.
  EXPECT_EQ(read_file(dir.file("FRESH.DBT")).size(), 8u * 512);

  // Replaced: over a memo of one block and over one of two blocks.
  for (const size_t old_size : {size_t{5}, size_t{700}}) {
    SCOPED_TRACE(old_size);
    const std::string name = "OVER" + std::to_string(old_size) + ".DBF";
    const std::string path = make_table(name, fields);
    area().use(path, true);
    for (size_t i = 0; i < texts.size(); ++i) {
      append_values({Value::character("R"), Value::memo(std::string(old_size, 'z'))});
    }
    std::vector<std::string> blocks_before;
    for (int64_t r = 1; r <= area().lastrec(); ++r) {
      area().go_to(r);
      blocks_before.push_back(std::string(area().table()->raw(1)));
    }
    for (size_t i = 0; i < texts.size(); ++i) {
      area().go_to(static_cast<int64_t>(i + 1));
      area().put_field(1, Value::memo(texts[i]));
    }
    for (size_t i = 1; i < texts.size(); ++i) {
      area().go_to(static_cast<int64_t>(i + 1));
      const bool kept = std::string(area().table()->raw(1)) == blocks_before[i];
      EXPECT_EQ(kept, texts[i].size() + 2 < 512) << texts[i].size();
    }
    area().close();
    EXPECT_EQ(memos_as_readers_see(path), memo_lines_expected("NOTES", texts));
  }
}

TEST_F(InteropTest, TablesWrittenByAnotherProgramOpenAndRead) {
  const std::string path = dir.file("theirs.dbf");
  int status = -1;
  const std::string made = python_tool("dbf_write.py", path, &status);
  ASSERT_EQ(status, 0) << made;

  area().use(dir.file("THEIRS"), true);  // found whatever the case, ".DBF" added
  ASSERT_TRUE(area().used());
  EXPECT_EQ(area().alias(), "THEIRS");
  EXPECT_EQ(area().lastrec(), 3);
  EXPECT_EQ(area().get_field(0).text(), "ALPHA     ");
  EXPECT_EQ(area().get_field(1).num(), 1.5);
  EXPECT_EQ(area().get_field(2).julian(), julian_from_civil(1991, 3, 15));
  EXPECT_TRUE(area().get_field(3).boolean());
  EXPECT_EQ(area().get_field(4).text(), "first memo");
  area().skip();
  EXPECT_TRUE(area().deleted());
  EXPECT_EQ(area().get_field(1).num(), -2.25);
  EXPECT_EQ(area().get_field(2).julian(), 0);
  area().skip();
  EXPECT_EQ(area().get_field(4).text(), std::string(700, 'x') + "END");
  EXPECT_FALSE(area().get_field(3).boolean());

  // Our changes to their table stay readable by the independent reader.
  area().append_blank();
  area().put_field(0, Value::character("DELTA"));
  area().put_field(4, Value::memo("added here"));
  area().close();
  const std::string out = dump(path);
  EXPECT_NE(out.find("NAME='DELTA'\tQTY=None\tBORN=None\tOK=None\tNOTES='added here'"), std::string::npos) << out;
  EXPECT_NE(out.find("NOTES='" + std::string(700, 'x') + "END'"), std::string::npos) << out;
  EXPECT_NE(out.find("count=4\n"), std::string::npos) << out;
}

TEST_F(InteropTest, PackAndZapLeaveTablesTheReaderOpens) {
  const std::string path = make_table("PACKED.DBF", sample_fields());
  area().use(path, true);
  for (int i = 1; i <= 6; ++i) {
    area().append_blank();
    area().put_field(0, Value::character("R" + std::to_string(i)));
    area().put_field(4, Value::memo("memo " + std::to_string(i)));
    if (i % 2 == 0) area().delete_record();
  }
  area().pack();
  EXPECT_EQ(area().lastrec(), 3);
  EXPECT_EQ(area().recno(), 1);
  EXPECT_EQ(area().get_field(0).text(), "R1        ");
  area().go_bottom();
  EXPECT_EQ(area().get_field(0).text(), "R5        ");
  EXPECT_EQ(area().get_field(4).text(), "memo 5");
  // Readable while the table is still open, and after closing.
  std::string out = dump(path);
  EXPECT_NE(out.find(" NAME='R3'\tQTY=None\tBORN=None\tOK=None\tNOTES='memo 3'\n"), std::string::npos) << out;
  EXPECT_NE(out.find("count=3\n"), std::string::npos) << out;
  area().close();
  EXPECT_NE(dump(path).find("count=3\n"), std::string::npos);

  area().use(path, true);
  area().zap();
  EXPECT_EQ(area().lastrec(), 0);
  EXPECT_TRUE(area().eof());
  out = dump(path);
  EXPECT_NE(out.find("count=0\n"), std::string::npos) << out;
  area().append_blank();
  area().put_field(4, Value::memo("after zap"));
  area().close();
  EXPECT_EQ(read_file(dir.file("PACKED.DBT")).size(), 1024u);  // the memo file started afresh
  EXPECT_NE(dump(path).find("NOTES='after zap'"), std::string::npos);
}

}  // namespace
}  // namespace zirm::testing
