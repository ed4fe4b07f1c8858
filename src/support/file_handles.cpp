#include "support/file_handles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/runtime_state.h"
#include "platform/dos_paths.h"
#include "platform/files.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/value.h"

namespace zirm {

namespace {

// DOS gives the program handles 0-4 for its standard devices; files get the next ones.
constexpr int kFirstHandle = 5;
constexpr int kDosInvalidFunction = 1;
constexpr int kDosSeekError = 25;

constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;
constexpr int kEndOfFileMark = 26;
constexpr int kTab = 9;
constexpr int kTabWidthMax = 100;

// FLOCATE reads the file in pieces of this size (a longer text makes the piece larger) and
// looks for a waiting Esc once per piece.
constexpr size_t kSearchPiece = 64 * 1024;
// The line routines read through a block of at most this size.
constexpr size_t kLineBlockMax = 64 * 1024;

struct OpenHandle {
  std::unique_ptr<File> file;
  uint64_t position = 0;
};

struct HandleTable {
  std::map<int, OpenHandle> open;
  int error = 0;
};

HandleTable& table() {
  static HandleTable t;
  return t;
}

int fail(int code) {
  table().error = code;
  return -1;
}

OpenHandle* find(int handle) {
  auto it = table().open.find(handle);
  return it == table().open.end() ? nullptr : &it->second;
}

// The handle for a routine that has just started: the error code cleared, and "invalid
// handle" recorded when the number is not open.
OpenHandle* start(int handle) {
  table().error = kDosOk;
  OpenHandle* h = find(handle);
  if (!h) table().error = kDosInvalidHandle;
  return h;
}

int add(std::unique_ptr<File> file) {
  int handle = kFirstHandle;
  while (table().open.count(handle)) ++handle;
  table().open[handle] = OpenHandle{std::move(file), 0};
  return handle;
}

FileShare share_of(int access) {
  switch (access & 0x70) {
    case kFileDenyAll:
    case kFileDenyWrite:
    case kFileDenyRead: return FileShare::Exclusive;
    default: return FileShare::Shared;
  }
}

// The Linux path of a file name; "" (after recording the error) for a drive that does
// not exist.
std::string path_of(std::string_view name) {
  const std::string path = dos_to_linux(rtrim(name));
  if (path.empty()) table().error = kDosInvalidDrive;
  return path;
}

int line_limit(int limit) { return std::max(1, limit); }

// The file's bytes as the line routines examine them, one at a time forward or backward,
// read through a block that lives for one call only.
class ByteReader {
 public:
  static constexpr int kPastEnd = -1;
  static constexpr int kReadFailed = -2;

  // `block` bytes are read at a time; a backward reader reads the block that ends at the
  // byte asked for, a forward one the block that starts just before it (so that the byte
  // before a line feed comes with it).
  ByteReader(File& file, size_t block, bool backward)
      : file_(file), block_(std::clamp<size_t>(block, 16, kLineBlockMax)), backward_(backward) {}

  // The byte at the offset (0-255), kPastEnd at or after the end of the file, or
  // kReadFailed (the error then recorded).
  int at(int64_t offset) {
    if (offset < 0) {
      table().error = kDosSeekError;
      return kReadFailed;
    }
    if (offset >= start_ && offset < start_ + static_cast<int64_t>(len_)) {
      return static_cast<unsigned char>(buf_[static_cast<size_t>(offset - start_)]);
    }
    if (!load(offset)) return kReadFailed;
    if (offset >= start_ + static_cast<int64_t>(len_)) return kPastEnd;
    return static_cast<unsigned char>(buf_[static_cast<size_t>(offset - start_)]);
  }

  // Whether the byte at the offset ends a line: a carriage return, or a line feed that no
  // carriage return precedes. `byte` is the byte at the offset.
  bool line_end(int64_t offset, int byte) {
    if (byte == kCarriageReturn) return true;
    if (byte != kLineFeed) return false;
    return offset == 0 || at(offset - 1) != kCarriageReturn;
  }

