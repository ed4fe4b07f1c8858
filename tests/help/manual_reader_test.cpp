/*
 * Tests SHOWDOC, the reader for ZIRMMENU.DOC, the manual of the module the fixture sets, using
 * manuals built in memory and scripted keys, and reading the screen captured at each key.
 * make_manual builds the chaptered layout: a contents list, then chapters marked by character 254
 * holding numbered lines. make_lines builds a manual without chapters. line_numbers reads those
 * numbers back off a screen, so paging is checked by their order. The cases cover paging, the F5
 * chapter list and find prompt, line ends, tabs, the key help, missing, empty and read-only
 * manuals, and the keys the reader leaves for a note editor.
 */
#include "help/manual_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "help/chapter_list.h"
#include "help/help_fixture.h"
#include "help/help_table.h"
#include "platform/files.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen_output.h"
#include "support_lib/forwarding_file_system.h"

namespace zirm::testing {
namespace {

constexpr int kEsc = keys::kEsc;
constexpr int kEnter = keys::kEnter;
constexpr int kF5 = -4;
constexpr int kCtrlY = keys::kCtrlY;

// A manual in the shipped form: a title, the table of contents, then the chapters, each
// marked by character 254 and holding `lines` numbered lines.
std::string make_manual(const std::vector<std::string>& chapters, int lines, const std::string& eol = "\r\n") {
  // The find prompt later offers the TABLE OF CONTENTS heading written here as its first text.
  std::string text = "                         THE TEST MANUAL" + eol + eol;
  text += "                        TABLE OF CONTENTS" + eol + eol;
  for (size_t i = 0; i < chapters.size(); ++i) {
    // Each "Chapter n .... NAME" entry appears in the chapter list as its NAME alone.
    text += "   Chapter " + std::to_string(i + 1) + " .... " + chapters[i] + eol;
  }
  // This line also appears in the chapter list, as its last entry, without the dots.
  text += "           .... Published by the ZRM COMPUTER group" + eol + eol;
  // Line numbers run on across chapters, so with 300 lines each, ONE holds 1-300, TWO 301-600 and
  // THREE 601-900.
  int n = 0;
  for (const std::string& chapter : chapters) {
    text += std::string("\xFE ") + chapter + eol + eol;
    for (int i = 0; i < lines; ++i) {
      char line[96];
      // As long as the lines of a real manual, so that a block holds a few of them.
      std::snprintf(line, sizeof line, "LINE %04d of %-50s.", ++n, chapter.c_str());
      text += line + eol;
    }
    text += eol;
  }
  return text;
}

// A manual of numbered lines alone.
std::string make_lines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) {
    char line[96];
    // 5 + 4 + 1 + 52 + 1 characters plus CR LF make 65 bytes per line.
    std::snprintf(line, sizeof line, "LINE %04d %-52s.\r\n", i, "of a manual without chapters");
    text += line;
  }
  return text;
}

// The manual's lines shown on a screen: the numbers of the "LINE nnnn" rows.
std::vector<int> line_numbers(const ShownScreen& s) {
  std::vector<int> numbers;
  // Row 0 holds the reader's key bar, so the scan starts at row 1; the number is the four digits
  // after "LINE ".
  for (int row = 1; row < s.rows; ++row) {
    const std::string text = s.row_text(row);
    if (text.rfind("LINE ", 0) == 0 && text.size() >= 9) numbers.push_back(std::stoi(text.substr(5, 4)));
  }
  return numbers;
}

class ManualReaderTest : public HelpTest {
 protected:
  // The manual is named after ZIRMMENU, the module the fixture sets in D_MODULE.
  void write_manual(const std::string& text) { write_file(work("ZIRMMENU.DOC"), text); }
};

TEST_F(ManualReaderTest, ManualShorterThanABlockShowsItsTextWithTheEndMessage) {
  write_manual("Only a few words.\r\n");
  // 'x' is an unlisted key and pages down, but a single block has nothing after it, so both
  // screens show the same text and the end message.
  keys.push_keys({'x', kEsc});
  SHOWDOC();
  for (size_t k : {0u, 1u}) {
    EXPECT_EQ(at_key(k).text(0, 0, 49), " Esc (Exit)   F1 (Help)   F5 (Find)   PgUp/PgDn  ");
    EXPECT_EQ(at_key(k).row_text(2), "Only a few words.");
    EXPECT_TRUE(at_key(k).shows(" End or Beginning of File! "));
  }
  // The key bar is drawn in the INVERSE1 scheme colour.
  EXPECT_EQ(at_key(0).attr(0, 1), scheme_attr("INVERSE1"));
}

