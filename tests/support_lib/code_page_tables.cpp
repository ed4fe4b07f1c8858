/*
 * Writes fixture tables byte by byte: a 32-byte header, one 32-byte descriptor per field, a
 * terminator, then the records. For memo fields it also writes a separate file of 512-byte blocks
 * whose block numbers the records carry. The letter accessors return fixed field lists and rows,
 * built once as function-local statics and meant to be passed to write_fixture_table.
 */
#include "support_lib/code_page_tables.h"

#include <algorithm>
#include <cstring>

#include "support_lib/scratch_dir.h"

namespace zirm::testing {
namespace {

constexpr size_t kHeader = 32;
constexpr size_t kBlock = 512;

// Stores the value little-endian, low byte first.
void put16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& s, size_t at, uint32_t v) {
  put16(s, at, v & 0xFFFF);
  put16(s, at + 2, v >> 16);
}

// A memo field takes 10 bytes in the record whatever its length says; those bytes hold a block
// number.
int field_length(const FixtureField& f) { return f.type == 'M' ? 10 : f.length; }

// Swaps the extension for .DBT. With no dot, rfind gives npos and substr keeps the whole name, so
// "T" becomes "T.DBT".
std::string memo_path(const std::string& table) {
  const size_t dot = table.rfind('.');
  return table.substr(0, dot) + ".DBT";
}

}  // namespace

void write_fixture_table(const std::string& path, uint8_t language_driver, const std::vector<FixtureField>& fields,
                         const std::vector<std::vector<std::string>>& rows) {
  const bool memo = std::any_of(fields.begin(), fields.end(), [](const FixtureField& f) { return f.type == 'M'; });
  size_t record_len = 1;
  for (const FixtureField& f : fields) record_len += static_cast<size_t>(field_length(f));
  // The 2 covers the terminator and a zero byte: with two fields, 32 + 64 + 2 = 98.
  const size_t header_len = kHeader + 32 * fields.size() + 2;

  std::string out(header_len, '\0');
  // The version byte differs when any field is a memo.
  out[0] = static_cast<char>(memo ? 0x83 : 0x03);
  out[1] = 124;  // 2024-06-01
  out[2] = 6;
  out[3] = 1;
  put32(out, 4, static_cast<uint32_t>(rows.size()));
  put16(out, 8, static_cast<uint32_t>(header_len));
  put16(out, 10, static_cast<uint32_t>(record_len));
  out[29] = static_cast<char>(language_driver);
  for (size_t i = 0; i < fields.size(); ++i) {
    const size_t d = kHeader + 32 * i;
    // Names longer than 10 bytes are cut, so byte 10 of the descriptor stays zero.
    std::memcpy(&out[d], fields[i].name.data(), std::min<size_t>(fields[i].name.size(), 10));
    out[d + 11] = fields[i].type;
    out[d + 16] = static_cast<char>(field_length(fields[i]));
  }
  out[header_len - 2] = 0x0D;

  // Block 0 is the memo file's header, so memos start at block 1.
  std::string memo_file(kBlock, '\0');
  for (const std::vector<std::string>& row : rows) {
    out += ' ';
    for (size_t i = 0; i < fields.size(); ++i) {
      // Cells missing from a short row are written as empty.
      const std::string& text = i < row.size() ? row[i] : std::string();
      if (fields[i].type == 'M') {
        std::string number;
        if (!text.empty()) {
          // A memo's number is the block where it starts. With only the header written, the first
          // memo gets 1. A 600-byte memo plus its two end bytes then fills blocks 1 and 2, so the
          // next memo gets 3.
          number = std::to_string(memo_file.size() / kBlock);
          memo_file += text + "\x1A\x1A";
          memo_file.resize((memo_file.size() + kBlock - 1) / kBlock * kBlock, '\0');
        }
        // Empty memo text leaves all 10 bytes blank; otherwise the number is right-aligned.
        out += std::string(10 - number.size(), ' ') + number;
      } else {
        std::string cell = text.substr(0, static_cast<size_t>(fields[i].length));
        // Text longer than the field is cut, and shorter text is padded with blanks.
        cell.resize(static_cast<size_t>(fields[i].length), ' ');
        out += cell;
      }
    }
  }
  out += '\x1A';
  write_file(path, out);
  if (memo) {
    // The first four bytes count the blocks written, header included, which is also the next free
    // block number.
    put32(memo_file, 0, static_cast<uint32_t>(memo_file.size() / kBlock));
    write_file(memo_path(path), memo_file);
  }
}

const std::vector<FixtureField>& letter_fields() {
  // The memo's length of 0 is never used, because field_length gives memo fields 10.
  static const std::vector<FixtureField> fields = {{"NAME", 'C', 12}, {"CITY", 'C', 16}, {"NOTES", 'M', 0}};
  return fields;
}

const std::vector<std::vector<std::string>>& letter_rows_1252() {
  static const std::vector<std::vector<std::string>> rows = {
      {"a\xE7\xE3o", "Alto da Na\xE7\xE3o", "Na\xE7\xE3o do \x80"},
      {"M\xFCller", "", ""},
      {"\x8Cuvre", "", ""},
      {"\x80 5", "", ""},
  };
  return rows;
}

const std::vector<FixtureField>& dos_letter_fields() {
  static const std::vector<FixtureField> fields = {{"NAME", 'C', 12}, {"CITY", 'C', 16}};
  return fields;
}

const std::vector<std::vector<std::string>>& letter_rows_850() {
  static const std::vector<std::vector<std::string>> rows = {
      {"a\x87\xC6o", "Alto da Na\x87\xC6o"},
      {"M\x81ller", ""},
      {"\xA5\x61nd\xA3", ""},
  };
  return rows;
}

}  // namespace zirm::testing