 private:
  bool load(int64_t offset) {
    const auto block = static_cast<int64_t>(block_);
    const int64_t from = backward_ ? std::max<int64_t>(0, offset + 1 - block) : std::max<int64_t>(0, offset - 1);
    buf_.resize(block_);
    const int64_t got = file_.read_at(static_cast<uint64_t>(from), buf_.data(), block_);
    if (got < 0) {
      table().error = file_.last_error() ? file_.last_error() : kDosReadFault;
      len_ = 0;
      return false;
    }
    start_ = from;
    len_ = static_cast<size_t>(got);
    return true;
  }

  File& file_;
  size_t block_;
  bool backward_;
  std::string buf_;
  int64_t start_ = 0;
  size_t len_ = 0;
};

// A line feed that begins a read, with a carriage return before it, is the second half of
// a pair: it belongs to the line that starts on it and does not end that line.
bool ends_line_here(ByteReader& r, int64_t offset, int byte, bool first) {
  if (byte == kLineFeed && !first) return true;
  return r.line_end(offset, byte);
}

// The line end that ends the last line of a file of `size` bytes (the carriage return of
// a final pair), or `size` when the last line has none: the end of the file then ends it.
// kReadFailed after a failed read.
int64_t final_line_end(ByteReader& r, int64_t size) {
  const int last = r.at(size - 1);
  if (last < 0) return ByteReader::kReadFailed;
  if (last == kLineFeed && size >= 2) {
    const int before = r.at(size - 2);
    if (before < 0) return ByteReader::kReadFailed;
    if (before == kCarriageReturn) return size - 2;
  }
  return last == kCarriageReturn || last == kLineFeed ? size - 1 : size;
}

// A search back for a line end, one byte at a time from a position towards the start of
// the file, counting its reads against the limit together with the searches before it.
struct BackSearch {
  enum How { Found, Stopped, Failed };
  struct Result {
    How how;
    int64_t pos;  // Found: the line end; Stopped: where the search ended (0 at the start)
  };

  ByteReader& reader;
  int limit;
  int reads;

  Result from(int64_t pos) {
    for (;; --pos) {
      if (pos <= 0) return {Stopped, 0};
      if (reads == limit) return {Stopped, pos};
      const int b = reader.at(pos);
      ++reads;
      if (b == ByteReader::kReadFailed) return {Failed, pos};
      if (b == ByteReader::kPastEnd) {
        table().error = kDosReadFault;
        return {Failed, pos};
      }
      if (reader.line_end(pos, b)) return {Found, pos};
    }
  }
};

// Reads forward from the handle's position, one byte at a time and at most `limit` bytes,
// up to and including the byte that ends the line (with `eof_mark_ends`, also character
// 26), and moves the position there. Every other byte except a skipped line feed goes to
// `keep`. The new position, or -1 after a failed read.
template <class Keep>
int64_t read_line(OpenHandle& h, int limit, bool eof_mark_ends, Keep keep) {
  ByteReader r(*h.file, static_cast<size_t>(limit) + 1, false);
  auto pos = static_cast<int64_t>(h.position);
  for (int n = 0; n < limit; ++n) {
    const int b = r.at(pos);
    if (b == ByteReader::kReadFailed) return -1;
    if (b == ByteReader::kPastEnd) break;
    ++pos;
    if (b == kCarriageReturn || (eof_mark_ends && b == kEndOfFileMark)) break;
    if (b == kLineFeed) {
      if (ends_line_here(r, pos - 1, b, n == 0)) break;
      continue;
    }
    keep(static_cast<char>(b));
  }
  h.position = static_cast<uint64_t>(pos);
  return pos;
}

// Maps the file's letters to one case for FLOCATE: a-z to upper case or A-Z to lower case.
// Sixteen bytes at a time: the search runs at the speed of reading the file.
void fold_case(char* p, size_t n, bool upper) {
  using Bytes16 = unsigned char __attribute__((vector_size(16)));
  const unsigned char from = upper ? 'a' : 'A';
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    Bytes16 v;
    std::memcpy(&v, p + i, 16);
    const auto letters = reinterpret_cast<Bytes16>((v - from) < 26);  // 0xFF on each letter to change
    v = upper ? v - (letters & 0x20) : v + (letters & 0x20);
    std::memcpy(p + i, &v, 16);
  }
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (static_cast<unsigned char>(c - from) < 26) p[i] = static_cast<char>(upper ? c - 32 : c + 32);
  }
}

