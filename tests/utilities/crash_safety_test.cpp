// MODIFY DATABASE and PACK DATABASE killed at random moments on a 200,000-record table:
// afterwards the table under its name opens with the independent reader and holds
// either all the old records or all the new ones. The kill moments are drawn from a seed
// the test prints (ZIRM_TEST_SEED repeats a run).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "services/data/table.h"
#include "services/data/workareas.h"
#include "support_lib/child_process.h"
#include "support_lib/temp_names.h"
#include "support_lib/test_seed.h"
#include "utilities/utilities.h"
#include "utilities_fixture.h"

namespace zirm::testing {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kRecords = 200000;
constexpr int kKills = 20;

class CrashSafetyTest : public UtilitiesTest {
 protected:
  // The table: NAME C 20, QTY N 8 2, NOTES M; every 1000th record has a memo and every
  // third record is marked deleted.
  void big_table() {
    const std::vector<FieldDesc> fields = {{"NAME", 'C', 20, 0, 0}, {"QTY", 'N', 8, 2, 0}, {"NOTES", 'M', 10, 0, 0}};
    const std::vector<FieldDesc> laid = with_offsets(fields);
    ASSERT_TRUE(write_bulk_table(work("BIG.DBF"), laid, kRecords, [&](int64_t n, std::string& r) {
      if (n % 3 == 0) r[0] = '*';
      put_raw(r, laid[0], "NAME " + std::to_string(n));
      put_raw(r, laid[1], std::to_string(n % 1000) + ".25");
    }));
    workareas().select(1);
    WorkArea& a = workareas().current();
    a.use("BIG", true);
    for (int64_t n = 1000; n <= kRecords; n += 1000) {
      a.go_to(n);
      a.put_field(2, Value::memo("memo of record " + std::to_string(n)));
    }
    a.close();
  }

  struct Files {
    std::string table, memo;
    bool operator==(const Files&) const = default;
  };
  Files files() const { return {read_file(work("BIG.DBF")), read_file(work("BIG.DBT"))}; }
  void put_back(const Files& f) {
    for (const auto& e : fs::directory_iterator(drive_c / "WORK")) fs::remove_all(e.path());
    write_file(work("BIG.DBF"), f.table);
    write_file(work("BIG.DBT"), f.memo);
  }

  // Runs the operation in a child process with its keys typed; kills it after `kill_ms`
  // (negative: lets it finish). Returns how long it ran.
  std::chrono::milliseconds run_child(void (*operation)(), const std::function<void()>& type_keys, int kill_ms) {
    const auto start = std::chrono::steady_clock::now();
    Child child([&] {
      type_keys();
      try {
        operation();
      } catch (...) {
        return 3;
      }
      workareas().close_all();
      return 0;
    });
    if (kill_ms >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kill_ms));
      child.kill();
    } else {
      EXPECT_EQ(child.wait(), 0);
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }

  // The table as the next open leaves it (a swap cut short is mended there).
  Files after_next_open() {
    Table::OpenOutcome o = Table::open(work("BIG.DBF"), false);
    EXPECT_TRUE(o.table) << "the table does not open";
    if (o.table) o.table->close();
    return files();
  }

  void independent_reader_opens(const char* outcome) {
    int status = 0;
    const std::string out = run_command(
        "/usr/bin/python3 -c \"from dbfread import DBF; t = DBF('" + work("BIG.DBF") +
            "'); n = sum(1 for r in t) + sum(1 for r in t.deleted); print(n)\" 2>&1",
        &status);
    EXPECT_EQ(status, 0) << outcome << ": " << out;
  }

