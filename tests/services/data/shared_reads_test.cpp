// Reading shared tables: what a move costs in file operations, how fresh the records it
// shows are, and what a reader walking in index order sees while another process changes
// keys under it. The other stations are forked children with files of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>

#include "services/data/cache_budget.h"
#include "services/data/indexes.h"
#include "services/data/ntx_file.h"
#include "services/data/table_fixture.h"
#include "support_lib/child_process.h"
#include "support_lib/forwarding_file_system.h"

namespace zirm::testing {
namespace {

// A file system over the platform's that counts, per file, the operations made through
// it (and the lengths read), and gives no mapped views.
class CountingFileSystem final : public ForwardingFileSystem {
 public:
  struct Counts {
    int reads = 0;
    int header_reads = 0;  // reads of the 12 bytes at offset 0
    int writes = 0;
    int sizes = 0;
    int locks = 0;
    int unlocks = 0;
  };

  Counts& of(const std::string& path) { return counts_[path]; }
  void clear() { counts_.clear(); }

  OpenResult open(const std::string& path, FileAccess access, FileShare share) override {
    return wrap(platform_filesystem().open(path, access, share));
  }
  OpenResult create(const std::string& path, FileShare share) override {
    return wrap(platform_filesystem().create(path, share));
  }
  OpenResult create_temp(const std::string& beside) override { return wrap(platform_filesystem().create_temp(beside)); }

 private:
  class CountedFile final : public ForwardingFile {
   public:
    CountedFile(std::unique_ptr<File> inner, CountingFileSystem& owner)
        : ForwardingFile(std::move(inner)), owner_(owner) {}
    int64_t read_at(uint64_t o, void* b, size_t n) override {
      Counts& c = counts();
      ++c.reads;
      if (o == 0 && n == 12) ++c.header_reads;
      return ForwardingFile::read_at(o, b, n);
    }
    int64_t write_at(uint64_t o, const void* b, size_t n) override {
      ++counts().writes;
      return ForwardingFile::write_at(o, b, n);
    }
    int64_t size() override {
      ++counts().sizes;
      return ForwardingFile::size();
    }
    bool try_lock(uint64_t o, uint64_t l) override {
      ++counts().locks;
      return ForwardingFile::try_lock(o, l);
    }
    bool wait_lock(uint64_t o, uint64_t l) override {
      ++counts().locks;
      return ForwardingFile::wait_lock(o, l);
    }
    void unlock(uint64_t o, uint64_t l) override {
      ++counts().unlocks;
      ForwardingFile::unlock(o, l);
    }

   private:
    Counts& counts() { return owner_.of(path()); }
    CountingFileSystem& owner_;
  };


  OpenResult wrap(OpenResult r) {
    if (r.file) r.file = std::make_unique<CountedFile>(std::move(r.file), *this);
    return r;
  }

  std::map<std::string, Counts> counts_;
};

class SharedReadsTest : public TableTest {
 protected:
  // A table of KEY C 6 and NOTE C 10 with `n` records whose keys run backwards (so that
  // key order jumps about the file), and its index, both closed.
  void make_keyed(int n) {
    path = make_table("KEYED.DBF", {{"KEY", 'C', 6, 0, 0}, {"NOTE", 'C', 10, 0, 0}});
    index = dir.file("KEYED.NTX");
    area().use(path, true);
    for (int i = 1; i <= n; ++i) {
      area().append_blank();
      area().put_field(0, Value::character(key_of(n + 1 - i)));
      area().put_field(1, Value::character("note " + std::to_string(i)));
    }
    index_on("KEY", index);
    area().close();
  }

  static std::string key_of(int i) {
    char k[16];
    std::snprintf(k, sizeof k, "K%05d", i);
    return k;
  }

  // Opens the table shared with its index, as a station of the shell does.
  void open_shared(WorkArea& a) {
    a.use(path);
    AreaGuard guard(a.number());
    set_index(index);
  }

