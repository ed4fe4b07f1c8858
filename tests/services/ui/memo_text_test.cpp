/*
 * Tests the memo::Text model under the editor with no screen involved. It splits a string into
 * display lines at hard breaks and soft returns, and wraps them at a line length using tab stops.
 * Until an edit, str() must give the input back byte for byte. Edits take a Cursor of line and
 * column, return the cursor's new place, and rewrap only the touched paragraph, whose saved form
 * then marks each wrap with a soft return. The cases cover carriage-return texts, line-feed-only
 * texts and edits at line ends.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "services/ui/memo_text.h"

namespace zirm::memo {
namespace {

// Same two bytes as in the editor tests; they count as a break only in texts whose lines end in
// carriage return and line feed.
const std::string kSoft = "\x8d\n";

// Collects every display line's text so a case can compare the whole split at once.
std::vector<std::string> line_texts(const Text& t) {
  std::vector<std::string> out;
  for (int i = 0; i < t.lines(); ++i) out.push_back(t.line(i).text);
  return out;
}

// A paragraph of `words` nine-letter words separated by blanks.
std::string paragraph(int words, char letter = 'w') {
  std::string p;
  for (int i = 0; i < words; ++i) {
    if (i) p += ' ';
    // Each word is eight copies of the letter plus its index's last digit, so neighbouring words
    // differ and a split shows where it fell.
    p += std::string(8, letter) + static_cast<char>('0' + i % 10);
  }
  return p;
}

TEST(MemoTextTest, ReadsLinesAndBreaksAndGivesTheTextBackUnchanged) {
  const struct {
    const char* name;
    std::string text;
    int length;
    std::vector<std::string> lines;
  } cases[] = {
      {"carriage return and line feed", "one\r\ntwo\r\n", 20, {"one", "two", ""}},
      {"line feeds alone", "one\ntwo", 20, {"one", "two"}},
      {"soft return", "one two" + kSoft + "three", 20, {"one two", "three"}},
      {"141 in a line-feed text is a character", "cos\x8d\nnext\n", 20, {"cos\x8d", "next", ""}},
      {"a lone carriage return is a character", "a\rb", 20, {"a\rb"}},
      {"long line shown wrapped", "aaa bbb ccc ddd", 7, {"aaa bbb", "ccc ddd"}},
      {"word longer than the line", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"blank right after the line length", "abcd efgh", 4, {"abcd", "efgh"}},
      {"tabs count to the next stop", "\tab\tcd ef", 7, {"\tab\tc", "d ef"}},
      {"empty", "", 10, {""}},
  };
  // Besides the split, each case checks that reading alone leaves str() equal to the input and
  // changed() false.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Tab case, length 7 and tab size 3: the first tab fills columns 0 to 2, "ab" 3 to 4, the
    // second tab 5, and c 6, so the line is full after c.
    const Text t(c.text, c.length, 3);
    EXPECT_EQ(line_texts(t), c.lines);
    EXPECT_EQ(t.str(), c.text);
    EXPECT_FALSE(t.changed());
  }
}

TEST(MemoTextTest, AnyTextComesBackByteForByte) {
  // The fixed seed gives the same 2000 texts on every run; the alphabet mixes blanks, tabs, lone
  // carriage returns, line feeds, the soft-return byte and one more byte.
  std::mt19937 rng(7);
  const std::string alphabet = "ab  \t\r\n\x8d\x1a";
  for (int round = 0; round < 2000; ++round) {
    std::string s(rng() % 400, ' ');
    for (char& ch : s) ch = alphabet[rng() % alphabet.size()];
    // Line lengths 1 to 60 and tab sizes 1 to 8 force wraps of every width.
    const int length = 1 + static_cast<int>(rng() % 60);
    const Text t(s, length, 1 + static_cast<int>(rng() % 8));
    ASSERT_EQ(t.str(), s) << "round " << round;
  }
}

TEST(MemoTextTest, AnEditedParagraphIsSavedWithSoftReturnsInPlaceOfBlanks) {
  const std::string p = paragraph(30);  // 299 characters
  Text t(p, 254, 3);
  // 299 characters at line length 254 make two display lines.
  ASSERT_EQ(t.lines(), 2);
  // The end of the second line, since length(1) is its character count.
  const Cursor end{1, t.length(1)};
  t.insert(end, "!");
  const std::string saved = t.str();
  // find equal to rfind means at most one soft return; the next check rules out none.
  ASSERT_EQ(saved.find(kSoft), saved.rfind(kSoft));
  const size_t at = saved.find(kSoft);
  ASSERT_NE(at, std::string::npos);
  // The soft return lies within the first 254 characters, where the wrap fell.
  EXPECT_LE(at, 254u);
  EXPECT_EQ(saved.substr(0, at) + " " + saved.substr(at + 2), p + "!");
}

TEST(MemoTextTest, RewrapRemovesSoftReturnsOnlyInTheEditedParagraph) {
  const std::string text = "one two" + kSoft + "three\r\nfour five" + kSoft + "six";
  Text t(text, 254, 3);
  ASSERT_EQ(t.lines(), 4);
  t.insert({1, 5}, "!");
  EXPECT_EQ(t.str(), "one two three!\r\nfour five" + kSoft + "six");
}

TEST(MemoTextTest, ALineFeedTextGetsNoSoftReturns) {
  // 141 followed by a line feed ends a line of such a text with the character 141 (the
  // second byte of a UTF-8 "\xC4\x8D"): editing the paragraph keeps both.
  const std::string text = "pro\xC4\x8D\n" + paragraph(30) + "\n";
  Text t(text, 254, 3);
  // Four lines: the first line, the two wrapped parts of the 299-character paragraph, and the
  // empty line after the last line feed.
  ASSERT_EQ(t.lines(), 4);
  t.insert({2, t.length(2)}, "!");
  t.insert({0, 0}, ">");
  EXPECT_EQ(t.str(), ">pro\xC4\x8D\n" + paragraph(30) + "!\n");
}

TEST(MemoTextTest, TypingAtTheLineLengthCarriesTheWordAndTheCursorOn) {
  // Length 9 is filled exactly by "aaaa bbbb"; a tenth character pushes "bbbbb" to the next line,
  // and the cursor follows to {1,5}.
  Text t("aaaa bbbb", 9, 3);
  Cursor c{0, 9};
  c = t.insert(c, "b");
  EXPECT_EQ(line_texts(t), (std::vector<std::string>{"aaaa", "bbbbb"}));
  EXPECT_EQ(c, (Cursor{1, 5}));
  // Deleting brings the word back up.
  c = t.erase_back(c);
  EXPECT_EQ(line_texts(t), (std::vector<std::string>{"aaaa bbbb"}));
  EXPECT_EQ(c, (Cursor{0, 9}));
}

TEST(MemoTextTest, EditsAtLineEnds) {
  using Edit = Cursor (Text::*)(Cursor);
  const struct {
    const char* name;
    std::string text;
    int length;
    // A pointer to member, so each case picks erase, erase_back, split, delete_line or
    // delete_word.
    Edit edit;
    Cursor at;
    std::string result;
    Cursor after;
  } cases[] = {
      {"del at a hard break joins", "ab\r\ncd", 20, &Text::erase, {0, 2}, "abcd", {0, 2}},
      {"del at the text's end", "ab", 20, &Text::erase, {0, 2}, "ab", {0, 2}},
      {"del at a wrap takes the blank", "aaa bbb", 3, &Text::erase, {0, 3}, "aaabbb", {1, 0}},
      {"del inside a word broken by the wrap", "abcdef", 3, &Text::erase, {0, 3}, "abcef", {1, 0}},
      {"backspace at a line start joins", "ab\r\ncd", 20, &Text::erase_back, {1, 0}, "abcd", {0, 2}},
      {"backspace at the first line's start", "ab", 20, &Text::erase_back, {0, 0}, "ab", {0, 0}},
      {"backspace after a wrap takes the blank", "aaa bbb", 3, &Text::erase_back, {1, 0}, "aaabbb", {1, 0}},
      {"split makes a hard break", "abcd", 20, &Text::split, {0, 2}, "ab\r\ncd", {1, 0}},
      {"split in a line-feed text", "x\nabcd", 20, &Text::split, {1, 2}, "x\nab\ncd", {2, 0}},
      {"delete a line", "ab\r\ncd\r\nef", 20, &Text::delete_line, {1, 1}, "ab\r\nef", {1, 0}},
      {"delete the last line", "ab\r\ncd", 20, &Text::delete_line, {1, 0}, "ab", {0, 0}},
      {"delete the only line", "abc", 20, &Text::delete_line, {0, 2}, "", {0, 0}},
      {"delete a word and its blanks", "one  two three", 20, &Text::delete_word, {0, 0}, "two three", {0, 0}},
      {"delete the rest of a word", "one two", 20, &Text::delete_word, {0, 1}, "otwo", {0, 1}},
      {"delete a word at a line end joins", "ab\r\ncd", 20, &Text::delete_word, {0, 2}, "abcd", {0, 2}},
  };
  // Worked case: "aaa bbb" at length 3 shows as "aaa" and "bbb", with the blank hidden by the
  // wrap. erase at {0,3} removes that blank, and the joined "aaabbb" rewraps with the cursor at
  // {1,0}.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Text t(c.text, c.length, 3);
    const Cursor after = (t.*c.edit)(c.at);
    std::string flat = t.str();
    // Soft returns made by the rewrap stand for blanks or nothing; compare the words.
    for (size_t at; (at = flat.find(kSoft)) != std::string::npos;) flat.erase(at, 2);
    EXPECT_EQ(flat, c.result);
    EXPECT_EQ(after, c.after);
  }
}

TEST(MemoTextTest, OverwriteAtTheEndOfAWrappedLineReplacesTheBlank) {
  Text t("aaa bbb", 3, 3);
  // Column 3 of the first line is the blank hidden by the wrap, and x takes its place.
  t.overwrite({0, 3}, 'x');
  std::string flat = t.str();
  for (size_t at; (at = flat.find(kSoft)) != std::string::npos;) flat.erase(at, 2);
  EXPECT_EQ(flat, "aaaxbbb");
}

TEST(MemoTextTest, WordMovesCrossLines) {
  const Text t("one two\r\n  three", 20, 3);
  // next_word from "one" reaches "two" at {0,4}, then crosses the break and skips the leading
  // blanks to {1,2}; prev_word at the text's start stays put.
  EXPECT_EQ(t.next_word({0, 0}), (Cursor{0, 4}));
  EXPECT_EQ(t.next_word({0, 4}), (Cursor{1, 2}));
  EXPECT_EQ(t.prev_word({1, 2}), (Cursor{0, 4}));
  EXPECT_EQ(t.prev_word({0, 4}), (Cursor{0, 0}));
  EXPECT_EQ(t.prev_word({0, 0}), (Cursor{0, 0}));
}

TEST(MemoTextTest, DisplayColumnsExpandTabs) {
  const Text t("a\tb\t\tc", 40, 4);
  // Tab size 4: a at 0, a tab to 4, b at 4, then tabs to 8 and 12, and c at 12.
  EXPECT_EQ(t.expanded(0), "a   b       c");
  EXPECT_EQ(t.display_col({0, 2}), 4);
  EXPECT_EQ(t.col_at(0, 2), 1);  // inside the tab: the tab itself
  // Display column 12 maps back to c, character 5, and 99 past the end gives the line's length, 6.
  EXPECT_EQ(t.col_at(0, 12), 5);
  EXPECT_EQ(t.col_at(0, 99), 6);
}

}  // namespace
}  // namespace zirm::memo
