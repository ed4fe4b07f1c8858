#include "services/data/external_sort.h"

#include <gtest/gtest.h>

#include <cstring>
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

}  // namespace
}  // namespace zirm
