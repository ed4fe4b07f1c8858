#include "services/data/text_formats.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/byte_words.h"
#include "services/core/value.h"

namespace zirm {

using namespace byte_words;

namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kEof = 26;
constexpr char kDelimiter = '"';

// What each character means to the DELIMITED reader, one bit per role, so that its scans
// test one table entry per character.
enum : uint8_t { kEndsQuoted = 1, kEndsBare = 2, kEndsLine = 4, kSkipped = 8 };
constexpr std::array<uint8_t, 256> kRoles = [] {
  std::array<uint8_t, 256> roles{};
  roles[static_cast<unsigned char>(kDelimiter)] |= kEndsQuoted;
  roles[static_cast<unsigned char>(',')] |= kEndsBare;
  for (const char c : {kCr, kEof}) roles[static_cast<unsigned char>(c)] |= kEndsQuoted | kEndsBare | kEndsLine;
  for (const char c : {' ', kLf, '\0'}) roles[static_cast<unsigned char>(c)] |= kSkipped;
  return roles;
}();

bool plays(char c, uint8_t role) { return (kRoles[static_cast<unsigned char>(c)] & role) != 0; }

// The same for the quick road of plain lines: where a quoted or a bare text stops, where
// a line ends, and the bytes that make a line other than plain.
enum : uint8_t { kStopsQuoted = 1, kStopsBare = 2, kStopsLine = 4, kNotPlain = 8 };
constexpr std::array<uint8_t, 256> kPlainRoles = [] {
  std::array<uint8_t, 256> roles{};
  roles[static_cast<unsigned char>(kDelimiter)] |= kStopsQuoted;
  roles[static_cast<unsigned char>(',')] |= kStopsBare;
  for (const char c : {kCr, kLf}) roles[static_cast<unsigned char>(c)] |= kStopsQuoted | kStopsBare | kStopsLine;
  for (const char c : {kEof, '\0'}) roles[static_cast<unsigned char>(c)] |= kStopsQuoted | kStopsBare | kStopsLine | kNotPlain;
  return roles;
}();

uint8_t plain_role(const char* p) { return kPlainRoles[static_cast<unsigned char>(*p)]; }

// The first byte from p on, before end, that plays `role`, whose only byte of 32 or
// above is `also`; end when there is none. Words without such bytes are passed whole;
// a control byte that plays no role (a tab) only costs a look.
[[gnu::always_inline]] inline const char* find_role(const char* p, const char* end, uint8_t role, char also) {
  const uint64_t alike = repeated(also);
  while (end - p >= 8) {
    const uint64_t x = load_word(p);
    const uint64_t marks = control_bytes(x) | zero_bytes(x ^ alike);
    if (marks == 0) {
      p += 8;
      continue;
    }
    p += first_marked(marks);
    if ((plain_role(p) & role) != 0) return p;
    ++p;
  }
  while (p < end && (plain_role(p) & role) == 0) ++p;
  return p;
}

// Where the control bytes (below 32), quotes and commas are among the 64 bytes from p,
// up to the first block that holds a control byte (a line ends there; the maps say
// nothing of the bytes after that block): bit i of each map stands for p[i]. The 64
// bytes must be readable.
struct ByteMaps {
  uint64_t controls = 0;
  uint64_t quotes = 0;
  uint64_t commas = 0;
};

#if defined(__SSE2__)
using Bytes16 = char __attribute__((vector_size(16)));
using UnsignedBytes16 = unsigned char __attribute__((vector_size(16)));

uint64_t marked16(UnsignedBytes16 marks) {
  return static_cast<uint16_t>(__builtin_ia32_pmovmskb128(reinterpret_cast<Bytes16>(marks)));
}

ByteMaps byte_maps(const char* p) {
  ByteMaps maps;
  for (int i = 0; i < 4; ++i) {
    UnsignedBytes16 x;
    std::memcpy(&x, p + 16 * i, sizeof x);
    const int shift = 16 * i;
    maps.controls |= marked16(reinterpret_cast<UnsignedBytes16>(x < 0x20)) << shift;
    maps.quotes |= marked16(reinterpret_cast<UnsignedBytes16>(x == static_cast<unsigned char>(kDelimiter))) << shift;
    maps.commas |= marked16(reinterpret_cast<UnsignedBytes16>(x == ',')) << shift;
    if (maps.controls != 0) break;  // the line has ended: the bytes after it do not matter
  }
  return maps;
}
#else
ByteMaps byte_maps(const char* p) {
  ByteMaps maps;
  for (int i = 0; i < 8; ++i) {
    const uint64_t x = load_word(p + 8 * i);
    const int shift = 8 * i;
    maps.controls |= uint64_t{gathered(control_bytes(x))} << shift;
    maps.quotes |= uint64_t{gathered(bytes_equal(x, kDelimiter))} << shift;
    maps.commas |= uint64_t{gathered(bytes_equal(x, ','))} << shift;
    if (maps.controls != 0) break;  // the line has ended: the bytes after it do not matter
  }
  return maps;
}
#endif

char logical_letter(std::string_view text) {
  const char c = text.empty() ? ' ' : text[0];
  return (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? 'T' : 'F';
}

// Places up to the field's length of text at the field's position in the image; zero
// bytes in the text are skipped.
void place(const FieldDesc& f, std::string_view text, char* image) {
  const size_t length = static_cast<size_t>(f.length);
  if (text.empty()) return;
  if (std::memchr(text.data(), 0, text.size()) == nullptr) {
    // The usual text, without zero bytes: its bytes go over whole.
    std::memcpy(image + f.offset, text.data(), std::min(text.size(), length));
    return;
  }
  size_t at = static_cast<size_t>(f.offset);
  const size_t end = at + length;
  for (const char c : text) {
    if (c == 0) continue;
    if (at == end) break;
    image[at++] = c;
  }
}

}  // namespace

void normalise_line_ends(char* text, size_t size, char& last) {
  // Only line feeds change, so they are found with the library's wide scan; what precedes
  // one is the nearest byte other than zero before it as the file had it (the line feed
  // found last may have been turned into a carriage return meanwhile).
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t previous_lf = kNone;
  const auto original = [&](size_t i) { return i == previous_lf ? kLf : text[i]; };
  for (size_t from = 0; from < size;) {
    const auto* lf = static_cast<char*>(std::memchr(text + from, kLf, size - from));
    if (lf == nullptr) break;
    const auto i = static_cast<size_t>(lf - text);
    size_t j = i;
    while (j > 0 && text[j - 1] == 0) --j;
    const char before = j == 0 ? last : original(j - 1);
    if (before != kCr) text[i] = kCr;
    previous_lf = i;
    from = i + 1;
  }
  size_t end = size;
  while (end > 0 && text[end - 1] == 0) --end;
  if (end > 0) last = original(end - 1);
}

namespace {

// A high bit in each byte of the word other than a blank.
uint64_t nonblank_bytes(uint64_t x) { return ~bytes_equal(x, ' ') & kHighs; }

// How many of the n bytes at p are left once their trailing blanks are removed, and how
// many blanks lead them; a word at a time, reading up to 7 bytes past them.
size_t without_trailing_blanks(const char* p, size_t n) {
  for (size_t end = n; end > 0;) {
    const size_t start = end >= 8 ? end - 8 : 0;
    uint64_t marks = nonblank_bytes(load_word(p + start));
    if (end - start < 8) marks = first_bytes(marks, end - start);
    if (marks != 0) return start + last_marked(marks) + 1;
    end = start;
  }
  return 0;
}
size_t leading_blanks(const char* p, size_t n) {
  for (size_t i = 0; i < n; i += 8) {
    uint64_t marks = nonblank_bytes(load_word(p + i));
    if (n - i < 8) marks = first_bytes(marks, n - i);
    if (marks != 0) return i + first_marked(marks);
  }
  return n;
}

// Copies n bytes sixteen at a time, reading and writing up to 15 bytes past them.
void copy_words(char* to, const char* from, size_t n) {
  for (size_t i = 0; i < n; i += 16) std::memcpy(to + i, from + i, 16);
}

}  // namespace

TextLineWriter::TextLineWriter(const std::vector<FieldDesc>& fields, bool delimited) {
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDesc& f = fields[i];
    Piece p;
    p.comma = delimited && i > 0;
    p.offset = static_cast<uint32_t>(f.offset);
    p.length = static_cast<uint32_t>(f.length);
    if (delimited) {
      // A memo's block number means nothing outside its table: only its separator.
      if (f.type == 'M') p.step = Step::Blanks, p.length = 0;
      if (f.type == 'L') p.step = Step::Letter, p.length = 0;
      if (f.type == 'C') p.step = Step::Quoted;
      if (f.type != 'M' && f.type != 'L' && f.type != 'C') p.step = Step::Leading;
      longest_ += f.length + 3;  // the field whole, two quotes and a separator
    } else {
      if (f.type == 'M') p.step = Step::Blanks;
      if (f.type == 'L') p.step = Step::Letter, p.length = p.length - 1;
      longest_ += f.length;
      // Fields stored side by side go over as one piece.
      Piece* last = pieces_.empty() ? nullptr : &pieces_.back();
      if (p.step == Step::Stored && last && last->step == Step::Stored && last->offset + last->length == p.offset) {
        last->length += p.length;
        continue;
      }
    }
    pieces_.push_back(p);
  }
}

