// Sharing between processes: every other station is a forked child that opens the table
// itself, so its locks belong to its own open files as another machine's would.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "services/data/file_formats.h"
#include "services/data/indexes.h"
#include "services/data/record_scope.h"
#include "services/data/table_fixture.h"
#include "support_lib/child_process.h"
#include "support_lib/scratch_dir.h"

namespace zirm::testing {
namespace {

class SharingTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    path = make_table("SHARED.DBF", sample_fields());
    area().use(path, true);
    for (const char* name : {"ONE", "TWO", "THREE", "FOUR", "FIVE"}) {
      area().append_blank();
      area().put_field(0, Value::character(name));
    }
    area().close();
  }

  // Whether another station can lock record n of the table (a fresh child each time).
  bool station_can_lock(int64_t n) {
    return run_in_child([&] {
             WorkArea other(200);
             other.use(path);
             other.go_to(n);
             return other.lock() ? 1 : 2;
           }) == 1;
  }

  std::string path;
};

TEST_F(SharingTest, RecordLockIsRefusedToAnotherStation) {
  ChildProcess child([&] {
    static WorkArea other(200);
    other.use(path);
    other.go_to(2);
    return other.lock() ? 0 : 3;
  });
  ASSERT_TRUE(child.wait_ready());
  area().use(path);
  area().go_to(2);
  EXPECT_FALSE(area().lock());
  EXPECT_FALSE(area().flock());
  area().go_to(3);
  EXPECT_TRUE(area().lock());
  EXPECT_EQ(child.release(), 0);
  area().go_to(2);
  EXPECT_TRUE(area().lock());
  EXPECT_TRUE(area().flock());
  EXPECT_FALSE(station_can_lock(4));  // the file lock covers every record
  area().unlock();
  EXPECT_TRUE(station_can_lock(4));
}

TEST_F(SharingTest, AnAreaHoldsOneLockAtATime) {
  area().use(path);
  area().go_to(4);
  EXPECT_TRUE(area().lock());
  EXPECT_TRUE(area().lock());  // already held: one lock, still true
  area().go_to(5);
  EXPECT_TRUE(area().lock());
  EXPECT_TRUE(station_can_lock(4));
  EXPECT_FALSE(station_can_lock(5));
  EXPECT_TRUE(area().flock());
  EXPECT_EQ(area().table()->locked_record(), 0);
  area().unlock();
  EXPECT_TRUE(station_can_lock(5));
}

TEST_F(SharingTest, SharedAndExclusiveOpensExcludeEachOther) {
  for (bool child_exclusive : {true, false}) {
    ChildProcess child([&] {
      static WorkArea other(200);
      other.use(path, child_exclusive);
      return other.used() ? 0 : 3;
    });
    ASSERT_TRUE(child.wait_ready());
    area().use(path, !child_exclusive);
    EXPECT_FALSE(area().used()) << child_exclusive;
    EXPECT_TRUE(neterr());
    EXPECT_EQ(doserror(), 5);
    EXPECT_EQ(child.release(), 0);
    area().use(path, !child_exclusive);
    EXPECT_TRUE(area().used());
    EXPECT_FALSE(neterr());
    area().close();
  }
}

// NETERR() is true only for a sharing lock another open holds. A file the system refuses
// (a directory under the table's name, a table the user may not write) is DOS error 5 too,
// but an open error like any other: it reaches the error procedures, and USE_NET does not
// wait on it as on another station.
TEST_F(SharingTest, OnlyARefusedSharingLockIsANetworkError) {
  const std::string dir_table = std::filesystem::path(path).parent_path() / "DIRTAB.DBF";
  std::filesystem::create_directory(dir_table);
  set_neterr(true);
  EXPECT_THROW(area().use(dir_table), RuntimeError);
  EXPECT_FALSE(area().used());
  EXPECT_FALSE(neterr());
  EXPECT_EQ(doserror(), 5);

  // Without the right to write: an unprivileged user in a child process.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  std::filesystem::permissions(std::filesystem::path(path).parent_path(), std::filesystem::perms::all);
  const int outcome = run_in_child([&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 10;
    set_neterr(true);
    WorkArea other(200);
    try {
      other.use(path);
    } catch (const RuntimeError&) {
      return !neterr() && doserror() == 5 && !other.used() ? 1 : 2;
    }
    return 3;
  });
  EXPECT_EQ(outcome, 1);
}

