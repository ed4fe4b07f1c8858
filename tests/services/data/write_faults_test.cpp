// Every write site of the data engine, failed by a short write, a full disk and an I/O
// error: the operation is never reported done, the "disk full" question is asked where a
// write in place can be made again, and afterwards every file reads, through the
// independent reader where there is one, as either its old or its new content.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "services/core/file_io.h"
#include "services/core/memvars.h"
#include "services/data/indexes.h"
#include "services/data/memvar_file.h"
#include "services/data/ntx_file.h"
#include "services/data/table_fixture.h"
#include "support_lib/io_faults.h"

namespace zirm::testing {
namespace {

struct SiteCase {
  WriteSite site;
  // Whether the write is made in place, where the "disk full" question lets the
  // operator make room and write again; a replacement file is given up instead.
  bool asks;
  std::function<void(const std::string& dir)> operation;
};

// What the files of a folder hold, each as text to compare.
struct Snapshot {
  std::string table;      // the independent reader's dump ("" when it cannot read it)
  std::string index;      // the entries in key order, or "corrupted"
  std::string variables;  // the memory-variable file's bytes
  bool operator==(const Snapshot&) const = default;
};

class WriteFaultTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    set_filesystem(&fs);
  }
  void TearDown() override {
    set_disk_full_handler(nullptr);
    TableTest::TearDown();
    set_filesystem(nullptr);
  }

  // A table with a memo field and an index, one record deleted, and a memory-variable file.
  std::string make_files(const std::string& name) {
    const std::string d = dir.file(name);
    std::filesystem::create_directories(d);
    EXPECT_EQ(create_table(d + "/T.DBF", {{"NAME", 'C', 10, 0, 0}, {"NOTES", 'M', 10, 0, 0}}), 0);
    area().use(d + "/T.DBF", true);
    for (const char* n : {"ONE", "TWO", "THREE"}) {
      area().append_blank();
      area().put_field(0, Value::character(n));
      area().put_field(1, Value::memo(std::string("memo of ") + n));
    }
    area().delete_record();
    index_on("NAME", d + "/T.NTX");
    area().close();
    memvars().release_all();
    memvars().assign("D_A", Value::character("old"));
    SAVE(d + "/CONF.MEM", "D_*");
    memvars().release_all();
    return d;
  }

  Snapshot snapshot(const std::string& d) {
    Snapshot s;
    int status = -1;
    s.table = python_tool("dbf_dump.py", d + "/T.DBF", &status);
    if (status != 0) s.table = "unreadable: " + s.table;
    try {
      int dos = 0;
      auto ntx = NtxFile::open(d + "/T.NTX", true, true, &dos);
      if (ntx) ntx->for_each([&](std::string_view key, int64_t recno) { s.index += std::string(key) + ":" + std::to_string(recno) + " "; });
    } catch (const RuntimeError&) {
      s.index = "corrupted";
    }
    s.variables = read_file(d + "/CONF.MEM");
    return s;
  }

  // Whether the index holds the table's records, each once under the key it holds.
  bool index_agrees(const std::string& d) {
    area().use(d + "/T.DBF", true);
    std::multiset<std::string> table_keys, index_keys;
    for (int64_t r = 1; r <= area().lastrec(); ++r) {
      area().go_to(r);
      table_keys.insert(area().get_field(0).text() + ":" + std::to_string(r));
    }
    area().close();
    try {
      int dos = 0;
      auto ntx = NtxFile::open(d + "/T.NTX", true, true, &dos);
      ntx->for_each([&](std::string_view key, int64_t recno) { index_keys.insert(std::string(key) + ":" + std::to_string(recno)); });
    } catch (const RuntimeError&) {
      return false;
    }
    return table_keys == index_keys;
  }

  // Runs the operation; true when it ended with an error.
  static bool raises(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const RuntimeError&) {
      // The program ends after such an error; what its areas then write on closing is
      // part of what the files may hold afterwards.
      try {
        workareas().close_all();
      } catch (const RuntimeError&) {
      }
      return true;
    }
    try {
      workareas().close_all();
    } catch (const RuntimeError&) {
      return true;
    }
    return false;
  }

  FaultFileSystem fs;
};

