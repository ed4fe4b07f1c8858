/*
 * Tests the mapping between the single bytes of each code page and Unicode characters. It checks
 * known letters in both directions, the round trip of every defined byte, and the PC symbols shown
 * for control bytes. It also checks that characters a page lacks give -1, and how code page
 * numbers and names are parsed.
 */
#include "base/code_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace zirm {
namespace {

// One chart entry: a byte of a page and the character it shows.
struct Letter {
  CodePage page;
  uint8_t byte;
  char32_t c;
};

// Letters of the tables written by other programs, byte and character as each code page's
// chart shows them.
constexpr Letter kLetters[] = {
    {CodePage::k1252, 0x80, U'€'}, {CodePage::k1252, 0xE7, U'ç'}, {CodePage::k1252, 0x8C, U'Œ'},
    {CodePage::k1252, 0xFC, U'ü'}, {CodePage::k1252, 0xE3, U'ã'}, {CodePage::k850, 0x87, U'ç'},
    {CodePage::k850, 0xC6, U'ã'},  {CodePage::k850, 0x81, U'ü'},  {CodePage::k852, 0xA5, U'ą'},
    {CodePage::k861, 0x8C, U'ð'},  {CodePage::k865, 0x9B, U'ø'},  {CodePage::k866, 0x80, U'А'},
    {CodePage::k1250, 0xB9, U'ą'}, {CodePage::k1251, 0xC0, U'А'}, {CodePage::k437, 0x87, U'ç'},
    {CodePage::k437, 0xC9, U'╔'},  {CodePage::kMacRoman, 0x8D, U'ç'},
};

TEST(CodePages, LettersOfEachCodePageAndBack) {
  for (const Letter& l : kLetters) {
    // Labels each failure with the number of the code page that produced it.
    SCOPED_TRACE(code_page_number(l.page));
    EXPECT_EQ(code_page_char(l.page, l.byte), l.c);
    EXPECT_EQ(code_page_byte(l.page, l.c), l.byte);
  }
}

// Covers bytes 0x20 to 0xFF. 0x7F is left to the control test, and bytes shown as U+FFFD are
// undefined, so they cannot map back to one byte.
TEST(CodePages, EveryDefinedByteComesBackFromItsCharacter) {
  for (int p = 0; p < kCodePageCount; ++p) {
    const auto page = static_cast<CodePage>(p);
    for (int b = 0x20; b < 0x100; ++b) {
      if (b == 0x7F) continue;
      const char32_t c = code_page_char(page, static_cast<uint8_t>(b));
      if (c == 0xFFFD) continue;
      EXPECT_EQ(code_page_byte(page, c), b) << code_page_number(page) << " byte " << b;
    }
  }
}

// Bytes below 0x20 show the same symbols as in code page 437 on every page. No byte of any page
// shows a C0 or C1 control character.
TEST(CodePages, ControlBytesShowThePcSymbolsInEveryCodePage) {
  for (int p = 0; p < kCodePageCount; ++p) {
    const auto page = static_cast<CodePage>(p);
    for (int b = 0; b < 0x20; ++b) {
      EXPECT_EQ(code_page_char(page, static_cast<uint8_t>(b)), code_page_char(CodePage::k437, static_cast<uint8_t>(b)));
    }
    EXPECT_EQ(code_page_char(page, 0x7F), U'⌂');
    for (int b = 0; b < 0x100; ++b) {
      const char32_t c = code_page_char(page, static_cast<uint8_t>(b));
      EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << code_page_number(page) << " byte " << b;
    }
    // Neither a control character nor the symbol of one is typed into text.
    EXPECT_EQ(code_page_byte(page, U'\t'), -1);
    EXPECT_EQ(code_page_byte(page, U'☺'), -1);
    // 0x85 is a C1 control, so it has no byte either.
    EXPECT_EQ(code_page_byte(page, 0x85), -1);
  }
}

TEST(CodePages, LettersACodePageLacksHaveNoByte) {
  EXPECT_EQ(code_page_byte(CodePage::k437, U'€'), -1);
  EXPECT_EQ(code_page_byte(CodePage::k850, U'Œ'), -1);
  EXPECT_EQ(code_page_byte(CodePage::k1252, U'ą'), -1);
  EXPECT_EQ(code_page_byte(CodePage::k1252, U'╔'), -1);
  // U+FFFD has no byte, even though undefined bytes are shown as it.
  EXPECT_EQ(code_page_byte(CodePage::k1252, 0xFFFD), -1);
  // Undefined bytes of code page 1252 show as the replacement character.
  EXPECT_EQ(code_page_char(CodePage::k1252, 0x81), U'\uFFFD');
}

TEST(CodePages, NumbersAndNames) {
  for (int p = 0; p < kCodePageCount; ++p) {
    const auto page = static_cast<CodePage>(p);
    EXPECT_EQ(code_page_of_number(code_page_number(page)), page);
  }
  EXPECT_EQ(code_page_number(CodePage::k1252), 1252);
  EXPECT_EQ(code_page_number(CodePage::kMacRoman), 10000);
  struct Name {
    std::string_view text;
    std::optional<CodePage> page;
  };
  // A name is accepted as the bare number or with a "cp" prefix in either case. Surrounding
  // blanks, unknown pages, negative numbers and the empty text are all refused.
  const Name names[] = {
      {"1252", CodePage::k1252}, {"cp850", CodePage::k850}, {"CP866", CodePage::k866}, {"437", CodePage::k437},
      {"10000", CodePage::kMacRoman}, {"932", std::nullopt}, {"", std::nullopt},   {"cp", std::nullopt},
      {"12x52", std::nullopt},   {" 1252", std::nullopt},  {"1252 ", std::nullopt}, {"999999", std::nullopt},
      {"-437", std::nullopt},
  };
  for (const Name& n : names) EXPECT_EQ(code_page_of_name(n.text), n.page) << n.text;
}

}  // namespace
}  // namespace zirm
