// The chapter list of a manual, taken from its table of contents. The table of contents
// starts with the words TABLE OF CONTENTS; its entries are the texts that follow a leader
// of four dots and a blank (".... "), each up to the next leader or the end of its line
// (a carriage return or a line feed). In the text a chapter starts with character 254,
// a blank and its entry. The table of contents ends with the publisher's line: an entry
// that holds the publisher word and COMPUTER.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zirm {

// The heading that opens a table of contents (compared in upper case).
inline constexpr std::string_view kContentsHeading = "TABLE OF CONTENTS";
// The first entry of every chapter list: a search for any text.
inline constexpr std::string_view kFindAnyEntry = "Find Any String: ";
// The three capital letters of the publisher's name, which with COMPUTER mark the line
// that closes the table of contents.
inline constexpr std::string_view kPublisherWord = "ZRM";
// The most entries a chapter list holds, the first included.
inline constexpr size_t kMaxChapters = 160;
// The character that marks a chapter in the text (code page 437: a small square).
inline constexpr char kChapterMark = '\xFE';

// The chapter list of a table of contents: "Find Any String: ", then one entry per
// leader, at most 240 characters each, trimmed, up to the publisher's line (included) or
// the last leader. `contents` is the text from TABLE OF CONTENTS on. An empty entry (a
// leader at the end of its line) is passed over, since a pick list ends at an empty item.
std::vector<std::string> chapter_list(std::string_view contents);

// The text a chapter is found by: the chapter mark, a blank and the entry.
std::string chapter_heading(std::string_view entry);

}  // namespace zirm