char* TextLineWriter::write(const char* image, char* out) const {
  for (const Piece& p : pieces_) {
    // The separator is put down always and kept when it belongs there.
    *out = ',';
    out += p.comma ? 1 : 0;
    const char* at = image + p.offset;
    if (p.step == Step::Quoted) {
      // The field goes over whole and the quote after its last byte other than blank.
      *out = kDelimiter;
      copy_words(out + 1, at, p.length);
      out += 1 + without_trailing_blanks(at, p.length);
      *out++ = kDelimiter;
    } else if (p.step == Step::Leading) {
      const size_t skip = leading_blanks(at, p.length);
      copy_words(out, at + skip, p.length - skip);
      out += p.length - skip;
    } else if (p.step == Step::Stored) {
      copy_words(out, at, p.length);
      out += p.length;
    } else {
      if (p.step == Step::Letter) *out++ = logical_letter(std::string_view(at, 1));
      std::memset(out, ' ', p.length);
      out += p.length;
    }
  }
  *out++ = kCr;
  *out++ = kLf;
  return out;
}

namespace {

// Puts the first n bytes at `from` into the field, whose place in the image is blank. A
// field of up to 8 bytes goes in one word when the image and the text have 8 bytes there:
// blanks after its text (over the next field's first bytes too, which that field then
// puts in), and the word is read back whole when the record is stored, with no waiting
// for several writes to meet.
[[gnu::always_inline]] inline void put_field(const FieldDesc& f, const char* from, size_t n, bool from_has_word,
                                             char* image, size_t length) {
  const auto offset = static_cast<size_t>(f.offset);
  if (f.length <= 8 && offset + 8 <= length && from_has_word) {
    const uint64_t kept = first_bytes(~uint64_t{0}, n);
    store_word(image + offset, (load_word(from) & kept) | (repeated(' ') & ~kept));
  } else {
    copy_exact(image + offset, from, n);
  }
}

// The line most files hold, as a copy to a DELIMITED file writes it: each quoted text
// right after a separator (or at the line's start) and right before the next one (or the
// line end), and no other quotes. Then the separators are the commas outside quotes, all
// found at once, and no field waits for the one before it. False, with nothing done, for
// any other line. `end` is where the line ends among the 64 bytes the maps describe.
bool read_separated_line(const std::vector<FieldDesc>& fields, const char* p, size_t size, const ByteMaps& maps,
                         unsigned end, char* image, size_t length) {
  const uint64_t ends = uint64_t{1} << end;
  const uint64_t quotes = maps.quotes & (ends - 1);
  const uint64_t commas = maps.commas & (ends - 1);
  // Bit i: the number of quotes up to byte i is odd (byte i is an opening quote or within
  // quotes).
  uint64_t inside = quotes;
  for (int shift = 1; shift < 64; shift <<= 1) inside ^= inside << shift;
  const uint64_t opening = quotes & inside;
  const uint64_t closing = quotes & ~inside;
  if ((inside & ends) != 0 || (opening & ~((commas << 1) | 1)) != 0 || (closing & ~((commas | ends) >> 1)) != 0) {
    return false;
  }
  uint64_t separators = (commas & ~inside) | ends;
  unsigned first = 0;  // the field's first byte
  for (const FieldDesc& f : fields) {
    const auto separator = static_cast<unsigned>(std::countr_zero(separators));
    const bool quoted = ((opening >> first) & 1) != 0;
    unsigned from = first + (quoted ? 1 : 0);
    const unsigned stop = separator - (quoted ? 1 : 0);
    while (!quoted && from < stop && p[from] == ' ') ++from;  // blanks before a text without quotes
    put_field(f, p + from, std::min<size_t>(stop - from, static_cast<size_t>(f.length)), from + 8 <= size, image,
              length);
    if (separator == end) break;
    separators &= separators - 1;
    first = separator + 1;
  }
  return true;
}

// The quick road for a line that ends within 64 bytes, when 64 bytes can be read: every
// scan of the line is then a look at a bitmap of its bytes. 0 when it cannot say.
size_t read_short_plain_line(const std::vector<FieldDesc>& fields, const char* p, size_t size, char* image,
                             size_t length) {
  if (size < 64) return 0;
  const ByteMaps maps = byte_maps(p);
  if (maps.controls == 0) return 0;
  // The line ends at its first control byte, which must be a line end; before it there
  // is no control byte at all.
  const auto end = static_cast<unsigned>(std::countr_zero(maps.controls));
  if (end == 0 || (p[end] != kCr && p[end] != kLf)) return 0;
  // The line end: a carriage return with the line feed after it, or a line feed alone.
  const size_t took = end + 1 + (p[end] == kCr && end + 1 < size && p[end + 1] == kLf ? 1 : 0);
  std::memset(image, ' ', length);
  if (read_separated_line(fields, p, size, maps, end, image, length)) return took;
  const uint64_t ends = uint64_t{1} << end;
  const uint64_t quotes = (maps.quotes & (ends - 1)) | ends;
  const uint64_t commas = (maps.commas & (ends - 1)) | ends;
  // The first byte at or after `at` that a map marks (the line end at the latest).
  const auto next = [](uint64_t map, unsigned at) {
    return static_cast<unsigned>(std::countr_zero(map & (~uint64_t{0} << at)));
  };
  unsigned at = 0;
  for (const FieldDesc& f : fields) {
    while (at < end && p[at] == ' ') ++at;
    if (at == end) break;
    const bool quoted = p[at] == kDelimiter;
    const unsigned from = quoted ? at + 1 : at;
    const unsigned stop = next(quoted ? quotes : commas, from);
    put_field(f, p + from, std::min<size_t>(stop - from, static_cast<size_t>(f.length)), from + 8 <= size, image,
              length);
    // On to just past the next separator, or to the end of the line.
    at = next(commas, quoted && stop < end ? stop + 1 : stop);
    if (at < end) ++at;
  }
  return took;
}

}  // namespace

