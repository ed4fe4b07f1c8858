// Tables exchanged with independent readers and writers of dBASE III tables from Debian's packages
// (python3-dbfread reads ours, python3-dbf writes tables we read).
#include <gtest/gtest.h>

#include "services/core/dates.h"
#include "services/data/table_fixture.h"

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
