// The quick roads of the text forms against the rules they stand for, on random records
// and random texts, odd bytes included: the lines COPY TO writes against the rule written
// out plainly field by field, and the records APPEND FROM reads (quick road of plain
// lines, line ends made alike only where needed, the file cut into pieces anywhere)
// against the general reader on the whole text made alike at once.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "services/data/text_formats.h"

namespace zirm::testing {
namespace {

// The bytes random texts and records are made of: blanks and ordinary bytes often, and
// every byte the forms give a meaning to.
const std::string kOrdinary = "  ABCxyz019.-+TtYyFn";
const std::string kOdd = std::string("\r\n\"\",,\x1a\t\xff") + std::string(1, '\0');

char random_byte(std::mt19937& random, int odd_percent) {
  if (static_cast<int>(random() % 100) < odd_percent) return kOdd[random() % kOdd.size()];
  return kOrdinary[random() % kOrdinary.size()];
}

// Random fields of every kind, short and long, laid out one after the other.
std::vector<FieldDesc> random_fields(std::mt19937& random) {
  const char kinds[] = {'C', 'N', 'D', 'L', 'M', 'F'};
  std::vector<FieldDesc> fields(1 + random() % 6);
  int offset = 1;
  for (FieldDesc& f : fields) {
    f.type = kinds[random() % sizeof kinds];
    f.length = f.type == 'L' ? 1 : f.type == 'D' ? 8 : f.type == 'M' ? 10 : 1 + static_cast<int>(random() % (random() % 4 == 0 ? 90 : 12));
    f.offset = offset;
    offset += f.length;
  }
  return fields;
}

size_t record_length(const std::vector<FieldDesc>& fields) {
  return static_cast<size_t>(fields.back().offset + fields.back().length);
}

// The rule of each form, field by field.
char letter_of(char c) { return c == 'T' || c == 't' || c == 'Y' || c == 'y' ? 'T' : 'F'; }

std::string sdf_line_by_rule(const std::vector<FieldDesc>& fields, const std::string& image) {
  std::string line;
  for (const FieldDesc& f : fields) {
    const std::string stored = image.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.length));
    if (f.type == 'M') {
      line += std::string(stored.size(), ' ');
    } else if (f.type == 'L') {
      line += letter_of(stored[0]) + std::string(stored.size() - 1, ' ');
    } else {
      line += stored;
    }
  }
  return line + "\r\n";
}

std::string delimited_line_by_rule(const std::vector<FieldDesc>& fields, const std::string& image) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDesc& f = fields[i];
    std::string stored = image.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.length));
    if (i > 0) line += ',';
    if (f.type == 'C') {
      while (!stored.empty() && stored.back() == ' ') stored.pop_back();
      line += '"' + stored + '"';
    } else if (f.type == 'L') {
      line += letter_of(stored[0]);
    } else if (f.type != 'M') {
      line += stored.substr(std::min(stored.size(), stored.find_first_not_of(' ')));
    }
  }
  return line + "\r\n";
}

TEST(TextLineWriterTest, WritesTheLinesOfTheRuleForRandomRecords) {
  std::mt19937 random(19);
  for (int round = 0; round < 3000; ++round) {
    const std::vector<FieldDesc> fields = random_fields(random);
    std::string image(record_length(fields), ' ');
    const int odd = static_cast<int>(random() % 30);
    for (char& c : image) c = random() % 3 == 0 ? ' ' : random_byte(random, odd);
    // Fields that are blank, or blank at either end, in long runs.
    for (const FieldDesc& f : fields) {
      if (random() % 4 == 0) image.replace(static_cast<size_t>(f.offset), static_cast<size_t>(f.length), static_cast<size_t>(f.length), ' ');
    }
    for (const bool delimited : {false, true}) {
      const TextLineWriter writer(fields, delimited);
      std::string out(writer.longest() + TextLineWriter::kSpill, '#');
      const std::string source = image + std::string(TextLineWriter::kSpill, '@');
      const char* end = writer.write(source.data(), out.data());
      ASSERT_LE(static_cast<size_t>(end - out.data()), writer.longest());
      out.resize(static_cast<size_t>(end - out.data()));
      ASSERT_EQ(out, delimited ? delimited_line_by_rule(fields, image) : sdf_line_by_rule(fields, image))
          << "round " << round << (delimited ? " delimited" : " sdf");
    }
  }
}