size_t read_plain_delimited_line(const std::vector<FieldDesc>& fields, std::string_view text, char* image,
                                 size_t length) {
  if (const size_t took = read_short_plain_line(fields, text.data(), text.size(), image, length)) return took;
  const char* p = text.data();
  const char* const end = p + text.size();
  // Moves p to the next byte that plays `role` (the bytes that make a line other than
  // plain play every role); true when there is one and it keeps the line plain.
  const auto scan_to = [&](uint8_t role, char also) {
    p = find_role(p, end, role, also);
    return p < end && (plain_role(p) & kNotPlain) == 0;
  };
  if (p == end || (plain_role(p) & (kStopsLine | kNotPlain)) != 0) return 0;
  std::memset(image, ' ', length);
  for (const FieldDesc& f : fields) {
    while (p < end && *p == ' ') ++p;
    if (p == end || (plain_role(p) & kNotPlain) != 0) return 0;
    if ((plain_role(p) & kStopsLine) != 0) break;
    const bool quoted = *p == kDelimiter;
    const char* from = quoted ? ++p : p;
    if (!(quoted ? scan_to(kStopsQuoted, kDelimiter) : scan_to(kStopsBare, ','))) return 0;
    copy_exact(image + f.offset, from, std::min(static_cast<size_t>(p - from), static_cast<size_t>(f.length)));
    if (quoted && *p == kDelimiter) ++p;
    // On to just past the next separator, or to the end of the line.
    if (p == end || (*p != ',' && !scan_to(kStopsBare, ','))) return 0;
    if (*p == ',') ++p;
  }
  if (!scan_to(kStopsLine, kCr)) return 0;
  // The line end: a carriage return with the line feed after it, or a line feed alone.
  if (*p++ == kCr && p < end && *p == kLf) ++p;
  return static_cast<size_t>(p - text.data());
}