TEST_F(ManualReaderTest, OpeningFillsTheScreenFromRowTwoAndAnyUnlistedKeyPagesDown) {
  write_manual(make_manual({"ONE", "TWO", "THREE"}, 300));
  // Enter, Down and 'a' each page down, so every captured screen ends on a higher line number than
  // the one before.
  keys.push_keys({kEnter, keys::kDown, 'a', kEsc});
  SHOWDOC();
  int last = 0;
  for (size_t k = 0; k < 4; ++k) {
    const std::vector<int> shown = line_numbers(at_key(k));
    ASSERT_FALSE(shown.empty()) << k;
    EXPECT_GT(shown.back(), last) << k;
    last = shown.back();
  }
}

TEST_F(ManualReaderTest, HomeEndAndPageUp) {
  write_manual(make_manual({"ONE", "TWO"}, 400));
  keys.push_keys({'a', 'a', 'a', keys::kHome, keys::kEnd, keys::kPgUp, kEsc});
  SHOWDOC();
  // Home: the first lines again.
  ASSERT_FALSE(line_numbers(at_key(4)).empty());
  EXPECT_LT(line_numbers(at_key(4)).front(), 10);
  EXPECT_GT(line_numbers(at_key(3)).front(), 10);
  // End: the manual's last line, then the end message on the stuffed Enter.
  EXPECT_TRUE(at_key(5).shows("LINE 0800 of TWO"));
  EXPECT_TRUE(at_key(5).shows(" End or Beginning of File! "));
  // PgUp goes back.
  ASSERT_FALSE(line_numbers(at_key(6)).empty());
  EXPECT_LT(line_numbers(at_key(6)).back(), 800);
}

TEST_F(ManualReaderTest, PageUpNearTheStartShowsTheStart) {
  write_manual(make_lines(100));
  keys.push_keys({'a', keys::kPgUp, kEsc});
  SHOWDOC();
  ASSERT_FALSE(line_numbers(at_key(1)).empty());
  ASSERT_FALSE(line_numbers(at_key(2)).empty());
  EXPECT_GT(line_numbers(at_key(1)).front(), 6);
  EXPECT_LE(line_numbers(at_key(2)).front(), 6);
}

TEST_F(ManualReaderTest, ChapterListListsTheChaptersAndAChoiceShowsItsChapter) {
  write_manual(make_manual({"INTRODUCTION", "THE MAIN MENU", "REPORTS"}, 200));
  // The list puts Find on row 4 and the three chapters below it, so three Downs land on REPORTS.
  keys.push_keys({kF5, keys::kDown, keys::kDown, keys::kDown, kEnter, kEsc});
  SHOWDOC();
  const ShownScreen& list = at_key(1);
  EXPECT_TRUE(list.shows("[ Select Chapter or Find A String ]"));
  EXPECT_EQ(list.text(4, 9, 17), "Find Any String: ");
  EXPECT_EQ(list.text(5, 9, 12), "INTRODUCTION");
  EXPECT_EQ(list.text(6, 9, 13), "THE MAIN MENU");
  EXPECT_EQ(list.text(7, 9, 7), "REPORTS");
  EXPECT_EQ(list.text(8, 9, 35), "Published by the ZRM COMPUTER group");
  const ShownScreen& chapter = at_key(5);
  EXPECT_TRUE(chapter.shows("\xFE REPORTS"));
  EXPECT_FALSE(chapter.shows("TABLE OF CONTENTS"));
}

TEST_F(ManualReaderTest, FindPromptOffersTheContentsHeadingThenTheLastSearchAndFindsAWordFarDown) {
  std::string manual = make_manual({"ONE", "TWO"}, 600);
  manual += "The zebra lives at the very end.\r\n";
  write_manual(manual);
  // F5 and then Enter on the Find entry open the prompt, filled with the contents heading. The
  // typed "Zebra" comes back in capitals at the next prompt, and the search finds the mixed-case
  // line.
  keys.push_keys({kF5, kEnter, kCtrlY});
  keys.type_text("Zebra");
  keys.push_keys({kEnter, kF5, kEnter, kEsc, kEsc});
  SHOWDOC();
  EXPECT_EQ(at_key(2).text(4, 5, 31), "Find String:  TABLE OF CONTENTS");
  // at_key(9) is the screen when the second F5 is read, so it shows the search result.
  EXPECT_TRUE(at_key(9).shows("The zebra lives at the very end."));
  // The next F5 of the same opening offers the last text searched.
  EXPECT_EQ(at_key(11).text(4, 5, 19), "Find String:  ZEBRA");
}

