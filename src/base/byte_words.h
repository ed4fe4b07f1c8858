// Eight bytes at a time: words of bytes and the marks of the bytes that match, for the
// scans of text and record bytes that look at every byte. A mark is the high bit of a
// byte's place in the word; the word's lowest byte is the first byte in memory.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zirm::byte_words {

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighs = 0x8080808080808080;

// Eight copies of a byte.
constexpr uint64_t repeated(char c) { return kOnes * static_cast<unsigned char>(c); }

inline uint64_t load_word(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

inline void store_word(char* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(p, &v, sizeof v);
}

// The first eight of n bytes as one number whose order is the order of the bytes, zeros
// standing in for the bytes fewer than eight lack: keys compare as these numbers do, as
// far as their first eight bytes go.
inline uint64_t ordered_prefix(const char* p, size_t n) {
  uint64_t v = 0;
  if (n >= 8) {
    std::memcpy(&v, p, 8);
  } else {
    std::memcpy(&v, p, n);
  }
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// Copies n bytes in words, the last word overlapping the one before it, never reading or
// writing past the n bytes: for the few bytes of a field or a record, where a call of the
// library's copy costs more than the copy.
[[gnu::always_inline]] inline void copy_exact(char* to, const char* from, size_t n) {
  if (n >= 16) {
    for (size_t i = 0; i + 16 < n; i += 16) std::memcpy(to + i, from + i, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

// The bytes that are zero; below 32; other than c; digits.
inline uint64_t zero_bytes(uint64_t x) { return ~(((x & ~kHighs) + ~kHighs) | x) & kHighs; }
inline uint64_t control_bytes(uint64_t x) { return ~(((x & ~kHighs) + repeated(0x60)) | x) & kHighs; }
inline uint64_t bytes_equal(uint64_t x, char c) { return zero_bytes(x ^ repeated(c)); }
inline uint64_t digit_bytes(uint64_t x) {
  // The high half of the byte is 3 and the low one below 10.
  const uint64_t high_three = zero_bytes((x & repeated(static_cast<char>(0xF0))) ^ repeated(0x30));
  const uint64_t low_over_nine = (((x & repeated(0x0F)) + repeated(0x06)) & repeated(0x10)) << 3;
  return high_three & ~low_over_nine;
}

// The first n (at most 8) bytes of a word, the rest zero.
inline uint64_t first_bytes(uint64_t x, size_t n) { return n >= 8 ? x : x & ((uint64_t{1} << (8 * n)) - 1); }

// The place in the word of the first, and of the last, byte a mask (not zero) marks.
inline size_t first_marked(uint64_t marks) { return static_cast<size_t>(std::countr_zero(marks)) / 8; }
inline size_t last_marked(uint64_t marks) { return static_cast<size_t>(63 - std::countl_zero(marks)) / 8; }

// The marks gathered into eight bits, byte i to bit i.
inline unsigned gathered(uint64_t marks) { return static_cast<unsigned>(((marks >> 7) * 0x0102040810204080) >> 56); }

}  // namespace zirm::byte_words