  std::string note() { return rtrim(area().get_field(1).text()); }

  std::string path;
  std::string index;
};

TEST_F(SharedReadsTest, AMoveInIndexOrderCostsTheSharingProtocolAndNothingMore) {
  make_keyed(300);
  CountingFileSystem fs;
  set_filesystem(&fs);
  open_shared(area());
  for (area().go_top(); !area().eof(); area().skip()) {
  }
  fs.clear();
  // SKIP and SEEK, each one index operation: the lock, the 12 header bytes and the
  // unlock of the index file, and no file operation at all on the table.
  int moves = 0;
  for (int64_t r : {7, 150, 299}) {
    area().go_to(r);
    area().skip();
    ++moves;
    EXPECT_FALSE(area().eof());
  }
  for (int k : {3, 120, 288}) {
    EXPECT_TRUE(seek(Value::character(key_of(k))));
    ++moves;
  }
  const CountingFileSystem::Counts ix = fs.of(index);
  const CountingFileSystem::Counts table = fs.of(path);
  set_filesystem(nullptr);
  EXPECT_EQ(ix.locks, moves);
  EXPECT_EQ(ix.unlocks, moves);
  EXPECT_EQ(ix.reads, moves);
  EXPECT_EQ(ix.header_reads, moves);
  EXPECT_EQ(ix.sizes, 0);
  EXPECT_EQ(ix.writes, 0);
  EXPECT_EQ(table.reads + table.sizes + table.locks + table.unlocks + table.writes, 0);
}

TEST_F(SharedReadsTest, AnotherStationsChangeOfAKeyIsSeenWithoutALock) {
  make_keyed(50);
  open_shared(area());
  for (area().go_top(); !area().eof(); area().skip()) {
  }
  area().go_to(20);
  EXPECT_EQ(note(), "note 20");
  EXPECT_EQ(run_in_child([&] {
              WorkArea& other = workareas().area(200);
              open_shared(other);
              other.go_to(20);
              if (!other.lock()) return 1;
              other.put_field(0, Value::character("A00000"));
              other.put_field(1, Value::character("moved"));
              other.unlock();
              other.close();
              return 0;
            }),
            0);
  // The index's update counter moved: the records this station read are read afresh.
  ASSERT_TRUE(seek(Value::character("A00000")));
  EXPECT_EQ(area().recno(), 20);
  EXPECT_EQ(note(), "moved");
  area().go_top();
  EXPECT_EQ(area().recno(), 20);
}

// Between two SEEKs another station moves keys of a tree several pages deep, splitting
// and merging its pages: the second SEEKs find what the file holds now, never what the
// pages held when this station first read them.
TEST_F(SharedReadsTest, SeeksAfterAnotherStationsChangesFindTheChangedTree) {
  const int n = 3000;
  make_keyed(n);
  open_shared(area());
  const auto record_of = [&](int k) { return static_cast<int64_t>(n + 1 - k); };
  for (int k = 1; k <= n; k += 7) {
    ASSERT_TRUE(seek(Value::character(key_of(k))));
    ASSERT_EQ(area().recno(), record_of(k));
  }
  // Keys 1000-1399 move away to the front ("A" keys) and keys 2000-2199 to the back
  // ("Z" keys).
  EXPECT_EQ(run_in_child([&] {
              WorkArea& other = workareas().area(200);
              open_shared(other);
              other.flock();
              for (int k = 1000; k < 1400; ++k) {
                other.go_to(record_of(k));
                other.put_field(0, Value::character("A" + key_of(k).substr(1)));
              }
              for (int k = 2000; k < 2200; ++k) {
                other.go_to(record_of(k));
                other.put_field(0, Value::character("Z" + key_of(k).substr(1)));
              }
              other.unlock();
              other.close();
              return 0;
            }),
            0);
  for (int k = 1; k <= n; k += 3) {
    SCOPED_TRACE(k);
    const bool moved = (k >= 1000 && k < 1400) || (k >= 2000 && k < 2200);
    EXPECT_EQ(seek(Value::character(key_of(k))), !moved);
    if (!moved) {
      EXPECT_EQ(area().recno(), record_of(k));
    }
  }
  ASSERT_TRUE(seek(Value::character("A01000")));
  EXPECT_EQ(area().recno(), record_of(1000));
  ASSERT_TRUE(seek(Value::character("Z02199")));
  EXPECT_EQ(area().recno(), record_of(2199));
  ASSERT_TRUE(seek(Value::character("Z")));
  EXPECT_EQ(area().recno(), record_of(2000));
}

// Another station changes a field no key is made of and commits: this station's next
// move in index order shows the change (the commit raised the index's update counter),
// while moves with nothing changed still cost the sharing protocol alone. A commit with
// nothing written raises nothing.
TEST_F(SharedReadsTest, ACommittedChangeOfOtherFieldsIsSeenAtTheNextMoveInIndexOrder) {
  make_keyed(50);
  CountingFileSystem fs;
  set_filesystem(&fs);
  open_shared(area());
  for (area().go_top(); !area().eof(); area().skip()) {
  }
  area().go_to(20);
  ASSERT_EQ(note(), "note 20");
  const auto change_note = [&](const char* text) {
    return run_in_child([&] {
      WorkArea& other = workareas().area(200);
      open_shared(other);
      other.go_to(20);
      if (!other.lock()) return 1;
      other.put_field(1, Value::character(text));
      other.unlock();
      other.commit();
      other.commit();
      return 0;  // ends without closing: the commit alone tells the others
    });
  };
  ASSERT_EQ(change_note("changed"), 0);
  area().skip();
  area().skip(-1);
  EXPECT_EQ(area().recno(), 20);
  EXPECT_EQ(note(), "changed");
  // Nothing changed since: moves cost the lock, the 12 header bytes and the unlock of
  // the index alone.
  fs.clear();
  area().skip();
  area().skip(-1);
  EXPECT_EQ(note(), "changed");
  EXPECT_EQ(fs.of(index).reads, 2);
  EXPECT_EQ(fs.of(index).writes, 0);
  EXPECT_EQ(fs.of(path).reads, 0);
  // This station's own commit with nothing written leaves the index alone.
  area().commit();
  EXPECT_EQ(fs.of(index).writes, 0);
  set_filesystem(nullptr);
}

TEST_F(SharedReadsTest, GoTopAndSkipZeroShowCommittedChangesOfOtherFields) {
  make_keyed(10);
  area().use(path);  // record-number order: no index tells of the change
  area().go_to(2);
  EXPECT_EQ(note(), "note 2");
  const auto change = [&](int64_t r, const char* text) {
    return run_in_child([&] {
      WorkArea& other = workareas().area(200);
      other.use(path);
      other.go_to(r);
      if (!other.lock()) return 1;
      other.put_field(1, Value::character(text));
      other.unlock();
      other.close();
      return 0;
    });
  };
  ASSERT_EQ(change(1, "first"), 0);
  ASSERT_EQ(change(2, "second"), 0);
  area().skip(0);
  EXPECT_EQ(note(), "second");
  area().go_top();
  EXPECT_EQ(note(), "first");
}

// Under FLOCK every record reads as the file holds it: a record read (and cached) before
// the lock and changed since by another station under its record lock must not come
// back from the cache, or a batch under the file lock writes the old fields back.
TEST_F(SharedReadsTest, RecordsReadUnderAFileLockShowOtherStationsChanges) {
  make_keyed(10);
  area().use(path);
  area().go_to(3);
  EXPECT_EQ(note(), "note 3");
  area().go_to(1);
  const int changed = run_in_child([&] {
    WorkArea& other = workareas().area(200);
    other.use(path);
    other.go_to(3);
    if (!other.lock()) return 1;
    other.put_field(1, Value::character("changed"));
    other.unlock();
    other.close();
    return 0;
  });
  ASSERT_EQ(changed, 0);
  ASSERT_TRUE(area().flock());
  area().go_to(3);
  EXPECT_EQ(note(), "changed");
  area().unlock();
}

// A writer keeps moving the keys of the odd records while a reader walks the index
// again and again. Every walk must end, and show each even record (whose key never
// changes) exactly once, in key order; afterwards the index holds every record once.
TEST_F(SharedReadsTest, AReaderWalkingInIndexOrderWhileAWriterMovesKeys) {
  constexpr int kRecords = 400;
  constexpr int kChanges = 3000;
  make_keyed(kRecords);
  Child writer([&] {
    WorkArea& other = workareas().area(200);
    open_shared(other);
    std::mt19937 rng(5);
    for (int i = 0; i < kChanges; ++i) {
      other.go_to(1 + 2 * static_cast<int64_t>(rng() % (kRecords / 2)));
      while (!other.lock()) sleep_ms(1);
      other.put_field(0, Value::character(key_of(static_cast<int>(rng() % (3 * kRecords)))));
      other.unlock();
    }
    other.close();
    return 0;
  });
  open_shared(area());
  int walks = 0;
  bool writer_done = false;
  const auto give_up = std::chrono::steady_clock::now() + kChildDeadline;
  while (!writer_done || walks < 3) {
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the writer does not end";
    std::set<int64_t> stable_seen;
    std::string last_stable_key;
    int64_t steps = 0;
    for (area().go_top(); !area().eof(); area().skip()) {
      ASSERT_LT(++steps, kRecords + kChanges) << "the walk does not end";
      const int64_t r = area().recno();
      if (r % 2 != 0) continue;
      const std::string key = area().get_field(0).text();
      EXPECT_TRUE(stable_seen.insert(r).second) << "record " << r << " twice in one walk";
      EXPECT_LT(last_stable_key, key) << "record " << r << " out of order";
      last_stable_key = key;
    }
    EXPECT_EQ(stable_seen.size(), static_cast<size_t>(kRecords / 2));
    ++walks;
    if (!writer_done) writer_done = writer.ended();
  }
  ASSERT_EQ(writer.wait(), 0);

  std::vector<std::pair<std::string, int64_t>> entries;
  open_indexes(area()).front()->for_each([&](std::string_view k, int64_t r) { entries.emplace_back(std::string(k), r); });
  std::vector<std::pair<std::string, int64_t>> want;
  for (int64_t r = 1; r <= kRecords; ++r) {
    area().go_to(r);
    area().skip(0);
    want.emplace_back(area().get_field(0).text(), r);
  }
  std::sort(want.begin(), want.end());
  EXPECT_TRUE(entries == want);
}

// A record this station gives another key moves in the order, and a SKIP goes on from
// its new place, forward and back, shared or exclusive; one another station moves while
// this one stands on it is left from the place this station found it at, even when its
// record has been read again with the new key.
TEST_F(SharedReadsTest, ASkipGoesOnFromWhereThisStationPutTheRecordOrFoundIt) {
  make_keyed(9);  // K00001..K00009
  struct Case {
    int step;
    const char* moved_to;
    std::string lands_on;
  } cases[] = {{1, "K00000", key_of(1)}, {-1, "K00010", key_of(9)}};
  for (const bool exclusive : {true, false}) {
    area().use(path, exclusive);
    set_index(index);
    for (const Case& c : cases) {
      const auto give_key = [&](const std::string& key) {
        ASSERT_TRUE(area().lock());
        area().put_field(0, Value::character(key));
        area().unlock();
      };
      ASSERT_TRUE(seek(Value::character(key_of(3))));
      give_key(c.moved_to);
      area().skip(c.step);
      EXPECT_EQ(area().get_field(0).text(), c.lands_on) << exclusive << c.step;
      ASSERT_TRUE(seek(Value::character(c.moved_to)));
      give_key(key_of(3));
    }
    area().close();
  }

  open_shared(area());
  ASSERT_TRUE(seek(Value::character(key_of(2))));
  area().skip();
  const int64_t mine = area().recno();
  ASSERT_EQ(area().get_field(0).text(), key_of(3));
  ASSERT_EQ(run_in_child([&] {
              WorkArea& other = workareas().area(200);
              open_shared(other);
              other.go_to(mine);
              if (!other.lock()) return 1;
              other.put_field(0, Value::character("K00010"));
              other.unlock();
              other.close();
              return 0;
            }),
            0);
  ASSERT_TRUE(area().lock());  // the record is read again: it holds the other station's key
  EXPECT_EQ(area().get_field(0).text(), "K00010");
  area().unlock();
  area().skip();
  EXPECT_EQ(area().get_field(0).text(), key_of(4));
}

// With a cache budget too small for a block of records or many index pages, every read
// still gives the right records, shared or exclusive, in either order.
TEST_F(SharedReadsTest, ReadsStayRightWhenTheCacheBudgetIsSpent) {
  make_keyed(2000);
  set_cache_limit(8 * 1024);
  for (const bool exclusive : {true, false}) {
    CountingFileSystem fs;  // no mapped views: the cache alone serves the records
    set_filesystem(&fs);
    area().use(path, exclusive);
    set_index(index);
    int64_t n = 0;
    std::string last;
    for (area().go_top(); !area().eof(); area().skip()) {
      const std::string key = area().get_field(0).text();
      EXPECT_LT(last, key);
      EXPECT_EQ(key, key_of(2001 - static_cast<int>(area().recno())));
      last = key;
      ++n;
    }
    EXPECT_EQ(n, 2000);
    for (int k : {1, 777, 2000}) {
      ASSERT_TRUE(seek(Value::character(key_of(k))));
      EXPECT_EQ(note(), "note " + std::to_string(2001 - k));
    }
    set_order(0);
    for (int64_t r = 2000; r >= 1; r -= 37) {
      area().go_to(r);
      EXPECT_EQ(note(), "note " + std::to_string(r));
    }
    area().close();
    set_filesystem(nullptr);
  }
  EXPECT_EQ(cache_bytes_held(), 0u);
  set_cache_limit(0);
}

// With room for a few blocks of records only, reads all over the table keep giving up
// blocks and reading others into their room: every read still gives the right record.
TEST_F(SharedReadsTest, ReadsStayRightWhileCachedBlocksAreGivenUpForOthers) {
  make_keyed(20000);
  set_cache_limit(64 * 1024);
  std::mt19937 random(5);
  for (const bool exclusive : {true, false}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    CountingFileSystem fs;  // no mapped views: the cache alone serves the records
    set_filesystem(&fs);
    area().use(path, exclusive);
    for (int i = 0; i < 3000; ++i) {
      const int64_t r = 1 + static_cast<int64_t>(random() % 20000);
      area().go_to(r);
      ASSERT_EQ(note(), "note " + std::to_string(r));
    }
    set_index(index);
    for (int i = 0; i < 500; ++i) {
      const int k = 1 + static_cast<int>(random() % 20000);
      ASSERT_TRUE(seek(Value::character(key_of(k))));
      ASSERT_EQ(note(), "note " + std::to_string(20001 - k));
      area().skip();
      if (k < 20000) {
        ASSERT_EQ(area().get_field(0).text(), key_of(k + 1));
      } else {
        ASSERT_TRUE(area().eof());
      }
    }
    area().close();
    set_filesystem(nullptr);
  }
  EXPECT_EQ(cache_bytes_held(), 0u);
  set_cache_limit(0);
}

}  // namespace
}  // namespace zirm::testing