// A random text of lines: mostly plain DELIMITED lines (quoted and bare values, blanks
// around them, too few or too many values, short and long), some with odd bytes
// anywhere, ended by CR LF, LF, CR or nothing.
std::string random_text(std::mt19937& random) {
  std::string text;
  const int lines = static_cast<int>(random() % 40);
  const char* ends[] = {"\r\n", "\n", "\r", "", "\r\n", "\n"};
  for (int l = 0; l < lines; ++l) {
    const bool odd = random() % 4 == 0;
    const int values = static_cast<int>(random() % 8);
    for (int v = 0; v < values; ++v) {
      if (v > 0) text += ',';
      if (random() % 5 == 0) text += "  ";
      const bool quoted = random() % 2 == 0;
      if (quoted) text += '"';
      const int n = static_cast<int>(random() % (random() % 5 == 0 ? 80 : 12));
      for (int i = 0; i < n; ++i) {
        char c = random_byte(random, odd ? 8 : 0);
        if (!odd && (c == '"' || c == ',')) c = 'q';
        text += c;
      }
      if (quoted && random() % 8 != 0) text += '"';
      if (random() % 6 == 0) text += "  x";
    }
    text += ends[random() % (sizeof ends / sizeof ends[0])];
    if (random() % 30 == 0) text += '\x1a';
  }
  return text;
}

struct Records {
  std::vector<std::string> images;
  bool ended_file = false;
};

// The general reader on the whole text made alike at once.
Records read_by_rule(std::string text, const std::vector<FieldDesc>& fields, bool delimited) {
  char last = 0;
  normalise_line_ends(text.data(), text.size(), last);
  TextRecordReader reader(text);
  Records out;
  std::string image(record_length(fields), ' ');
  while (delimited ? reader.next_delimited(fields, image) : reader.next_sdf(image)) out.images.push_back(image);
  out.ended_file = !reader.finished_at_end();
  return out;
}

// TextLines as APPEND FROM drives it: the file read in pieces of `chunk` bytes, each time
// up to the last whole line; with `split_at`, each piece is also cut where a line starts
// at or after that fraction of it, and the two parts read one after the other.
Records read_in_pieces(const std::string& file, const std::vector<FieldDesc>& fields, bool delimited, size_t chunk,
                       double split_at = -1) {
  TextLines lines(delimited, fields, record_length(fields));
  std::string buffer;
  size_t offset = 0;
  Records out;
  std::string image(record_length(fields), ' ');
  while (!out.ended_file) {
    const size_t got = std::min(chunk, file.size() - offset);
    buffer.append(file, offset, got);
    offset += got;
    const bool done = offset == file.size();
    const size_t usable = done ? buffer.size() : whole_lines(buffer);
    if (usable == 0 && !done) continue;
    lines.start(buffer.data(), usable);
    std::optional<TextLines> tail;
    if (split_at >= 0) tail = lines.split_off(static_cast<size_t>(split_at * static_cast<double>(usable)));
    while (lines.next(image.data())) out.images.push_back(image);
    out.ended_file = lines.ended_file();
    if (tail && !out.ended_file) {
      while (tail->next(image.data())) out.images.push_back(image);
      out.ended_file = tail->ended_file();
    }
    buffer.erase(0, usable);
    if (done && buffer.empty()) break;
  }
  return out;
}

// A piece that ends in a line end still gives the lines before its last one, so that
// reading goes on without waiting for the next piece.
TEST(TextLinesTest, WholeLinesEndBeforeALineEndThatMayGoOn) {
  const struct {
    std::string text;
    size_t usable;
  } cases[] = {
      {"ab\r\ncd", 4},           {"ab\r\ncd\r\n", 4},   {"ab\r\ncd\r", 4},   {"ab\ncd\n", 3},
      {std::string("ab\r\n\n\0cd", 8), 6},      {"ab\r\n", 0},           {"ab\r", 0},           {"abc", 0},
      {std::string("ab\r\ncd\r\n\n\0", 10), 4}, {std::string("a\r\0b\r", 5), 3}, {"\r\n\r\n", 0},
      {std::string("ab\r\0\0", 5), 0},         {std::string("ab\r\0\0x", 6), 5},
  };
  for (const auto& c : cases) EXPECT_EQ(whole_lines(c.text), c.usable) << c.text;
}