// Whether a key waits and it is Esc; any other waiting key is taken and dropped.
bool esc_waiting() {
  if (!keys_pending()) return false;
  return INKEY() == keys::kEsc;
}

// A 64-bit argument (a position or a count); a missing or non-numeric one gives the default.
int64_t offset_arg(const std::vector<Value>& args, size_t i, int64_t fallback) {
  if (!arg_is_number(args, i)) return fallback;
  const double v = args[i].num();
  if (!std::isfinite(v)) return fallback;
  constexpr double kMax = 9.0e18;
  return static_cast<int64_t>(std::clamp(v, -kMax, kMax));
}

Value number(int64_t v) { return Value::number(static_cast<double>(v)); }

Value FOPEN_proc(std::vector<Value>& args) {
  return Value::number(FOPEN(text_arg(args, 0), int_arg(args, 1, kFileReadWrite)));
}

Value FCREATE_proc(std::vector<Value>& args) {
  return Value::number(FCREATE(text_arg(args, 0), int_arg(args, 1, 0)));
}

Value FCLOSE_proc(std::vector<Value>& args) { return Value::logical(FCLOSE(int_arg(args, 0, -1))); }

// The buffer argument is read into in place, so a caller passing its variable sees the bytes.
Value FREAD_proc(std::vector<Value>& args) {
  std::optional<int64_t> count;
  if (arg_is_number(args, 2)) count = offset_arg(args, 2, 0);
  if (!arg_is_text(args, 1)) {
    std::string none;
    return number(FREAD(int_arg(args, 0, -1), none, count));
  }
  return number(FREAD(int_arg(args, 0, -1), args[1].text_mut(), count));
}

Value FREADSTR_proc(std::vector<Value>& args) {
  return Value::character(FREADSTR(int_arg(args, 0, -1), offset_arg(args, 1, 0)));
}

Value FWRITE_proc(std::vector<Value>& args) {
  std::optional<int64_t> count;
  if (arg_is_number(args, 2)) count = offset_arg(args, 2, 0);
  return number(FWRITE(int_arg(args, 0, -1), text_arg(args, 1), count));
}

Value FSEEK_proc(std::vector<Value>& args) {
  return number(FSEEK(int_arg(args, 0, -1), offset_arg(args, 1, 0), int_arg(args, 2, 0)));
}

Value FTELL_proc(std::vector<Value>& args) { return number(FTELL(int_arg(args, 0, -1))); }
Value FTOP_proc(std::vector<Value>& args) { return Value::logical(FTOP(int_arg(args, 0, -1))); }
Value FBOT_proc(std::vector<Value>& args) { return Value::logical(FBOT(int_arg(args, 0, -1))); }
Value FBOF_proc(std::vector<Value>& args) { return Value::logical(FBOF(int_arg(args, 0, -1))); }
Value FEOF_proc(std::vector<Value>& args) { return Value::logical(FEOF(int_arg(args, 0, -1))); }

Value FREADLINE_proc(std::vector<Value>& args) {
  return Value::character(FREADLINE(int_arg(args, 0, -1), int_arg(args, 1, kLineLimit)));
}

Value FADVANCE_proc(std::vector<Value>& args) { return number(FADVANCE(int_arg(args, 0, -1), int_arg(args, 1, kLineLimit))); }
Value FREWIND_proc(std::vector<Value>& args) { return number(FREWIND(int_arg(args, 0, -1), int_arg(args, 1, kLineLimit))); }
Value FBOL_proc(std::vector<Value>& args) { return number(FBOL(int_arg(args, 0, -1), int_arg(args, 1, kLineLimit))); }

Value FLOCATE_proc(std::vector<Value>& args) {
  std::optional<bool> fold;
  if (args.size() > 2 && args[2].is_logical()) fold = args[2].boolean();
  return number(FLOCATE(int_arg(args, 0, -1), text_arg(args, 1), fold));
}

Value TABEXPAND_proc(std::vector<Value>& args) {
  return Value::character(TABEXPAND(text_arg(args, 0), int_arg(args, 1, 8)));
}