TEST_F(ManualReaderTest, SearchFromFarDownFindsATextBeforeItOnTheSecondPass) {
  write_manual(make_manual({"ONE", "TWO"}, 600));
  // End puts the reader on the last block, so a text near the start is found only after the search
  // goes round again from the beginning.
  keys.push_keys({keys::kEnd, kF5, kEnter, kCtrlY});
  keys.type_text("line 0003 of");
  keys.push_keys({kEnter, kEsc});
  SHOWDOC();
  EXPECT_TRUE(at_key(at_key_count() - 1).shows("LINE 0003 of ONE"));
}

TEST_F(ManualReaderTest, SearchWithoutResultLeavesTheScreenAsItWas) {
  write_manual(make_manual({"ONE", "TWO"}, 100));
  keys.push_keys({'a', kF5, kEnter, kCtrlY});
  keys.type_text("NOWHERE TO BE FOUND");
  keys.push_keys({kEnter, kEsc});
  SHOWDOC();
  // The reader goes on from where it was: the block after the one shown before F5 is
  // printed below it.
  const std::vector<int> before = line_numbers(at_key(1));
  const std::vector<int> after = line_numbers(at_key(at_key_count() - 1));
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after.empty());
  EXPECT_GT(after.back(), before.back());
}

TEST_F(ManualReaderTest, ChapterListIsReadOnceInAHelpCall) {
  write_manual(make_manual({"FIRST", "SECOND"}, 10));
  // CC_HELP and CC_CHAPS are declared private in a ZIRMHELP frame and live across both readers.
  // The second reader lists FIRST and SECOND even though the file now names other chapters.
  ProcFrame help_call("ZIRMHELP");
  memvars().declare_private("CC_HELP");
  memvars().declare_private("CC_CHAPS");
  memvars().assign("CC_HELP", Value::logical(false));
  keys.push_keys({kF5, kEsc});
  SHOWDOC();
  KEYBOARD("");  // what the reader left for the note editor
  write_manual(make_manual({"OTHER", "CHAPTERS"}, 10));
  keys.push_keys({kF5, kEnter, kEsc, kEsc});
  SHOWDOC();
  const ShownScreen& again = at_key(3);
  EXPECT_EQ(again.text(5, 9, 5), "FIRST");
  EXPECT_EQ(again.text(6, 9, 6), "SECOND");
  // A reader opened again in the same help call offers an empty search text.
  EXPECT_EQ(at_key(4).text(4, 5, 31), "Find String:                   ");
}

TEST_F(ManualReaderTest, ManualWithoutContentsGivesOnlyTheFindEntry) {
  // With no contents the list holds just the Find entry, and the row below it stays blank.
  write_manual("Just text,\r\nno table of chapters.\r\n");
  keys.push_keys({kF5, kEsc});
  SHOWDOC();
  EXPECT_EQ(at_key(1).text(4, 9, 17), "Find Any String: ");
  EXPECT_EQ(at_key(1).text(5, 9, 20), std::string(20, ' '));
}

TEST_F(ManualReaderTest, EmptyManualShowsTheEndMessage) {
  // An empty file still gives a reader screen with the end message, both on opening and after a
  // further key.
  write_manual("");
  keys.push_keys({'x', kEsc});
  SHOWDOC();
  EXPECT_TRUE(at_key(0).shows(" End or Beginning of File! "));
  EXPECT_TRUE(at_key(1).shows(" End or Beginning of File! "));
}

TEST_F(ManualReaderTest, MissingManualRestoresTheScreenAtOnce) {
  // With no ZIRMMENU.DOC the reader shows nothing and reads no key.
  say(5, 5, "the note editor");
  const std::vector<Cell> before = screen().cells();
  SHOWDOC();
  EXPECT_EQ(screen().cells(), before);
  EXPECT_TRUE(keys.shown.empty());
  // No help record stands in work area 9, so its note counts as empty: Esc for the editor.
  EXPECT_EQ(INKEY(), kEsc);
  EXPECT_EQ(INKEY(), 0);
  // The reader binds F1 to SHOWDOC and leaves it bound after it returns.
  EXPECT_EQ(hot_key(keys::kF1), "SHOWDOC");
}

TEST_F(ManualReaderTest, ClosingPutsLeftAndRightForTheEditorOfAStoredNote) {
  make_help_table();
  add_note("ZIRMMENU", "", "A stored note");
  // Opening the help area on the table with add_note's record gives the reader a non-empty note,
  // so it stuffs Left and then Right, which put the editor's cursor back where it was.
  workareas().area(kHelpArea).use("ZIRMHELP.DBF");
  write_manual("Text.\r\n");
  keys.push_keys({kEsc});
  SHOWDOC();
  EXPECT_EQ(INKEY(), keys::kLeft);
  EXPECT_EQ(INKEY(), keys::kRight);
  EXPECT_EQ(INKEY(), 0);
}