// Zero bytes and line feeds after a line end belong to it even when the file is read in
// pieces that end among them: no empty record comes of them (a 1 MB piece of a real file
// may end there).
TEST(TextLinesTest, ALineEndFollowedByZeroBytesAcrossPiecesIsOneLineEnd) {
  const std::vector<FieldDesc> fields = {{"A", 'C', 12, 0, 1}, {"B", 'C', 6, 0, 13}};
  const std::string text = "\"first\",1\r" + std::string(70, '\0') + "\n\"second\",2\r\nthird,3\r\n";
  for (const bool delimited : {true, false}) {
    const Records want = read_by_rule(text, fields, delimited);
    ASSERT_EQ(want.images.size(), 3u);
    for (size_t chunk = 1; chunk <= 90; ++chunk) {
      EXPECT_EQ(read_in_pieces(text, fields, delimited, chunk).images, want.images) << chunk << " " << delimited;
    }
  }
}

TEST(TextLinesTest, ReadsTheRecordsOfTheGeneralReaderWhereverTheFileIsCut) {
  std::mt19937 random(26);
  for (int round = 0; round < 3000; ++round) {
    const std::vector<FieldDesc> fields = random_fields(random);
    const std::string text = random_text(random);
    const size_t chunk = 1 + random() % (random() % 3 == 0 ? 200 : 20);
    for (const bool delimited : {true, false}) {
      const Records want = read_by_rule(text, fields, delimited);
      const Records got = read_in_pieces(text, fields, delimited, chunk);
      ASSERT_EQ(got.images, want.images) << "round " << round << (delimited ? " delimited" : " sdf");
      ASSERT_EQ(got.ended_file, want.ended_file) << "round " << round;
    }
  }
}

TEST(TextLinesTest, APieceSplitInTwoReadsAsTheWholePiece) {
  std::mt19937 random(52);
  int splits = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::vector<FieldDesc> fields = random_fields(random);
    std::string text = random_text(random);
    // Lines that begin with the bytes a cut must not fall before.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      const char odd[] = {'\n', '\r', '\0', '\x1a'};
      if (text[i] == '\n' && random() % 3 == 0) text[i + 1] = odd[random() % 4];
    }
    const size_t chunk = 1 + random() % (random() % 3 == 0 ? 400 : 60);
    const double split_at = static_cast<double>(random() % 101) / 100;
    for (const bool delimited : {true, false}) {
      const Records want = read_by_rule(text, fields, delimited);
      const Records got = read_in_pieces(text, fields, delimited, chunk, split_at);
      ASSERT_EQ(got.images, want.images) << "round " << round << (delimited ? " delimited" : " sdf");
      ASSERT_EQ(got.ended_file, want.ended_file) << "round " << round;
    }
    std::string copy = text;
    TextLines lines(true, fields, record_length(fields));
    lines.start(copy.data(), copy.size());
    splits += lines.split_off(static_cast<size_t>(split_at * static_cast<double>(copy.size()))) ? 1 : 0;
  }
  EXPECT_GT(splits, 1000);  // most pieces were cut at all
}

// Plain lines take the quick road (so that the test above compares it with the general
// reader at all), short ones and long ones alike, and read as the general reader reads
// them.
TEST(TextLinesTest, PlainLinesTakeTheQuickRoad) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    const std::vector<FieldDesc> fields = random_fields(random);
    std::string line;
    const int values = static_cast<int>(random() % 8);
    for (int v = 0; v < values; ++v) {
      if (v > 0) line += ',';
      const bool quoted = random() % 2 == 0;
      std::string value(random() % (random() % 3 == 0 ? 100 : 15), ' ');
      for (char& c : value) c = random_byte(random, 0);
      line += quoted ? '"' + value + '"' : value;
    }
    if (!line.empty() && line[0] == ' ') line[0] = 'a';
    if (line.empty()) line = "a";
    line += random() % 2 ? "\r\n" : "\n";
    const std::string text = line + std::string(random() % 100, 'z');
    std::string quick(record_length(fields), '#');
    ASSERT_EQ(read_plain_delimited_line(fields, text, quick.data(), quick.size()), line.size()) << line;
    const Records want = read_by_rule(line, fields, true);
    ASSERT_EQ(want.images.size(), 1u);
    ASSERT_EQ(quick, want.images[0]) << line;
  }
}

}  // namespace
}  // namespace zirm::testing