Value FERROR_proc(std::vector<Value>&) { return Value::number(FERROR()); }

}  // namespace

int FOPEN(std::string_view name, int access) {
  table().error = kDosOk;
  const std::string path = path_of(name);
  if (path.empty()) return -1;
  const FileAccess mode = (access & 3) == kFileRead ? FileAccess::Read : FileAccess::ReadWrite;
  OpenResult r = filesystem().open(path, mode, share_of(access));
  if (!r.file) return fail(r.dos_error);
  return add(std::move(r.file));
}

int FCREATE(std::string_view name, int /*attribute*/) {
  table().error = kDosOk;
  const std::string path = path_of(name);
  if (path.empty()) return -1;
  OpenResult r = filesystem().create(path, FileShare::Shared);
  if (!r.file) return fail(r.dos_error);
  return add(std::move(r.file));
}

bool FCLOSE(int handle) {
  table().error = kDosOk;
  if (table().open.erase(handle) == 0) {
    fail(kDosInvalidHandle);
    return false;
  }
  return true;
}

int64_t FREAD(int handle, std::string& buffer, std::optional<int64_t> count) {
  OpenHandle* h = start(handle);
  if (!h) return 0;
  size_t want = buffer.size();
  if (count) want = static_cast<size_t>(std::clamp<int64_t>(*count, 0, static_cast<int64_t>(want)));
  if (want == 0) return 0;
  const int64_t got = h->file->read_at(h->position, buffer.data(), want);
  if (got < 0) {
    fail(h->file->last_error() ? h->file->last_error() : kDosReadFault);
    return 0;
  }
  h->position += static_cast<uint64_t>(got);
  return got;
}

std::string FREADSTR(int handle, int64_t count) {
  OpenHandle* h = start(handle);
  if (!h || count <= 0) return "";
  // Never more than the file holds past the position, so that a large count asks for no
  // more memory than the bytes that are there.
  const int64_t size = h->file->size();
  if (size < 0) {
    fail(h->file->last_error() ? h->file->last_error() : kDosReadFault);
    return "";
  }
  const int64_t left = std::max<int64_t>(0, size - static_cast<int64_t>(h->position));
  std::string bytes;
  try {
    bytes.resize(static_cast<size_t>(std::min(count, left)));
  } catch (const std::bad_alloc&) {
    fail(kDosOutOfMemory);
    return "";
  }
  const int64_t got = bytes.empty() ? 0 : h->file->read_at(h->position, bytes.data(), bytes.size());
  if (got < 0) {
    fail(h->file->last_error() ? h->file->last_error() : kDosReadFault);
    return "";
  }
  h->position += static_cast<uint64_t>(got);
  if (got < count) {
    fail(kDosReadFault);
    return "";
  }
  return bytes;
}

int64_t FWRITE(int handle, std::string_view bytes, std::optional<int64_t> count) {
  OpenHandle* h = start(handle);
  if (!h) return 0;
  if (count && *count >= 0 && static_cast<uint64_t>(*count) < bytes.size()) bytes = bytes.substr(0, *count);
  if (bytes.empty()) return 0;
  const int64_t written = h->file->write_at(h->position, bytes.data(), bytes.size());
  if (written < 0) {
    fail(h->file->last_error() ? h->file->last_error() : kDosWriteFault);
    return 0;
  }
  h->position += static_cast<uint64_t>(written);
  if (static_cast<size_t>(written) < bytes.size()) fail(kDosWriteFault);
  return written;
}

int64_t FSEEK(int handle, int64_t offset, int origin) {
  OpenHandle* h = start(handle);
  if (!h) return -1;
  int64_t base = 0;
  switch (origin) {
    case 0: break;
    case 1: base = static_cast<int64_t>(h->position); break;
    case 2:
      base = h->file->size();
      if (base < 0) return fail(h->file->last_error() ? h->file->last_error() : kDosSeekError);
      break;
    default: return fail(kDosInvalidFunction);
  }
  const int64_t target = base + offset;
  if (target < 0) return fail(kDosSeekError);
  h->position = static_cast<uint64_t>(target);
  return target;
}

