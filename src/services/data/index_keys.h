// Index keys: the byte form of character, numeric and date key values, and the key
// expression of an index evaluated against a table's records.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "services/core/value.h"
#include "services/expr/expr.h"

namespace zirm {

class WorkArea;

enum class KeyType : char { Character = 'C', Numeric = 'N', Date = 'D' };

struct KeyFormat {
  KeyType type = KeyType::Character;
  int size = 0;
  int decimals = 0;
};

// Writes the key of a number (`size` bytes): the number right-aligned with the key
// decimals as STR gives it; leading blanks of a non-negative number become "0", and a
// negative number has every blank and its minus sign turned into "," and every other
// character c into the character 92 - c, so that byte order is numeric order.
void encode_numeric_key(double v, int size, int decimals, char* out);
// The same for a numeric field's stored text (what encode_numeric_key gives for its
// value), taken from the text itself when it is stored the way this program stores it.
void encode_stored_numeric_key(std::string_view stored, int size, int decimals, char* out);

// Encodes a value as a key of the format, cut or padded with blanks to its size.
// Returns false when the value's kind does not suit the key type.
bool encode_key(const Value& v, const KeyFormat& format, std::string& out);

// The key a SEEK value searches for, and how many leading bytes of a key must equal it:
// a character value covers its own length (the whole key when the exact setting is on),
// numbers and dates the whole key. `usable` is false when the value can match no key.
struct SeekKey {
  std::string bytes;
  size_t length = 0;
  bool usable = false;
};
SeekKey make_seek_key(const Value& v, const KeyFormat& format, bool exact);
// The same into a key kept by the caller, whose bytes keep their memory.
void make_seek_key(const Value& v, const KeyFormat& format, bool exact, SeekKey& out);

// A key expression bound to the table open in a work area. Keys made only of character
// fields joined by "+" (or one date or numeric field) are taken straight from the
// record image; any other expression is evaluated by the expression service with the
// record's image in the table's buffer.
class KeyExpression {
 public:
  // Compiles the text for the area's table; raises the expression error for a text
  // that is not an expression.
  KeyExpression(std::string text, WorkArea& area);
  ~KeyExpression();
  KeyExpression(const KeyExpression&) = delete;
  KeyExpression& operator=(const KeyExpression&) = delete;

  const std::string& text() const { return text_; }

  // The key format taken on a blank record. Raises "zero length index key" when the key
  // is empty there, and "type mismatch" for a key that is not text, number or date.
  KeyFormat blank_format();
  // The kind of key the expression gives on a blank record, without the checks of
  // blank_format() (an index file brings its own size).
  KeyType key_type();

  // Writes the key of record `recno` from its image (flag byte and fields) under the
  // format into `out` (format.size bytes). `image` may be the table's own buffer. The
  // expression sees that record as the current one (its fields, RECNO(), DELETED()).
  void key_of(std::string_view image, int64_t recno, const KeyFormat& format, char* out);
  // The key of the area's current record, into `out` (format.size bytes) or as a string.
  void current_key(const KeyFormat& format, char* out);
  std::string current_key(const KeyFormat& format);

 private:
  struct Part {
    int offset = 0;
    int length = 0;
  };
  Value evaluate_image(std::string_view image, int64_t recno);

  std::string text_;
  WorkArea& area_;
  // Direct extraction: the field slices whose bytes make the key, or one numeric field.
  bool direct_ = false;
  std::vector<Part> parts_;
  bool numeric_field_ = false;
  int field_decimals_ = 0;
  ExpressionPtr compiled_;
  std::string scratch_;
};

}  // namespace zirm