namespace {

// The first carriage return, line feed or zero byte from p on, before end; end when there
// is none. Words without a control byte are passed whole.
const char* line_break(const char* p, const char* end) {
  const auto breaks = [](char c) { return c == kCr || c == kLf || c == 0; };
  while (end - p >= 8) {
    const uint64_t marks = control_bytes(load_word(p));
    if (marks == 0) {
      p += 8;
      continue;
    }
    p += first_marked(marks);
    if (breaks(*p)) return p;
    ++p;
  }
  while (p < end && !breaks(*p)) ++p;
  return p;
}

// Reads a plain SDF line into a record image of `length` bytes: bytes other than line
// feeds and zero bytes up to a carriage return, and the one line feed after it, which the
// line ends do not have to be made alike for. Returns the bytes taken: 0 for any other
// line (a line feed or a zero byte in it, a line feed or a zero byte after its end, no
// carriage return, the end mark at its start), which the reader takes after the line ends
// were made alike.
size_t read_plain_sdf_line(std::string_view text, char* image, size_t length) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin == end || *begin == kEof) return 0;
  const char* stop = line_break(begin, end);
  if (stop == end || *stop != kCr) return 0;
  const char* next = stop + 1;
  if (next < end && *next == kLf) ++next;
  if (next < end && (*next == kLf || *next == 0)) return 0;
  std::memset(image, ' ', length);
  std::memcpy(image + 1, begin, std::min(static_cast<size_t>(stop - begin), length - 1));
  return static_cast<size_t>(next - begin);
}

}  // namespace