  // Kills the operation at random moments; each time the old or the new table is there.
  void kill_repeatedly(void (*operation)(), const std::function<void()>& type_keys) {
    const TestSeed seed;
    const Files old_files = files();
    const int full = static_cast<int>(run_child(operation, type_keys, -1).count());
    const Files new_files = files();
    ASSERT_NE(new_files.table, old_files.table);
    independent_reader_opens("new");
    std::mt19937 rng(seed.value());
    // Moments as a share of the whole run, so that a seed repeats them on a machine of
    // another speed too.
    std::uniform_real_distribution<double> share(0, 1.2);
    int olds = 0, news = 0;
    for (int i = 0; i < kKills; ++i) {
      put_back(old_files);
      const int at = static_cast<int>(share(rng) * full);
      run_child(operation, type_keys, at);
      const Files now = after_next_open();
      const bool is_old = now == old_files;
      const bool is_new = now == new_files;
      EXPECT_TRUE(is_old || is_new) << "killed after " << at << " ms of " << full;
      olds += is_old;
      news += is_new;
    }
    if (olds > 0) {
      put_back(old_files);
      independent_reader_opens("old");
    }
    std::cout << "[ kills    ] " << olds << " left the old table, " << news << " the new one (a run takes " << full
              << " ms)\n";
  }
};

TEST_F(CrashSafetyTest, ModifyDatabaseKilledLeavesTheOldTableOrTheNewOne) {
  big_table();
  kill_repeatedly(&FMODYDB, [this] {
    type("BIG");
    keys({key::kEnter, key::kEnter});
    type("ITEM");
    keys({key::kEnter, key::kCtrlW});
  });
}

TEST_F(CrashSafetyTest, PackDatabaseKilledLeavesTheOldTableOrTheNewOne) {
  big_table();
  kill_repeatedly(&PACKIT, [this] {
    type("BIG");
    keys({key::kEnter});
    type("Y");
  });
}

// The working files of a copy killed in the middle of COPY, SORT or MODIFY carry its
// process id; the next utilities menu removes them, and only them: the files of a copy
// that still runs, of another machine's copy, and other programs' files stay.
TEST_F(CrashSafetyTest, TheWorkingFilesOfAKilledCopyGoAtTheNextUtilitiesMenuAndNoOthers) {
  big_table();
  // The own temporary files in the folder that a process made.
  const auto made_by = [this](int pid) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(drive_c / "WORK")) {
      const std::string name = e.path().filename().string();
      if (temp_name_pid(name) == pid) out.push_back(name);
    }
    return out;
  };
  struct Operation {
    const char* what;
    void (*run)();
    std::function<void()> keys;
  };
  const Operation operations[] = {
      {"COPY", &FCOPY2, [this] {
         type("BIG");
         keys({key::kEnter, key::kEnter});
         type("OUT");
         keys({key::kEnter, key::kEnter, ' '});
       }},
      {"SORT", &FSORT, [this] {
         type("BIG");
         keys({key::kEnter, key::kHome, key::kCtrlY});
         type("BYNAME");
         keys({key::kEnter});
         type("NAME");
         keys({key::kEnter});
       }},
      {"MODIFY", &FMODYDB, [this] {
         type("BIG");
         keys({key::kEnter, key::kEnter});
         type("ITEM");
         keys({key::kEnter, key::kCtrlW});
       }},
  };
  std::vector<std::string> left;
  for (const Operation& op : operations) {
    Child child([&] {
      op.keys();
      try {
        op.run();
      } catch (...) {
        return 3;
      }
      workareas().close_all();
      return 0;
    });
    // Killed the moment its first working file is there.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (made_by(child.pid()).empty() && !child.ended() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    child.kill();
    const std::vector<std::string> files = made_by(child.pid());
    EXPECT_FALSE(files.empty()) << op.what << " left no working file";
    left.insert(left.end(), files.begin(), files.end());
  }
  const std::vector<std::string> stay = {temp_name_for('T', static_cast<int>(::getppid())),
                                         temp_name_for('T', static_cast<int>(::getppid()), ".DBT"),
                                         "ZT-ELSEWHERE-" + temp_name_for('T', 1 << 22).substr(3), "ZT00A1F3.TMP",
                                         "ZT00A1F3.DBT", "OTHER.TMP"};
  for (const std::string& f : stay) write_file(work(f), "kept");

  keys({key::kEsc});
  MISC();
  for (const std::string& f : left) EXPECT_FALSE(fs::exists(work(f))) << f;
  for (const std::string& f : stay) EXPECT_TRUE(fs::exists(work(f))) << f;
}

}  // namespace
}  // namespace zirm::testing