int64_t FTELL(int handle) {
  OpenHandle* h = start(handle);
  return h ? static_cast<int64_t>(h->position) : -1;
}

bool FTOP(int handle) { return FSEEK(handle, 0, 0) >= 0; }
bool FBOT(int handle) { return FSEEK(handle, 0, 2) >= 0; }

bool FBOF(int handle) {
  OpenHandle* h = start(handle);
  return h && h->position == 0;
}

bool FEOF(int handle) {
  OpenHandle* h = start(handle);
  if (!h) return true;
  const int64_t size = h->file->size();
  if (size < 0) {
    fail(h->file->last_error() ? h->file->last_error() : kDosReadFault);
    return true;
  }
  return static_cast<int64_t>(h->position) >= size;
}

std::string FREADLINE(int handle, int limit) {
  OpenHandle* h = start(handle);
  if (!h) return "";
  std::string line;
  try {
    if (read_line(*h, line_limit(limit), true, [&line](char c) { line.push_back(c); }) < 0) return "";
  } catch (const std::bad_alloc&) {
    fail(kDosOutOfMemory);
    return "";
  }
  return line;
}

int64_t FADVANCE(int handle, int limit) {
  OpenHandle* h = start(handle);
  if (!h) return -1;
  return read_line(*h, line_limit(limit), false, [](char) {});
}

// Reads back from the position for the line end before it, one byte at a time: a byte that
// ends a line gives the position just after it; otherwise the position moves back to the
// byte before, and reaching offset 0 gives 0.
int64_t FBOL(int handle, int limit) {
  OpenHandle* h = start(handle);
  if (!h) return -1;
  limit = line_limit(limit);
  ByteReader r(*h->file, static_cast<size_t>(limit) + 2, true);
  auto pos = static_cast<int64_t>(h->position);
  for (int n = 0; n < limit; ++n) {
    const int b = r.at(pos);
    if (b == ByteReader::kReadFailed) return -1;
    if (b == ByteReader::kPastEnd) return fail(kDosReadFault);
    if (r.line_end(pos, b)) {
      h->position = static_cast<uint64_t>(pos + 1);
      return pos + 1;
    }
    // Offset 0 starts the first line whatever byte is there.
    if (--pos <= 0) {
      h->position = 0;
      return 0;
    }
  }
  h->position = static_cast<uint64_t>(pos);
  return pos;
}

// Two searches back from the start of a line: for the line end that ends the line before
// it, then for the line end before that line; the result is the position just after the
// second one (or 0). The byte at the starting position belongs to the line that starts
// there and is never taken for the first line end. From the end of the file the first
// search ends on the file's final line end (the end of the file itself when the last line
// has none), so the result is the start of the last line. `limit` counts the bytes read
// by both searches together.
int64_t FREWIND(int handle, int limit) {
  OpenHandle* h = start(handle);
  if (!h) return -1;
  limit = line_limit(limit);
  const auto from = static_cast<int64_t>(h->position);
  if (from == 0) return 0;
  ByteReader r(*h->file, static_cast<size_t>(limit) + 2, true);
  auto finish = [&](int64_t pos) {
    h->position = static_cast<uint64_t>(pos);
    return pos;
  };

  // The byte at `from` is read first (and counted), as every search step reads before it
  // moves back.
  BackSearch search{r, limit, 1};
  const int b = r.at(from);
  if (b == ByteReader::kReadFailed) return -1;
  BackSearch::Result first{BackSearch::Found, 0};
  if (b == ByteReader::kPastEnd) {
    const int64_t size = h->file->size();
    if (size < 0) return fail(h->file->last_error() ? h->file->last_error() : kDosReadFault);
    if (size == 0) return finish(0);
    first.pos = final_line_end(r, size);
    if (first.pos == ByteReader::kReadFailed) return -1;
    ++search.reads;
  } else {
    first = search.from(from - 1);
  }
  if (first.how == BackSearch::Failed) return -1;
  if (first.how != BackSearch::Found) return finish(first.pos);
  const BackSearch::Result second = search.from(first.pos - 1);
  if (second.how == BackSearch::Failed) return -1;
  return finish(second.how == BackSearch::Found ? second.pos + 1 : second.pos);
}

