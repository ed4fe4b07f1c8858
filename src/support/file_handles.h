// Low-level file routines on numbered handles (FOPEN, FCREATE, FWRITE, FSEEK, FCLOSE),
// and the error code they share with the machine-information routines (FERROR). None of
// them raises an error: a failure shows in the result and in FERROR().
#pragma once

#include <cstdint>
#include <optional>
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

// FOPEN: opens an existing file; the handle, or -1.
int FOPEN(std::string_view name, int access = kFileReadWrite);
// FCREATE: creates the file, or empties an existing one; the handle, or -1. The DOS
// attribute is accepted and not kept (Linux files have no hidden or system bits).
int FCREATE(std::string_view name, int attribute = 0);
// FCLOSE: closes the handle; false for a handle that is not open.
bool FCLOSE(int handle);
// FWRITE: writes the bytes, or the first `count` of them when that is fewer, at the
// handle's position and moves it on; the number of bytes written. A write that fails
// outright gives 0 and a short one its count, both recording the error.
int64_t FWRITE(int handle, std::string_view bytes, std::optional<int64_t> count = std::nullopt);
// FSEEK: moves the position by `offset` from the start (origin 0), the current position
// (1) or the end (2); the new position, or -1.
int64_t FSEEK(int handle, int64_t offset, int origin = 0);

// FERROR: the DOS error code recorded by the last routine of the family (0 after success).
int FERROR();
void set_ferror(int code);

// Closes every open handle (the restart after an error).
void close_all_file_handles();

}  // namespace zirm
