/*
 * Converts memory variables to and from a byte image of fixed-size entries: a header with the
 * name, a type letter with its high bit set and two size bytes, then the value, the whole image
 * ended by an end mark. SAVE collects the visible variables that pass the mask, encodes them, and
 * replaces the file unless it already holds the same bytes. RESTORE reads the whole file, decodes
 * it and assigns each entry. Numbers and dates go out as 8-byte doubles, and character values
 * carry a trailing zero that their length counts.
 */
#include "services/data/memvar_file.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/dos_paths.h"
#include "services/core/errors.h"
#include "services/core/file_io.h"
#include "services/core/memvars.h"
#include "services/data/file_formats.h"

namespace zirm {

namespace {

// Stores the double's bit pattern low byte first, so the image does not depend on the host's byte
// order; get_double undoes it.
void put_double(std::string& out, double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

double get_double(const unsigned char* p) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(p[i]) << (8 * i);
  return std::bit_cast<double>(bits);
}

// Width of a number whose display width is not known: 10 places when its integer part
// fits them, else 20, plus the decimals and their point.
int default_width(const Value& v) {
  // Example: -123.45 with 2 decimals has 3 digits, and the sign makes 4 places, so the width is
  // 10, plus 2 decimals and the point, giving 13. A magnitude below 1 counts as one digit, which
  // also keeps log10 away from zero.
  const double mag = std::fabs(v.num());
  const int digits = mag < 1 ? 1 : static_cast<int>(std::floor(std::log10(mag))) + 1;
  const int integer_places = digits + (v.num() < 0 ? 1 : 0);
  int width = integer_places <= 10 ? 10 : 20;
  if (v.decimals() > 0) width += v.decimals() + 1;
  return width;
}

// The entry starts as zeros, so a name shorter than the name field ends in the zero byte that
// decode_entries stops at. For text, byte16 and byte17 are the low and high bytes of the length.
std::string header(const std::string& name, char type, int byte16, int byte17) {
  std::string h(dbf::kMemEntrySize, '\0');
  const std::string n = normalize_name(name);
  std::memcpy(h.data(), n.data(), n.size());
  h[dbf::kMemTypeOffset] = static_cast<char>(static_cast<unsigned char>(type) | dbf::kMemTypeHighBit);
  h[dbf::kMemLenOffset] = static_cast<char>(byte16 & 0xFF);
  h[dbf::kMemDecOffset] = static_cast<char>(byte17 & 0xFF);
  return h;
}

std::string with_default_extension(std::string_view file) {
  std::string name(file);
  if (!path_has_extension(name)) name += ".MEM";
  return name;
}

std::vector<MemvarEntry> decode_entries(std::string_view bytes, bool* complete) {
  std::vector<MemvarEntry> out;
  *complete = false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t pos = 0;
  for (;;) {
    // The end mark counts only where a header would begin, and it is checked before the size test,
    // so an image holding only the mark decodes as complete and empty.
    if (pos < bytes.size() && p[pos] == dbf::kEofMark) {
      *complete = true;
      return out;
    }
    // A header that does not fit leaves `complete` false, because the image was cut short.
    if (bytes.size() - pos < dbf::kMemEntrySize) return out;
    const unsigned char* h = p + pos;
    pos += dbf::kMemEntrySize;
    size_t name_len = 0;
    while (name_len < dbf::kMemNameSize && h[name_len] != 0) ++name_len;
    MemvarEntry e;
    e.name = normalize_name(std::string_view(reinterpret_cast<const char*>(h), name_len));
    const char type = static_cast<char>(h[dbf::kMemTypeOffset] & ~dbf::kMemTypeHighBit);
    const size_t left = bytes.size() - pos;
    switch (type) {
      case 'C': {
        // The length counts the trailing zero, so 6 means five characters. A length of 0 gives an
        // empty text and passes no bytes.
        const size_t len = h[dbf::kMemLenOffset] | (static_cast<size_t>(h[dbf::kMemDecOffset]) << 8);
        if (len > left) return out;
        e.value = Value::character(std::string(bytes.substr(pos, len == 0 ? 0 : len - 1)));
        pos += len;
        break;
      }
      case 'N': {
        if (left < 8) return out;
        const int width = h[dbf::kMemLenOffset];
        e.value = Value::number(get_double(p + pos), width == 0 ? Value::kUnknownWidth : width,
                                h[dbf::kMemDecOffset]);
        pos += 8;
        break;
      }
      case 'D': {
        if (left < 8) return out;
        const double d = get_double(p + pos);
        // NaN fails d > 0 and so gives the empty date, as do values at or above the empty-date
        // mark and values past the int32 range.
        const bool empty = !(d > 0) || d >= dbf::kMemEmptyDate || d > 2147483647.0;
        e.value = Value::date(empty ? 0 : static_cast<int32_t>(d));
        pos += 8;
        break;
      }
      case 'L': {
        if (left < 1) return out;
        e.value = Value::logical(p[pos] != 0);
        pos += 1;
        break;
      }
      default:
        return out;  // the size of an unknown value cannot be known
    }
    // An entry with an empty name is dropped, but its value's bytes are already passed, so
    // decoding goes on with the entry after it.
    if (!e.name.empty()) out.push_back(std::move(e));
  }
}

}  // namespace

// Example: "a?" matches "AB" and also "A", since a left-over "?" is allowed. "AB" does not match
// "ABC", because the loop ends with a name character left.
bool memvar_mask_match(std::string_view mask, std::string_view name) {
  const std::string m = upper(mask);
  const std::string n = upper(name);
  size_t i = 0;
  for (; i < m.size(); ++i) {
    if (m[i] == '*') return true;
    if (i >= n.size()) {
      // The name ended: only "?" (or a final "*") may be left over.
      return m.find_first_not_of("?*", i) == std::string::npos;
    }
    if (m[i] != '?' && m[i] != n[i]) return false;
  }
  return i == n.size();
}

std::string encode_memvar_file(const std::vector<MemvarEntry>& entries) {
  std::string out;
  for (const MemvarEntry& e : entries) {
    const Value& v = e.value;
    if (v.is_text()) {
      // 65534 characters plus the trailing zero make at most 65535, which fits the two length
      // bytes.
      std::string text = v.text().substr(0, 65534);
      const int len = static_cast<int>(text.size()) + 1;
      out += header(e.name, 'C', len & 0xFF, len >> 8);
      out += text;
      out.push_back('\0');
    } else if (v.is_number()) {
      // A width over 255 is cut to fit its one byte. A width of 0 or less uses default_width
      // instead.
      const int width = v.width() > 0 ? std::min(v.width(), 255) : default_width(v);
      out += header(e.name, 'N', width, std::clamp(v.decimals(), 0, 255));
      put_double(out, v.num());
    } else if (v.is_date()) {
      out += header(e.name, 'D', 1, 0);
      put_double(out, static_cast<double>(v.julian()));
    } else if (v.is_logical()) {
      out += header(e.name, 'L', 1, 0);
      out.push_back(v.boolean() ? '\1' : '\0');
    }
  }
  out.push_back(static_cast<char>(dbf::kEofMark));
  return out;
}

std::vector<MemvarEntry> decode_memvar_file(std::string_view bytes, bool* complete) {
  bool whole = false;
  std::vector<MemvarEntry> out = decode_entries(bytes, &whole);
  if (complete) *complete = whole;
  return out;
}

// An empty path means the DOS name could not be mapped. The file is read 8 KB at a time until a
// read gives zero or fails.
bool try_read_memvar_image(std::string_view file, std::string* bytes, int* dos_error) {
  const std::string path = dos_to_linux(with_default_extension(file));
  if (path.empty()) {
    *dos_error = kDosInvalidDrive;
    return false;
  }
  OpenResult r = filesystem().open(path, FileAccess::Read, FileShare::Shared);
  if (!r.file) {
    *dos_error = r.dos_error;
    return false;
  }
  bytes->clear();
  char buf[8192];
  for (uint64_t pos = 0;;) {
    const int64_t got = r.file->read_at(pos, buf, sizeof buf);
    if (got <= 0) break;
    bytes->append(buf, static_cast<size_t>(got));
    pos += static_cast<uint64_t>(got);
  }
  r.file.reset();
  set_doserror(kDosOk);
  return true;
}

std::string read_memvar_image(std::string_view file) {
  std::string bytes;
  int dos_error = kDosOk;
  if (!try_read_memvar_image(file, &bytes, &dos_error)) raise_open_error(with_default_extension(file), dos_error);
  return bytes;
}

namespace {

// Whether the file already holds exactly these bytes: then writing them again, which
// costs a replacement forced to the disk, would change nothing (the shell saves its
// unchanged settings at every start).
bool holds_exactly(const std::string& path, const std::string& bytes) {
  OpenResult r = filesystem().open(path, FileAccess::Read, FileShare::Shared);
  if (!r.file) return false;
  // One byte more than expected is asked for. A longer file then returns more than bytes.size()
  // and fails the test, so a match means the same length and the same content.
  std::string held(bytes.size() + 1, '\0');
  return r.file->read_at(0, held.data(), held.size()) == static_cast<int64_t>(bytes.size()) &&
         std::memcmp(held.data(), bytes.data(), bytes.size()) == 0;
}

}  // namespace

void SAVE(std::string_view file, std::string_view mask, bool except) {
  std::vector<MemvarEntry> entries;
  memvars().for_each_visible([&](const std::string& name, const Value& v) {
    // With except false a variable is kept when it matches the mask; with except true, when it
    // does not.
    if (memvar_mask_match(mask, name) == except) return;
    if (v.is_text() || v.is_number() || v.is_date() || v.is_logical()) entries.push_back({name, v});
  });
  const std::string bytes = encode_memvar_file(entries);
  const std::string name = with_default_extension(file);
  const std::string path = dos_to_linux(name);
  if (path.empty()) raise_open_error(name, kDosInvalidDrive);
  if (holds_exactly(path, bytes)) {
    set_doserror(kDosOk);
    return;
  }
  write_replacement(path, [&](File& out) { write_exact(out, 0, bytes.data(), bytes.size()); }, name);
}

void RESTORE(std::string_view file) {
  const std::string bytes = read_memvar_image(file);
  // The complete flag is not asked for, so a cut-short file restores the entries before the cut
  // without raising an error.
  for (MemvarEntry& e : decode_memvar_file(bytes)) memvars().assign(e.name, std::move(e.value));
}

}  // namespace zirm