bool TextRecordReader::next_sdf(char* image, size_t length) {
  if (at_end() || text_[pos_] == kEof) return false;
  std::memset(image, ' ', length);
  const char* begin = text_.data() + pos_;
  const char* end = text_.data() + text_.size();
  const char* stop = line_break(begin, end);
  if (stop == end || *stop == kCr) {
    // The usual line, without line feeds or zero bytes before its carriage return: its
    // bytes go over whole.
    const auto line = static_cast<size_t>(stop - begin);
    std::memcpy(image + 1, begin, std::min(line, length - 1));
    pos_ += line + (stop != end ? 1 : 0);
  } else {
    size_t at = 1;  // after the deleted-mark byte
    while (!at_end()) {
      const char c = text_[pos_++];
      if (c == kCr) break;
      if (c == kLf || c == 0) continue;
      if (at < length) image[at++] = c;
    }
  }
  // The line feed after the carriage return belongs to this line.
  while (!at_end() && (text_[pos_] == kLf || text_[pos_] == 0)) ++pos_;
  return true;
}

// Where a quoted text that starts at `first` ends: at its closing quote, or at the end
// of the line or the file when there is none. Texts are long enough for the library's
// wide scans to beat a test per character.
size_t TextRecordReader::quoted_end(size_t first) const {
  const char* from = text_.data() + first;
  const size_t left = text_.size() - first;
  const auto* quote = static_cast<const char*>(std::memchr(from, kDelimiter, left));
  size_t end = quote ? static_cast<size_t>(quote - from) : left;
  for (const char stop : {kCr, kEof}) {
    if (const auto* p = static_cast<const char*>(std::memchr(from, stop, end))) end = static_cast<size_t>(p - from);
  }
  return first + end;
}

