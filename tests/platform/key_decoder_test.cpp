// Key decoding from the raw bytes real terminals send.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/terminfo_keys.h"

namespace zirm {
namespace {

// Decodes with the second argument false, so no more input may follow. It expects exactly one key
// that uses up every byte and returns that key's code for comparison.
int decode_one(const KeyDecoder& d, std::string_view bytes) {
  DecodedInput in = d.decode(bytes, false);
  EXPECT_EQ(in.kind, DecodedInput::Kind::Key) << "bytes: " << testing::PrintToString(std::string(bytes));
  EXPECT_EQ(in.consumed, bytes.size()) << testing::PrintToString(std::string(bytes));
  return in.key;
}

// One row of the table below: the terminfo entry, the capability name, the bytes the entry gives,
// and the key code expected from them.
struct EntryCase {
  const char* term;
  const char* cap;
  const char* bytes;
  int code;
};

// Sequences as the terminfo entries give them, with the key the user pressed.
const EntryCase kEntryCases[] = {
    // xterm
    {"xterm", "kf1", "\x1bOP", 28},          {"xterm", "kf2", "\x1bOQ", -1},
    {"xterm", "kf5", "\x1b[15~", -4},        {"xterm", "kf10", "\x1b[21~", -9},
    {"xterm", "kf11", "\x1b[23~", -40},      {"xterm", "kf12", "\x1b[24~", -41},
    {"xterm", "kf13", "\x1b[1;2P", -10},     {"xterm", "kf22", "\x1b[21;2~", -19},
    {"xterm", "kf23", "\x1b[23;2~", -42},    {"xterm", "kf24", "\x1b[24;2~", -43},
    {"xterm", "kf25", "\x1b[1;5P", -20},     {"xterm", "kf34", "\x1b[21;5~", -29},
    {"xterm", "kf35", "\x1b[23;5~", -44},    {"xterm", "kf36", "\x1b[24;5~", -45},
    {"xterm", "kf49", "\x1b[1;3P", -30},     {"xterm", "kf58", "\x1b[21;3~", -39},
    {"xterm", "kf59", "\x1b[23;3~", -46},    {"xterm", "kf60", "\x1b[24;3~", -47},
    {"xterm", "kcuu1", "\x1bOA", 5},         {"xterm", "kcud1", "\x1bOB", 24},
    {"xterm", "kcub1", "\x1bOD", 19},        {"xterm", "kcuf1", "\x1bOC", 4},
    {"xterm", "khome", "\x1bOH", 1},         {"xterm", "kend", "\x1bOF", 6},
    {"xterm", "kpp", "\x1b[5~", 18},         {"xterm", "knp", "\x1b[6~", 3},
    {"xterm", "kich1", "\x1b[2~", 22},       {"xterm", "kdch1", "\x1b[3~", 7},
    {"xterm", "kcbt", "\x1b[Z", 271},        {"xterm", "kbs", "\x7f", 8},
    {"xterm", "kent", "\x1bOM", 13},
    {"xterm", "kLFT5", "\x1b[1;5D", 26},     {"xterm", "kRIT5", "\x1b[1;5C", 2},
    {"xterm", "kHOM5", "\x1b[1;5H", 29},     {"xterm", "kEND5", "\x1b[1;5F", 23},
    {"xterm", "kPRV5", "\x1b[5;5~", 31},     {"xterm", "kNXT5", "\x1b[6;5~", 30},
    {"xterm", "kLFT", "\x1b[1;2D", 19},      {"xterm", "kDC", "\x1b[3;2~", 7},
    // The Linux console: its own F1-F5, vt220 editing keys, shifted F3..F10 as F13..F20.
    {"linux", "kf1", "\x1b[[A", 28},         {"linux", "kf5", "\x1b[[E", -4},
    {"linux", "kf6", "\x1b[17~", -5},        {"linux", "kf12", "\x1b[24~", -41},
    {"linux", "kf13", "\x1b[25~", -12},      {"linux", "kf20", "\x1b[34~", -19},
    {"linux", "khome", "\x1b[1~", 1},        {"linux", "kend", "\x1b[4~", 6},
    {"linux", "kcuu1", "\x1b[A", 5},         {"linux", "kcub1", "\x1b[D", 19},
    {"linux", "kcbt", "\x1b\t", 271},        {"linux", "kbs", "\x7f", 8},
    // screen
    {"screen", "kf1", "\x1bOP", 28},         {"screen", "kf4", "\x1bOS", -3},
    {"screen", "kf11", "\x1b[23~", -40},     {"screen", "khome", "\x1b[1~", 1},
    {"screen", "kend", "\x1b[4~", 6},        {"screen", "kcuf1", "\x1bOC", 4},
    {"screen", "kcbt", "\x1b[Z", 271},
    // tmux
    {"tmux-256color", "kf26", "\x1b[1;5Q", -21}, {"tmux-256color", "kf50", "\x1b[1;3Q", -31},
    {"tmux-256color", "kUP5", "\x1b[1;5A", 397}, {"tmux-256color", "kLFT3", "\x1b[1;3D", 411},
};

// Loads each terminal's key capabilities once into entries, keyed by terminal and then by
// capability. ASSERT_FALSE ends the test at once if the terminfo database lacks the entry.
TEST(KeyDecoder, TerminfoEntriesDecodeToTheRuntimeKeys) {
  std::map<std::string, std::map<std::string, std::string>> entries;
  for (const EntryCase& c : kEntryCases) {
    if (!entries.count(c.term)) {
      auto caps = terminfo_key_capabilities(c.term);
      ASSERT_FALSE(caps.empty()) << "no terminfo entry for " << c.term;
      for (auto& [name, bytes] : caps) entries[c.term][name] = bytes;
    }
    // The table holds the entry's real bytes ...
    EXPECT_EQ(entries[c.term][c.cap], c.bytes) << c.term << " " << c.cap;
    // ... and they decode to the key, with and without the entry's own table.
    KeyDecoder plain;
    // plain relies on built-in parsing only, while with_entry also gets the entry's own sequence
    // table; both must give the same key, so built-in parsing alone already covers these
    // sequences.
    KeyDecoder with_entry(terminfo_key_sequences(c.term));
    EXPECT_EQ(decode_one(plain, c.bytes), c.code) << c.term << " " << c.cap;
    EXPECT_EQ(decode_one(with_entry, c.bytes), c.code) << c.term << " " << c.cap;
  }
}

TEST(KeyDecoder, EveryKeySequenceOfTheEntriesIsDecodedCompletely) {
  // Whatever key a common terminal defines, it is one key, not stray characters.
  for (const char* term : {"xterm", "linux", "screen", "tmux-256color", "xterm-256color"}) {
    KeyDecoder d(terminfo_key_sequences(term));
    for (const auto& [name, bytes] : terminfo_key_capabilities(term)) {
      // Every capability's bytes must come out as one nonzero key that takes the whole sequence,
      // so no tail is left to be read as typed characters.
      DecodedInput in = d.decode(bytes, false);
      EXPECT_EQ(in.kind, DecodedInput::Kind::Key) << term << " " << name;
      EXPECT_EQ(in.consumed, bytes.size()) << term << " " << name;
      EXPECT_NE(in.key, 0) << term << " " << name;
    }
  }
}

TEST(KeyDecoder, SingleBytesAndAltKeys) {
  KeyDecoder d;
  // Esc followed by a letter is an Alt key, the same for upper and lower case. DEL and backspace
  // both give 8, and the UTF-8 form of a character present in code page 437 gives that character's
  // byte.
  const std::pair<std::string, int> cases[] = {
      {"a", 'a'},          {"\r", 13},        {"\t", 9},       {"\x08", 8},
      {"\x7f", 8},         {"\x03", 3},       {"\x1a", 26},    {"\x1b" "a", 286},
      {"\x1b" "A", 286},   {"\x1bs", 287},    {"\x1bp", 281},  {"\x1bz", 256 + 0x2C},
      {"\x1b" "1", 376},   {"\x1b" "0", 385}, {"\xc3\xa9", 130},  // é is byte 82h
      {"\xe2\x96\x91", 176},                                    // light shade
  };
  for (const auto& [bytes, code] : cases) EXPECT_EQ(decode_one(d, bytes), code) << testing::PrintToString(bytes);
}

// A character code page 437 lacks is a key of its own, which a field of a table in another
// code page can take; one it has stays its byte. A terminal whose locale is not UTF-8 sends
// single bytes of the locale's character set.
TEST(KeyDecoder, CharactersOutsideCodePage437ComeAsUnicodeKeys) {
  KeyDecoder d;
  const std::pair<std::string, char32_t> cases[] = {
      {"\xe2\x82\xac", U'€'}, {"\xc5\x92", U'Œ'}, {"\xd0\x96", U'Ж'}, {"\xe2\x98\x83", U'☃'},
  };
  for (const auto& [bytes, c] : cases) {
    // A character missing from code page 437 comes as kUnicodeKeyBase plus its code point, and
    // char_of_key gives the character back.
    const int key = decode_one(d, bytes);
    EXPECT_EQ(key, kUnicodeKeyBase + static_cast<int>(c)) << testing::PrintToString(bytes);
    EXPECT_EQ(char_of_key(key), c);
  }
  // ç is in code page 437, so its key is the byte 87h, yet char_of_key still maps it back to the
  // character.
  EXPECT_EQ(char_of_key(decode_one(d, "\xc3\xa7")), U'ç');
  EXPECT_EQ(decode_one(d, "\xc3\xa7"), 0x87);
  // A function key and the mouse event key carry no character, so char_of_key gives zero for them.
  EXPECT_EQ(char_of_key(28), 0U);  // F1
  EXPECT_EQ(char_of_key(kMouseEventKey), 0U);

  // latin9 maps each single byte to a code point: A4h becomes the euro sign and every other byte
  // stands for itself.
  const auto latin9 = [](unsigned char b) -> char32_t { return b == 0xA4 ? U'€' : b; };
  // Given a byte-to-character function, the decoder reads single bytes of that set instead of
  // UTF-8 and then maps each character as before. Escape sequences still decode as usual.
  KeyDecoder single({}, latin9);
  EXPECT_EQ(decode_one(single, "\xe7"), 0x87);  // ç: its code page 437 byte
  EXPECT_EQ(decode_one(single, "\xa4"), kUnicodeKeyBase + 0x20AC);
  EXPECT_EQ(decode_one(single, "a"), 'a');
  EXPECT_EQ(decode_one(single, "\x1b[A"), 5);
}

TEST(KeyDecoder, LoneEscIsToldFromTheStartOfASequence) {
  KeyDecoder d;
  // With more input possible, each prefix of an escape sequence or of a UTF-8 character waits as
  // Incomplete instead of being decoded early.
  for (std::string prefix : {"\x1b", "\x1b[", "\x1bO", "\x1b[1;", "\x1b[[", "\x1b[<0;5", "\xe2\x96"}) {
    EXPECT_EQ(d.decode(prefix, true).kind, DecodedInput::Kind::Incomplete) << testing::PrintToString(prefix);
  }
  // With no more input to come, a lone Esc is key 27 taking one byte.
  DecodedInput esc = d.decode("\x1b", false);
  EXPECT_EQ(esc.kind, DecodedInput::Kind::Key);
  EXPECT_EQ(esc.key, 27);
  EXPECT_EQ(esc.consumed, 1u);
  // Esc pressed twice.
  DecodedInput twice = d.decode("\x1b\x1b", false);
  // Only the first of two Escs is taken, which leaves the second for the next call.
  EXPECT_EQ(twice.key, 27);
  EXPECT_EQ(twice.consumed, 1u);
}

TEST(KeyDecoder, SequencesFollowedByMoreInputTakeOnlyTheirBytes) {
  KeyDecoder d;
  std::string input = "\x1b[A\x1b[1;5Bx\x1bOP";
  std::vector<int> keys;
  std::string_view rest = input;
  // The loop advances by consumed, so each key must take exactly its own bytes or the next key
  // would be misread. Passing true still yields keys here because each sequence is already
  // complete.
  while (!rest.empty()) {
    DecodedInput in = d.decode(rest, true);
    ASSERT_EQ(in.kind, DecodedInput::Kind::Key);
    keys.push_back(in.key);
    rest.remove_prefix(in.consumed);
  }
  EXPECT_EQ(keys, (std::vector<int>{5, 401, 'x', 28}));
}

TEST(KeyDecoder, UnknownSequencesAndInvalidBytesAreSwallowed) {
  KeyDecoder d;
  // Unknown sequences, a byte that is not UTF-8, an upper-half control, a surrogate and NUL are
  // each reported as Ignored. consumed covers exactly their bytes, so the caller can drop them and
  // go on.
  const std::pair<std::string, size_t> cases[] = {
      {"\x1b[I", 3},          // focus in
      {"\x1b[200~", 6},       // bracketed paste start
      {"\x1b[?1;2c", 7},      // a device attributes answer
      {"\x1b[99~", 5},        // no such key
      {"\xff", 1},            // not UTF-8
      {"\xc2\x85", 2},        // a control character of the upper half
      {"\xed\xa0\x80", 3},    // a surrogate is no character
      {std::string("\x00", 1), 1},
  };
  for (const auto& [bytes, len] : cases) {
    DecodedInput in = d.decode(bytes, false);
    EXPECT_EQ(in.kind, DecodedInput::Kind::Ignored) << testing::PrintToString(bytes);
    EXPECT_EQ(in.consumed, len) << testing::PrintToString(bytes);
  }
}

TEST(KeyDecoder, HugeParametersAreTakenWhole) {
  KeyDecoder d;
  // Parameters of thirty digits, far beyond any int, must still be consumed through the final
  // byte, never left Incomplete or cut short.
  for (const std::string& bytes : {"\x1bO" + std::string(30, '9') + "P", "\x1b[" + std::string(30, '9') + "~"}) {
    DecodedInput in = d.decode(bytes, false);
    EXPECT_NE(in.kind, DecodedInput::Kind::Incomplete) << testing::PrintToString(bytes);
    EXPECT_EQ(in.consumed, bytes.size()) << testing::PrintToString(bytes);
  }
}

TEST(KeyDecoder, RxvtAndOlderModifierForms) {
  KeyDecoder d;
  // Older forms: ^ and $ suffixes on a CSI number, lowercase final letters after Esc O, a modifier
  // digit between Esc O and the final letter, and CSI numbers 11, 7 and 8 before a tilde.
  const std::pair<std::string, int> cases[] = {
      {"\x1b[5^", 31},  {"\x1b[3$", 7},  {"\x1bOd", 26},  {"\x1bOc", 2},
      {"\x1b[11~", 28}, {"\x1b[7~", 1},  {"\x1b[8~", 6},  {"\x1bO5P", -20},
      {"\x1b[2;3~", 418},
  };
  for (const auto& [bytes, code] : cases) EXPECT_EQ(decode_one(d, bytes), code) << testing::PrintToString(bytes);
}

TEST(KeyDecoder, MouseReports) {
  KeyDecoder d;
  // An SGR report turns its one-based column and row into zero-based ones, so 10;5 becomes column
  // 9, row 4. A final M means pressed and a final m released.
  DecodedInput sgr = d.decode("\x1b[<0;10;5M", false);
  ASSERT_EQ(sgr.kind, DecodedInput::Kind::Mouse);
  EXPECT_EQ(sgr.consumed, 10u);
  EXPECT_EQ(sgr.mouse.button, 0);
  EXPECT_EQ(sgr.mouse.col, 9);
  EXPECT_EQ(sgr.mouse.row, 4);
  EXPECT_TRUE(sgr.mouse.pressed);

  DecodedInput release = d.decode("\x1b[<2;1;1m", false);
  ASSERT_EQ(release.kind, DecodedInput::Kind::Mouse);
  EXPECT_EQ(release.mouse.button, 2);
  EXPECT_TRUE(release.mouse.released);

  // An X10 report sends button, column and row as single bytes offset by 32, and the positions are
  // one-based. For the column, 2Ah is 42, minus 32 is 10, minus one is 9; for the button, 21h
  // minus 32 gives 1.
  DecodedInput x10 = d.decode("\x1b[M\x21\x2a\x25", false);  // middle button at column 9, row 4
  ASSERT_EQ(x10.kind, DecodedInput::Kind::Mouse);
  EXPECT_EQ(x10.consumed, 6u);
  EXPECT_EQ(x10.mouse.button, 1);
  EXPECT_EQ(x10.mouse.col, 9);
  EXPECT_EQ(x10.mouse.row, 4);
  EXPECT_TRUE(x10.mouse.pressed);

  // With only the button byte received and more input possible, the report waits as Incomplete.
  EXPECT_EQ(d.decode("\x1b[M\x21", true).kind, DecodedInput::Kind::Incomplete);
}

TEST(KeyDecoder, TerminalTableCoversSequencesTheBuiltInKnowledgeLacks) {
  // The table passed to the constructor maps whole byte sequences to keys and is used together
  // with the built-in parsing.
  KeyDecoder d({{"\x1b[weird", -5}, {"\x1bXY", 22}});
  // Built-in parsing sees an unknown CSI ending in 'w'; the entry's table knows better.
  EXPECT_EQ(decode_one(d, "\x1b[weird"), -5);
  EXPECT_EQ(decode_one(d, "\x1bXY"), 22);
  // "\x1bX" is a prefix of a table entry, so with more input possible it waits instead of becoming
  // Alt-X.
  EXPECT_EQ(d.decode("\x1bX", true).kind, DecodedInput::Kind::Incomplete);
  // Without more input "Esc X" is Alt-X.
  EXPECT_EQ(decode_one(d, "\x1bX"), 256 + 0x2D);
}

}  // namespace
}  // namespace zirm