int64_t FLOCATE(int handle, std::string_view text, std::optional<bool> fold_upper) {
  OpenHandle* h = start(handle);
  if (!h) return kLocateNotFound;
  const auto origin = static_cast<int64_t>(h->position);
  const int64_t size = h->file->size();
  if (size < 0) {
    fail(h->file->last_error() ? h->file->last_error() : kDosReadFault);
    return kLocateReadFailed;
  }
  if (origin >= size || text.empty()) return kLocateNotFound;

  // A piece always holds the text at least twice over, so that the overlap carried from
  // one piece to the next (the text's length) leaves room to move on.
  const size_t piece = std::max(kSearchPiece, 2 * text.size());
  std::string buf;
  try {
    buf.resize(piece);
  } catch (const std::bad_alloc&) {
    fail(kDosOutOfMemory);
    return kLocateNotFound;
  }
  int64_t at = origin;
  for (;;) {
    const auto want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(piece), size - at));
    const int64_t got = h->file->read_at(static_cast<uint64_t>(at), buf.data(), want);
    if (got < static_cast<int64_t>(want)) {
      h->position = static_cast<uint64_t>(at + std::max<int64_t>(0, got));
      fail(got < 0 && h->file->last_error() ? h->file->last_error() : kDosReadFault);
      return kLocateReadFailed;
    }
    if (esc_waiting()) {
      h->position = static_cast<uint64_t>(origin);
      return kLocateStopped;
    }
    if (fold_upper) fold_case(buf.data(), want, *fold_upper);
    const void* hit = memmem(buf.data(), want, text.data(), text.size());
    if (hit) {
      const int64_t match = at + (static_cast<const char*>(hit) - buf.data());
      h->position = static_cast<uint64_t>(match);
      return match;
    }
    if (at + static_cast<int64_t>(want) >= size) {
      h->position = static_cast<uint64_t>(origin);
      return kLocateNotFound;
    }
    at += static_cast<int64_t>(want - text.size());
  }
}

std::string TABEXPAND(std::string_view text, int width) {
  table().error = kDosOk;
  width = std::clamp(width, 1, kTabWidthMax);
  const size_t end = std::min(text.find('\0'), text.size());
  std::string out;
  out.reserve(end + 8);
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == kTab) {
      out.append(static_cast<size_t>(width) - out.size() % static_cast<size_t>(width), ' ');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

int FERROR() { return table().error; }
void set_ferror(int code) { table().error = code; }

void close_all_file_handles() { table().open.clear(); }

ZIRM_PROCEDURE(FOPEN, FOPEN_proc);
ZIRM_PROCEDURE(FCREATE, FCREATE_proc);
ZIRM_PROCEDURE(FCLOSE, FCLOSE_proc);
ZIRM_PROCEDURE(FREAD, FREAD_proc);
ZIRM_PROCEDURE(FREADSTR, FREADSTR_proc);
ZIRM_PROCEDURE(FWRITE, FWRITE_proc);
ZIRM_PROCEDURE(FSEEK, FSEEK_proc);
ZIRM_PROCEDURE(FTELL, FTELL_proc);
ZIRM_PROCEDURE(FTOP, FTOP_proc);
ZIRM_PROCEDURE(FBOT, FBOT_proc);
ZIRM_PROCEDURE(FBOF, FBOF_proc);
ZIRM_PROCEDURE(FEOF, FEOF_proc);
ZIRM_PROCEDURE(FREADLINE, FREADLINE_proc);
ZIRM_PROCEDURE(FADVANCE, FADVANCE_proc);
ZIRM_PROCEDURE(FREWIND, FREWIND_proc);
ZIRM_PROCEDURE(FBOL, FBOL_proc);
ZIRM_PROCEDURE(FLOCATE, FLOCATE_proc);
ZIRM_PROCEDURE(TABEXPAND, TABEXPAND_proc);
ZIRM_PROCEDURE(FERROR, FERROR_proc);

ZIRM_RUNTIME_STATE(file_handles, Support, [] { table() = HandleTable{}; });

}  // namespace zirm
