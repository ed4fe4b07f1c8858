// Byte layouts of the dBASE III table (.DBF), its memo file (.DBT) and the memory-variable
// file written by SAVE. All numbers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zirm::dbf {

// Table file header (32 bytes), then one 32-byte descriptor per field, then the
// terminator 0x0D 0x00, then the records, then the end-of-file mark 0x1A.
constexpr size_t kHeaderSize = 32;
constexpr size_t kVersionOffset = 0;      // 1 byte
constexpr size_t kDateOffset = 1;         // 3 bytes: year % 100, month, day
constexpr size_t kCountOffset = 4;        // 4 bytes: number of records
constexpr size_t kHeaderLenOffset = 8;    // 2 bytes: 32 * (fields + 1) + 2
constexpr size_t kRecordLenOffset = 10;   // 2 bytes: 1 + sum of field lengths
constexpr uint8_t kVersionPlain = 0x03;   // no memo fields
constexpr uint8_t kVersionMemo = 0x83;    // with memo fields
constexpr uint8_t kVersionMask = 0x7F;    // the version byte read with its high bit cleared
constexpr size_t kLanguageDriverOffset = 29;  // 1 byte: the code page of the text (0: not said)

// The language drivers a header's byte 29 names, with the code page of the table's text,
// as the published table of dBASE language drivers gives them (the one the independent
// reader python3-dbfread carries). 0 says nothing; a byte not listed is read as 0.
struct LanguageDriver {
  uint8_t byte;
  uint16_t code_page;
};
inline constexpr LanguageDriver kLanguageDrivers[] = {
    {0x01, 437},   {0x02, 850},   {0x03, 1252},  {0x04, 10000}, {0x08, 865},   {0x09, 437},
    {0x0A, 850},   {0x0B, 437},   {0x0D, 437},   {0x0E, 850},   {0x0F, 437},   {0x10, 850},
    {0x11, 437},   {0x12, 850},   {0x13, 932},   {0x14, 850},   {0x15, 437},   {0x16, 850},
    {0x17, 865},   {0x18, 437},   {0x19, 437},   {0x1A, 850},   {0x1B, 437},   {0x1C, 863},
    {0x1D, 850},   {0x1F, 852},   {0x22, 852},   {0x23, 852},   {0x24, 860},   {0x25, 850},
    {0x26, 866},   {0x37, 850},   {0x40, 852},   {0x4D, 936},   {0x4E, 949},   {0x4F, 950},
    {0x50, 874},   {0x57, 1252},  {0x58, 1252},  {0x59, 1252},  {0x64, 852},   {0x65, 866},
    {0x66, 865},   {0x67, 861},   {0x6A, 737},   {0x6B, 857},   {0x78, 950},   {0x79, 949},
    {0x7A, 936},   {0x7B, 932},   {0x7C, 874},   {0x7D, 1255},  {0x7E, 1256},  {0x96, 10007},
    {0x97, 10029}, {0x98, 10006}, {0xC8, 1250},  {0xC9, 1251},  {0xCA, 1254},  {0xCB, 1253},
};

// The code page a language-driver byte names; 0 for 0 and for a byte not listed.
constexpr int language_driver_code_page(uint8_t byte) {
  for (const LanguageDriver& d : kLanguageDrivers) {
    if (d.byte == byte) return d.code_page;
  }
  return 0;
}

// Field descriptor (32 bytes).
constexpr size_t kDescriptorSize = 32;
constexpr size_t kFieldNameSize = 11;     // upper case, at most 10 characters, zero padded
constexpr size_t kFieldTypeOffset = 11;
constexpr size_t kFieldLenOffset = 16;
constexpr size_t kFieldDecOffset = 17;    // N: decimals; C: high byte of the length
constexpr uint8_t kTerminator = 0x0D;
constexpr uint8_t kEofMark = 0x1A;

// Record: a flag byte, then the fields' texts.
constexpr char kDeletedFlag = '*';
constexpr char kLiveFlag = ' ';
constexpr int kMemoFieldLen = 10;
constexpr int kDateFieldLen = 8;
constexpr int kLogicalFieldLen = 1;

// Lock offsets on the table file.
constexpr uint64_t kLockBase = 1000000000;        // the header lock; record n is base + n
constexpr uint64_t kFileLockOffset = 1000000001;  // the whole-table lock ...
constexpr uint64_t kFileLockLength = 1000000000;  // ... covering every record lock

// Memo file: 512-byte blocks; block 0 holds the next free block number in its first 4
// bytes (1 in a new memo file). A memo starts at a block boundary; its text is written
// followed by two bytes 0x1A (readers that look for the pair stop there, readers that stop
// at the first 0x1A are unchanged; a pair split by a block boundary gets a third byte) and
// read up to its first 0x1A.
constexpr size_t kMemoBlock = 512;
constexpr uint8_t kMemoEnd = 0x1A;
constexpr size_t kMemoEndBytes = 2;

// Memory-variable file entry header (32 bytes), then the value.
constexpr size_t kMemEntrySize = 32;
constexpr size_t kMemNameSize = 11;
constexpr size_t kMemTypeOffset = 11;     // type letter with the high bit set
constexpr size_t kMemLenOffset = 16;      // C: length low byte; N: width; D, L: 1
constexpr size_t kMemDecOffset = 17;      // C: length high byte; N: decimals; D, L: 0
constexpr uint8_t kMemTypeHighBit = 0x80;
// A stored date at or above this value is the empty date.
constexpr double kMemEmptyDate = 1.0e99;

inline uint16_t get_u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get_u32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void put_u16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void put_u32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace zirm::dbf
