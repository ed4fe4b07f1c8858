/*
 * Turns values into fixed-width key bytes and evaluates an index's key expression against record
 * images. Character keys are cut or padded with blanks, date keys take their DTOS text, and
 * numeric keys take the fixed text of the number rewritten so that byte order follows numeric
 * order. The KeyExpression constructor decides once whether a key can be copied straight from
 * field slices of the record or must be compiled and evaluated. blank_format() and key_type()
 * evaluate on an all-blank record to learn the key's shape, and key_of() then makes each record's
 * bytes under that format.
 */
#include "services/data/index_keys.h"

#include <algorithm>
#include <cstring>

#include "services/core/dates.h"
#include "services/core/errors.h"
#include "services/data/table.h"
#include "services/data/workareas.h"

namespace zirm {

namespace {

constexpr const char* kPurpose = "index key";
// The longest key an index page of an NTX index file can hold.
constexpr int kMaxKeySize = 250;

// A default width for a computed number, as STR would choose it.
int numeric_width(const Value& v) {
  // A value that carries no width gets 10 places, plus the point and decimals: 2 decimals give 13.
  if (v.width() > 0) return v.width();
  return 10 + (v.decimals() > 0 ? v.decimals() + 1 : 0);
}

// Splits "A+B + C" into trimmed names; false when any part is not a plain name.
bool split_names(std::string_view text, std::vector<std::string>& names) {
  size_t start = 0;
  // The loop runs while start <= size, so a trailing "+" leaves an empty last part and fails the
  // split, as "A++B" does.
  while (start <= text.size()) {
    size_t plus = text.find('+', start);
    if (plus == std::string_view::npos) plus = text.size();
    const std::string name = alltrim(text.substr(start, plus - start));
    if (name.empty()) return false;
    // A name starts with a letter or underscore; digits may follow.
    const bool first_ok = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z') || name[0] == '_';
    if (!first_ok) return false;
    for (char c : name) {
      const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
      if (!ok) return false;
    }
    names.push_back(name);
    start = plus + 1;
  }
  return !names.empty();
}

// A key value of a kind no index holds (logical, memo ...), or of another kind than the
// index's keys.
[[noreturn]] void raise_key_type_mismatch(const Value& v) {
  ErrorInfo info;
  info.kind = ErrorKind::TypeMismatch;
  info.purposes = {kPurpose};
  info.model = "_1";
  info.operands = {v};
  raise_error(std::move(info));
}

}  // namespace

namespace {

// The key of a number from its text as STR writes it at the key's size.
void numeric_key_of_text(std::string_view text, char* out) {
  // A minus anywhere in the text marks the number as negative.
  const bool negative = text.find('-') != std::string_view::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!negative) {
      // Leading blanks become "0", so " 9" gives "09" and sorts before "10".
      out[i] = c == ' ' ? '0' : c;
    } else if (c == ' ' || c == '-') {
      out[i] = ',';
    } else {
      // A digit d becomes 44 - d, so "0" gives "," and "9" gives "#": a larger digit gives a
      // smaller byte, and "-12" sorts before " -5". The point maps to itself, and "," lies below
      // "0", which puts every negative key before every non-negative one.
      out[i] = static_cast<char>(92 - static_cast<unsigned char>(c));
    }
  }
}

}  // namespace

void encode_numeric_key(double v, int size, int decimals, char* out) {
  std::string text = format_fixed(v, size, decimals);
  // An empty text is replaced by size asterisks, so the key still has exactly size bytes.
  if (text.empty()) text.assign(static_cast<size_t>(size), '*');
  numeric_key_of_text(text, out);
}

void encode_stored_numeric_key(std::string_view stored, int size, int decimals, char* out) {
  // A number stored as this program stores it is already the text STR gives, when the
  // key has the field's size and decimals.
  if (stored.size() == static_cast<size_t>(size) && is_canonical_number(stored, decimals)) {
    numeric_key_of_text(stored, out);
    return;
  }
  // Any other stored text, such as one of another width than the key, is parsed and written out
  // again at the key's size.
  encode_numeric_key(parse_stored_number(stored), size, decimals, out);
}

bool encode_key(const Value& v, const KeyFormat& format, std::string& out) {
  const size_t size = static_cast<size_t>(format.size);
  switch (format.type) {
    case KeyType::Character:
      if (!v.is_text()) return false;
      // Text is cut or padded to the key's size: "AB" at size 4 gives "AB  ".
      out.assign(v.text(), 0, std::min(size, v.text().size()));
      out.resize(size, ' ');
      return true;
    case KeyType::Numeric:
      if (!v.is_number()) return false;
      out.resize(size);
      encode_numeric_key(v.num(), format.size, format.decimals, out.data());
      return true;
    case KeyType::Date:
      if (!v.is_date()) return false;
      out = date_to_dtos(v.julian());
      out.resize(size, ' ');
      return true;
  }
  return false;
}

SeekKey make_seek_key(const Value& v, const KeyFormat& format, bool exact) {
  SeekKey seek;
  make_seek_key(v, format, exact, seek);
  return seek;
}

void make_seek_key(const Value& v, const KeyFormat& format, bool exact, SeekKey& seek) {
  // Cleared first, so that the early return below leaves a key that matches nothing.
  seek.usable = false;
  seek.length = 0;
  const size_t size = static_cast<size_t>(format.size);
  // Numbers, dates and mismatched kinds always compare over the whole key; a kind that does not
  // suit the key type leaves usable false.
  if (format.type != KeyType::Character || !v.is_text()) {
    seek.usable = encode_key(v, format, seek.bytes);
    seek.length = size;
    return;
  }
  const std::string& text = v.text();
  size_t length = text.size();
  // At size 4, "ABCDE" can match no key, while "ABCD  " is cut to length 4.
  if (length > size) {
    // Only trailing blanks may lie beyond the key: a key cannot begin with anything longer.
    if (text.find_first_not_of(' ', size) != std::string::npos) return;
    length = size;
  }
  // With the exact setting the blanks that fill the key take part in the comparison.
  if (exact) length = size;
  seek.bytes.assign(text, 0, std::min(length, text.size()));
  seek.bytes.resize(size, ' ');
  seek.length = length;
  seek.usable = true;
}