TEST_F(SharingTest, ChangesNeedTheLockOnASharedTable) {
  area().use(path);
  area().go_to(2);
  auto expect_error = [](ErrorKind kind, const std::function<void()>& op) {
    try {
      op();
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.kind(), kind);
    }
  };
  expect_error(ErrorKind::LockRequired, [&] { area().put_field(0, Value::character("X")); });
  expect_error(ErrorKind::LockRequired, [&] { area().delete_record(); });
  expect_error(ErrorKind::ExclusiveRequired, [&] { area().pack(); });
  expect_error(ErrorKind::ExclusiveRequired, [&] { area().zap(); });
  EXPECT_EQ(area().get_field(0).text(), "TWO       ");
  EXPECT_FALSE(area().deleted());
  ASSERT_TRUE(area().lock());
  area().put_field(0, Value::character("CHANGED"));
  area().delete_record();
  area().unlock();
  area().close();
  area().use(path);
  area().go_to(2);
  EXPECT_EQ(area().get_field(0).text(), "CHANGED   ");
  EXPECT_TRUE(area().deleted());
}

TEST_F(SharingTest, LockAndMovesSeeOtherStationsCommittedChanges) {
  area().use(path);
  area().go_to(3);
  EXPECT_EQ(area().get_field(0).text(), "THREE     ");
  EXPECT_EQ(run_in_child([&] {
              WorkArea other(200);
              other.use(path);
              other.go_to(3);
              if (!other.lock()) return 1;
              other.put_field(0, Value::character("NEW"));
              other.unlock();
              return 0;
            }),
            0);
  ASSERT_TRUE(area().lock());
  EXPECT_EQ(area().get_field(0).text(), "NEW       ");
  area().unlock();
  area().go_top();
  area().skip(2);
  EXPECT_EQ(area().get_field(0).text(), "NEW       ");
}

TEST_F(SharingTest, AppendsOfOtherStationsBecomeReachable) {
  area().use(path);
  area().go_bottom();
  EXPECT_EQ(area().recno(), 5);
  EXPECT_EQ(run_in_child([&] {
              WorkArea other(200);
              other.use(path);
              other.append_blank();
              if (neterr()) return 1;
              other.put_field(0, Value::character("SIX"));
              other.unlock();
              return 0;  // ends without closing: the header still says 5
            }),
            0);
  area().skip();
  EXPECT_FALSE(area().eof());
  EXPECT_EQ(area().recno(), 6);
  EXPECT_EQ(area().get_field(0).text(), "SIX       ");
  EXPECT_EQ(area().lastrec(), 6);
}

