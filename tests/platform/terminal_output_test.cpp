// Frames turned into a terminal's control strings: only what changed is sent, the pen is
// switched where it changes, the line-drawing set and the last cell of a terminal that
// scrolls when it is written, padding left out.
#include "platform/terminal_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zirm {
namespace {

// An ANSI terminal of 16 colours, as xterm-256color describes itself.
TerminalCaps ansi_caps() {
  TerminalCaps c;
  c.cup = "\x1b[%i%p1%d;%p2%dH";
  c.clear = "\x1b[H\x1b[2J";
  c.sgr0 = "\x1b(B\x1b[m";
  c.bold = "\x1b[1m";
  c.blink = "\x1b[5m";
  c.rev = "\x1b[7m";
  c.smul = "\x1b[4m";
  c.smacs = "\x1b(0";
  c.rmacs = "\x1b(B";
  c.acsc = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  c.civis = "\x1b[?25l";
  c.cnorm = "\x1b[?12l\x1b[?25h";
  c.cvvis = "\x1b[?12;25h";
  c.ech = "\x1b[%p1%dX";
  c.op = "\x1b[39;49m";
  c.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  c.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  c.auto_margins = true;
  c.eat_newline = true;
  c.erase_in_background = true;
  c.move_standout = true;
  c.colors = TerminalColors::Sixteen;
  c.utf8 = true;
  return c;
}

struct Screen {
  int rows = 2;
  int cols = 10;
  std::vector<Cell> cells = std::vector<Cell>(20);
  ScreenFrame frame() const {
    ScreenFrame f;
    f.rows = rows;
    f.cols = cols;
    f.cells = cells.data();
    return f;
  }
  void put(int row, int col, const std::string& text, uint8_t attr = 0x07) {
    for (size_t i = 0; i < text.size(); ++i) {
      cells[static_cast<size_t>(row * cols + col) + i] = Cell{static_cast<uint8_t>(text[i]), attr};
    }
  }
};

std::string drawn(TerminalOutput& out, const Screen& s, bool everything = false) {
  std::string bytes;
  out.draw(s.frame(), s.rows, s.cols, everything, bytes);
  return bytes;
}

TEST(TerminalOutput, OnlyTheCellsThatChangedAreSent) {
  TerminalOutput out(ansi_caps());
  Screen s;
  s.put(0, 0, "AB");
  const std::string first = drawn(out, s);
  EXPECT_EQ(first, "\x1b(B\x1b[m\x1b[H\x1b[2J" "AB") << "cleared, then the cells that are not blank";
  EXPECT_EQ(drawn(out, s), "") << "nothing changed";
  s.put(1, 4, "C");
  EXPECT_EQ(drawn(out, s), "\x1b[2;5HC");
  s.put(1, 5, "D", 0x1F);  // bright white on blue, right after the cursor
  EXPECT_EQ(drawn(out, s), "\x1b[97m\x1b[44mD") << "only the colours change";
  s.put(1, 6, "E", 0x1E);  // bright yellow on blue: the background stays
  EXPECT_EQ(drawn(out, s), "\x1b[93mE");
  s.put(1, 7, "F", 0x9E);  // the same, blinking: an attribute added
  EXPECT_EQ(drawn(out, s), "\x1b[5mF");
  s.put(1, 8, "G", 0x07);  // back to the terminal's own colours, blinking off: from scratch
  EXPECT_EQ(drawn(out, s), "\x1b(B\x1b[mG");
  EXPECT_EQ(drawn(out, s, true),
            "\x1b(B\x1b[m\x1b[H\x1b[2JAB\x1b[2;5HC\x1b[97m\x1b[44mD\x1b[93mE\x1b[5mF\x1b(B\x1b[mG")
      << "everything: the screen cleared and drawn again";
}

TEST(TerminalOutput, BlanksAreErasedInOneGoWhereTheTerminalCan) {
  TerminalOutput out(ansi_caps());
  Screen s;
  s.cols = 20;
  s.cells.assign(40, Cell{' ', 0x17});  // blanks on blue
  const std::string bytes = drawn(out, s);
  EXPECT_NE(bytes.find("\x1b[20X"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("          "), std::string::npos) << "no run of blanks written out: " << bytes;
  TerminalCaps no_bce = ansi_caps();
  no_bce.erase_in_background = false;
  TerminalOutput plain(no_bce);
  const std::string written = drawn(plain, s);
  EXPECT_EQ(written.find("X"), std::string::npos) << "erasing would give the terminal's own background";
  EXPECT_NE(written.find("                    "), std::string::npos);
}

TEST(TerminalOutput, LastCellOfATerminalThatScrollsIsNotWritten) {
  Screen s;
  s.put(1, 9, "Z");
  for (const bool glitch : {true, false}) {
    TerminalCaps caps = ansi_caps();
    caps.eat_newline = glitch;
    TerminalOutput out(caps);
    const std::string bytes = drawn(out, s);
    EXPECT_EQ(bytes.find('Z') != std::string::npos, glitch) << bytes;
  }
}

TEST(TerminalOutput, SingleByteTerminalsDrawLinesWithTheirLineDrawingSet) {
  TerminalCaps caps = ansi_caps();
  caps.utf8 = false;
  caps.acsc = "qQxX";  // this terminal sends Q for the horizontal line
  TerminalOutput out(caps);
  Screen s;
  s.put(0, 0, "\xC4\xC4" "A");  // two horizontal lines of code page 437, then a letter
  const std::string bytes = drawn(out, s);
  EXPECT_NE(bytes.find("\x1b(0QQ\x1b(B"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("A"), std::string::npos);
  for (unsigned char c : bytes) EXPECT_LT(c, 0x80) << bytes;
  caps.smacs.clear();  // no line-drawing set: the closest ASCII
  TerminalOutput ascii(caps);
  EXPECT_NE(drawn(ascii, s).find("--A"), std::string::npos);
}

// Table text keeps its table's code page: the same bytes are other characters in each.
TEST(TerminalOutput, TableTextIsSentAsTheCharactersOfItsCodePage) {
  Screen s;
  s.put(0, 0, "\x87\x80\xC4");  // ç Ç ─ in code page 437
  s.put(1, 0, "\xE7\x80\x8C");  // ç € Œ in code page 1252
  for (int i = 0; i < 3; ++i) s.cells[static_cast<size_t>(10 + i)].page = CodePage::k1252;
  TerminalOutput utf8(ansi_caps());
  const std::string bytes = drawn(utf8, s);
  EXPECT_NE(bytes.find("çÇ─"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("ç€Œ"), std::string::npos) << bytes;

  // A terminal of single bytes gets the locale's byte of each (here ISO 8859-15, which has
  // ç, € and Œ at E7, A4 and BC); the program's own text stays as before.
  TerminalCaps latin9 = ansi_caps();
  latin9.utf8 = false;
  latin9.locale_byte = [](char32_t c) {
    switch (c) {
      case U'ç': return 0xE7;
      case U'€': return 0xA4;
      case U'Œ': return 0xBC;
      default: return -1;
    }
  };
  TerminalOutput single(latin9);
  const std::string latin_bytes = drawn(single, s);
  EXPECT_NE(latin_bytes.find("\xE7\xA4\xBC"), std::string::npos) << latin_bytes;
  EXPECT_NE(latin_bytes.find("\x1b(0q"), std::string::npos) << "the line of row 0: " << ::testing::PrintToString(latin_bytes);

  // Without a locale that has them: code page 437's narrow glyph, else "?".
  latin9.locale_byte = nullptr;
  TerminalOutput ascii(latin9);
  const std::string ascii_bytes = drawn(ascii, s);
  for (unsigned char c : ascii_bytes) EXPECT_LT(c, 0x80) << ascii_bytes;
  EXPECT_NE(ascii_bytes.find("c??"), std::string::npos) << ascii_bytes;
}

TEST(TerminalOutput, TheCursorIsShownAndHiddenOnlyWhenThatChanges) {
  TerminalOutput out(ansi_caps());
  std::string bytes;
  out.place_cursor(3, 2, 0, bytes);
  EXPECT_EQ(bytes, "\x1b[4;3H\x1b[?25l");
  bytes.clear();
  out.place_cursor(3, 2, 0, bytes);
  EXPECT_EQ(bytes, "");
  out.place_cursor(0, 0, 2, bytes);
  EXPECT_EQ(bytes, "\x1b[1;1H\x1b[?12l\x1b[?25h\x1b[?12;25h");
  bytes.clear();
  out.forget();
  out.place_cursor(0, 0, 2, bytes);
  EXPECT_EQ(bytes, "\x1b[1;1H\x1b[?12l\x1b[?25h\x1b[?12;25h") << "after another program, sent again";
}

TEST(TerminalOutput, TextHereTakesThePenOfItsAttributeAndEndsWithTheAttributesOff) {
  TerminalOutput out(ansi_caps());
  std::string bytes;
  const std::string text = "\r\n PRESS ANY KEY TO CONTINUE ";
  out.text_here(text, 0x8C, bytes);  // bright red, blinking, on black
  const size_t at = bytes.find(text);
  ASSERT_NE(at, std::string::npos) << bytes;
  const std::string pen = bytes.substr(0, at);
  EXPECT_NE(pen.find("\x1b[91m"), std::string::npos) << pen;
  EXPECT_NE(pen.find("\x1b[5m"), std::string::npos) << pen;
  EXPECT_EQ(bytes.substr(at + text.size()).rfind("\x1b(B\x1b[m", 0), 0u) << bytes;
}

TEST(TerminalOutput, PaddingIsLeftOut) {
  EXPECT_EQ(without_padding("\x1b[m\x0f$<2>"), "\x1b[m\x0f");
  EXPECT_EQ(without_padding("\x1b[H\x1b[J$<50*/>x"), "\x1b[H\x1b[Jx");
  EXPECT_EQ(without_padding("costs $5"), "costs $5");
  TerminalCaps vt100 = ansi_caps();
  vt100.cup = "\x1b[%i%p1%d;%p2%dH$<5>";
  vt100.colors = TerminalColors::None;
  TerminalOutput out(vt100);
  std::string bytes;
  out.place_cursor(1, 1, 1, bytes);
  EXPECT_EQ(bytes.find('$'), std::string::npos) << bytes;
}

}  // namespace
}  // namespace zirm
