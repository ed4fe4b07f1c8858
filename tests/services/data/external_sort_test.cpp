#include "services/data/external_sort.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support_lib/scratch_dir.h"

namespace zirm {
namespace {

// Items of a 3-byte key and a 4-byte serial number; only the key is compared, so equal
// keys must come out in the order they went in, whether the sort stayed in memory or had
// to write runs and merge them, and no run file may be left behind.
TEST(ExternalSortTest, OrdersByKeyKeepsEqualKeysInOrderInMemoryAndAcrossRuns) {
  testing::ScratchDir dir;
  // One run in memory; then runs of 20,000 items (140 KB), longer than the 64 KB a run is
  // read back in, so the merge refills each run several times.
  for (const size_t budget : {size_t{16} << 20, size_t{20000} * 27}) {
    SCOPED_TRACE(budget);
    std::vector<std::string> items;
    std::mt19937 random(7);
    for (uint32_t serial = 0; serial < 60000; ++serial) {
      std::string item(7, '\0');
      item[0] = 'A';
      item[1] = static_cast<char>('a' + random() % 26);
      item[2] = static_cast<char>(random() % 3 == 0 ? '\xff' : 'a' + random() % 4);
      std::memcpy(item.data() + 3, &serial, 4);
      items.push_back(item);
    }
    {
      ExternalSorter sorter(7, 3, budget, dir.file("OUT.NTX"));
      for (const std::string& item : items) std::memcpy(sorter.add(), item.data(), 7);
      sorter.finish();
      std::stable_sort(items.begin(), items.end(),
                       [](const std::string& a, const std::string& b) { return a.compare(0, 3, b, 0, 3) < 0; });
      std::vector<std::string> out;
      while (const char* item = sorter.next()) out.emplace_back(item, 7);
      ASSERT_EQ(out.size(), items.size());
      EXPECT_TRUE(out == items);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

// Long keys that agree in their first bytes, in groups, and differ only further on (as
// numbers' keys do behind their leading zeros): ordered by every byte compared, equal
// keys in the order they came.
TEST(ExternalSortTest, KeysThatDifferOnlyFarInAreOrderedByEveryByte) {
  testing::ScratchDir dir;
  constexpr size_t kKey = 20;
  for (const size_t budget : {size_t{16} << 20, size_t{3000} * 60}) {
    SCOPED_TRACE(budget);
    std::vector<std::string> items;
    std::mt19937 random(9);
    for (uint32_t serial = 0; serial < 20000; ++serial) {
      std::string item(kKey + 4, '0');
      // The first 8 bytes take few values; bytes 8 to 15 fewer still; the last ones vary.
      item[7] = static_cast<char>('0' + random() % 3);
      item[12] = static_cast<char>('0' + random() % 2);
      item[17] = static_cast<char>('a' + random() % 4);
      item[19] = static_cast<char>('a' + random() % 3);
      std::memcpy(item.data() + kKey, &serial, 4);
      items.push_back(item);
    }
    ExternalSorter sorter(kKey + 4, kKey, budget, dir.file("OUT.NTX"));
    for (const std::string& item : items) std::memcpy(sorter.add(), item.data(), item.size());
    sorter.finish();
    std::stable_sort(items.begin(), items.end(),
                     [](const std::string& a, const std::string& b) { return a.compare(0, kKey, b, 0, kKey) < 0; });
    std::vector<std::string> out;
    while (const char* item = sorter.next()) out.emplace_back(item, kKey + 4);
    EXPECT_TRUE(out == items);
  }
}

// Small items of every size sorted where they lie (a key and a 4-byte serial number, as
// numeric index keys come with their record numbers): each size moves its items whole,
// with few distinct values per key byte so that equal keys keep their order.
TEST(ExternalSortTest, SmallItemsOfEverySizeComeOutWholeAndInOrder) {
  testing::ScratchDir dir;
  for (size_t size = 5; size <= 16; ++size) {
    const size_t key = size - 4;
    for (const size_t budget : {size_t{16} << 20, size_t{2000} * 2 * size}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, budget " + std::to_string(budget));
      std::vector<std::string> items;
      std::mt19937 random(static_cast<unsigned>(size));
      for (uint32_t serial = 0; serial < 9000; ++serial) {
        std::string item(size, '\0');
        for (size_t b = 0; b < key; ++b) item[b] = static_cast<char>('0' + random() % 3);
        std::memcpy(item.data() + key, &serial, 4);
        items.push_back(item);
      }
      ExternalSorter sorter(size, key, budget, dir.file("OUT.NTX"));
      for (const std::string& item : items) std::memcpy(sorter.add(), item.data(), size);
      sorter.finish();
      std::stable_sort(items.begin(), items.end(),
                       [&](const std::string& a, const std::string& b) { return a.compare(0, key, b, 0, key) < 0; });
      std::vector<std::string> out;
      while (const char* item = sorter.next()) out.emplace_back(item, size);
      EXPECT_TRUE(out == items);
    }
  }
}


// Many more items of 9 bytes and more than fit the processor's caches at once, whose
// keys share leading bytes, repeat, or crowd into a few leading values: whatever way the
// items are parted and ordered (whole from 9 to 64 bytes, through sort entries above), they
// must come out as a stable sort of the compared bytes puts them, with a serial number
// after the key showing that equal keys kept their order.
TEST(ExternalSortTest, ManyItemsComeOutAsAStableSortOfTheirKeys) {
  testing::ScratchDir dir;
  struct Case {
    const char* name;
    size_t size;     // item bytes
    size_t compare;  // compared bytes, followed by a 4-byte serial number
    size_t count;
    std::function<void(std::mt19937&, char*, size_t)> key;  // fills `compare` bytes
  };
  const auto letters = [](std::mt19937& r, char* k, size_t n) {
    for (size_t b = 0; b < n; ++b) k[b] = static_cast<char>('A' + r() % 26);
  };
  const std::vector<Case> cases = {
      {"random letters", 24, 20, 150000, letters},
      {"alike for 11 bytes, then letters", 24, 20, 120000,
       [&](std::mt19937& r, char* k, size_t n) {
         std::memset(k, 'Q', 11);
         letters(r, k + 11, n - 11);
       }},
      {"three keys that differ only in byte 13", 20, 16, 100000,
       [](std::mt19937& r, char* k, size_t n) {
         std::memset(k, ' ', n);
         k[13] = static_cast<char>('0' + r() % 3);
       }},
      {"four keys that differ only in their last compared byte", 18, 14, 100000,
       [](std::mt19937& r, char* k, size_t n) {
         std::memset(k, ' ', n);
         k[n - 1] = static_cast<char>('0' + r() % 4);
       }},
      {"most keys in one leading value, digits after", 17, 13, 200000,
       [](std::mt19937& r, char* k, size_t n) {
         k[0] = r() % 10 == 0 ? 'B' : 'A';
         k[1] = r() % 10 == 0 ? 'x' : 'y';
         for (size_t b = 2; b < n; ++b) k[b] = static_cast<char>('0' + r() % 10);
       }},
      {"letters that differ only past byte 9", 33, 29, 90000,
       [&](std::mt19937& r, char* k, size_t n) {
         k[0] = static_cast<char>('a' + r() % 2);
         std::memset(k + 1, '-', 9);
         letters(r, k + 10, n - 10);
       }},
      {"two letters, then alike", 64, 60, 60000,
       [](std::mt19937& r, char* k, size_t n) {
         std::memset(k, 'z', n);
         k[0] = static_cast<char>('A' + r() % 26);
         k[1] = static_cast<char>('A' + r() % 26);
       }},
      {"numbers' keys: leading blanks, then digits", 16, 12, 200000,
       [](std::mt19937& r, char* k, size_t n) {
         std::memset(k, '0', n);
         for (size_t b = 4; b < n; ++b) k[b] = static_cast<char>('0' + r() % 10);
         k[n - 3] = '.';
       }},
      {"ten-byte items", 10, 6, 150000, letters},
      {"large items, random letters", 100, 20, 100000, letters},
      {"large items, three letters, then alike", 80, 20, 100000,
       [&](std::mt19937& r, char* k, size_t n) {
         std::memset(k, '.', n);
         letters(r, k, 3);
       }},
      {"large items, alike for 11 bytes, then few letters", 90, 30, 80000,
       [](std::mt19937& r, char* k, size_t n) {
         std::memset(k, 'Q', n);
         for (size_t b = 11; b < n; b += 3) k[b] = static_cast<char>('a' + r() % 3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(static_cast<unsigned>(c.count));
    std::vector<std::string> items;
    for (uint32_t serial = 0; serial < c.count; ++serial) {
      std::string item(c.size, '\x7f');
      c.key(random, item.data(), c.compare);
      std::memcpy(item.data() + c.compare, &serial, 4);
      items.push_back(item);
    }
    ExternalSorter sorter(c.size, c.compare, size_t{64} << 20, dir.file("OUT.NTX"));
    for (const std::string& item : items) std::memcpy(sorter.add(), item.data(), c.size);
    sorter.finish();
    std::stable_sort(items.begin(), items.end(), [&](const std::string& a, const std::string& b) {
      return a.compare(0, c.compare, b, 0, c.compare) < 0;
    });
    size_t at = 0;
    size_t wrong = 0;
    while (const char* item = sorter.next()) {
      if (at >= items.size() || items[at].compare(0, c.size, item, c.size) != 0) ++wrong;
      ++at;
    }
    EXPECT_EQ(at, items.size());
    EXPECT_EQ(wrong, 0u);
  }
}

// Random shapes of the same: item and key sizes, how many values each key byte takes and
// how unevenly, runs of bytes alike in every key, and budgets that make runs to merge.
TEST(ExternalSortTest, RandomShapesOfItemsComeOutAsAStableSortOfTheirKeys) {
  testing::ScratchDir dir;
  std::mt19937 random(2026);
  for (int shape = 0; shape < 24; ++shape) {
    const size_t size = 9 + random() % 70;
    const size_t compare = 1 + random() % (size - 4);
    const size_t count = 20000 + random() % 50000;
    // Per key byte: how many values it takes (1: alike in every key) and how skewed.
    std::vector<unsigned> values(compare);
    std::vector<bool> skewed(compare);
    for (size_t b = 0; b < compare; ++b) {
      const unsigned pick = random() % 4;
      values[b] = pick == 0 ? 1 : pick == 1 ? 2 + random() % 3 : pick == 2 ? 10 + random() % 20 : 256;
      skewed[b] = random() % 3 == 0;
    }
    const size_t budget = random() % 3 == 0 ? count * size / 3 : size_t{64} << 20;
    SCOPED_TRACE("shape " + std::to_string(shape) + ": " + std::to_string(count) + " items of " +
                 std::to_string(size) + " bytes, " + std::to_string(compare) + " compared");
    std::vector<std::string> items;
    for (uint32_t serial = 0; serial < count; ++serial) {
      std::string item(size, '\x55');
      for (size_t b = 0; b < compare; ++b) {
        unsigned v = random() % values[b];
        if (skewed[b] && random() % 4 != 0) v = 0;
        item[b] = static_cast<char>(0x30 + v);
      }
      std::memcpy(item.data() + size - 4, &serial, 4);
      items.push_back(item);
    }
    ExternalSorter sorter(size, compare, budget, dir.file("OUT.NTX"));
    for (const std::string& item : items) std::memcpy(sorter.add(), item.data(), size);
    sorter.finish();
    std::stable_sort(items.begin(), items.end(), [&](const std::string& x, const std::string& y) {
      return x.compare(0, compare, y, 0, compare) < 0;
    });
    size_t at = 0;
    size_t wrong = 0;
    while (const char* item = sorter.next()) {
      if (at >= items.size() || items[at].compare(0, size, item, size) != 0) ++wrong;
      ++at;
    }
    EXPECT_EQ(at, items.size());
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
}  // namespace zirm
