/*
 * Builds sound files byte by byte: a table with its memo file, a keyed table with its index, and a
 * memory-variable file. It also builds a catalogue of damaged copies. Each DamageCase names the
 * file it replaces, its bytes, the expected Outcome, a number and a field count. Each add_*_cases
 * helper starts from a sound file and patches, cuts or rebuilds a few bytes. damage_catalogue
 * gathers them in the order table, memo, index, variables, and case_slug turns case names into
 * lower-case hyphenated names.
 */
#include "support_lib/damaged_files.h"

#include <bit>
#include <cctype>
#include <cstring>

namespace zirm::testing {

namespace {

// The sound table's layout.
constexpr size_t kHeaderLen = 194;  // 32 + 5 descriptors of 32 + terminator and zero
constexpr size_t kRecordLen = 36;   // flag + 10 + 6 + 8 + 1 + 10
// NOTES starts at 26: the flag byte (1), NAME (10), QTY (6), BORN (8) and OK (1).
constexpr size_t kNotesOffset = 26;
constexpr size_t kMemoBlock = 512;

struct Field {
  const char* name;
  char type;
  int length;
  int decimals;
};
// The five lengths plus the flag byte give kRecordLen: 1 + 10 + 6 + 8 + 1 + 10 = 36.
constexpr Field kFields[] = {{"NAME", 'C', 10, 0}, {"QTY", 'N', 6, 2}, {"BORN", 'D', 8, 0},
                             {"OK", 'L', 1, 0},    {"NOTES", 'M', 10, 0}};

std::string descriptor(const Field& f) {
  std::string d(32, '\0');
  std::memcpy(d.data(), f.name, std::strlen(f.name));
  d[11] = f.type;
  d[16] = static_cast<char>(f.length & 0xFF);
  // Byte 17 holds a character field's high length byte, and the decimal count for other types: 0
  // for NAME, 2 for QTY.
  d[17] = static_cast<char>(f.type == 'C' ? f.length >> 8 : f.decimals);
  return d;
}

std::string table_header(int version, uint32_t count, size_t header_len, size_t record_len) {
  std::string h(32, '\0');
  h[0] = static_cast<char>(version);
  h[1] = 26;  // a fixed date: 2 January (20)26
  h[2] = 1;
  h[3] = 2;
  // Count, header length and record length are written little-endian at bytes 4, 8 and 10.
  h.replace(4, 4, le32(count));
  h.replace(8, 2, le16(static_cast<int>(header_len)));
  h.replace(10, 2, le16(static_cast<int>(record_len)));
  return h;
}

// Record n starts after the header: record 1 at 194, record 2 at 230.
size_t record_at(int recno) { return kHeaderLen + kRecordLen * static_cast<size_t>(recno - 1); }
// Descriptor i starts at 32 + 32 * i: field 0 at 32, field 2 at 96.
size_t descriptor_at(int field) { return 32 + 32 * static_cast<size_t>(field); }

// A copy of a text with bytes replaced at a position.
std::string patched(std::string bytes, size_t at, const std::string& with) {
  // The copy keeps its length only when at + with.size() fits within it.
  bytes.replace(at, with.size(), with);
  return bytes;
}

std::string memvar_entry(const std::string& name, int type, int byte16, int byte17, const std::string& value) {
  std::string h(32, '\0');
  // A 32-byte entry header with the name in up to 11 bytes, zero-padded, is followed directly by
  // the value bytes.
  std::memcpy(h.data(), name.data(), std::min<size_t>(name.size(), 11));
  h[11] = static_cast<char>(type);
  h[16] = static_cast<char>(byte16);
  h[17] = static_cast<char>(byte17);
  return h + value;
}

std::string le_double(double v) {
  // The 8 bytes of the double's bit pattern are written least significant byte first.
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  std::string out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  return out;
}

// The sound memory-variable file's entries, without the end mark.
const std::string& memvar_text_entry() {
  // Byte 16 is the value's length with its zero: "hello" is 5 + 1 = 6.
  static const std::string e = memvar_entry("M_TEXT", 0xC3, 6, 0, std::string("hello") + '\0');
  return e;
}
const std::string& memvar_number_entry() {
  // Width 10 and 2 decimals go in bytes 16 and 17; the value is an 8-byte double.
  static const std::string e = memvar_entry("M_NUM", 0xCE, 10, 2, le_double(12.5));
  return e;
}
const std::string& memvar_date_entry() {
  static const std::string e = memvar_entry("M_DATE", 0xC4, 1, 0, le_double(2451545));
  return e;
}
const std::string& memvar_logical_entry() {
  static const std::string e = memvar_entry("M_FLAG", 0xCC, 1, 0, std::string(1, '\1'));
  return e;
}

void add_table_cases(std::vector<DamageCase>& out) {
  const std::string good = sound_table();
  // Table cases default to a number of 0 and 5 fields.
  const auto table = [&](const std::string& name, const std::string& bytes, Outcome outcome, int64_t number = 0,
                         int fields = 5) { out.push_back({name, DamagedFile::Table, bytes, outcome, number, fields}); };
  const auto header_field = [&](size_t at, const std::string& value) { return patched(good, at, value); };

  // The file is cut before its header and descriptors are whole, so none of these opens.
  table("empty file", "", Outcome::NotOpened);
  table("header cut short", good.substr(0, 20), Outcome::NotOpened);
  table("descriptors cut short", good.substr(0, 100), Outcome::NotOpened);
  table("version byte zero", header_field(0, std::string(1, '\0')), Outcome::NotOpened);
  table("version byte 4", header_field(0, "\x04"), Outcome::NotOpened);
  table("version byte 0x30", header_field(0, "\x30"), Outcome::NotOpened);
  // The sound version byte 0x83 with its high bit cleared.
  table("version without its memo flag", header_field(0, "\x03"), Outcome::Opens, 3);
  // Overwrites the three date bytes that follow the version byte.
  table("date out of the calendar", header_field(1, std::string("\xff\x0d\x00", 3)), Outcome::Opens, 3);
  // Cutting the end mark and 20 more bytes leaves two whole records and 16 bytes of the third,
  // matching the expected 2.
  table("record count above the file, last record cut",
        header_field(4, le32(100)).substr(0, good.size() - 1 - 20), Outcome::Opens, 2);
  table("record count of 4 billion", header_field(4, le32(0xFFFFFFFFu)), Outcome::Opens, 3);
  table("record count below the records in the file", header_field(4, le32(1)), Outcome::Opens, 3);
  table("record count zero, records in the file", header_field(4, le32(0)), Outcome::Opens, 3);
  // Header lengths of 0, past the file, or 100 (inside the 194 bytes of descriptors) leave no
  // place where the records could start.
  table("header length zero", header_field(8, le16(0)), Outcome::NotOpened);
  table("header length past the file", header_field(8, le16(0xFFFF)), Outcome::NotOpened);
  table("header length inside the descriptors", header_field(8, le16(100)), Outcome::NotOpened);
  // Descriptors are read up to the terminator; the records start where the header length
  // says, so they read shifted.
  table("header length beyond the terminator", header_field(8, le16(kHeaderLen + 32)), Outcome::Opens, 2);
  // 195, one byte past the true header.
  table("header length odd", header_field(8, le16(kHeaderLen + 1)), Outcome::Opens, 3);
  table("record length zero", header_field(10, le16(0)), Outcome::NotOpened);
  // 5 and 35 are both below the 36 bytes the fields need.
  table("record length below the fields", header_field(10, le16(5)), Outcome::NotOpened);
  table("record length one short", header_field(10, le16(kRecordLen - 1)), Outcome::NotOpened);
  // 40-byte records over 108 record bytes plus the end mark give 109 / 40 = 2 whole records.
  table("record length above the fields", header_field(10, le16(kRecordLen + 4)), Outcome::Opens, 2);
  // A record length no record of the file fits, where records of the fields' length lie:
  // the header is damaged, not a table without records.
  table("record length 65535", header_field(10, le16(0xFFFF)), Outcome::NotOpened);
  // Byte 192 (kHeaderLen - 2) is the terminator.
  table("terminator missing", patched(good, kHeaderLen - 2, "X"), Outcome::NotOpened);
  // With the header length stretched to the whole file, a search for the terminator runs to the
  // file's end.
  table("terminator missing, header to the end of the file",
        patched(header_field(8, le16(static_cast<int>(good.size()))), kHeaderLen - 2, "X"), Outcome::NotOpened);
  // A terminator after the second descriptor ends the field list there.
  table("terminator after two descriptors", patched(good, descriptor_at(2), "\x0d"), Outcome::Opens, 3, 2);
  // Descriptor byte 0 is the first descriptor's first name byte, so the field list is empty.
  table("terminator in the first descriptor's place", patched(good, descriptor_at(0), "\x0d"), Outcome::NotOpened);
  // Byte 16 of a descriptor is the field length.
  table("field length zero", patched(good, descriptor_at(0) + 16, std::string(1, '\0')), Outcome::NotOpened);
  // For a character field byte 17 is the high length byte, so NAME becomes 10 + 256 = 266 bytes
  // against a 36-byte record.
  table("character field longer than the record",
        patched(good, descriptor_at(0) + 17, "\x01"), Outcome::NotOpened);
  table("field type unknown", patched(good, descriptor_at(0) + 11, "X"), Outcome::Opens, 3);
  // Eleven letters fill the whole name area with no zero left.
  table("field name without its zero byte", patched(good, descriptor_at(0), "ABCDEFGHIJK"), Outcome::Opens, 3);
  // 20 decimals against QTY's width of 6.
  table("numeric decimals above the width", patched(good, descriptor_at(1) + 17, "\x14"), Outcome::Opens, 3);
  // Offset 11 in a record is QTY, right after the flag byte and NAME's 10 bytes.
  table("numeric field holding letters", patched(good, record_at(1) + 11, "1x.5z!"), Outcome::Opens, 3);
  // Offset 17 is BORN.
  table("date field holding letters", patched(good, record_at(1) + 17, "20XX1399"), Outcome::Opens, 3);
  // Offset 0 of record 2 is its flag byte.
  table("deleted flag neither blank nor star", patched(good, record_at(2), "Q"), Outcome::Opens, 3);
  // The header alone, with no records and no end mark.
  table("file of zero bytes after the header", good.substr(0, kHeaderLen), Outcome::Opens, 0);
}

void add_memo_cases(std::vector<DamageCase>& out) {
  const std::string good = sound_table();
  const std::string memo = sound_memo();
  // 194 + 26 = 220, the NOTES field of record 1.
  const size_t pointer = record_at(1) + kNotesOffset;
  // A damaged memo pointer is carried by the table; a damaged memo file by the memo.
  const auto pointer_case = [&](const std::string& name, const std::string& value, Outcome outcome) {
    // Pointer cases carry the table's bytes, with the number 3 and 5 fields.
    out.push_back({name, DamagedFile::Table, patched(good, pointer, value), outcome, 3, 5});
  };
  pointer_case("memo pointer past the end", "     99999", Outcome::MemoDamaged);
  pointer_case("memo pointer beyond any memo file", "9999999999", Outcome::MemoDamaged);
  pointer_case("memo pointer not a number", "   12x4   ", Outcome::MemoDamaged);
  pointer_case("memo pointer negative", "        -1", Outcome::MemoDamaged);
  // Block 0 is the memo file's header; a pointer to it means no memo and is never read.
  pointer_case("memo pointer into the header", "         0", Outcome::Opens);
  std::string no_end = memo;
  // Every end byte after the header block is overwritten, so no memo has one.
  for (size_t i = kMemoBlock; i < no_end.size(); ++i) {
    if (no_end[i] == '\x1a') no_end[i] = 'Z';
  }
  const auto memo_case = [&](const std::string& name, const std::string& bytes, Outcome outcome) {
    out.push_back({name, DamagedFile::Memo, bytes, outcome, 3, 5});
  };
  // This has the same empty bytes as the next case; only the outcome and the number tell the two
  // apart.
  out.push_back({"memo file missing", DamagedFile::Memo, "", Outcome::OpenError, 2, 5});
  memo_case("memo file empty", "", Outcome::MemoDamaged);
  // 512 + 8 bytes keep the header and "memo of ", stopping before the first name.
  memo_case("memo file cut inside the first memo", memo.substr(0, kMemoBlock + 8), Outcome::MemoDamaged);
  memo_case("memo without its end byte", no_end, Outcome::MemoDamaged);
  // A next-free number pointing back over the memos: new memos still go after them.
  memo_case("memo header pointing into the memos", patched(memo, 0, le32(1)), Outcome::Opens);
  // Puts a next-free number far beyond the file's three memo blocks.
  memo_case("memo header pointing far past the end", patched(memo, 0, le32(0x7FFFFFF0u)), Outcome::Opens);
}

void add_index_cases(std::vector<DamageCase>& out) {
  // Child 0 throughout, with keys in order and record numbers 2, 1, 3, matching the keyed table's
  // records BB, AA, CC.
  const std::string leaf = ntx_page({{0, 2, "AA  "}, {0, 1, "BB  "}, {0, 3, "CC  "}}, 0);
  // The root is at 1024, the page right after the 1024-byte header.
  const std::string head = ntx_header(1024, "K");
  // Index cases default to IndexCorrupted, with the number 3 and 1 field.
  const auto index = [&](const std::string& name, const std::string& bytes, Outcome outcome = Outcome::IndexCorrupted) {
    out.push_back({name, DamagedFile::Index, bytes, outcome, 3, 1});
  };
  index("index: empty file", "");
  index("index: header cut short", head.substr(0, 300));
  // Replaces the first two header bytes, which ntx_header sets to 6, with 7.
  index("index: signature", le16(7) + head.substr(2) + leaf);
  index("index: root past the end", ntx_header(8 * 1024, "K") + leaf);
  // 1000 is not a multiple of the 1024-byte page size.
  index("index: root not on a page", ntx_header(1000, "K") + leaf);
  index("index: root is the header", ntx_header(0, "K") + leaf);
  index("index: no key expression", ntx_header(1024, "") + leaf);
  index("index: key expression without its zero byte", patched(head, 22, std::string(256, 'K')) + leaf);
  // Header offset 12 holds the item size and 14 the key size; this writes 8 and 0.
  index("index: key size zero", patched(head, 12, le16(8) + le16(0)) + leaf);
  // Item size 99 against the 12 (key 4 + 8) that ntx_header writes.
  index("index: item size against key size", patched(head, 12, le16(99)) + leaf);
  // Offset 18 holds the keys per page, 70 for 4-byte keys.
  index("index: keys per page zero", patched(head, 18, le16(0)) + leaf);
  index("index: keys per page beyond the page", patched(head, 18, le16(400)) + leaf);
  // Offset 20 holds the half page, 35 in the sound header; 60 is above 70 / 2.
  index("index: half page above the keys per page", patched(head, 20, le16(60)) + leaf);
  // Offset 16 holds the key decimals; 9 is above the key size of 4.
  index("index: key decimals above the key size", patched(head, 16, le16(9)) + leaf);
  // Only 600 of the page's 1024 bytes.
  index("index: page cut short", head + leaf.substr(0, 600));
  // The entry count at page offset 0 is set to 500, above the 70 keys per page.
  index("index: entry count above the keys per page", head + patched(leaf, 0, le16(500)));
  index("index: entry count 65535", head + patched(leaf, 0, le16(0xFFFF)));
  // A slot of 1020 puts a 12-byte item past byte 1024.
  index("index: slot past the page", head + patched(leaf, 2, le16(1020)));
  // Items start at 144, so offset 4 lies in the slot table itself.
  index("index: slot among the slots", head + patched(leaf, 2, le16(4)));
  // The page at 1024 points both its entry and its right pointer to 1024.
  index("index: child is its own page", head + ntx_page({{1024, 2, "AA  "}}, 1024));
  // The page at 1024 points to 2048, and 2048 points back to 1024.
  index("index: children loop", head + ntx_page({{2048, 2, "AA  "}}, 2048) + ntx_page({{1024, 1, "BB  "}}, 1024));
  // The entry and the right pointer of the root both lead to the leaf at 2048.
  index("index: two entries lead to one page", head + ntx_page({{2048, 2, "BB  "}}, 2048) + leaf);
  // The root holds one entry with a child and one without.
  index("index: leaf and inner page mixed",
        head + ntx_page({{2048, 2, "AA  "}, {0, 1, "BB  "}}, 0) + leaf);
  // A chain of single-child pages deeper than any tree over 4 GB.
  std::string chain = head;
  // 45 empty pages, each pointing to the next by its right pointer, with the last pointing to 0.
  for (uint32_t i = 1; i <= 45; ++i) chain += ntx_page({}, i < 45 ? (i + 1) * 1024 : 0);
  index("index: pages chained deeper than any tree", chain);
  // Keys BB, AA, CC in one page.
  index("index: keys out of order in a page", head + ntx_page({{0, 1, "BB  "}, {0, 2, "AA  "}, {0, 3, "CC  "}}, 0));
  // A separator above keys that belong after it: the pages are sound one by one.
  index("index: keys out of order between pages",
        head + ntx_page({{2048, 1, "BB  "}}, 3072) + ntx_page({{0, 3, "CC  "}}, 0) + ntx_page({{0, 2, "AA  "}}, 0));
  // Record 9 in a table of 3 records.
  index("index: record number past the table",
        head + ntx_page({{0, 2, "AA  "}, {0, 1, "BB  "}, {0, 9, "CC  "}}, 0));
  // Record number 0 in a table whose record numbers start at 1.
  index("index: record number zero", head + ntx_page({{0, 2, "AA  "}, {0, 0, "BB  "}, {0, 3, "CC  "}}, 0));
  // A free list is only a hint: one that leads nowhere sensible is forgotten and new pages
  // go at the end of the file.
  index("index: free page past the end", patched(head, 8, le32(64 * 1024)) + leaf, Outcome::IndexKept);
  // The free page is set to 1024, the root page.
  index("index: free page is the root", patched(head, 8, le32(1024)) + leaf, Outcome::IndexKept);
  // Page 2048 is a leaf that the root's entry leads to.
  index("index: free page is a leaf in use",
        patched(head, 8, le32(2048)) + ntx_page({{2048, 1, "BB  "}}, 3072) + ntx_page({{0, 2, "AA  "}}, 0) +
            ntx_page({{0, 3, "CC  "}}, 0),
        Outcome::IndexKept);
}

void add_memvar_cases(std::vector<DamageCase>& out) {
  // All four entries, without the end mark.
  const std::string all =
      memvar_text_entry() + memvar_number_entry() + memvar_date_entry() + memvar_logical_entry();
  // Variable cases expect Restored, with the number being the count of variables restored, and 0
  // fields.
  const auto memvars = [&](const std::string& name, const std::string& bytes, int64_t restored) {
    out.push_back({name, DamagedFile::MemoryVariables, bytes, Outcome::Restored, restored, 0});
  };
  const std::string& text = memvar_text_entry();
  const std::string& number = memvar_number_entry();
  memvars("variables: empty file", "", 0);
  // 20 of the 32 entry-header bytes.
  memvars("variables: entry header cut", text.substr(0, 20), 0);
  // 34 is the 32-byte header plus 2 of the 6 value bytes.
  memvars("variables: text value cut", text.substr(0, 34), 0);
  // le16 writes bytes 16 and 17, so the length becomes 4000 against a 6-byte value.
  memvars("variables: text length past the end", patched(text, 16, le16(4000)) + "\x1a", 0);
  // The header and 4 of the 8 double bytes; the whole text entry before it is expected back.
  memvars("variables: number value cut", text + number.substr(0, 36), 1);
  // The logical entry's header without its 1-byte value.
  memvars("variables: logical value missing", text + memvar_logical_entry().substr(0, 32), 1);
  memvars("variables: unknown type letter", text + patched(number, 11, "\xd8") + "\x1a", 1);
  memvars("variables: type byte zero", text + patched(number, 11, std::string(1, '\0')) + "\x1a", 1);
  // Without the end mark, all four entries are still expected back.
  memvars("variables: no end mark", all, 4);
  // Six zero bytes blank the name M_TEXT; only the number entry is expected back.
  memvars("variables: entry without a name", patched(text, 0, std::string(6, '\0')) + number + "\x1a", 1);
  // Eleven letters fill the name area with no zero, and both entries are still expected back.
  memvars("variables: name without its zero byte", patched(text, 0, "ABCDEFGHIJK") + number + "\x1a", 2);
  // Bytes 32 to 39 are the date's 8-byte value, all set to 0xFF.
  memvars("variables: date not a number", text + patched(memvar_date_entry(), 32, std::string(8, '\xff')) + "\x1a", 2);
  // Byte 16 of the number entry is its width.
  memvars("variables: numeric width zero", patched(number, 16, std::string(1, '\0')) + "\x1a", 1);
}

}  // namespace

// Only the low 16 bits of v are written, low byte first.
std::string le16(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

std::string le32(uint32_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

// A page holds the entry count at 0, 71 two-byte slots from 2, and 12-byte items from 144: child,
// record number, then a 4-byte key. Entry i goes to base + 12 * (n - i), so the right pointer sits
// at base. With n = 3, the slots hold 180, 168, 156 and 144.
std::string ntx_page(const std::vector<NtxEntry>& entries, uint32_t right) {
  const int max_keys = 70;  // 4-byte keys
  const size_t item = 12;
  const size_t base = 2 + 2 * (max_keys + 1);
  std::string p(1024, '\0');
  const int n = static_cast<int>(entries.size());
  p.replace(0, 2, le16(n));
  for (int i = 0; i <= n; ++i) {
    const size_t at = base + item * static_cast<size_t>(n - i);
    p.replace(2 + 2 * static_cast<size_t>(i), 2, le16(static_cast<int>(at)));
    if (i < n) {
      const NtxEntry& e = entries[static_cast<size_t>(i)];
      p.replace(at, 8, le32(e.child) + le32(e.recno));
      // Keys are 4 bytes; a longer key would lengthen the page.
      p.replace(at + 8, 4, e.key);
    } else {
      p.replace(at, 4, le32(right));
    }
  }
  return p;
}

std::string ntx_header(uint32_t root, const std::string& expr, int key_size) {
  // Items take key_size + 10 bytes of the 1020 usable ones: for 4-byte keys q is 72, keys per page
  // (71 / 2) * 2 = 70, and the half page 35.
  const int q = 1020 / (key_size + 10);
  std::string h = le16(6) + le16(1) + le32(root) + le32(0) + le16(key_size + 8) + le16(key_size) + le16(0) +
                  le16(((q - 1) / 2) * 2) + le16((q - 1) / 2) + expr;
  h.resize(1024, '\0');
  return h;
}

std::string sound_table() {
  // Three records whose version byte 0x83 marks a memo field.
  std::string t = table_header(0x83, 3, kHeaderLen, kRecordLen);
  for (const Field& f : kFields) t += descriptor(f);
  t += std::string("\x0d\x00", 2);
  const char* names[] = {"ONE", "TWO", "THREE"};
  // Each quantity is 6 characters, the width of QTY.
  const char* quantities[] = {"  1.50", " 20.00", "-3.25 "};
  for (int i = 0; i < 3; ++i) {
    std::string r = " ";
    std::string name = names[i];
    name.resize(10, ' ');
    r += name;
    r += quantities[i];
    // The dates are 20240101 to 20240103.
    r += "2024010" + std::to_string(i + 1);
    r += i == 1 ? "F" : "T";
    // The memo pointers 1, 2 and 3, right-aligned in 10 bytes, name the blocks sound_memo() fills
    // in order.
    r += "         " + std::to_string(i + 1);
    t += r;
  }
  t += '\x1a';
  return t;
}

std::string sound_memo() {
  std::string m(kMemoBlock, '\0');
  // The next free block is 4: the header plus three memo blocks.
  m.replace(0, 4, le32(4));
  for (const char* name : {"ONE", "TWO", "THREE"}) {
    std::string block = std::string("memo of ") + name + '\x1a';
    block.resize(kMemoBlock, '\0');
    m += block;
  }
  return m;
}

std::string sound_keyed_table() {
  // A 66-byte header (32 + one 32-byte descriptor + 2) and 5-byte records (flag + K(4)).
  std::string t = table_header(0x03, 3, 66, 5);
  t += descriptor({"K", 'C', 4, 0});
  t += std::string("\x0d\x00", 2);
  // Three records with keys BB, AA and CC, each led by a blank flag byte.
  t += " BB   AA   CC  ";
  t += '\x1a';
  return t;
}

std::string sound_index() {
  return ntx_header(1024, "K") + ntx_page({{0, 2, "AA  "}, {0, 1, "BB  "}, {0, 3, "CC  "}}, 0);
}

std::string sound_memory_variables() {
  return memvar_text_entry() + memvar_number_entry() + memvar_date_entry() + memvar_logical_entry() + "\x1a";
}

// The order of the cases is fixed, and helpers append to a single vector.
std::vector<DamageCase> damage_catalogue() {
  std::vector<DamageCase> out;
  add_table_cases(out);
  add_memo_cases(out);
  add_index_cases(out);
  add_memvar_cases(out);
  return out;
}

// "index: root past the end" becomes "index-root-past-the-end": a leading separator is skipped, a
// run of separators gives one hyphen, and a trailing one is dropped.
std::string case_slug(const std::string& name) {
  std::string slug;
  for (char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      slug += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug;
}

}  // namespace zirm::testing
