// File routines on numbered handles: open, create, close, raw reads and writes, seeking,
// and a text file read as lines forward and stepped through backward without loading it
// (FREADLINE, FADVANCE, FREWIND, FBOL), a forward search (FLOCATE) and tab expansion. They
// share one error code with the machine-information routines (FERROR). None of them
// raises an error: a failure shows in the result and in FERROR().
//
// Positions are 64-bit byte offsets. No routine keeps a buffer between calls, so each one
// leaves the handle's position exactly where its description says and any routine can
// follow any other on the same handle.
//
// Lines. A line ends with a carriage return (13), or with a line feed (10) that no
// carriage return precedes; the next line starts right after that byte. In a file of
// carriage return and line feed pairs a line therefore starts on the line feed, which the
// line routines skip rather than take for an empty line. Offset 0 and the end of the file
// always count as line starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zirm {

// Access codes of FOPEN: the low bits choose reading and writing, the sharing bits what
// other openers may do.
constexpr int kFileRead = 0;
constexpr int kFileWrite = 1;
constexpr int kFileReadWrite = 2;
constexpr int kFileDenyAll = 0x10;
constexpr int kFileDenyWrite = 0x20;
constexpr int kFileDenyRead = 0x30;
constexpr int kFileDenyNone = 0x40;

// The bytes the line routines examine at most in one call unless told otherwise.
constexpr int kLineLimit = 512;
// FLOCATE's results besides a match position.
constexpr int64_t kLocateReadFailed = -1;
constexpr int64_t kLocateNotFound = -2;
constexpr int64_t kLocateStopped = -3;

// FOPEN: opens an existing file; the handle, or -1.
int FOPEN(std::string_view name, int access = kFileReadWrite);
// FCREATE: creates the file, or empties an existing one; the handle, or -1. The DOS
// attribute is accepted and not kept (Linux files have no hidden or system bits).
int FCREATE(std::string_view name, int attribute = 0);
// FCLOSE: closes the handle; false for a handle that is not open.
bool FCLOSE(int handle);
// FREAD: reads into the buffer in place, at most its length and at most `count` bytes;
// the number of bytes read, 0 on a failure. The rest of the buffer is left as it was.
int64_t FREAD(int handle, std::string& buffer, std::optional<int64_t> count = std::nullopt);
// FREADSTR: exactly `count` bytes, or "" with an error recorded when fewer are there (the
// position has then moved over those that were).
std::string FREADSTR(int handle, int64_t count);
// FWRITE: writes the bytes, or the first `count` of them when that is fewer, at the
// handle's position and moves it on; the number of bytes written. A write that fails
// outright gives 0 and a short one its count, both recording the error.
int64_t FWRITE(int handle, std::string_view bytes, std::optional<int64_t> count = std::nullopt);
// FSEEK: moves the position by `offset` from the start (origin 0), the current position
// (1) or the end (2); the new position, or -1.
int64_t FSEEK(int handle, int64_t offset, int origin = 0);
// FTELL: the position, or -1.
int64_t FTELL(int handle);
// FTOP / FBOT: to the start / the end of the file.
bool FTOP(int handle);
bool FBOT(int handle);
// FBOF: whether the position is 0 (false after a failure).
bool FBOF(int handle);
// FEOF: whether the position is at or past the end; the position stays. True for a
// handle that is not open, so that a loop reading to the end ends.
bool FEOF(int handle);

// FREADLINE: the next line without its end, examining at most `limit` bytes (at least 1):
// a carriage return, a line feed that ends a line and the end-of-file mark (26) stop the
// read and are consumed; the line feed of a carriage return and line feed pair is skipped;
// every other byte (character 0 included) is kept. A longer line comes in pieces of
// `limit` bytes; at the end of the file the result is "".
std::string FREADLINE(int handle, int limit = kLineLimit);
// FADVANCE: skips past the next line end (at most `limit` bytes); the new position, or -1.
int64_t FADVANCE(int handle, int limit = kLineLimit);
// FREWIND: from the start of a line, back to the start of the line before it (the search
// stops where it is after `limit` bytes); the new position, or -1.
int64_t FREWIND(int handle, int limit = kLineLimit);
// FBOL: back to the start of the line holding the position; on a line end, the start of
// the next line. At the end of the file it fails (-1).
int64_t FBOL(int handle, int limit = kLineLimit);
// FLOCATE: searches forward from the position for the text. With `fold_upper` true the
// file's letters a-z are compared as upper case, with false A-Z as lower case, without it
// as they are (the caller gives the text in the matching case). The match position (where
// the handle is left); kLocateNotFound when there is none or nothing to search, and
// kLocateStopped when Esc was waiting, both with the position back where it started;
// kLocateReadFailed after a failed read.
int64_t FLOCATE(int handle, std::string_view text, std::optional<bool> fold_upper = std::nullopt);
// TABEXPAND: each tab becomes blanks up to the next multiple of `width` (limited to 1 to
// 100) counted from the start of the text; the result ends at the first character 0.
std::string TABEXPAND(std::string_view text, int width = 8);

// FERROR: the DOS error code recorded by the last routine of the family (0 after success).
int FERROR();
void set_ferror(int code);

// Closes every open handle (the restart after an error).
void close_all_file_handles();

}  // namespace zirm
