#include "services/data/text_formats.h"

#include <algorithm>
#include <cstring>

#include "services/core/value.h"

namespace zirm {

namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kEof = 26;
constexpr char kDelimiter = '"';

std::string_view stored(const FieldDesc& f, std::string_view image) {
  return image.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.length));
}

char logical_letter(std::string_view text) {
  const char c = text.empty() ? ' ' : text[0];
  return (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? 'T' : 'F';
}

// Places up to the field's length of text at the field's position in the image; zero
// bytes in the text are skipped.
void place(const FieldDesc& f, std::string_view text, std::string& image) {
  size_t at = static_cast<size_t>(f.offset);
  const size_t end = at + static_cast<size_t>(f.length);
  for (const char c : text) {
    if (c == 0) continue;
    if (at == end) break;
    image[at++] = c;
  }
}

}  // namespace

void normalise_line_ends(char* text, size_t size, char& last) {
  for (size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (c == 0) continue;
    if (c == kLf && last != kCr) text[i] = kCr;
    last = c;
  }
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

bool TextRecordReader::next_sdf(std::string& image) {
  if (at_end() || text_[pos_] == kEof) return false;
  std::fill(image.begin(), image.end(), ' ');
  size_t at = 1;  // after the deleted-mark byte
  while (!at_end()) {
    const char c = text_[pos_++];
    if (c == kCr) break;
    if (c == kLf || c == 0) continue;
    if (at < image.size()) image[at++] = c;
  }
  // The line feed after the carriage return belongs to this line.
  while (!at_end() && (text_[pos_] == kLf || text_[pos_] == 0)) ++pos_;
  return true;
}

bool TextRecordReader::next_delimited(const std::vector<FieldDesc>& fields, std::string& image) {
  while (!at_end() && (text_[pos_] == kLf || text_[pos_] == 0)) ++pos_;
  if (at_end() || text_[pos_] == kEof) return false;
  std::fill(image.begin(), image.end(), ' ');
  for (const FieldDesc& f : fields) {
    while (!at_end() && (text_[pos_] == ' ' || text_[pos_] == kLf || text_[pos_] == 0)) ++pos_;
    if (at_end() || text_[pos_] == kCr || text_[pos_] == kEof) break;
    const size_t start = pos_;
    size_t end = pos_;
    if (text_[pos_] == kDelimiter) {
      // A missing closing quote ends the text at the end of the line, so that one bad
      // line cannot swallow the lines after it.
      const size_t first = pos_ + 1;
      end = first;
      while (end < text_.size() && text_[end] != kDelimiter && text_[end] != kCr && text_[end] != kEof) ++end;
      place(f, text_.substr(first, end - first), image);
      pos_ = end < text_.size() && text_[end] == kDelimiter ? end + 1 : end;
    } else {
      while (end < text_.size() && text_[end] != ',' && text_[end] != kCr && text_[end] != kEof) ++end;
      place(f, text_.substr(start, end - start), image);
      pos_ = end;
    }
    // On to just past the next separator, or to the end of the line.
    while (!at_end() && text_[pos_] != ',' && text_[pos_] != kCr && text_[pos_] != kEof) ++pos_;
    if (!at_end() && text_[pos_] == ',') ++pos_;
  }
  // The rest of the line, its carriage return and any line feeds.
  while (!at_end() && text_[pos_] != kCr && text_[pos_] != kEof) ++pos_;
  if (!at_end() && text_[pos_] == kCr) ++pos_;
  while (!at_end() && text_[pos_] == kLf) ++pos_;
  return true;
}

}  // namespace zirm
