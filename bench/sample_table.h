// The benchmarks' table of 80-byte records (NAME C 20, AMOUNT N 10 2, WHEN D, FLAG L,
// NOTE C 40), its records written straight to the file in 1 MB blocks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "services/data/table.h"

namespace bench {

constexpr int kSampleRecordLength = 80;
constexpr int kSampleHeaderLength = 32 * 6 + 2;

struct SampleOrder {
  // Names in an order of their own ("customer" + (i * 7919) mod records), so that a sort
  // has work to do, and amounts below zero too; else names in record order.
  bool shuffled = false;
};

inline bool write_sample_table(const std::string& path, long long records, SampleOrder order = {}) {
  if (zirm::create_table(path, {{"NAME", 'C', 20, 0, 0}, {"AMOUNT", 'N', 10, 2, 0}, {"WHEN", 'D', 8, 0, 0},
                                {"FLAG", 'L', 1, 0, 0}, {"NOTE", 'C', 40, 0, 0}}) != 0) {
    return false;
  }
  std::fstream dbf(path, std::ios::in | std::ios::out | std::ios::binary);
  dbf.seekp(kSampleHeaderLength);
  std::string block;
  char rec[kSampleRecordLength + 1];
  for (long long i = 0; i < records; ++i) {
    const long long name = order.shuffled ? (i * 7919) % records : i;
    const double amount = static_cast<double>(i % 100000) / 4.0 - (order.shuffled ? 1000.0 : 0.0);
    std::snprintf(rec, sizeof rec, " %-20s%10.2f%04d%02d%02d%c%-40s", ("customer " + std::to_string(name)).c_str(),
                  amount, 1990 + static_cast<int>(i % 30), 1 + static_cast<int>(i % 12), 1 + static_cast<int>(i % 28),
                  i % 2 ? 'T' : 'F', "a note of forty characters, more or less");
    block.append(rec, kSampleRecordLength);
    if (block.size() >= (1 << 20)) {
      dbf.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
  block.push_back('\x1a');
  dbf.write(block.data(), static_cast<std::streamsize>(block.size()));
  const auto n = static_cast<uint32_t>(records);
  const char count[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                         static_cast<char>(n >> 24)};
  dbf.seekp(4);
  dbf.write(count, 4);
  return static_cast<bool>(dbf);
}

}  // namespace bench