// One station's append, before it closes the table, as another process reads the file
// (byte by byte, and with dbfread, which reads up to the end-of-file mark): the new
// records are whole and followed by the mark; after APPEND BLANK the header still counts
// the records from before (it is brought up to date at the close), after APPEND FROM it
// counts each batch as it reaches the file; the file's length counts the new ones, which
// is the count another station takes. After the close the header counts them too.
TEST_F(SharingTest, TheEndMarkFollowsASharedAppendWhileTheTableIsStillOpen) {
  write_file(dir.file("IN.TXT"), "SIX         1.00\r\nSEVEN       2.00\r\n");
  const std::string table_before = read_file(path);
  const struct {
    const char* command;
    std::function<void()> append;
    int64_t count;
    const char* names;
    int64_t header_while_open;  // APPEND FROM writes the header's count after each batch
  } cases[] = {
      {"APPEND BLANK",
       [&] {
         area().append_blank();
         area().put_field(0, Value::character("SIX"));
         area().unlock();
       },
       6, "ONE,TWO,THREE,FOUR,FIVE,SIX", 5},
      {"APPEND FROM", [&] { append_from(dir.file("IN.TXT"), CopyFormat::Sdf); }, 7,
       "ONE,TWO,THREE,FOUR,FIVE,SIX,SEVEN", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    write_file(path, table_before);
    area().use(path);
    c.append();
    const std::string n = std::to_string(c.count);
    EXPECT_EQ(python_tool("dbf_end.py", path), "header=" + std::to_string(c.header_while_open) + " records=" + n +
                                                   " after_last=26 tail=1 dbfread=" + c.names + "\n");
    EXPECT_EQ(run_in_child([&] {
                WorkArea other(200);
                other.use(path);
                other.go_bottom();
                return other.lastrec() == c.count && other.recno() == c.count ? 0 : 1;
              }),
              0);
    area().close();
    EXPECT_EQ(python_tool("dbf_end.py", path),
              "header=" + n + " records=" + n + " after_last=26 tail=1 dbfread=" + c.names + "\n");
  }
}

TEST_F(SharingTest, AppendFailsWhenTheNextRecordIsLockedElsewhere) {
  ChildProcess child([&] {
    static WorkArea other(200);
    other.use(path);
    other.go_to(6);  // the phantom: the record an append would add
    return other.lock() ? 0 : 3;
  });
  ASSERT_TRUE(child.wait_ready());
  area().use(path);
  area().go_to(2);
  area().append_blank();
  EXPECT_TRUE(neterr());
  EXPECT_EQ(area().lastrec(), 5);
  EXPECT_EQ(area().recno(), 2);
  EXPECT_EQ(child.release(), 0);
  area().append_blank();
  EXPECT_FALSE(neterr());
  EXPECT_EQ(area().recno(), 6);
  EXPECT_FALSE(station_can_lock(6));  // the new record stays locked
}

// A station takes back the blank record it appended while that record is still the last
// one and locked here: the table and its index are as before. Once another station has
// appended behind it, or without its lock, it stays.
TEST_F(SharingTest, AnAppendedRecordIsTakenBackOnlyWhileItIsTheLastOneAndLockedHere) {
  const std::string index = dir.file("SHARED.NTX");
  area().use(path, true);
  index_on("NAME", index);
  area().close();
  const auto open_with_index = [&](WorkArea& a) {
    a.use(path);
    AreaGuard guard(a.number());
    set_index(index);
  };
  const auto names_in_index_order = [&] {
    std::string names;
    for (area().go_top(); !area().eof(); area().skip()) names += rtrim(area().get_field(0).text()) + "|";
    return names;
  };
  const uintmax_t size_before = std::filesystem::file_size(path);
  open_with_index(area());
  area().go_to(3);
  EXPECT_FALSE(area().remove_last_appended()) << "not the last record";
  area().append_blank();
  ASSERT_EQ(area().recno(), 6);
  EXPECT_FALSE(station_can_lock(6));
  EXPECT_TRUE(area().remove_last_appended());
  EXPECT_TRUE(area().eof());
  EXPECT_EQ(area().lastrec(), 5);
  EXPECT_TRUE(station_can_lock(6));
  EXPECT_EQ(names_in_index_order(), "FIVE|FOUR|ONE|THREE|TWO|");
  EXPECT_EQ(std::filesystem::file_size(path), size_before);
  EXPECT_EQ(static_cast<unsigned char>(read_file(path).back()), dbf::kEofMark);

  // Another station appends behind this station's new record: it stays, still locked.
  area().append_blank();
  ASSERT_EQ(area().recno(), 6);
  EXPECT_EQ(run_in_child([&] {
              WorkArea& other = workareas().area(200);
              open_with_index(other);
              other.append_blank();
              if (neterr() || other.recno() != 7) return 1;
              other.put_field(0, Value::character("SEVEN"));
              other.close();
              return 0;
            }),
            0);
  EXPECT_FALSE(area().remove_last_appended());
  EXPECT_EQ(area().recno(), 6);
  EXPECT_FALSE(station_can_lock(6));
  area().unlock();
  EXPECT_EQ(area().lastrec(), 7);
  EXPECT_EQ(names_in_index_order(), "|FIVE|FOUR|ONE|SEVEN|THREE|TWO|");
  // The last record, but locked by nobody here.
  area().go_to(7);
  EXPECT_FALSE(area().remove_last_appended());
  EXPECT_EQ(area().lastrec(), 7);
}

TEST_F(SharingTest, FourStationsAppendingAThousandRecordsEach) {
  area().use(path, true);
  area().zap();
  area().close();
  constexpr int kStations = 4;
  constexpr int kEach = 1000;
  std::vector<std::unique_ptr<ChildProcess>> stations;
  for (int s = 0; s < kStations; ++s) {
    stations.push_back(std::make_unique<ChildProcess>([&, s] {
      WorkArea other(200);
      other.use(path);
      if (!other.used()) return 3;
      for (int i = 0; i < kEach; ++i) {
        do {
          other.append_blank();
        } while (neterr());
        other.put_field(0, Value::character(std::to_string(s) + "-" + std::to_string(i)));
        other.unlock();
      }
      other.close();
      return 0;
    }));
  }
  for (auto& st : stations) EXPECT_TRUE(st->wait_ready());
  for (auto& st : stations) EXPECT_EQ(st->release(), 0);

  const std::string bytes = read_file(path);
  EXPECT_EQ(dbf::get_u32(reinterpret_cast<const unsigned char*>(bytes.data()) + 4),
            static_cast<uint32_t>(kStations * kEach));
  area().use(path);
  EXPECT_EQ(area().lastrec(), kStations * kEach);
  std::set<std::string> names;
  for (area().go_top(); !area().eof(); area().skip()) names.insert(rtrim(area().get_field(0).text()));
  EXPECT_EQ(names.size(), static_cast<size_t>(kStations * kEach));
  EXPECT_EQ(names.count("3-999"), 1u);
  EXPECT_EQ(names.count(""), 0u);
}

TEST_F(SharingTest, FourStationsAppendingFromTextFilesAtOnce) {
  area().use(path, true);
  area().zap();
  area().close();
  constexpr int kStations = 4;
  constexpr int kEach = 3000;
  for (int s = 0; s < kStations; ++s) {
    std::string lines;
    for (int i = 0; i < kEach; ++i) {
      std::string name = std::to_string(s) + "-" + std::to_string(i);
      name.resize(10, ' ');
      lines += name + "  1.00\r\n";
    }
    write_file(dir.file("IN" + std::to_string(s) + ".TXT"), lines);
  }
  std::vector<std::unique_ptr<ChildProcess>> stations;
  for (int s = 0; s < kStations; ++s) {
    stations.push_back(std::make_unique<ChildProcess>([&, s] {
      WorkArea& other = workareas().current();
      other.use(path);
      if (!other.used()) return 3;
      append_from(dir.file("IN" + std::to_string(s) + ".TXT"), CopyFormat::Sdf);
      other.close();
      return 0;
    }));
  }
  for (auto& st : stations) EXPECT_TRUE(st->wait_ready());
  for (auto& st : stations) EXPECT_EQ(st->release(), 0);

  const std::string bytes = read_file(path);
  EXPECT_EQ(dbf::get_u32(reinterpret_cast<const unsigned char*>(bytes.data()) + 4),
            static_cast<uint32_t>(kStations * kEach));
  area().use(path);
  EXPECT_EQ(area().lastrec(), kStations * kEach);
  std::set<std::string> names;
  for (area().go_top(); !area().eof(); area().skip()) names.insert(rtrim(area().get_field(0).text()));
  EXPECT_EQ(names.size(), static_cast<size_t>(kStations * kEach));
  EXPECT_EQ(names.count("3-2999"), 1u);
}

TEST_F(SharingTest, AppendFromLocksEachNewRecordAndKeepsTheLastOneLocked) {
  write_file(dir.file("IN.TXT"), "SIX         1.00\r\nSEVEN       2.00\r\nEIGHT       3.00\r\n");
  // Another station holds the place of the next record for a moment: the append waits
  // for it, as APPEND BLANK's retries do.
  Pipe ready;
  Child holder([&] {
    WorkArea other(200);
    other.use(path);
    other.go_to(6);
    ready.send(other.lock() ? 'y' : 'n');
    sleep_ms(300);
    return 0;
  });
  ASSERT_EQ(ready.receive(&holder), std::optional<char>('y'));
  area().use(path);
  append_from(dir.file("IN.TXT"), CopyFormat::Sdf);
  EXPECT_EQ(holder.wait(), 0);
  EXPECT_EQ(area().lastrec(), 8);
  EXPECT_EQ(area().recno(), 8);
  EXPECT_TRUE(station_can_lock(6));
  EXPECT_TRUE(station_can_lock(7));
  EXPECT_FALSE(station_can_lock(8));
  area().go_to(7);
  EXPECT_EQ(area().get_field(0).text(), "SEVEN     ");
  // A batch that nobody stands in the way of leaves its last record locked too.
  area().go_to(1);
  append_from(dir.file("IN.TXT"), CopyFormat::Sdf);
  EXPECT_EQ(area().lastrec(), 11);
  EXPECT_TRUE(station_can_lock(8));
  EXPECT_TRUE(station_can_lock(10));
  EXPECT_FALSE(station_can_lock(11));
}

TEST_F(SharingTest, MemosWrittenByTwoStationsAtOnceDoNotOverlap) {
  constexpr int kEach = 400;
  std::vector<std::unique_ptr<ChildProcess>> stations;
  for (char tag : {'a', 'b'}) {
    stations.push_back(std::make_unique<ChildProcess>([&, tag] {
      WorkArea other(200);
      other.use(path);
      for (int i = 0; i < kEach; ++i) {
        do {
          other.append_blank();
        } while (neterr());
        const std::string id = std::string(1, tag) + std::to_string(i);
        other.put_field(0, Value::character(id));
        // Longer than a block, so every memo goes to the end of the memo file.
        other.put_field(4, Value::memo(id + std::string(600 + i, tag)));
        other.unlock();
      }
      other.close();
      return 0;
    }));
  }
  for (auto& st : stations) EXPECT_EQ(st->release(), 0);
  area().use(path);
  EXPECT_EQ(area().lastrec(), 5 + 2 * kEach);
  int checked = 0;
  for (area().go_to(6); !area().eof(); area().skip()) {
    const std::string id = rtrim(area().get_field(0).text());
    const int i = std::stoi(id.substr(1));
    EXPECT_EQ(area().get_field(4).text(), id + std::string(600 + static_cast<size_t>(i), id[0])) << id;
    ++checked;
  }
  EXPECT_EQ(checked, 2 * kEach);
}

}  // namespace
}  // namespace zirm::testing
