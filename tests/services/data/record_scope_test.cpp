/*
 * Tests the record-scope commands over tables in a work area. These are COPY TO and SORT TO into
 * tables and text, APPEND FROM tables and SDF or delimited text, structure tables, LOCATE, DELETE
 * FOR and filters. The fixture builds small tables through make_table and area(). Results are read
 * back either as raw record bytes after the header or as names through a separate work area, so
 * the area under test keeps its position. Some tests add a second process holding a file, a file
 * system that fails writes, or random texts checked against a byte-level model of the line rules.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "platform/files.h"
#include "services/core/dates.h"
#include "services/data/file_formats.h"
#include "services/data/indexes.h"
#include "services/data/record_scope.h"
#include "services/data/table_fixture.h"
#include "services/data/text_append_check.h"
#include "services/data/text_formats.h"
#include "services/expr/expr.h"
#include "support_lib/child_process.h"
#include "support_lib/memo_readers.h"
#include "support_lib/short_writes.h"

namespace zirm::testing {
namespace {

class RecordScopeTest : public TextAppendTest {
 protected:
  // NAME C 3, QTY N 4, OK L, opened exclusive, with the given rows (a "*" before a name
  // marks the record deleted).
  std::string small(const std::vector<std::tuple<std::string, double, bool>>& rows, const char* file = "SRC.DBF") {
    const std::string path = make_table(file, {{"NAME", 'C', 3, 0, 0}, {"QTY", 'N', 4, 0, 0}, {"OK", 'L', 1, 0, 0}});
    area().use(path, true);
    for (const auto& [name, qty, ok] : rows) {
      area().append_blank();
      // The leading star is stripped before storing, so "*AAA" stores AAA and then deletes that
      // record.
      const bool del = !name.empty() && name[0] == '*';
      area().put_field(0, Value::character(del ? name.substr(1) : name));
      area().put_field(1, Value::number(qty));
      area().put_field(2, Value::logical(ok));
      if (del) area().delete_record();
    }
    // Leaving the area on its first record lets tests start commands without positioning.
    area().go_top();
    return path;
  }

  // The records of a table file after its header, without the end mark.
  std::string records_of(const std::string& path) {
    const std::string bytes = read_file(path);
    // The header length is the little-endian 16-bit value at bytes 8 and 9. Records start there,
    // and the last byte, the end mark, is dropped.
    const size_t header = static_cast<unsigned char>(bytes[8]) | (static_cast<unsigned char>(bytes[9]) << 8);
    return bytes.substr(header, bytes.size() - header - 1);
  }

  std::vector<std::string> names_of(const std::string& path) {
    // Reading through work area 10 leaves the current area and its record pointer untouched. Each
    // name is trimmed of trailing blanks and gets a leading '*' when its record is deleted.
    WorkArea& a = workareas().area(10);
    a.use(path);
    std::vector<std::string> out;
    for (a.go_top(); !a.eof(); a.skip()) out.push_back((a.deleted() ? "*" : "") + rtrim(a.get_field(0).text()));
    a.close();
    return out;
  }

  bool no_temp_files() {
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      // rfind with position 0 is a starts-with test: any file whose name begins with ZT counts as
      // a temporary left behind.
      if (e.path().filename().string().rfind("ZT", 0) == 0) return false;
    }
    return true;
  }
};

TEST_F(RecordScopeTest, TextFormatsAreWrittenByteForByte) {
  small({{"AB", 5, true}});
  // Delimited output quotes character fields with trailing blanks trimmed, writes numbers unpadded
  // and logicals as T or F, and ends records with CR LF and the file with 0x1A. SDF writes each
  // field at full width, so NAME C 3 gives "AB " and QTY N 4 gives "   5".
  copy_to(dir.file("OUT.TXT"), CopyFormat::Delimited);
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), "\"AB\",5,T\r\n\x1a");
  // Given no extension, OUT is written as OUT.TXT, overwriting the delimited file made just
  // before.
  copy_to(dir.file("OUT"), CopyFormat::Sdf);
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), "AB    5T\r\n\x1a");

  // Dates, blank numbers, memos, negative numbers and deleted records.
  const std::string path = make_table("MIXED.DBF", {{"D", 'D', 8, 0, 0}, {"N", 'N', 6, 2, 0}, {"M", 'M', 10, 0, 0},
                                                    {"C", 'C', 4, 0, 0}});
  area().use(path, true);
  area().append_blank();
  area().put_field(0, Value::date(julian_from_civil(1991, 3, 15)));
  area().put_field(1, Value::number(-1.5));
  area().put_field(2, Value::memo("note"));
  area().put_field(3, Value::character(" x"));
  area().delete_record();
  area().append_blank();
  // Both the deleted record and the blank one are written, with no mark for the deletion. Dates
  // come out as YYYYMMDD and the memo field as nothing between commas. The leading blank of " x"
  // is kept, and the blank character field is written as a pair of quotes.
  copy_to(dir.file("MIXED.TXT"), CopyFormat::Delimited);
  EXPECT_EQ(read_file(dir.file("MIXED.TXT")), "19910315,-1.50,,\" x\"\r\n,,,\"\"\r\n\x1a");
  // In SDF the memo fills its 10 bytes with blanks, and the blank record is 28 blanks, the sum of
  // the four widths.
  copy_to(dir.file("MIXED.SDF"), CopyFormat::Sdf);
  EXPECT_EQ(read_file(dir.file("MIXED.SDF")),
            "19910315 -1.50           x  \r\n" + std::string(8 + 6 + 10 + 4, ' ') + "\r\n\x1a");
}

// A table of several blocks of records gives its lines in record order, shared and
// exclusive.
TEST_F(RecordScopeTest, ALargeTableCopiesToTextLineByLine) {
  std::string sdf;
  std::string delimited;
  for (int i = 1; i <= 200000; ++i) {
    // i * 7 % 1000003 gives names out of sorted order, so a copy that reordered the records would
    // not match the expected text.
    const std::string name = "N" + std::to_string(i * 7 % 1000003);
    const std::string qty = std::to_string(i % 9999);
    // Each SDF line pads the name to 8 and right-aligns the quantity in 4, the layout of BIG.DBF.
    sdf += name + std::string(8 - name.size(), ' ') + std::string(4 - qty.size(), ' ') + qty + "\r\n";
    delimited += '"' + name + "\"," + qty + "\r\n";
  }
  write_file(dir.file("IN.TXT"), sdf);
  const std::string path = make_table("BIG.DBF", {{"NAME", 'C', 8, 0, 0}, {"QTY", 'N', 4, 0, 0}});
  // The first pass opens exclusive and fills the table from IN.TXT. The second reopens the same
  // 200,000 records shared, so both open modes are copied out.
  for (const bool exclusive : {true, false}) {
    area().use(path, exclusive);
    if (exclusive) append_from(dir.file("IN.TXT"), CopyFormat::Sdf);
    ASSERT_EQ(area().lastrec(), 200000);
    copy_to(dir.file("OUT.TXT"), CopyFormat::Delimited);
    // Comparing with == inside EXPECT_TRUE avoids printing megabytes of text when the check fails.
    EXPECT_TRUE(read_file(dir.file("OUT.TXT")) == delimited + "\x1a") << exclusive;
    copy_to(dir.file("OUT.TXT"), CopyFormat::Sdf);
    EXPECT_TRUE(read_file(dir.file("OUT.TXT")) == sdf + "\x1a") << exclusive;
    area().close();
  }
}

TEST_F(RecordScopeTest, CopyToKeepsDeletedMarksAndHonoursForAndOrder) {
  const std::string src = small({{"CCC", 1, true}, {"*AAA", 2, false}, {"BBB", 3, true}});
  copy_to(dir.file("ALL"));
  // COPY TO keeps deletion marks, so the raw records carry the '*' just as the source does.
  EXPECT_EQ(records_of(dir.file("ALL.DBF")), " CCC   1T*AAA   2F BBB   3T");
  (void)src;
  EXPECT_EQ(names_of(dir.file("ALL.DBF")), (std::vector<std::string>{"CCC", "*AAA", "BBB"}));

  index_on("NAME", dir.file("BYNAME"));
  // With the NAME index active, the copy follows index order. Of CCC, AAA and BBB, the condition
  // QTY > 1 leaves AAA then BBB, and the deletion mark is kept.
  copy_to(dir.file("SOME"), CopyFormat::Table, "QTY > 1");
  EXPECT_EQ(names_of(dir.file("SOME.DBF")), (std::vector<std::string>{"*AAA", "BBB"}));
  // The copy leaves work area 1 selected.
  EXPECT_EQ(workareas().selected(), 1);

  // The independent reader agrees.
  const std::string dump = python_tool("dbf_dump.py", dir.file("SOME.DBF"));
  EXPECT_NE(dump.find("*NAME='AAA'"), std::string::npos) << dump;
  EXPECT_NE(dump.find("count=2"), std::string::npos) << dump;
}

// FOR conditions over names with letters above 127 (144 E acute, 129 u umlaut, 165 and
// 164 N and n tilde): those letters sort after every ASCII one, with the exact setting
// off and on.
TEST_F(RecordScopeTest, ForConditionsOverAccentedNamesCompareUnsignedCodes) {
  // The literal is split after \xA4 because a hex escape takes every following hex digit and would
  // swallow the 'e' of "ez".
  const std::string emile = "\x90mile", muller = "M\x81ller", nunez = "\xA5u\xA4" "ez";
  make_table("NAMES.DBF", {{"NAME", 'C', 8, 0, 0}});
  area().use(dir.file("NAMES.DBF"), true);
  for (const std::string& name : {std::string("Ana"), emile, muller, std::string("Mz"), std::string("Zola"), nunez}) {
    area().append_blank();
    area().put_field(0, Value::character(name));
  }
  using Names = std::vector<std::string>;
  // Each case gives the exact setting, a FOR condition and the names expected in the copy, in
  // record order.
  const struct {
    bool exact;
    std::string condition;
    Names want;
  } cases[] = {
      {false, "NAME > 'Z'", {emile, nunez}},
      {true, "NAME > 'Z'", {emile, "Zola", nunez}},
      {false, "NAME < 'N'", {"Ana", muller, "Mz"}},
      {false, "NAME > 'Mz'", {emile, muller, "Zola", nunez}},
      {false, "NAME >= '\x90'", {emile, nunez}},
      {false, "NAME = 'M\x81'", {muller}},
      {true, "NAME = 'M\x81'", {}},
      {true, "NAME = 'M\x81ller'", {muller}},
      {true, "NAME > 'M\x81ller'", {emile, "Zola", nunez}},
      {false, "NAME == '" + nunez + "'", {nunez}},
      {false, "'\xA4' $ NAME", {nunez}},
      {false, "'\x81l' $ NAME .OR. 'Mz' $ NAME", {muller, "Mz"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition + (c.exact ? " (exact)" : ""));
    // As the cases show, with exact off "Zola" > 'Z' is false and M\x81ller = 'M\x81' is true;
    // with exact on both results turn round.
    settings().exact = c.exact;
    copy_to(dir.file("SOME"), CopyFormat::Table, c.condition);
    // Each copy overwrites SOME.DBF, so names_of sees only the current case.
    EXPECT_EQ(names_of(dir.file("SOME.DBF")), c.want);
  }
  settings().exact = false;
  // LOCATE and DELETE FOR go through the same comparison.
  EXPECT_TRUE(locate("NAME > 'Zz'"));
  // The \x90mile record, record 2, is the first name above 'Zz'.
  EXPECT_EQ(area().recno(), 2);
  // delete_for returns the number of records deleted: the \x90mile and \xA5u\xA4ez records,
  // numbers 2 and 6.
  EXPECT_EQ(delete_for("NAME >= '\x80'"), 2);
  area().go_to(6);
  EXPECT_TRUE(area().deleted());
}

TEST_F(RecordScopeTest, CopyOfAMemoTableCopiesTheMemos) {
  // Field 4 is given a short memo and a 700-byte one, and the copy opened in area 2 must read both
  // back.
  const std::string path = make_table("NOTES.DBF", sample_fields());
  area().use(path, true);
  area().append_blank();
  area().put_field(0, Value::character("ONE"));
  area().put_field(4, Value::memo("first memo"));
  area().append_blank();
  area().put_field(4, Value::memo(std::string(700, 'm')));
  copy_to(dir.file("COPY"));
  WorkArea& a = workareas().area(2);
  a.use(dir.file("COPY.DBF"));
  EXPECT_EQ(a.get_field(4).text(), "first memo");
  a.skip();
  EXPECT_EQ(a.get_field(4).text(), std::string(700, 'm'));
}

// The memos COPY TO, SORT TO and APPEND FROM write, at the block edges, read alike by
// python3-dbf, dbfread and XBase.
TEST_F(RecordScopeTest, MemosWrittenByCopySortAndAppendReadAlikeByEveryReader) {
  const std::vector<std::string> texts = memo_texts_at_block_edges();
  const std::vector<FieldDesc> fields = {{"NAME", 'C', 3, 0, 0}, {"NOTES", 'M', 10, 0, 0}};
  const std::string source = make_table("EDGES.DBF", fields);
  area().use(source, true);
  for (size_t i = 0; i < texts.size(); ++i) {
    area().append_blank();
    // The source gets one record per memo text, named A, B, C and so on.
    area().put_field(0, Value::character(std::string(1, static_cast<char>('A' + i))));
    area().put_field(1, Value::memo(texts[i]));
  }
  copy_to(dir.file("COPIED"));
  sort_to(dir.file("SORTED"), "NAME");
  area().close();
  area().use(make_table("APPENDED.DBF", fields), true);
  // COPY TO and SORT TO write from the open source; then a fresh APPENDED.DBF is filled by APPEND
  // FROM. That gives three files written by different paths.
  append_from(source, CopyFormat::Table);
  area().close();
  for (const char* written : {"COPIED.DBF", "SORTED.DBF", "APPENDED.DBF"}) {
    // All three files must give the same memo lines as those expected for their texts.
    EXPECT_EQ(memos_as_readers_see(dir.file(written)), memo_lines_expected("NOTES", texts)) << written;
  }
}

TEST_F(RecordScopeTest, ACopyOverATargetAnotherStationHasOpenIsRefusedAndTheOldFileStays) {
  small({{"NEW", 1, true}});
  const std::string old_table = make_table("OLD.DBF", {{"X", 'C', 2, 0, 0}});
  write_file(dir.file("OLD.TXT"), "old text");
  // The old bytes are kept to prove that a refused copy leaves OLD.DBF untouched.
  const std::string old_bytes = read_file(old_table);
  for (const std::string& held : {old_table, dir.file("OLD.TXT")}) {
    ChildProcess other([&] {
      OpenResult r = filesystem().open(held, FileAccess::Read, FileShare::Shared);
      if (!r.file) return 1;
      // Releasing the handle without closing keeps the file open in the child.
      r.file.release();  // held until the child ends
      return 0;
    });
    ASSERT_TRUE(other.wait_ready());
    // OLD.DBF is copied to as a table and OLD.TXT as SDF, so both replace paths meet a held file.
    const bool table = held == old_table;
    try {
      copy_to(held, table ? CopyFormat::Table : CopyFormat::Sdf);
      ADD_FAILURE() << held << " replaced under another station";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::OpenError) << held;
    }
    // The child returns 0 only when its own open succeeded, so the refusal must have come from the
    // held file.
    EXPECT_EQ(other.release(), 0);
  }
  EXPECT_EQ(read_file(old_table), old_bytes);
  EXPECT_EQ(read_file(dir.file("OLD.TXT")), "old text");
  // Neither refusal may leave a temporary file behind.
  EXPECT_TRUE(no_temp_files());
  // Nobody holds them now: both are replaced.
  copy_to(old_table);
  copy_to(dir.file("OLD.TXT"), CopyFormat::Sdf);
  EXPECT_EQ(names_of(old_table), std::vector<std::string>{"NEW"});
  // The SDF copy of the one record NEW, 1, T replaces the old text completely.
  EXPECT_EQ(read_file(dir.file("OLD.TXT")), "NEW   1T\r\n\x1a");
}

TEST_F(RecordScopeTest, ACopyWithMemoOverATableWithMemoReplacesThePair) {
  const std::string path = make_table("NOTES.DBF", sample_fields());
  area().use(path, true);
  for (int i = 0; i < 3; ++i) {
    area().append_blank();
    area().put_field(4, Value::memo("new memo " + std::to_string(i) + std::string(600, 'n')));
  }
  copy_to(dir.file("COPY"));
  WorkArea& old = workareas().area(2);
  {
    AreaGuard guard(2);
    old.use(dir.file("COPY.DBF"), true);
    old.go_to(1);
    // Record 1 of the copy gets a longer memo, so the copy's memo file differs from what the next
    // copy writes.
    old.put_field(4, Value::memo("a longer memo the copy replaces " + std::string(2000, 'o')));
    old.close();
  }
  area().go_top();
  // Copying again over COPY with RECNO() > 1 must replace the table and its memo file together.
  // The result is two records holding the memos of source records 2 and 3.
  copy_to(dir.file("COPY"), CopyFormat::Table, "RECNO() > 1");
  old.use(dir.file("COPY.DBF"));
  ASSERT_EQ(old.lastrec(), 2);
  EXPECT_EQ(old.get_field(4).text(), "new memo 1" + std::string(600, 'n'));
  old.skip();
  EXPECT_EQ(old.get_field(4).text(), "new memo 2" + std::string(600, 'n'));
  old.close();
  // No .swap or .memo side file may remain after the pair is replaced.
  for (const char* left : {"COPY.DBF.swap", "COPY.DBF.memo"}) EXPECT_FALSE(std::filesystem::exists(dir.file(left))) << left;
  EXPECT_TRUE(no_temp_files());
}

TEST_F(RecordScopeTest, AppendFromCopiesFieldsByName) {
  const std::string other = make_table("OTHER.DBF", {{"EXTRA", 'C', 5, 0, 0}, {"NAME", 'C', 10, 0, 0},
                                                     {"QTY", 'N', 8, 2, 0}});
  area().use(other, true);
  // KEEP is deleted once stored and SKIPPED has quantity 0, so each row tests a different rule.
  const std::pair<const char*, double> rows[] = {{"LONGNAME", 12.25}, {"KEEP", 7}, {"SKIPPED", 0}};
  for (const auto& [name, qty] : rows) {
    area().append_blank();
    area().put_field(0, Value::character("xx"));
    area().put_field(1, Value::character(name));
    area().put_field(2, Value::number(qty));
  }
  area().go_to(2);
  area().delete_record();
  area().close();

  small({{"OLD", 1, true}});
  // Fields are matched by name: EXTRA has no match and OK has no source, so OK stays false. QTY >
  // 0 leaves out SKIPPED, and the deleted KEEP comes over still deleted, so the table grows from 1
  // record to 3.
  append_from(other, CopyFormat::Table, "QTY > 0");
  EXPECT_EQ(area().lastrec(), 3);
  area().go_to(2);
  // The 10-byte NAME is cut to the target's 3 bytes, and 12.25 becomes 12 in QTY N 4, which has no
  // decimals.
  EXPECT_EQ(area().get_field(0).text(), "LON");
  EXPECT_EQ(area().get_field(1).num(), 12);
  EXPECT_FALSE(area().get_field(2).boolean());
  area().go_to(3);
  EXPECT_TRUE(area().deleted());
  // Work area 251 is unused again afterwards and area 1 is still selected.
  EXPECT_FALSE(workareas().area(251).used());
  EXPECT_EQ(workareas().selected(), 1);
}

// Records of A C 7, B N 6 2, C D, D L (23 bytes) written as they stand: record r holds
// r's digits, a mark on every third and runs of five marked after every 1,000th.
std::string layout_rows(int n) {
  // Worked record 1: mark '*' because 1 % 1000 < 5, then "1" left-aligned in 7 and "  1.25". Next
  // comes the date 19910202 from 1990+1, 1+1 and 1+1, then T for odd r, 23 bytes in all.
  std::string rows;
  for (int r = 1; r <= n; ++r) {
    // snprintf also writes a terminating zero, so the buffer needs more than 23 bytes; only the
    // first 23 are appended.
    char rec[32];
    const bool marked = r % 3 == 0 || r % 1000 < 5;
    std::snprintf(rec, sizeof rec, "%c%-7d%6.2f%04d%02d%02d%c", marked ? '*' : ' ', r, (r % 900) + 0.25,
                  1990 + r % 30, 1 + r % 12, 1 + r % 28, r % 2 ? 'T' : 'F');
    rows.append(rec, 23);
  }
  return rows;
}

TEST_F(RecordScopeTest, AppendFromATableMakesEachRecordFromTheFieldsOfTheSameNames) {
  const std::vector<FieldDesc> source_fields = {{"A", 'C', 7, 0, 0}, {"B", 'N', 6, 2, 0}, {"C", 'D', 8, 0, 0},
                                                {"D", 'L', 1, 0, 0}};
  const std::string other = make_table("OTHER.DBF", source_fields);
  const int n = 60000;  // more than one block of records read and one batch written
  const std::string rows = layout_rows(n);
  area().use(other, true);
  // append_images takes the raw 23-byte images as they stand and must report all n stored.
  ASSERT_EQ(area().append_images(rows.data(), n), n);
  area().close();
  // Each record of the second layout, made by hand from the source record: D first,
  // A cut to 5, a new field left blank, B 8 wide, C as it was.
  const auto second = [](std::string_view in) {
    std::string out(1, in[0]);
    out += in.substr(22, 1);
    out += in.substr(1, 5);
    out += "   ";
    char number[16];
    std::snprintf(number, sizeof number, "%8.2f", std::stod(std::string(in.substr(8, 6))));
    out += number;
    out += in.substr(14, 8);
    return out;
  };
  std::string second_rows;
  for (int r = 0; r < n; ++r) second_rows += second(std::string_view(rows).substr(static_cast<size_t>(r) * 23, 23));
  struct Case {
    const char* name;
    std::vector<FieldDesc> fields;
    std::string expected;
  };
  // SAME.DBF has the source layout and must match byte for byte; SECOND.DBF reorders, narrows and
  // widens fields.
  const Case cases[] = {
      {"SAME.DBF", source_fields, rows},
      {"SECOND.DBF",
       {{"D", 'L', 1, 0, 0}, {"A", 'C', 5, 0, 0}, {"NEW", 'C', 3, 0, 0}, {"B", 'N', 8, 2, 0}, {"C", 'D', 8, 0, 0}},
       second_rows},
  };
  for (const Case& c : cases) {
    const std::string path = make_table(c.name, c.fields);
    area().use(path, true);
    append_from(other, CopyFormat::Table);
    EXPECT_EQ(area().lastrec(), n) << c.name;
    area().close();
    const std::string made = records_of(path);
    ASSERT_EQ(made.size(), c.expected.size()) << c.name;
    EXPECT_TRUE(made == c.expected) << c.name << ": first difference at byte "
                                    << std::mismatch(made.begin(), made.end(), c.expected.begin()).first - made.begin();
    const std::string bytes = read_file(path);
    // The record count in the header must be updated as well as the records written.
    EXPECT_EQ(dbf::get_u32(reinterpret_cast<const unsigned char*>(bytes.data()) + dbf::kCountOffset),
              static_cast<uint32_t>(n)) << c.name;
  }
}

TEST_F(RecordScopeTest, AppendFromAFieldOfAnotherKindIsATypeMismatch) {
  const std::string other = make_table("OTHER.DBF", {{"QTY", 'C', 4, 0, 0}});
  area().use(other, true);
  area().append_blank();
  area().put_field(0, Value::character("12"));
  area().close();
  small({});
  try {
    // The source's QTY is character and the target's numeric, so the append must raise
    // TypeMismatch and still leave work area 251 unused.
    append_from(other);
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::TypeMismatch);
  }
  EXPECT_FALSE(workareas().area(251).used());
}

TEST_F(RecordScopeTest, AppendFromTextFollowsTheLineRules) {
  struct Case {
    const char* name;
    CopyFormat format;
    std::string text;
    std::vector<std::string> names;
    std::vector<double> qty;
  };
  // A 0x1A byte ends the reading, and short lines leave the remaining fields blank. Values are cut
  // to the field width (ABCDEF to ABC, 12345 to 1234). A missing closing quote runs to the end of
  // the line.
  const Case cases[] = {
      {"sdf", CopyFormat::Sdf, "AB    5T\r\nXYZ  12F\r\n\x1aNOT   9T\r\n", {"AB", "XYZ"}, {5, 12}},
      {"sdf short and long lines", CopyFormat::Sdf, "Q\r\nXY    7TTTTTT\r\n", {"Q", "XY"}, {0, 7}},
      {"sdf ends lines at LF, CR LF and CR alike", CopyFormat::Sdf, "A     1T\nB     2T\r\nC     3T\rD     4T", {"A", "B", "C", "D"}, {1, 2, 3, 4}},
      {"sdf empty LF line is a blank record", CopyFormat::Sdf, "A     1T\n\nB     2T\n", {"A", "", "B"}, {1, 0, 2}},
      {"sdf zero bytes skipped, also between CR and LF", CopyFormat::Sdf, std::string("A\0B   \0 5T\r\0\nC     6T\n", 22), {"AB", "C"}, {5, 6}},
      {"sdf end mark after LF lines", CopyFormat::Sdf, "A     1T\n\x1a\nB     2T\n", {"A"}, {1}},
      {"delimited", CopyFormat::Delimited, "\"AB\",5,T\r\n\"C,D\",  6 ,F\r\n", {"AB", "C,D"}, {5, 6}},
      {"delimited short line", CopyFormat::Delimited, "\"ZZ\"\r\n", {"ZZ"}, {0}},
      {"delimited unquoted and cut", CopyFormat::Delimited, "ABCDEF,12345,T\r\n", {"ABC"}, {1234}},
      {"delimited missing quote", CopyFormat::Delimited, "\"OPEN,1\r\n\"NXT\",2,T\r\n", {"OPE", "NXT"}, {0, 2}},
      {"delimited end mark", CopyFormat::Delimited, "\"A\",1\r\n\x1a\"B\",2\r\n", {"A"}, {1}},
      {"delimited ends lines at LF, CR LF and CR alike", CopyFormat::Delimited, "\"A\",1\n\"B\",2\r\n\"C\",3\r\"D\",4", {"A", "B", "C", "D"}, {1, 2, 3, 4}},
      {"delimited zero bytes skipped inside and between fields", CopyFormat::Delimited, std::string("\"A\0B\",\0 1\0" "2\n", 12), {"AB"}, {12}},
      {"delimited missing quote ends at an LF", CopyFormat::Delimited, "\"OPEN,1\n\"NXT\",2,T\n", {"OPE", "NXT"}, {0, 2}},
      {"delimited quote then rest of field skipped", CopyFormat::Delimited, "\"AB\"XYZ,7\n", {"AB"}, {7}},
      {"empty file", CopyFormat::Delimited, "", {}, {}},
      {"empty sdf file", CopyFormat::Sdf, "", {}, {}},
  };
  for (const Case& c : cases) {
    // small({}) makes SRC.DBF anew for each case, so every case starts from an empty table.
    small({});
    write_file(dir.file("IN.TXT"), c.text);
    // IN gets the default .TXT extension and so reads the file just written.
    append_from(dir.file("IN"), c.format);
    ASSERT_EQ(area().lastrec(), static_cast<int64_t>(c.names.size())) << c.name;
    for (size_t i = 0; i < c.names.size(); ++i) {
      area().go_to(static_cast<int64_t>(i) + 1);
      EXPECT_EQ(rtrim(area().get_field(0).text()), c.names[i]) << c.name;
      EXPECT_EQ(area().get_field(1).num(), c.qty[i]) << c.name;
    }
    area().close();
  }
}

// SDF records as the line rules make them, for a text whose zero bytes lie only at the
// ends of lines: zero bytes dropped, lines ended by CR LF, CR or LF, the byte 26 at the
// start of a line ending the file; each record the line cut or padded to 8 bytes (NAME
// C 3, QTY N 4, OK L), a blank number 0, the logical field T or F.
std::string sdf_records(std::string text) {
  // Zero bytes are removed first, matching the rule that they are skipped anywhere, even between
  // CR and LF.
  std::erase(text, '\0');
  std::string records;
  size_t at = 0;
  while (at < text.size()) {
    // On the last line find_first_of returns npos, which min turns into the end of the text.
    const size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    std::string line = text.substr(at, end - at);
    // CR LF is one line end, while a lone CR or LF ends the line by itself, so "\r\r" and "\n\r"
    // each leave an empty line between.
    at = end + (end < text.size() && text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    // Only an end mark at the start of a line ends the file; elsewhere it is just a byte of the
    // line.
    if (!line.empty() && line[0] == '\x1a') break;
    // Lines are cut or padded to 8 bytes, the record length without the deletion mark.
    line.resize(8, ' ');
    if (line.compare(3, 4, "    ") == 0) line.replace(3, 4, "   0");  // stored as replacing it with 0 would
    // Any OK byte other than T is stored as F.
    line[7] = line[7] == 'T' ? 'T' : 'F';
    // Each record gets a blank deletion mark in front.
    records += ' ' + line;
  }
  return records;
}

TEST_F(RecordScopeTest, AppendFromSdfReadsPlainAndOddLineEndsAlike) {
  // The fixed seed makes every run build the same text.
  std::mt19937 random(2024);
  using namespace std::string_literals;
  const std::string ends[] = {"\n"s, "\r"s, "\r\0\n"s, "\r\n\0"s, "\0\r\n"s, "\r\n\n"s, "\n\r"s, "\r\r"s};
  // odd_every 1 gives every line an odd end, 3 about a third of them, and 1000 only rare ones
  // among plain CR LF.
  for (const unsigned odd_every : {1u, 3u, 1000u}) {
    std::string text;
    for (int r = 0; text.size() < (5u << 20); ++r) {
      char line[16];
      // Each line is 8 bytes: the row number mod 977 cut to 3 characters, a quantity in 4, then T
      // or F.
      std::snprintf(line, sizeof line, "%-3.3s%4d%c", std::to_string(r % 977).c_str(), r % 9000, r % 2 ? 'T' : 'F');
      const bool odd = random() % odd_every == 0;
      text += line;
      text += odd ? ends[random() % std::size(ends)] : "\r\n"s;
    }
    const std::string path = small({});
    write_file(dir.file("IN.TXT"), text);
    append_from(dir.file("IN"), CopyFormat::Sdf);
    area().close();
    const std::string want = sdf_records(text);
    const std::string got = records_of(path);
    ASSERT_EQ(got.size(), want.size()) << odd_every;
    const auto differs = std::mismatch(got.begin(), got.end(), want.begin()).first;
    // The offset is rounded down to a 9-byte record start (mark plus 8), so the message shows two
    // whole records from there.
    const size_t at = static_cast<size_t>(differs - got.begin()) / 9 * 9;
    EXPECT_TRUE(differs == got.end()) << odd_every << ": first difference at byte " << (differs - got.begin())
                                      << ", records [" << got.substr(at, 18) << "], wanted [" << want.substr(at, 18) << "]";
  }
}

// Line ends made alike piece by piece, against the rule applied byte by byte to the whole
// text: a line feed that no carriage return precedes (zero bytes between them do not
// count) becomes a carriage return. Random texts of the bytes that matter, cut at random.
TEST(LineEndsTest, EveryLoneLineFeedBecomesACarriageReturnWhereverThePiecesAreCut) {
  std::mt19937 random(22);
  // LF and the zero byte appear twice so they come up more often.
  const char alphabet[] = {'\n', '\r', '\0', 'a', '\n', '\0'};
  for (int round = 0; round < 500; ++round) {
    std::string text(random() % 64, ' ');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    std::string expected = text;
    // The model walks the whole text. Zero bytes are skipped and never become last, so in "\r\0\n"
    // the LF stays, while a LF after any other byte becomes CR.
    char last = 0;
    for (char& c : expected) {
      if (c == 0) continue;
      const char was = c;
      if (c == '\n' && last != '\r') c = '\r';
      last = was;
    }
    std::string got = text;
    // carried holds the last non-zero byte between calls, so a CR ending one piece still keeps the
    // LF that starts the next.
    char carried = 0;
    for (size_t at = 0; at < got.size();) {
      // Pieces run from 0 to 8 bytes; a zero-length piece leaves at where it is.
      const size_t piece = std::min<size_t>(got.size() - at, random() % 9);
      normalise_line_ends(got.data() + at, piece, carried);
      at += piece;
    }
    ASSERT_EQ(got, expected) << round;
    // After the last piece carried must equal the model's last non-zero byte, or 0 if there was
    // none.
    EXPECT_EQ(carried, last) << round;
  }
}

TEST_F(RecordScopeTest, AppendFromKeepsTheOpenIndexesUpToDate) {
  small({{"MMM", 1, true}});
  index_on("NAME", dir.file("BYNAME"));
  write_file(dir.file("IN.TXT"), "\"ZZZ\",2,T\r\n\"AAA\",3,F\r\n");
  // ZZZ becomes record 2 and AAA record 3. The open NAME index must take both, so index order is
  // AAA, MMM, ZZZ.
  append_from(dir.file("IN.TXT"), CopyFormat::Delimited);
  std::vector<std::string> names;
  for (area().go_top(); !area().eof(); area().skip()) names.push_back(rtrim(area().get_field(0).text()));
  EXPECT_EQ(names, (std::vector<std::string>{"AAA", "MMM", "ZZZ"}));
  EXPECT_TRUE(seek(Value::character("ZZZ")));
  EXPECT_EQ(area().recno(), 2);
}

// APPEND FROM stores most lines without converting their fields' values; every field
// must end up as replacing it with its value would leave it, failures included.
TEST_F(RecordScopeTest, AppendFromTextStoresFieldsAsReplacingThemWould) {
  const std::vector<FieldDesc> fields = {{"NAME", 'C', 5, 0, 0}, {"AMOUNT", 'N', 8, 2, 0}, {"COUNT", 'N', 4, 0, 0},
                                         {"WHEN", 'D', 8, 0, 0},  {"OK", 'L', 1, 0, 0},       {"NOTES", 'M', 10, 0, 0}};
  struct Case {
    CopyFormat format;
    std::string line;
  };
  const Case cases[] = {
      {CopyFormat::Delimited, "\"abc\",12.5,7,20240229,y,\"memo\""},
      {CopyFormat::Delimited, "\"abcdefg\",-0,-12,20230229,T,"},
      {CopyFormat::Delimited, ",.5,007,,f,"},
      {CopyFormat::Delimited, "\"x\",+4.25,12.,2024010,x,"},
      {CopyFormat::Delimited, "\"y\",1.234,1e3,abcdefgh,,"},
      {CopyFormat::Delimited, "\"z\",99999.99,9999,19991231,Y,"},
      {CopyFormat::Delimited, "\"w\",999999.99,1,20000101,T,"},
      {CopyFormat::Delimited, "\"v\",5,12345,20000101,T,"},
      {CopyFormat::Delimited, "\"u\",-,abc,20000101,t,"},
      {CopyFormat::Sdf, "abc     12.50   720240229Tmemo text "},
      {CopyFormat::Sdf, "ab   -1.5     -1        ? "},
      {CopyFormat::Sdf, "abcde 1.2345 12a2024123 Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The lines mix valid values with ones that must be refused or changed. These include the
    // non-leap date 20230229, a seven-digit date, 1e3 and letters in numbers, numbers too wide for
    // their field, and letters such as y, x and ? for the logical.
    expect_appended_as_replaced(fields, c.line + "\r\n", c.format);
  }
}

TEST_F(RecordScopeTest, StructureTablesRoundTrip) {
  const std::string src = make_table("WIDE.DBF", {{"TEXT", 'C', 300, 0, 0}, {"AMOUNT", 'N', 9, 2, 0},
                                                  {"WHEN", 'D', 8, 0, 0}, {"NOTES", 'M', 10, 0, 0}});
  area().use(src, true);
  // STRU.DBF gets one record per field of WIDE.DBF, four here.
  copy_structure_extended(dir.file("STRU"));
  WorkArea& s = workareas().area(3);
  s.use(dir.file("STRU.DBF"), true);
  ASSERT_EQ(s.lastrec(), 4);
  // field_name counts from 1 and get_field from 0, so both refer to the first field.
  EXPECT_EQ(s.field_name(1), "FIELD_NAME");
  EXPECT_EQ(s.get_field(0).text(), "TEXT      ");
  // TEXT's 300-byte length is stored as 44 in FIELD_LEN and 1 in FIELD_DEC: 1 * 256 + 44 = 300.
  EXPECT_EQ(s.get_field(2).num(), 44);
  EXPECT_EQ(s.get_field(3).num(), 1);
  // A structure record for a date with a lower-case type and a wrong length.
  s.append_blank();
  s.put_field(0, Value::character("born"));
  s.put_field(1, Value::character("d"));
  s.put_field(2, Value::number(3));
  s.close();

  // CREATE FROM rebuilds the 300 length and upper-cases the fifth record's name to BORN. Its type
  // becomes D with the length set to 8, and the memo field makes REMADE.DBT.
  create_from(dir.file("REMADE"), dir.file("STRU"));
  EXPECT_FALSE(workareas().area(251).used());
  WorkArea& r = workareas().area(4);
  r.use(dir.file("REMADE.DBF"));
  ASSERT_EQ(r.fcount(), 5);
  EXPECT_EQ(r.fields()[0].length, 300);
  EXPECT_EQ(r.fields()[1].decimals, 2);
  EXPECT_EQ(r.fields()[3].type, 'M');
  EXPECT_EQ(r.fields()[4].name, "BORN");
  EXPECT_EQ(r.fields()[4].type, 'D');
  EXPECT_EQ(r.fields()[4].length, 8);
  EXPECT_TRUE(std::filesystem::exists(dir.file("REMADE.DBT")));

  // COPY STRUCTURE makes an empty table with WIDE's four fields, and CREATE makes an empty
  // structure table whose fourth field is FIELD_DEC.
  copy_structure(dir.file("EMPTY"));
  create_structure(dir.file("BLANK"));
  WorkArea& e = workareas().area(5);
  e.use(dir.file("EMPTY.DBF"));
  EXPECT_EQ(e.fcount(), 4);
  EXPECT_EQ(e.lastrec(), 0);
  // Calling use again on the same area switches it to BLANK.DBF.
  e.use(dir.file("BLANK.DBF"));
  EXPECT_EQ(e.field_name(4), "FIELD_DEC");
  EXPECT_EQ(e.lastrec(), 0);
}

TEST_F(RecordScopeTest, SortToOrdersByKindAndLeavesTheSourceAlone) {
  small({{"CCC", -15, true}, {"*AAA", 5, false}, {"BBB", -5, true}, {"ABA", 0, true}});
  index_on("NAME", dir.file("BYNAME"));
  area().go_to(3);
  // QTY sorts by numeric value: -15, -5, 0, 5. The record pointer, set to 3 beforehand, must still
  // be 3 afterwards.
  sort_to(dir.file("BYQTY"), "QTY");
  EXPECT_EQ(names_of(dir.file("BYQTY.DBF")), (std::vector<std::string>{"CCC", "BBB", "ABA", "*AAA"}));
  // A lower-case key expression sorts the same as its upper-case field name.
  sort_to(dir.file("BYNAME2"), "name");
  EXPECT_EQ(names_of(dir.file("BYNAME2.DBF")), (std::vector<std::string>{"*AAA", "ABA", "BBB", "CCC"}));
  EXPECT_EQ(area().recno(), 3);
  // The NAME index is still in control, so go_top lands on AAA, record 2.
  EXPECT_EQ(indexkey(0), "NAME");
  area().go_top();
  EXPECT_EQ(area().recno(), 2);
}

TEST_F(RecordScopeTest, LocateDeleteForAndTheFilter) {
  small({{"ONE", 1, true}, {"TWO", 2, false}, {"THR", 3, true}, {"FOU", 4, false}});
  // LOCATE stops at the first match, record 3, sets FOUND() and remembers its condition. A failed
  // LOCATE leaves the area at eof with found false.
  EXPECT_TRUE(locate("QTY > 2"));
  EXPECT_EQ(area().recno(), 3);
  EXPECT_TRUE(evaluate("FOUND()").boolean());
  EXPECT_EQ(locate_condition(), "QTY > 2");
  EXPECT_FALSE(locate("QTY > 9"));
  EXPECT_TRUE(area().eof());
  EXPECT_FALSE(area().found());

  // With filter OK, skipping visits only records 1 and 3, and GO BOTTOM lands on 3 instead of 4.
  set_filter("OK");
  std::vector<int64_t> seen;
  for (area().go_top(); !area().eof(); area().skip()) seen.push_back(area().recno());
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 3}));
  area().go_bottom();
  EXPECT_EQ(area().recno(), 3);
  area().go_to(2);  // GOTO is not filtered
  EXPECT_EQ(area().recno(), 2);
  EXPECT_FALSE(area().eof());

  EXPECT_EQ(delete_for("QTY >= 3"), 1);  // the filter hides record 4
  set_filter("");
  seen.clear();
  for (area().go_top(); !area().eof(); area().skip()) seen.push_back(area().recno());
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3, 4}));
  area().go_to(3);
  EXPECT_TRUE(area().deleted());
  area().go_to(4);
  EXPECT_FALSE(area().deleted());

  // A filter must be logical; the numeric QTY raises a type mismatch once go_top evaluates it.
  set_filter("QTY");
  try {
    area().go_top();
    FAIL() << "a numeric filter passed";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.info().description(), "type mismatch (in filter)");
  }
}

TEST_F(RecordScopeTest, AFailedWriteLeavesTheOldFileWhole) {
  std::vector<std::tuple<std::string, double, bool>> rows;
  for (int i = 0; i < 40000; ++i) rows.emplace_back("R" + std::to_string(i % 100), i % 1000, true);
  small(rows);
  write_file(dir.file("OLD.TXT"), "old text");
  index_on("NAME", dir.file("OLD.NTX"));
  const std::string old_index = read_file(dir.file("OLD.NTX"));
  // Every write to a new temporary file fails, so each replacement fails while the old files stay
  // in place.
  testing::ShortWriteFileSystem fs(testing::ShortWriteFileSystem::Files::NewTemporary);
  fs.fail_every_write();
  set_filesystem(&fs);
  struct Restore {
    // The destructor puts the real file system back even if an assertion ends the test early.
    ~Restore() { set_filesystem(nullptr); }
  } restore;
  // A run counts as failing only when it throws a RuntimeError of kind DiskFull; returning
  // normally or another kind counts as not failing.
  const auto fails = [](const std::function<void()>& fn) {
    try {
      fn();
    } catch (const RuntimeError& e) {
      return e.kind() == ErrorKind::DiskFull;
    }
    return false;
  };
  EXPECT_TRUE(fails([&] { copy_to(dir.file("OLD.TXT"), CopyFormat::Sdf); }));
  EXPECT_TRUE(fails([&] { index_on("QTY", dir.file("OLD.NTX")); }));
  // The real file system is restored before the files are read back.
  set_filesystem(nullptr);
  EXPECT_EQ(read_file(dir.file("OLD.TXT")), "old text");
  // The index file must be byte for byte as it was before the failed rebuild.
  EXPECT_TRUE(read_file(dir.file("OLD.NTX")) == old_index);
  EXPECT_TRUE(no_temp_files());
}

}  // namespace
}  // namespace zirm::testing