TEST_F(ManualReaderTest, ManualWithLineFeedsReadsLikeOneWithCarriageReturns) {
  write_manual(make_manual({"ALPHA", "BETA"}, 50, "\n"));
  // Two Downs from the Find entry land on BETA.
  keys.push_keys({kF5, keys::kDown, keys::kDown, kEnter, kEsc});
  SHOWDOC();
  // The entries are checked with one trailing blank, showing that no leftover character from the
  // LF-only line end follows the name.
  EXPECT_EQ(at_key(1).text(5, 9, 6), "ALPHA ");
  EXPECT_EQ(at_key(1).text(6, 9, 5), "BETA ");
  EXPECT_TRUE(at_key(4).shows("\xFE BETA"));
  // One manual line per screen row.
  const std::vector<int> shown = line_numbers(at_key(4));
  // Consecutive numbers mean no blank rows between lines, which a line end counted twice would
  // produce.
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i], shown[i - 1] + 1);
}

TEST_F(ManualReaderTest, TabsShowAsEightBlanks) {
  write_manual("a\tb\r\n");
  keys.push_keys({kEsc});
  SHOWDOC();
  // The tab turns into eight blanks, so 'b' lands at column 9.
  EXPECT_EQ(at_key(0).row_text(2), "a        b");
}

TEST_F(ManualReaderTest, KeyHelpShowsTheKeysAndPutsTheAreaBack) {
  write_manual(make_manual({"ONE"}, 50));
  // F1 opens the key help, 'x' closes it and Esc ends the reader.
  keys.push_keys({keys::kF1, 'x', kEsc});
  SHOWDOC();
  const ShownScreen& help = at_key(1);
  EXPECT_TRUE(help.has(7, 5, "While viewing the document for ZIRMMENU the keyboard is configured"));
  EXPECT_TRUE(help.has(11, 11, "F5         Find a string. This search is not case sensitive"));
  EXPECT_TRUE(help.has(13, 36, "INTRODUCTION"));
  // The key help mixes the INVERSE and INVERSE1 scheme colours on row 10.
  EXPECT_EQ(help.attr(10, 11), scheme_attr("INVERSE"));
  EXPECT_EQ(help.attr(10, 15), scheme_attr("INVERSE1"));
  // The key that ended the key help paged down once.
  EXPECT_FALSE(at_key(2).shows("While viewing"));
}

TEST_F(ManualReaderTest, ReaderClosesAfterFiveMinutesWithoutAKey) {
  write_manual("Text.\r\n");
  // No key is queued, so the reader ends after its wait, and nothing is captured because no key
  // was read.
  SHOWDOC();
  EXPECT_TRUE(keys.shown.empty());
  EXPECT_EQ(hot_key(keys::kF1), "SHOWDOC");
}

// A file system on which the manual cannot be opened for writing, as an installed copy
// the user may not change.
class ReadOnlyManuals final : public ForwardingFileSystem {
 public:
  // Refuses only read-write opens of names ending in .DOC, with the DOS access-denied code; every
  // other open goes to the base file system.
  OpenResult open(const std::string& path, FileAccess access, FileShare share) override {
    if (access == FileAccess::ReadWrite && path.size() > 4 && path.substr(path.size() - 4) == ".DOC") {
      return {nullptr, kDosAccessDenied};
    }
    return base().open(path, access, share);
  }
};

TEST_F(ManualReaderTest, ManualThatCannotBeWrittenIsStillShown) {
  write_manual("A manual installed read-only.\r\n");
  ReadOnlyManuals fs;
  set_filesystem(&fs);
  keys.push_keys({kEsc});
  SHOWDOC();
  // set_filesystem(nullptr) ends the override before the checks run.
  set_filesystem(nullptr);
  EXPECT_TRUE(at_key(0).shows("A manual installed read-only."));
}

TEST_F(ManualReaderTest, LateChapterOfALongListIsFoundLikeAnyOther) {
  std::vector<std::string> chapters;
  for (int i = 1; i <= 30; ++i) chapters.push_back("CHAPTER NUMBER " + std::to_string(i));
  write_manual(make_manual(chapters, 5));
  keys.push_keys({kF5});
  // 27 Downs from the Find entry land on the 27th chapter, far down a list of 30.
  for (int i = 0; i < 27; ++i) keys.push_keys({keys::kDown});
  keys.push_keys({kEnter, kEsc});
  SHOWDOC();
  EXPECT_TRUE(at_key(at_key_count() - 1).shows("\xFE CHAPTER NUMBER 27"));
}

}  // namespace
}  // namespace zirm::testing