KeyExpression::KeyExpression(std::string text, WorkArea& area) : text_(std::move(text)), area_(area) {
  std::vector<std::string> names;
  if (split_names(text_, names)) {
    std::vector<Part> parts;
    bool all_character = true;
    for (const std::string& name : names) {
      const int i = area.field_index(name);
      if (i < 0) {
        parts.clear();
        break;
      }
      const FieldDesc& f = area.fields()[static_cast<size_t>(i)];
      all_character = all_character && f.type == 'C';
      parts.push_back({f.offset, f.length});
      // Only a single numeric name counts, so a numeric field joined with others by "+" does not
      // take the direct road.
      if (f.type == 'N' && names.size() == 1) {
        numeric_field_ = true;
        field_decimals_ = f.decimals;
      }
    }
    // Character fields joined by "+", or one numeric field; anything else (dates, memos,
    // names that are not fields) takes the general road.
    if (!parts.empty() && (all_character || numeric_field_)) {
      direct_ = true;
      parts_ = std::move(parts);
    }
  }
  // Any other text is compiled, so a text that is not an expression raises its error here.
  if (!direct_) compiled_ = compile_expression(text_, kPurpose);
}

KeyExpression::~KeyExpression() = default;

Value KeyExpression::evaluate_image(std::string_view image, int64_t recno) {
  AreaGuard select(area_.number());
  // When the image is the table's own buffer and the area already stands on recno, the expression
  // evaluates with no copy.
  if (image.data() == area_.table()->buffer().data() && recno == area_.recno()) return compiled_->evaluate(kPurpose);
  scratch_.assign(image);
  // The copy in scratch_ is what the scope presents to the expression as record recno, with the
  // area selected through AreaGuard.
  RecordImageScope record(area_, scratch_, recno);
  return compiled_->evaluate(kPurpose);
}

KeyType KeyExpression::key_type() {
  if (direct_) return numeric_field_ ? KeyType::Numeric : KeyType::Character;
  // An all-blank record gives the key's shape: a character field of length 10 evaluates to 10
  // blanks.
  const std::string blank(static_cast<size_t>(area_.table()->record_length()), ' ');
  const Value v = evaluate_image(blank, area_.recno());
  if (v.is_number()) return KeyType::Numeric;
  if (v.is_date()) return KeyType::Date;
  return KeyType::Character;
}

KeyFormat KeyExpression::blank_format() {
  KeyFormat format;
  if (direct_) {
    if (numeric_field_) {
      format.type = KeyType::Numeric;
      format.size = parts_[0].length;
      format.decimals = field_decimals_;
    } else {
      // Joined character fields give the sum of their lengths: NAME(20)+CITY(15) makes a 35-byte
      // key.
      for (const Part& p : parts_) format.size += p.length;
    }
  } else {
    const std::string blank(static_cast<size_t>(area_.table()->record_length()), ' ');
    const Value v = evaluate_image(blank, area_.recno());
    if (v.is_text()) {
      format.size = static_cast<int>(v.text().size());
    } else if (v.is_number()) {
      format.type = KeyType::Numeric;
      format.size = numeric_width(v);
      format.decimals = std::max(0, v.decimals());
    } else if (v.is_date()) {
      format.type = KeyType::Date;
      format.size = 8;
    } else {
      raise_key_type_mismatch(v);
    }
  }
  if (format.size <= 0) {
    ErrorInfo info;
    info.kind = ErrorKind::ZeroLengthIndexKey;
    raise_error(std::move(info));
  }
  // Keys are capped at the page limit: three 100-byte fields give a 250-byte key.
  format.size = std::min(format.size, kMaxKeySize);
  return format;
}

void KeyExpression::key_of(std::string_view image, int64_t recno, const KeyFormat& format, char* out) {
  const size_t size = static_cast<size_t>(format.size);
  if (direct_ && numeric_field_) {
    const Part& p = parts_[0];
    encode_stored_numeric_key(image.substr(static_cast<size_t>(p.offset), static_cast<size_t>(p.length)),
                              format.size, format.decimals, out);
    return;
  }
  if (direct_) {
    size_t at = 0;
    for (const Part& p : parts_) {
      // Slices are copied until size bytes are filled, so a capped key cuts off the later fields.
      if (at >= size) break;
      const size_t n = std::min(static_cast<size_t>(p.length), size - at);
      std::memcpy(out + at, image.data() + p.offset, n);
      at += n;
    }
    // Blanks fill a key whose size, such as one an index file brings, exceeds the fields' total.
    if (at < size) std::memset(out + at, ' ', size - at);
    return;
  }
  const Value v = evaluate_image(image, recno);
  std::string key;
  // An evaluated value of another kind than the format's type raises a type mismatch, for example
  // a number where a character index is open.
  if (!encode_key(v, format, key)) raise_key_type_mismatch(v);
  std::memcpy(out, key.data(), size);
}

void KeyExpression::current_key(const KeyFormat& format, char* out) {
  // Passing the table's buffer lets evaluate_image take its no-copy road.
  key_of(area_.table()->buffer(), area_.recno(), format, out);
}

std::string KeyExpression::current_key(const KeyFormat& format) {
  std::string key(static_cast<size_t>(format.size), ' ');
  current_key(format, key.data());
  return key;
}

}  // namespace zirm
