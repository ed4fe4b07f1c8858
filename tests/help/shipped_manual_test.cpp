#include "help/shipped_manual.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "help/chapter_list.h"
#include "help/manual_reader.h"
#include "help/help_fixture.h"
#include "platform/host_info.h"
#include "services/console/keycodes.h"

namespace zirm::testing {
namespace {

constexpr int kF5 = -4;

class ShippedManualTest : public HelpTest {
 protected:
  void SetUp() override {
    HelpTest::SetUp();
    shipped = dir.path() / "share";
    std::filesystem::create_directories(shipped);
    set_shipped_manual_dir(shipped.string());
  }
  void TearDown() override {
    set_shipped_manual_dir("");
    HelpTest::TearDown();
  }
  std::filesystem::path shipped;
};

TEST_F(ShippedManualTest, StartFolderWithoutAManualGetsACopy) {
  const std::string manual = "TABLE OF CONTENTS\r\n .... ONE\r\n\xFE ONE\r\n";
  write_file((shipped / "ZIRMMENU.DOC").string(), manual);
  EXPECT_TRUE(install_shipped_manual());
  EXPECT_EQ(read_file(work("ZIRMMENU.DOC")), manual);
  // Nothing else is left in the folder.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(drive_c / "WORK")) ++files;
  EXPECT_EQ(files, 1u);
  // A second start changes nothing.
  EXPECT_FALSE(install_shipped_manual());
}

TEST_F(ShippedManualTest, ManualAlreadyThereInAnyCaseIsKept) {
  write_file((shipped / "ZIRMMENU.DOC").string(), "shipped");
  write_file(work("zirmmenu.doc"), "the site's own manual");
  EXPECT_FALSE(install_shipped_manual());
  EXPECT_EQ(read_file(work("zirmmenu.doc")), "the site's own manual");
  EXPECT_FALSE(std::filesystem::exists(work("ZIRMMENU.DOC")));
}

TEST_F(ShippedManualTest, ProgramWithoutAShippedManualCopiesNothing) {
  EXPECT_EQ(shipped_manual_path(), "");
  EXPECT_FALSE(install_shipped_manual());
  EXPECT_TRUE(std::filesystem::is_empty(drive_c / "WORK"));
}

// The manual the program ships: its chapter list reaches the publisher's line, and every
// chapter listed starts in the text on a line of its own.
TEST(ShippedManual, EveryChapterOfItsTableOfContentsIsInTheText) {
  set_shipped_manual_dir("");
  const std::string path = shipped_manual_path();
  ASSERT_FALSE(path.empty());
  const std::string manual = read_file(path);
  const size_t contents = manual.find(kContentsHeading);
  ASSERT_NE(contents, std::string::npos);
  // The chapter list is read from an 8000-byte window that starts at the heading.
  const std::vector<std::string> list = chapter_list(manual.substr(contents, 8000));
  ASSERT_GT(list.size(), 10u);
  EXPECT_NE(list.back().find("ZRM COMPUTER"), std::string::npos);
  for (size_t i = 1; i + 1 < list.size(); ++i) {
    // The heading on a line of its own: after a line end, then blanks at most up to the
    // next one.
    const std::string heading = chapter_heading(list[i]);
    bool alone = false;
    for (size_t at = manual.find(heading); at != std::string::npos && !alone; at = manual.find(heading, at + 1)) {
      const size_t end = manual.find_first_not_of(' ', at + heading.size());
      alone = at > 0 && (manual[at - 1] == '\n' || manual[at - 1] == '\r') && end != std::string::npos &&
              manual[end] == '\r';
    }
    EXPECT_TRUE(alone) << list[i];
  }
  // Lines end with carriage return and line feed; no byte 26 cuts a line short.
  EXPECT_EQ(manual.find('\x1A'), std::string::npos);
  for (size_t at = manual.find('\n'); at != std::string::npos; at = manual.find('\n', at + 1)) {
    ASSERT_GT(at, 0u);
    ASSERT_EQ(manual[at - 1], '\r') << at;
  }
}

// The manual's lines as a text reader sees them: ended by CR LF or by CR alone, without
// the blanks at their ends.
std::vector<std::string> manual_lines(const std::string& manual) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < manual.size(); ++i) {
    if (manual[i] != '\r') {
      line += manual[i];
      continue;
    }
    if (i + 1 < manual.size() && manual[i + 1] == '\n') ++i;
    lines.push_back(rtrim(line));
    line.clear();
  }
  return lines;
}

