// The text forms of records that COPY TO and APPEND FROM write and read.
//
// SDF: one line per record, each field's stored text at exactly its field length, in
// field order, no deleted mark; lines end with 13, 10 and the file with one byte 26.
// DELIMITED: fields separated by ","; character fields between double quotes with their
// trailing blanks removed; numbers, dates (eight digits) and logicals (T or F) with their
// leading blanks removed; a memo field contributes only its separator; lines end with
// 13, 10 and the file with one byte 26.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "services/data/workareas.h"

namespace zirm {

// Appends one record's line (with its 13, 10) to `out`.
void append_sdf_line(const std::vector<FieldDesc>& fields, std::string_view image, std::string& out);
void append_delimited_line(const std::vector<FieldDesc>& fields, std::string_view image, std::string& out);

// Line ends: a text file may end its lines with CR LF, LF alone or CR alone. The readers
// below take a carriage return as the end of a line and skip the line feed after it; this
// turns every line feed that no carriage return precedes (zero bytes between them do not
// count) into a carriage return, in place, so that all three forms read alike. `last` is
// the last byte other than zero seen before `text` (0 at the start of a file), and is
// updated, so that a file can be handled in pieces.
void normalise_line_ends(char* text, size_t size, char& last);

// Reads records from the text of a file into record images of a table's layout.
class TextRecordReader {
 public:
  explicit TextRecordReader(std::string_view text) : text_(text) {}
  // The next SDF line placed into `image` (record length bytes, blank beyond the line).
  // False at the end of the text or at a byte 26 that starts a line.
  bool next_sdf(std::string& image) { return next_sdf(image.data(), image.size()); }
  bool next_sdf(char* image, size_t length);
  // The next DELIMITED line, each field's text placed at the field's position.
  bool next_delimited(const std::vector<FieldDesc>& fields, std::string& image) {
    return next_delimited(fields, image.data(), image.size());
  }
  bool next_delimited(const std::vector<FieldDesc>& fields, char* image, size_t length);
  // After next_*() said false: whether the text simply ran out (rather than a byte 26
  // ending the file).
  bool finished_at_end() const { return at_end(); }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  size_t quoted_end(size_t first) const;
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace zirm
