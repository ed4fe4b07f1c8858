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
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/data/workareas.h"

namespace zirm {

// Writes records' lines (each with its 13, 10): how each field goes into a line is
// worked out once from the fields, and each line is then built straight into the
// caller's memory.
class TextLineWriter {
 public:
  TextLineWriter(const std::vector<FieldDesc>& fields, bool delimited);
  // The most bytes one line can take.
  size_t longest() const { return longest_; }
  // Bytes are copied sixteen at a time: up to this many bytes past a record image are
  // read, and written past the line's end.
  static constexpr size_t kSpill = 16;
  // Writes the line of a record image (record length bytes, followed by kSpill bytes that
  // can be read) at `out`, which has room for longest() + kSpill bytes, and returns the
  // end of the line.
  char* write(const char* image, char* out) const;

 private:
  enum class Step : uint8_t {
    Stored,   // the stored bytes as they stand
    Blanks,   // `length` blanks
    Letter,   // T or F for a logical's stored byte, then `length` blanks
    Quoted,   // between quotes, trailing blanks removed
    Leading,  // leading blanks removed
  };
  struct Piece {
    Step step = Step::Stored;
    bool comma = false;  // a separator goes first
    uint32_t offset = 0;
    uint32_t length = 0;
  };
  std::vector<Piece> pieces_;
  size_t longest_ = 2;
};

// Line ends: a text file may end its lines with CR LF, LF alone or CR alone. The readers
// below take a carriage return as the end of a line and skip the line feed after it; this
// turns every line feed that no carriage return precedes (zero bytes between them do not
// count) into a carriage return, in place, so that all three forms read alike. `last` is
// the last byte other than zero seen before `text` (0 at the start of a file), and is
// updated, so that a file can be handled in pieces.
void normalise_line_ends(char* text, size_t size, char& last);

// The DELIMITED reader's quick road for the usual line, which it reads exactly as
// TextRecordReader::next_delimited() would, from text whose line ends need not have been
// made alike: a line is plain when it starts with neither a line end nor a zero byte nor
// a byte 26, holds no zero byte or byte 26, and ends inside the text at a carriage
// return (a line feed right after it belongs to it) or at a line feed (which, inside a
// plain line, no carriage return can precede). Places a plain line's fields into the
// image (record length bytes, blank elsewhere) and returns the bytes the line took, its
// line end included; 0 for any other line, which the general reader must then read
// (the image may have been written to meanwhile).
size_t read_plain_delimited_line(const std::vector<FieldDesc>& fields, std::string_view text, char* image,
                                 size_t length);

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
  // The bytes of the text read so far.
  size_t position() const { return pos_; }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  size_t quoted_end(size_t first) const;
  std::string_view text_;
  size_t pos_ = 0;
};

// Where the whole lines of a piece of a text file end: after the last line end that has
// a byte of text after it (more line feeds and zero bytes, which belong to the line end
// before them, may still come after the piece), and the line feeds and zero bytes right
// after that line end; 0 when there is no such line end.
size_t whole_lines(std::string_view text);

// Reads the records of whole lines of a text file, piece by piece, as the file holds
// them: plain DELIMITED lines go the quick road, and line ends are made alike in place
// only from the first line that does not, on to the end of the piece.
class TextLines {
 public:
  TextLines(bool delimited, const std::vector<FieldDesc>& fields, size_t length)
      : delimited_(delimited), fields_(&fields), length_(length) {}
  // The next piece: `size` bytes of whole lines at `text`, after the pieces before it.
  void start(char* text, size_t size);
  // The next record of the piece placed into `image` (record length bytes). False at the
  // end of the piece, or at a byte 26 that starts a line (ended_file() then says so).
  bool next(char* image);
  bool ended_file() const { return ended_file_; }
  // Right after start(): cuts the piece where a line starts at or after byte `at` and
  // returns the lines from there as a piece of their own, which reads (on another
  // thread, say) exactly the records this one would have read from them; this piece then
  // ends there. Nothing, and the piece stays whole, when no line starts there that
  // reads alike either way.
  std::optional<TextLines> split_off(size_t at);

 private:
  bool delimited_;
  const std::vector<FieldDesc>* fields_;
  size_t length_;
  char* text_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool normalised_ = false;
  // The last byte other than zero before the piece and in it, as the file had them.
  char last_before_ = 0;
  char last_after_ = 0;
  bool ended_file_ = false;
};

}  // namespace zirm
