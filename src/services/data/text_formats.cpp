#include "services/data/text_formats.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "services/core/value.h"

namespace zirm {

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

std::string_view stored(const FieldDesc& f, std::string_view image) {
  return image.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.length));
}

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

void append_sdf_line(const std::vector<FieldDesc>& fields, std::string_view image, std::string& out) {
  for (const FieldDesc& f : fields) {
    if (f.type == 'M') {
      // A memo's block number means nothing outside its table: its columns stay blank.
      out.append(static_cast<size_t>(f.length), ' ');
    } else if (f.type == 'L') {
      out.push_back(logical_letter(stored(f, image)));
      out.append(static_cast<size_t>(f.length) - 1, ' ');
    } else {
      out.append(stored(f, image));
    }
  }
  out.push_back(kCr);
  out.push_back(kLf);
}

namespace {

// The stored text without its trailing, or leading, blanks (a view: no copy is made for
// each field of each record).
std::string_view without_trailing_blanks(std::string_view text) {
  const size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}
std::string_view without_leading_blanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

}  // namespace

void append_delimited_line(const std::vector<FieldDesc>& fields, std::string_view image, std::string& out) {
  // The line is written straight into room made for its longest form: every field whole,
  // two quotes and a separator each, and the line end.
  size_t room = 2;
  for (const FieldDesc& f : fields) room += static_cast<size_t>(f.length) + 3;
  const size_t start = out.size();
  out.resize(start + room);
  char* p = out.data() + start;
  const auto put = [&p](std::string_view text) {
    if (text.empty()) return;  // an empty view may hold no address at all
    std::memcpy(p, text.data(), text.size());
    p += text.size();
  };
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDesc& f = fields[i];
    if (i > 0) *p++ = ',';
    switch (f.type) {
      case 'C':
        *p++ = kDelimiter;
        put(without_trailing_blanks(stored(f, image)));
        *p++ = kDelimiter;
        break;
      case 'M': break;
      case 'L': *p++ = logical_letter(stored(f, image)); break;
      default: put(without_leading_blanks(stored(f, image))); break;
    }
  }
  *p++ = kCr;
  *p++ = kLf;
  out.resize(static_cast<size_t>(p - out.data()));
}

bool TextRecordReader::next_sdf(char* image, size_t length) {
  if (at_end() || text_[pos_] == kEof) return false;
  std::memset(image, ' ', length);
  const char* begin = text_.data() + pos_;
  const size_t left = text_.size() - pos_;
  const auto* cr = static_cast<const char*>(std::memchr(begin, kCr, left));
  const size_t line = cr ? static_cast<size_t>(cr - begin) : left;
  if (!std::memchr(begin, kLf, line) && !std::memchr(begin, 0, line)) {
    // The usual line, without line feeds or zero bytes inside: its bytes go over whole.
    std::memcpy(image + 1, begin, std::min(line, length - 1));
    pos_ += line + (cr ? 1 : 0);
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

}  // namespace zirm
