// Byte layout of the NTX index file. All numbers are little-endian.
//
// The file is a sequence of 1024-byte pages. Page 0 is the header; every other page is a
// key page of a balanced tree whose leaves all lie at the same depth.
//
// Header page:
//   0   2  signature 6
//   2   2  update counter (1 in a new file, raised by every change)
//   4   4  file offset of the root page
//   8   4  file offset of the next free page (0 when none)
//   12  2  item size: key size + 8
//   14  2  key size
//   16  2  key decimals (numeric keys)
//   18  2  maximum keys per page: q - 1 rounded down to an even number,
//          q = 1020 / (key size + 10)
//   20  2  half page: (q - 1) / 2
//   22  256 key expression, ended by a zero byte
//   278 2  unique flag (0)
//
// Key page: entry count n (2 bytes); then max keys + 1 slots of 2 bytes, each the offset
// of an entry within the page; then the entries, each item size bytes: the file offset of
// the child page holding the keys before this entry (4 bytes, 0 in a leaf), the record
// number (4 bytes) and the key. Slots 0..n-1 give the entries in key order; slot n's
// entry only carries the child page with the keys after all of them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zirm::ntx {

constexpr size_t kPageSize = 1024;
constexpr uint16_t kSignature = 6;

constexpr size_t kSignatureOffset = 0;
constexpr size_t kCounterOffset = 2;
constexpr size_t kRootOffset = 4;
constexpr size_t kFreeOffset = 8;
constexpr size_t kItemSizeOffset = 12;
constexpr size_t kKeySizeOffset = 14;
constexpr size_t kKeyDecOffset = 16;
constexpr size_t kMaxKeysOffset = 18;
constexpr size_t kHalfPageOffset = 20;
constexpr size_t kExprOffset = 22;
constexpr size_t kExprSize = 256;
constexpr size_t kUniqueOffset = 278;
// The part of the header a station re-reads and rewrites around every change.
constexpr size_t kVolatileHeader = 12;

// Entry layout inside a key page.
constexpr size_t kCountSize = 2;
constexpr size_t kSlotSize = 2;
constexpr size_t kChildOffset = 0;
constexpr size_t kRecnoOffset = 4;
constexpr size_t kKeyOffset = 8;
constexpr size_t kEntryOverhead = 8;

// The header lock: one byte at this offset of the index file, held while the index is
// read or changed in a shared table.
constexpr uint64_t kLockOffset = 1000000000;

// The longest key the page layout admits (two keys and a child per page at least).
constexpr int kMaxKeySize = 250;

constexpr int q_of(int key_size) { return 1020 / (key_size + 10); }
constexpr int max_keys_of(int key_size) { return ((q_of(key_size) - 1) / 2) * 2; }
constexpr int half_page_of(int key_size) { return (q_of(key_size) - 1) / 2; }
// Where the entries start in a page with this many keys at most.
constexpr size_t entries_base(int max_keys) { return kCountSize + kSlotSize * static_cast<size_t>(max_keys + 1); }

}  // namespace zirm::ntx
