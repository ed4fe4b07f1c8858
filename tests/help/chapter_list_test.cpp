/*
 * Checks chapter_list, which turns a table-of-contents text into a list of entries. The list opens
 * with "Find Any String: ", followed by the trimmed text after each run of four or more dots. The
 * cases show that either line ending works, several leaders on a line give several entries, and an
 * empty entry is skipped. A line naming the publisher group in any case is kept and ends the list,
 * entries are cut to 240 characters, and the list holds at most kMaxChapters items.
 */
#include "help/chapter_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zirm {
namespace {

using List = std::vector<std::string>;

// `name` becomes the test's suffix through the naming lambda. `entries` leaves out the fixed first
// item, which the test adds itself.
struct ListCase {
  const char* name;
  std::string contents;
  List entries;  // after "Find Any String: "
};

class ChapterListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ChapterListTest, EntriesFollowTheLeaders) {
  List expected{"Find Any String: "};
  for (const std::string& e : GetParam().entries) expected.push_back(e);
  EXPECT_EQ(chapter_list(GetParam().contents), expected);
}

// In "CarriageReturns", the "3 .... NOT AN ENTRY" line after the publisher line is dropped, so the
// publisher line closes the list while being kept itself.
INSTANTIATE_TEST_SUITE_P(
    Contents, ChapterListTest,
    ::testing::Values(
        ListCase{"CarriageReturns",
                 "TABLE OF CONTENTS\r\n\r\n   1 .... INTRODUCTION\r\n   2 .... THE MAIN MENU\r\n"
                 "     .... Published by the ZRM COMPUTER group\r\n   3 .... NOT AN ENTRY\r\n",
                 {"INTRODUCTION", "THE MAIN MENU", "Published by the ZRM COMPUTER group"}},
        ListCase{"LineFeeds", "TABLE OF CONTENTS\n   1 .... INTRODUCTION\n   2 .... THE MAIN MENU\n",
                 {"INTRODUCTION", "THE MAIN MENU"}},
        ListCase{"TwoLeadersOnALine", "TABLE OF CONTENTS\r\n .... ONE .... TWO\r\n", {"ONE", "TWO"}},
        ListCase{"LongDotLeader", "TABLE OF CONTENTS\r\nIntro ............ INTRODUCTION\r\n", {"INTRODUCTION"}},
        ListCase{"NoLeader", "TABLE OF CONTENTS\r\n  INTRODUCTION  3\r\n", {}},
        ListCase{"EmptyEntryPassedOver", "TABLE OF CONTENTS\r\n .... \r\n .... NEXT\r\n", {"NEXT"}},
        ListCase{"PublisherInAnyCaseCloses", "TABLE OF CONTENTS\r\n .... ONE\r\n .... zrm Computer group\r\n .... TWO\r\n",
                 {"ONE", "zrm Computer group"}},
        ListCase{"PublisherWordAloneDoesNotClose", "TABLE OF CONTENTS\r\n .... ZRM\r\n .... TWO\r\n", {"ZRM", "TWO"}},
        ListCase{"EntryTrimmed", "TABLE OF CONTENTS\r\n ....    SPACED OUT   \r\n", {"SPACED OUT"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An entry with no line ending after it is still read; 300 characters come back as 240.
TEST(ChapterList, EntryHoldsAtMost240Characters) {
  const std::string long_entry(300, 'A');
  const List list = chapter_list("TABLE OF CONTENTS\r\n .... " + long_entry);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1], std::string(240, 'A'));
}

// From 200 chapters the list stops at kMaxChapters, and the last kept entry is "CHAPTER 158". That
// makes 159 chapters plus the fixed first item.
TEST(ChapterList, HoldsAtMost160EntriesWithTheFirst) {
  std::string contents = "TABLE OF CONTENTS\r\n";
  for (int i = 0; i < 200; ++i) contents += " .... CHAPTER " + std::to_string(i) + "\r\n";
  const List list = chapter_list(contents);
  ASSERT_EQ(list.size(), kMaxChapters);
  EXPECT_EQ(list.back(), "CHAPTER 158");
}

TEST(ChapterList, ChapterHeadingIsTheMarkABlankAndTheEntry) {
  // The heading is a marker byte and a blank put before the entry text, with the text unchanged.
  EXPECT_EQ(chapter_heading("THE MAIN MENU"), "\xFE THE MAIN MENU");
}

}  // namespace
}  // namespace zirm
