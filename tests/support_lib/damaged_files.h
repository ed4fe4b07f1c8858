// The catalogue of damaged files: a sound table with its memo file, a sound index and a
// sound memory-variable file built byte by byte (no date of today in them, so the same
// bytes come out every time), and one damaged copy per case with the result the runtime
// must give for it. The catalogue test runs every case; the fuzz targets' seed corpora
// hold every case's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zirm::testing {

// Little-endian numbers as bytes.
std::string le16(int v);
std::string le32(uint32_t v);

// An NTX key page for 4-byte keys: entries (child page offset, record number, key), and the
// child after them all. The entries lie in reverse physical order behind their slots, as
// a writer that reuses entry space may leave them.
struct NtxEntry {
  uint32_t child;
  uint32_t recno;
  std::string key;
};
std::string ntx_page(const std::vector<NtxEntry>& entries, uint32_t right);
// An NTX header page for an index of `key_size`-byte keys on the expression `expr`.
std::string ntx_header(uint32_t root, const std::string& expr, int key_size = 4);

// What a damaged file must give.
enum class Outcome {
  NotOpened,       // the table is no table: the area stays empty, no error is raised
  OpenError,       // the open error with `number` as its DOS error (a memo case whose
                   // memo file is missing)
  Opens,           // the table opens with `number` records and `fields` fields
  MemoDamaged,     // opens; record 1's memo is reported damaged, record 2's is whole
  IndexCorrupted,  // "index file corrupted" when the index is opened, walked or changed
  IndexKept,       // the index opens, walks in key order and takes new keys
  Restored,        // RESTORE assigns `number` variables and stops without an error
};

// The file a case damages, and the target whose seed corpus holds it.
enum class DamagedFile { Table, Memo, Index, MemoryVariables };

struct DamageCase {
  std::string name;
  DamagedFile file;
  std::string bytes;  // the damaged file
  Outcome outcome;
  int64_t number = 0;
  int fields = 0;
};

// The sound files the cases start from. The table GOOD.DBF has the fields NAME C 10,
// QTY N 6.2, BORN D, OK L and NOTES M and three records (ONE, TWO, THREE, each with a
// memo); the index, over a table KEYED.DBF with one field K C 4 holding BB, AA and CC,
// has the key K; the memory-variable file holds four variables (C, N, D, L).
std::string sound_table();
std::string sound_memo();
std::string sound_keyed_table();
std::string sound_index();
std::string sound_memory_variables();

// Every case of the catalogue.
std::vector<DamageCase> damage_catalogue();

// A name for the case usable as a file name (lower case, dashes).
std::string case_slug(const std::string& name);

}  // namespace zirm::testing