// Whether the rows, from the first one that holds text to the last, are consecutive lines
// of the manual: no line broken over two rows, no empty row the manual does not have.
bool rows_are_lines(std::vector<std::string> rows, const std::vector<std::string>& lines) {
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  size_t first = 0;
  while (first < rows.size() && rows[first].empty()) ++first;
  if (first == rows.size()) return true;
  for (size_t start = 0; start + (rows.size() - first) <= lines.size(); ++start) {
    bool same = true;
    for (size_t r = first; r < rows.size() && same; ++r) same = rows[r] == lines[start + r - first];
    if (same) return true;
  }
  return false;
}

// The reader shows the shipped manual in blocks of 512 bytes, each from a new row: every
// block holds whole lines, so every row the reader shows, page after page, is one line of
// the manual, in order.
TEST_F(ShippedManualTest, TheReaderShowsEachLineOfTheShippedManualOnARowOfItsOwn) {
  set_shipped_manual_dir("");
  const std::string manual = read_file(shipped_manual_path());
  ASSERT_GT(manual.size(), 20000u);
  // The format: every block ends with a carriage return that no line feed follows, and
  // no line is wider than a row.
  for (size_t end = 512; end < manual.size(); end += 512) {
    EXPECT_EQ(manual[end - 1], '\r') << "block ending at " << end;
    EXPECT_NE(manual[end], '\n') << "block ending at " << end;
  }
  const std::vector<std::string> lines = manual_lines(manual);
  for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;

  write_file(work("ZIRMMENU.DOC"), manual);
  // Page after page from the start; then a chapter far down chosen from the list (F5,
  // the search for its heading) and the pages after it; then End and PgUp.
  constexpr size_t kPages = 40;
  for (size_t i = 0; i < kPages; ++i) keys.push_key('a');
  keys.push_key(kF5);
  for (int i = 0; i < 10; ++i) keys.push_key(zirm::keys::kDown);
  keys.push_key(zirm::keys::kEnter);
  for (int i = 0; i < 4; ++i) keys.push_key('a');
  keys.push_keys({zirm::keys::kEnd, 'a', zirm::keys::kPgUp, 'a', zirm::keys::kEsc});
  SHOWDOC();
  ASSERT_GT(at_key_count(), kPages + 15);
  size_t checked = 0;
  for (size_t k = 0; k + 1 < at_key_count(); ++k) {
    const ShownScreen& s = at_key(k);
    // The chapter list over the text, and the end message, stand apart from the manual.
    if (s.shows("[ Select Chapter or Find A String ]") || s.shows(" End or Beginning of File! ")) continue;
    std::vector<std::string> rows;
    for (int row = 1; row < s.rows; ++row) rows.push_back(s.row_text(row));
    ++checked;
    EXPECT_TRUE(rows_are_lines(rows, lines)) << "screen " << k << ":\n" << [&] {
      std::string text;
      for (const std::string& r : rows) text += r + "|\n";
      return text;
    }();
  }
  EXPECT_GT(checked, kPages);
}

TEST(ProgramDirectory, IsTheFolderOfTheRunningProgram) {
  EXPECT_EQ(platform::program_directory(), std::filesystem::canonical("/proc/self/exe").parent_path().string());
}

}  // namespace
}  // namespace zirm::testing
