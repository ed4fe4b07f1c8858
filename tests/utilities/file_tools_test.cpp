// SIMPLE EDITOR with FIMPORT, ERASE FILE and TYPE (PRINT) FILE on the headless screen.
#include <gtest/gtest.h>

#include <filesystem>

#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen_output.h"
#include "services/core/settings.h"
#include "utilities/utilities.h"
#include "utilities_fixture.h"

namespace zirm::testing {
namespace {

// Key code that the editor takes as F2, the key that asks for a file to import; import() sends it
// before typing the file name.
constexpr int kF2 = -1;
// Key code sent as Ctrl+PgDn; the first test sends it before Enter so that the new line goes after
// the existing text.
constexpr int kCtrlPgDn = 30;

class FileToolsTest : public UtilitiesTest {
 protected:
  void SetUp() override {
    UtilitiesTest::SetUp();
    settings().scoreboard = false;  // as the shell keeps it
  }
  // Every text row 14 held while the program waited for keys.
  void watch_row(int row) {
    // The hook runs each time the program waits for keys, and it appends the row only when it
    // differs from the last text stored. A message that stays up through many waits is therefore
    // recorded once.
    set_idle_hook([this, row] {
      const std::string text = row_text(row);
      if (seen.empty() || seen.back() != text) seen.push_back(text);
    });
  }
  // Matches a substring of any recorded row, so it finds nothing unless watch_row was called
  // before the operation ran.
  bool saw(const std::string& part) const {
    for (const std::string& s : seen) {
      if (s.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // The frequency must match exactly; the tests pass whole numbers.
  bool heard(double hz) const {
    for (const auto& t : sound.tones) {
      if (t.frequency_hz == hz) return true;
    }
    return false;
  }
  // Only queues the name and Enter. The editor reads them when EDITOR() is called, so edit() must
  // come before that call.
  void edit(const char* name) {
    type(name);
    keys({key::kEnter});
  }
  // Imports the file through F2 in the editor, then saves (after the 3 seconds a
  // refusal waits for a key).
  void import(const char* file) {
    keys({kF2});
    type(file);
    keys({key::kEnter});
    display.push_key(key::kCtrlW, 3500);
  }
  // The rows recorded by watch_row, in order and with repeats next to each other dropped; each
  // test case clears it.
  std::vector<std::string> seen;
};

TEST_F(FileToolsTest, TheEditorSavesEnterAsCrLfAndTheFinalByte26) {
  write_file(work("NOTE.TXT"), "abc\r\ndef");
  edit("NOTE.TXT");
  keys({kCtrlPgDn, key::kEnter});
  type("ghi");
  keys({key::kCtrlW});
  EDITOR();
  // The result is the original "abc\r\ndef", then Enter written as "\r\n", then "ghi", then one
  // byte 26.
  EXPECT_EQ(read_file(work("NOTE.TXT")), "abc\r\ndef\r\nghi\x1a");
  // The size is taken before editing: a, b, c, CR, LF, d, e and f make 8 bytes.
  EXPECT_EQ(text(0, 0, 16), "Initial Size: 8 ");
  EXPECT_EQ(text(1, 26, 28), "[ SIMPLE EDITOR - NOTE.TXT ]");
}

TEST_F(FileToolsTest, AParagraphPastTheLineLengthIsSavedWithASoftReturnForABlank) {
  write_file(work("LONG.TXT"), "");
  std::string paragraph;
  // Each "wordN " is 6 bytes, so 60 of them make 360, and "end" brings the paragraph to 363 bytes.
  // That is too long for one line, so the editor has to wrap it.
  for (int i = 0; i < 60; ++i) paragraph += "word" + std::to_string(i % 10) + " ";
  paragraph += "end";
  edit("LONG.TXT");
  type(paragraph.c_str());
  keys({key::kCtrlW});
  EDITOR();
  const std::string saved = read_file(work("LONG.TXT"));
  ASSERT_EQ(saved.back(), '\x1a');
  const size_t soft = saved.find("\x8d\n");
  ASSERT_NE(soft, std::string::npos);
  EXPECT_EQ(saved.find("\x8d\n", soft + 1), std::string::npos);
  // Only one soft return is written, and it starts at index 254 or before.
  EXPECT_LE(soft, 254u);
  // The soft return stands for the blank it replaced.
  EXPECT_EQ(saved.substr(0, soft) + " " + saved.substr(soft + 2, saved.size() - soft - 3), paragraph);
}

TEST_F(FileToolsTest, EscRewritesTheTextUnchangedWithItsLineEndsAndTooLargeOrMissingReturnSilently) {
  write_file(work("LF.TXT"), "one\ntwo\n");
  edit("LF.TXT");
  type("changed");
  keys({key::kEsc});
  EDITOR();
  // The typed "changed" is dropped and the LF-only line ends stay LF, but byte 26 is still
  // appended.
  EXPECT_EQ(read_file(work("LF.TXT")), "one\ntwo\n\x1a");

  // This file is too large to edit. BIG.TXT must stay byte for byte as written, and the editor
  // title must never appear.
  const std::string big(60000, 'x');
  write_file(work("BIG.TXT"), big);
  clear_screen();
  edit("BIG.TXT");
  EDITOR();
  edit("NOSUCH.TXT");
  EDITOR();
  EXPECT_EQ(read_file(work("BIG.TXT")), big);
  EXPECT_FALSE(std::filesystem::exists(work("NOSUCH.TXT")));
  EXPECT_EQ(row_text(1).find("SIMPLE EDITOR"), std::string::npos);
  EXPECT_EQ(FILESZ("BIG.TXT"), 60000);
  // FILESZ reports 10000000 for a file that does not exist.
  EXPECT_EQ(FILESZ("NOSUCH.TXT"), 10000000);
}

TEST_F(FileToolsTest, AnImportIsTypedInWithEveryLineEndAsEnter) {
  write_file(work("NEW.TXT"), "");
  // LF, CR LF and a lone CR each arrive as Enter and are saved as CR LF. The source's trailing
  // byte 26 is not typed in, and the saved file gets its own byte 26.
  write_file(work("IMP.TXT"), "one\ntwo\r\nthree\rfour\x1a");
  edit("NEW.TXT");
  import("IMP.TXT");
  EDITOR();
  EXPECT_EQ(read_file(work("NEW.TXT")), "one\r\ntwo\r\nthree\r\nfour\x1a");

  // 10,000 bytes of lines are typed in whole.
  std::string lines;
  while (lines.size() < 10000) lines += "line " + std::to_string(lines.size()) + " of the imported text\r\n";
  // Every line ends in CR LF already, so the saved file is the input unchanged plus byte 26.
  write_file(work("TEN.TXT"), lines);
  write_file(work("NEW.TXT"), "");
  edit("NEW.TXT");
  import("TEN.TXT");
  EDITOR();
  EXPECT_EQ(read_file(work("NEW.TXT")), lines + "\x1a");
}

TEST_F(FileToolsTest, AnImportOverTheLimitWithControlCharactersOrMissingIsRefusedAndChangesNothing) {
  write_file(work("NEW.TXT"), "kept");
  write_file(work("BIG.TXT"), std::string(40000, 'b'));
  // Byte 7 is a control character that is not a line end, which is what the second message is
  // about.
  std::string binary = "text with a bell \x07 in it";
  write_file(work("BIN.TXT"), binary);
  // The refusal messages are looked for on row 14 while the editor waits out the refusal's pause.
  watch_row(14);
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {{"BIG.TXT", "File exceeds limit of 32K..."},
               {"BIN.TXT", "Not a Text File, or contains control characters..."},
               {"NONE.TXT", "File not found..."}};
  for (const Case& c : cases) {
    seen.clear();
    sound.tones.clear();
    edit("NEW.TXT");
    import(c.file);
    EDITOR();
    EXPECT_TRUE(saw(c.message)) << c.file;
    EXPECT_TRUE(heard(3432) && heard(2323)) << c.file;
    // Only byte 26 is added, so nothing from the refused file reached the text.
    EXPECT_EQ(read_file(work("NEW.TXT")), "kept\x1a") << c.file;
    write_file(work("NEW.TXT"), "kept");
  }
}

TEST_F(FileToolsTest, EraseDeletesAtOnceWithoutAWordAndANameOfNoFileReturns) {
  write_file(work("GONE.TXT"), "x");
  write_file(work("PICKED.TXT"), "x");
  // A lower-case name finds GONE.TXT, and it is deleted with no question and no tone.
  type("gone.txt");
  keys({key::kEnter});
  FERASE();
  EXPECT_FALSE(std::filesystem::exists(work("GONE.TXT")));
  EXPECT_TRUE(sound.tones.empty());

  type("nosuch.txt");
  keys({key::kEnter});
  FERASE();
  // A name that matches no file returns without touching PICKED.TXT.
  EXPECT_TRUE(std::filesystem::exists(work("PICKED.TXT")));

  // An empty name lists the current directory: PICKED.TXT is the only file.
  keys({key::kEnter, key::kEnter});
  // The first Enter leaves the name empty, which opens the list; the second Enter takes the
  // highlighted entry, the only file.
  FERASE();
  EXPECT_FALSE(std::filesystem::exists(work("PICKED.TXT")));
  EXPECT_EQ(text(4, 19, 18), "[ ERASE THE FILE ]");
  EXPECT_EQ(text(4, 55, 16), "Highlight a file");
}

TEST_F(FileToolsTest, TypeShowsLfCrLfAndCrLinesLineByLineAndEscStillAsksForAKey) {
  write_file(work("LINES.TXT"), "first line\nsecond\r\nthird\rfourth\tend\n");
  type("LINES.TXT");
  // The first Enter confirms the name, the second takes the first choice at the TYPE TO: question,
  // and the space answers PRESS ANY KEY.
  keys({key::kEnter, key::kEnter, ' '});
  FTYPEIT();
  EXPECT_EQ(row_text(0), "first line");
  EXPECT_EQ(row_text(1), "second");
  EXPECT_EQ(row_text(2), "third");
  // "fourth" is 6 characters, so the tab becomes 2 blanks to reach column 8.
  EXPECT_EQ(row_text(3), "fourth  end");
  EXPECT_EQ(row_text(5), "PRESS ANY KEY TO CONTINUE...");
  EXPECT_TRUE(heard(244) && heard(64));

  // Esc after the first piece ends the typing; the question still comes.
  std::string many;
  for (int i = 0; i < 100; ++i) many += "line " + std::to_string(i) + "\n";
  write_file(work("MANY.TXT"), many);
  type("MANY.TXT");
  keys({key::kEnter, key::kEnter});
  display.push_key(key::kEsc, 0);
  keys({' '});
  FTYPEIT();
  // The first piece of 20 bytes: three lines, then the question on the next.
  EXPECT_EQ(row_text(0), "line 0");
  EXPECT_EQ(row_text(2), "line 2");
  EXPECT_EQ(row_text(3), "PRESS ANY KEY TO CONTINUE...");
}

TEST_F(FileToolsTest, TypeShowsEveryByteOfABinaryFileAsAGlyphInItsCell) {
  std::string bytes;
  for (int c = 0; c < 256; ++c) {
    // CR, LF, tab and backspace move the cursor instead of leaving a glyph. The other 252 bytes
    // fill rows 0 to 2 (240 cells) and 12 cells of row 3.
    if (c != '\r' && c != '\n' && c != '\t' && c != '\b') bytes.push_back(static_cast<char>(c));
  }
  write_file(work("BIN.DAT"), bytes);
  type("BIN.DAT");
  keys({key::kEnter, key::kEnter, ' '});
  FTYPEIT();
  std::string shown;
  for (int r = 0; r <= 3; ++r) shown += text(r, 0, 80);
  EXPECT_EQ(shown.substr(0, bytes.size()), bytes);
}

TEST_F(FileToolsTest, AbortAndANameOfNoFileTypeNothing) {
  write_file(work("T.TXT"), "text");
  type("T.TXT");
  // Right, Right and Enter at TYPE TO: take the third choice, the abort, and nothing is typed.
  keys({key::kEnter, key::kRight, key::kRight, key::kEnter});
  FTYPEIT();
  EXPECT_EQ(text(8, 7, 9), "TYPE TO: ");
  EXPECT_EQ(row_text(0), "");
  type("NOSUCH");
  keys({key::kEnter});
  clear_screen();
  FTYPEIT();
  // The missing file ends the operation before the TYPE TO: question is drawn, so row 8 stays
  // blank after clear_screen.
  EXPECT_EQ(row_text(8), "");  // back before the question
  EXPECT_EQ(row_text(0), "");
}

}  // namespace
}  // namespace zirm::testing
