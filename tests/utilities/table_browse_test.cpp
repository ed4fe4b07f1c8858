// BROWSE DATABASES and its user function DBFUNCT on the headless screen.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "services/console/keycodes.h"
#include "services/core/settings.h"
#include "services/data/indexes.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "support/string_helpers.h"
#include "utilities/utilities.h"
#include "support_lib/memo_readers.h"
#include "utilities_fixture.h"

namespace zirm::testing {
namespace {

const std::vector<FieldDesc> kFields = {{"NAME", 'C', 10, 0, 0}, {"QTY", 'N', 6, 2, 0}, {"NOTES", 'M', 10, 0, 0}};

class TableBrowseTest : public UtilitiesTest {
 protected:
  // Three records BETA, ALPHA, GAMMA (QTY 1, 2, 3) without memos.
  void stock() {
    table("STOCK.DBF", kFields, {{"BETA", "  1.00", ""}, {"ALPHA", "  2.00", ""}, {"GAMMA", "  3.00", ""}});
    std::string block(512, '\0');
    block[0] = 1;
    write_file(work("STOCK.DBT"), block);
  }
  void indexed() {
    workareas().select(1);
    workareas().current().use("STOCK");
    index_on("NAME", "STOCK");
    workareas().current().close();
  }
  // Opens the browse on STOCK; the keys given then run until Esc ends it.
  void browse(std::initializer_list<int> codes, const char* text_typed = nullptr) {
    type("STOCK");
    keys({key::kEnter});
    keys(codes);
    if (text_typed) type(text_typed);
  }
  // The field of record n as stored (the table read afresh).
  std::string field(int64_t n, int i) {
    WorkArea& a = workareas().area(9);
    a.use("STOCK");
    a.go_to(n);
    const Value v = a.get_field(i);
    const std::string out = (a.deleted() ? "*" : "") + (v.is_number() ? std::to_string(static_cast<int>(v.num())) : rtrim(v.text()));
    a.close();
    return out;
  }
  int64_t count() {
    workareas().area(1).close();
    WorkArea& a = workareas().area(9);
    a.use("STOCK");
    const int64_t n = a.lastrec();
    a.close();
    return n;
  }
  // The screen row on which a name shows in the browse's first column.
  int row_of(const std::string& name) {
    for (int r = 2; r <= 21; ++r) {
      if (text(r, 1, static_cast<int>(name.size())) == name) return r;
    }
    return -1;
  }
};

TEST_F(TableBrowseTest, ALetterStartsTheCellEditWithItAndEnterSavesAndMovesRight) {
  stock();
  browse({});
  type("XYZ");
  keys({key::kEnter});
  // On QTY now: the next key edits that cell.
  type("7");
  keys({key::kEnter, key::kEsc});
  BROWSEIT();
  EXPECT_EQ(field(1, 0), "XYZ");
  EXPECT_EQ(field(1, 1), "7");
  EXPECT_EQ(field(2, 0), "ALPHA");
  EXPECT_TRUE(workareas().area(1).used());  // the table stays open
}

TEST_F(TableBrowseTest, FunctionKeysAndEscEndACellEditWithoutSaving) {
  stock();
  for (const int ending : {-1, -4, -7, static_cast<int>(key::kEsc)}) {
    browse({});
    type("QQ");
    // A function key is passed on as its one-byte code, which does nothing.
    keys({ending, key::kEsc});
    BROWSEIT();
    EXPECT_EQ(field(1, 0), "BETA") << ending;
    workareas().area(1).close();
  }
}

TEST_F(TableBrowseTest, CtrlUTwiceLeavesTheRecordAsItWasAndCtrlNThenEscLeavesABlankRecord) {
  stock();
  browse({key::kCtrlU, key::kEsc});
  BROWSEIT();
  EXPECT_EQ(field(1, 0), "*BETA");
  browse({key::kCtrlU, key::kEsc});
  BROWSEIT();
  EXPECT_EQ(field(1, 0), "BETA");

  browse({key::kCtrlN, key::kEsc, key::kEsc});
  BROWSEIT();
  EXPECT_EQ(count(), 4);
  EXPECT_EQ(field(4, 0), "");
}

TEST_F(TableBrowseTest, TheFullScreenFormChangesTheWholeRecord) {
  stock();
  browse({key::kDown, -1, key::kHome, key::kCtrlY}, "DELTA");
  keys({keys::kPgDn, key::kEsc});
  BROWSEIT();
  EXPECT_EQ(field(2, 0), "DELTA");
  EXPECT_EQ(field(2, 1), "2");
}

TEST_F(TableBrowseTest, TheKeyHelpShowsFindOnlyWithAnIndexAndAChangedKeyRedrawsInTheNewPlace) {
  stock();
  browse({key::kEsc});
  BROWSEIT();
  EXPECT_EQ(rtrim(text(22, 1, 70)), " Esc(EXIT)   Ctrl N(ADD)   Ctrl U(DELETE)   F2(EDIT)");
  EXPECT_EQ(text(1, 32, 16), "[ BROWSE STOCK ]");
  workareas().area(1).close();

  indexed();
  // Index order ALPHA, BETA, GAMMA: the first row is ALPHA; renamed ZULU it moves last.
  browse({});
  type("ZULU");
  // The record keeps its screen row; Ctrl-PgUp then shows the order from the top.
  keys({key::kEnter});
  display.push_key(keys::kCtrlPgUp, kTypingMs);
  keys({key::kEsc});
  BROWSEIT();
  EXPECT_EQ(rtrim(text(22, 1, 70)), " Esc(EXIT)   Ctrl N(ADD)   Ctrl U(DELETE)   F2(EDIT)   F5(FIND)");
  EXPECT_EQ(field(2, 0), "ZULU");
  EXPECT_EQ(row_of("BETA      "), 4);
  EXPECT_LT(row_of("BETA      "), row_of("GAMMA     "));
  EXPECT_LT(row_of("GAMMA     "), row_of("ZULU      "));
}

TEST_F(TableBrowseTest, AMemoIsEditedInItsWindowAndSavedWithCtrlW) {
  stock();
  browse({key::kRight, key::kRight, key::kEnter}, "new memo text");
  keys({key::kCtrlW, key::kEsc});
  BROWSEIT();
  EXPECT_EQ(field(1, 2), "new memo text");
  workareas().area(1).close();

  // The window starts with the memo's text (Ins: typed text goes in before it).
  browse({key::kRight, key::kRight, key::kEnter, keys::kIns}, "more ");
  keys({key::kCtrlW, key::kEsc});
  BROWSEIT();
  EXPECT_EQ(field(1, 2), "more new memo text");

  // Esc in the window keeps the memo (the shell keeps the scoreboard off: no question).
  settings().scoreboard = false;
  browse({key::kRight, key::kRight, key::kEnter}, "lost");
  keys({key::kEsc, key::kEsc});
  BROWSEIT();
  EXPECT_EQ(field(1, 2), "more new memo text");
}

// Memos at the block edges typed into the memo window, then replaced (a "Q" typed in
// front of each, which moves the 509-byte memo out of its block), read alike by
// python3-dbf, dbfread and XBase.
TEST_F(TableBrowseTest, MemosTheMemoWindowWritesNewAndReplacedReadAlikeByEveryReader) {
  const std::vector<std::string> texts = memo_texts_at_block_edges();
  workareas().select(1);
  ASSERT_EQ(create_table(work("MEMOS.DBF"), {{"NAME", 'C', 5, 0, 0}, {"NOTES", 'M', 10, 0, 0}}), 0);
  workareas().current().use("MEMOS", true);
  for (size_t i = 0; i < texts.size(); ++i) workareas().current().append_blank();
  workareas().current().close();
  // Each record: the leftmost column, NOTES to its right, its window, the text, Ctrl-W.
  const auto edit_each = [&](const std::function<void(size_t)>& typed) {
    type("MEMOS");
    keys({key::kEnter});
    for (size_t i = 0; i < texts.size(); ++i) {
      keys({keys::kCtrlHome, key::kRight, key::kEnter});
      typed(i);
      keys({key::kCtrlW, key::kDown});
    }
    keys({key::kEsc});
    BROWSEIT();
    workareas().area(1).close();
  };
  edit_each([&](size_t i) {
    for (char c : texts[i]) {
      if (c == '\r') keys({key::kEnter});
      if (c != '\r' && c != '\n') keys({static_cast<unsigned char>(c)});
    }
  });
  EXPECT_EQ(memos_as_readers_see(work("MEMOS.DBF")), memo_lines_expected("NOTES", texts));

  std::vector<std::string> replaced;
  for (const std::string& t : texts) replaced.push_back("Q" + t);
  edit_each([&](size_t i) {
    if (i == 0) keys({keys::kIns});  // typing goes in before the memo
    keys({'Q'});
  });
  EXPECT_EQ(memos_as_readers_see(work("MEMOS.DBF")), memo_lines_expected("NOTES", replaced));
}

// A memo whose pointer is damaged (past the end of the memo file, negative) is told on the
// status row while its record is current, and in the memo window opened on it; a sound
// memo is told nothing.
TEST_F(TableBrowseTest, ADamagedMemoIsToldOnTheStatusRowOfTheBrowseAndOfTheMemoWindow) {
  table("STOCK.DBF", kFields,
        {{"BETA", "  1.00", "         1"}, {"ALPHA", "  2.00", "      9999"}, {"GAMMA", "  3.00", "        -1"}});
  std::string memo(1024, '\0');
  memo[0] = 2;
  memo.replace(512, 11, "sound memo\x1A");
  write_file(work("STOCK.DBT"), memo);
  settings().scoreboard = false;
  // What the status row says at column 40 while each record is current (its number shown
  // at column 58), and while the memo window is up.
  std::map<std::string, std::set<std::string>> seen;
  set_idle_hook([&] {
    const bool window = text(11, 1, 70).find("Edit Field") != std::string::npos;
    const std::string record = rtrim(text(24, 58, 5));
    if (window || !record.empty()) seen[window ? "window" : record].insert(rtrim(text(24, 40, 12)));
  });
  browse({key::kDown, key::kDown, key::kUp, key::kRight, key::kRight, key::kEnter, key::kEsc, key::kUp, key::kEsc});
  BROWSEIT();
  set_idle_hook(nullptr);
  const std::map<std::string, std::set<std::string>> want = {
      {"1/3", {""}}, {"2/3", {"memo damaged"}}, {"3/3", {"memo damaged"}}, {"window", {"memo damaged"}}};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(field(2, 2), "");  // nothing was written
}

}  // namespace
}  // namespace zirm::testing