std::vector<SiteCase> site_cases() {
  const auto open = [](const std::string& d) {
    workareas().current().use(d + "/T.DBF", true);
    set_index(d + "/T");
  };
  const auto replace_name = [open](const std::string& d) {
    open(d);
    WorkArea& a = workareas().current();
    a.go_to(2);
    a.put_field(0, Value::character("AAA"));
    a.go_to(1);
  };
  const auto long_memo = [open](const std::string& d) {
    open(d);
    WorkArea& a = workareas().current();
    a.go_to(2);
    a.put_field(1, Value::memo(std::string(700, 'm')));
    a.go_to(1);
  };
  const auto append = [open](const std::string& d) {
    open(d);
    WorkArea& a = workareas().current();
    a.append_blank();
    a.put_field(0, Value::character("FOUR"));
    a.close();
  };
  const auto pack = [open](const std::string& d) {
    open(d);
    workareas().current().pack();
  };
  return {
      {WriteSite::TableRecord, true, replace_name},
      {WriteSite::TableHeader, true, append},
      {WriteSite::MemoBlock, true, long_memo},
      {WriteSite::MemoHeader, true, long_memo},
      {WriteSite::IndexPage, true, replace_name},
      {WriteSite::IndexHeader, true, replace_name},
      {WriteSite::MemoryVariables, false,
       [](const std::string& d) {
         memvars().assign("D_A", Value::character("a new value"));
         SAVE(d + "/CONF.MEM", "D_*");
       }},
      {WriteSite::Replacement, false, pack},
      {WriteSite::Rename, false, pack},
  };
}

TEST_F(WriteFaultTest, EveryWriteSiteFailsLoudlyAndLeavesTheOldOrTheNewFiles) {
  int cases = 0;
  for (const SiteCase& c : site_cases()) {
    // The files as the operation leaves them when nothing fails.
    const std::string clean = make_files(std::string("clean-") + std::to_string(static_cast<int>(c.site)));
    const Snapshot before = snapshot(clean);
    ASSERT_FALSE(raises([&] { c.operation(clean); })) << site_name(c.site);
    const Snapshot after = snapshot(clean);
    ASSERT_NE(before, after) << site_name(c.site) << ": the operation changes nothing";
    for (WriteFault fault : {WriteFault::Short, WriteFault::NoSpace, WriteFault::Io}) {
      for (bool answer : {false, true}) {
        SCOPED_TRACE(std::string(site_name(c.site)) + ", " + fault_name(fault) + ", answer " + (answer ? "Y" : "N"));
        ++cases;
        const std::string d = make_files("case-" + std::to_string(cases));
        int asked = 0;
        set_disk_full_handler([&] {
          ++asked;
          return answer;
        });
        fs.arm(c.site, fault);
        const bool failed = raises([&] { c.operation(d); });
        fs.disarm();
        set_disk_full_handler(nullptr);
        memvars().release_all();
        EXPECT_EQ(fs.failures(), cases) << "the site was never written";
        EXPECT_EQ(asked, c.asks ? 1 : 0);
        // Written again after Y, the operation completes; otherwise it is never reported done.
        const bool completes = c.asks && answer;
        EXPECT_EQ(failed, !completes);
        const Snapshot now = snapshot(d);
        if (completes) {
          EXPECT_EQ(now, after);
        } else {
          EXPECT_TRUE(now.table == before.table || now.table == after.table) << now.table;
          EXPECT_TRUE(now.variables == before.variables || now.variables == after.variables);
          EXPECT_TRUE(now.index == before.index || now.index == after.index || now.index == "corrupted") << now.index;
        }
        // An index the failure left behind its table is mended by writing it again.
        if (!index_agrees(d)) {
          workareas().current().use(d + "/T.DBF", true);
          index_on("NAME", d + "/T.NTX");
          workareas().close_all();
          EXPECT_TRUE(index_agrees(d));
        }
        // No half-made replacement is left beside the files.
        size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(d)) files += e.is_regular_file();
        EXPECT_EQ(files, 4u);
      }
    }
  }
}

}  // namespace
}  // namespace zirm::testing