bool TextRecordReader::next_delimited(const std::vector<FieldDesc>& fields, char* image, size_t length) {
  while (!at_end() && (text_[pos_] == kLf || text_[pos_] == 0)) ++pos_;
  if (at_end() || text_[pos_] == kEof) return false;
  std::memset(image, ' ', length);
  const char* text = text_.data();
  const size_t size = text_.size();
  for (const FieldDesc& f : fields) {
    while (pos_ < size && plays(text[pos_], kSkipped)) ++pos_;
    if (pos_ >= size || plays(text[pos_], kEndsLine)) break;
    size_t end = pos_;
    if (text[pos_] == kDelimiter) {
      // A missing closing quote ends the text at the end of the line, so that one bad
      // line cannot swallow the lines after it.
      const size_t first = pos_ + 1;
      end = quoted_end(first);
      place(f, text_.substr(first, end - first), image);
      pos_ = end < size && text[end] == kDelimiter ? end + 1 : end;
    } else {
      while (end < size && !plays(text[end], kEndsBare)) ++end;
      place(f, text_.substr(pos_, end - pos_), image);
      pos_ = end;
    }
    // On to just past the next separator, or to the end of the line.
    while (pos_ < size && !plays(text[pos_], kEndsBare)) ++pos_;
    if (pos_ < size && text[pos_] == ',') ++pos_;
  }
  // The rest of the line, its carriage return and any line feeds.
  while (pos_ < size && !plays(text[pos_], kEndsLine)) ++pos_;
  if (pos_ < size && text[pos_] == kCr) ++pos_;
  while (pos_ < size && text[pos_] == kLf) ++pos_;
  return true;
}

size_t whole_lines(std::string_view text) {
  // The line feeds and zero bytes after a line end belong to it, so the bytes after the
  // last byte of text (line ends and zero bytes alone) may go on in the next piece: the
  // lines end at the last line end before that byte, with the line feeds and zero bytes
  // after it, which then end before it.
  const size_t last_text = text.find_last_not_of(std::string_view("\r\n\0", 3));
  if (last_text == std::string_view::npos) return 0;
  const size_t end = text.find_last_of("\r\n", last_text);
  if (end == std::string_view::npos) return 0;
  size_t usable = end + 1;
  while (text[usable] == kLf || text[usable] == 0) ++usable;
  return usable;
}

namespace {

// The last byte other than zero in text, or `before` when there is none.
char last_byte(std::string_view text, char before) {
  const size_t at = text.find_last_not_of('\0');
  return at == std::string_view::npos ? before : text[at];
}

}  // namespace

void TextLines::start(char* text, size_t size) {
  text_ = text;
  size_ = size;
  pos_ = 0;
  normalised_ = false;
  last_before_ = last_after_;
  last_after_ = last_byte(std::string_view(text, size), last_before_);
}

std::optional<TextLines> TextLines::split_off(size_t at) {
  // Every line feed ends a line or belongs to the carriage return that did, so a line
  // starts after one. The byte there must be one that starts a line as it stands: not
  // another line end (read as a line of its own, or skipped, depending on what came
  // before) and not a zero byte (skipped after a line end).
  for (size_t i = at; i + 1 < size_; ++i) {
    const auto* lf = static_cast<const char*>(std::memchr(text_ + i, kLf, size_ - 1 - i));
    if (lf == nullptr) break;
    i = static_cast<size_t>(lf - text_);
    const char first = text_[i + 1];
    if (first == kLf || first == kCr || first == 0) continue;
    TextLines tail(delimited_, *fields_, length_);
    tail.text_ = text_ + i + 1;
    tail.size_ = size_ - (i + 1);
    tail.last_before_ = kLf;
    size_ = i + 1;
    return tail;
  }
  return std::nullopt;
}

bool TextLines::next(char* image) {
  if (ended_file_ || pos_ >= size_) return false;
  const std::string_view lines(text_, size_);
  if (delimited_) {
    if (const size_t took = read_plain_delimited_line(*fields_, lines.substr(pos_), image, length_)) {
      pos_ += took;
      return true;
    }
  } else if (!normalised_) {
    if (const size_t took = read_plain_sdf_line(lines.substr(pos_), image, length_)) {
      pos_ += took;
      return true;
    }
  }
  if (!normalised_) {
    // The lines read so far were read as they stand, which they are once made alike too.
    char before = last_byte(lines.substr(0, pos_), last_before_);
    normalise_line_ends(text_ + pos_, size_ - pos_, before);
    normalised_ = true;
  }
  TextRecordReader reader(lines.substr(pos_));
  const bool more = delimited_ ? reader.next_delimited(*fields_, image, length_) : reader.next_sdf(image, length_);
  pos_ += reader.position();
  if (!more && !reader.finished_at_end()) ended_file_ = true;
  return more;
}

}  // namespace zirm
