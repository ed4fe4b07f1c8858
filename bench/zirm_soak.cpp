// The soak tool: several processes work on one shared, indexed table at once for a while,
// each logging the changes it committed; then the table and its index are checked
// against the logs.
//
//   zirm_soak [--processes N] [--seconds T] [--records R] [--dir D] [--seed S]
//   zirm_soak --check D      only the check of the files in D (after a kill, say): the
//                            header's count against the file, the index walked
//   zirm_soak --rebuild D    writes the index of the table in D afresh (INDEX ON)
//
// Each process opens the table shared with its index and, until the time is up, does a
// random mix of: APPEND BLANK and REPLACE of the new record; REPLACE of the key field under
// a record lock; DELETE or RECALL under a record lock; SEEK of a random key; SKIP in index
// order; FLOCK and a batch of REPLACEs. The mix is drawn from a seed, printed first
// (--seed repeats it; the default is a fresh one). Every change raises the record's version field
// VER under the lock, so the changes of one record are ordered across processes.
//
// The final check: every logged change is in the table and nothing else is (each record
// holds what the change with its highest version left, no version is logged twice, no
// record holds a version nobody logged, the record count is the initial one plus the
// logged appends); the header's record count equals the file's; the index, walked by a
// reader written here for the check and not by the runtime's, holds every record once in
// key order with the key the record holds, its leaves all at one depth; and python3's
// dbfread reads the same records. Exit status 0 when every check passes.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "services/core/errors.h"
#include "services/core/value.h"
#include "services/data/indexes.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "support_lib/child_process.h"
#include "table_check.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace zirm_check;
enum FieldNo { kId = 0, kKey = 1, kVal = 2, kVer = 3, kWho = 4 };

struct Options {
  int processes = 8;
  double seconds = 30;
  int records = 500;
  unsigned seed = std::random_device{}();  // printed, so that --seed repeats a run
  std::string dir;
  bool check_only = false;
  bool rebuild = false;
};

std::string random_key(std::mt19937& rng) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "K%06u", static_cast<unsigned>(rng() % 1000000));
  std::string k = buf;
  k.resize(kKeyLen, ' ');
  return k;
}

std::string table_path(const Options& o) { return o.dir + "/SOAK.DBF"; }
std::string index_path(const Options& o) { return o.dir + "/SOAK.NTX"; }
std::string log_path(const Options& o, int worker) { return o.dir + "/worker" + std::to_string(worker) + ".log"; }

int64_t number_of(zirm::WorkArea& a, int field) { return static_cast<int64_t>(a.get_field(field).num()); }

// Makes the table with its initial records (ID = record number, VER 0) and its index.
std::vector<std::string> set_up(const Options& o) {
  std::filesystem::create_directories(o.dir);
  const std::vector<zirm::FieldDesc> fields = {{"ID", 'N', 9, 0, 0},
                                               {"KEY", 'C', kKeyLen, 0, 0},
                                               {"VAL", 'N', 10, 0, 0},
                                               {"VER", 'N', 9, 0, 0},
                                               {"WHO", 'N', 3, 0, 0}};
  if (zirm::create_table(table_path(o), fields) != 0) throw std::runtime_error("cannot create " + table_path(o));
  std::mt19937 rng(o.seed);
  std::vector<std::string> keys;
  zirm::WorkArea& a = zirm::workareas().current();
  a.use(table_path(o), true);
  for (int r = 1; r <= o.records; ++r) {
    a.append_blank();
    keys.push_back(random_key(rng));
    a.put_field(kId, zirm::Value::number(r));
    a.put_field(kKey, zirm::Value::character(keys.back()));
    a.put_field(kVal, zirm::Value::number(0));
    a.put_field(kVer, zirm::Value::number(0));
    a.put_field(kWho, zirm::Value::number(0));
  }
  zirm::index_on("KEY", index_path(o));
  zirm::workareas().close_all();
  return keys;
}

// One worker process: random operations until the time is up, each committed change
// logged as "op recno version value [id]" after its write and before its unlock.
int work(const Options& o, int worker) {
  std::mt19937 rng(o.seed * 7919u + static_cast<unsigned>(worker) * 104729u);
  std::ofstream log(log_path(o, worker));
  zirm::WorkArea& a = zirm::workareas().current();
  a.use(table_path(o));
  zirm::set_index(index_path(o));
  const auto deadline = Clock::now() + std::chrono::duration<double>(o.seconds);
  int64_t ops = 0, busy = 0, seq = 0;
  // Locks the record, reads its version and raises it: the caller then changes it.
  const auto lock_random = [&]() -> int64_t {
    const int64_t count = a.lastrec();
    if (count == 0) return 0;
    a.go_to(1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(count)));
    if (!a.lock()) {
      ++busy;
      return -1;
    }
    const int64_t ver = number_of(a, kVer) + 1;
    a.put_field(kVer, zirm::Value::number(static_cast<double>(ver)));
    a.put_field(kWho, zirm::Value::number(worker));
    return ver;
  };
  while (Clock::now() < deadline) {
    const unsigned pick = rng() % 100;
    if (pick < 20) {  // APPEND BLANK + REPLACE
      a.append_blank();
      if (zirm::neterr()) {
        ++busy;
        continue;
      }
      const std::string key = random_key(rng);
      const int64_t id = static_cast<int64_t>(worker) * 10000000 + (++seq);
      const int64_t val = static_cast<int64_t>(rng() % 100000);
      a.put_field(kId, zirm::Value::number(static_cast<double>(id)));
      a.put_field(kKey, zirm::Value::character(key));
      a.put_field(kVal, zirm::Value::number(static_cast<double>(val)));
      a.put_field(kVer, zirm::Value::number(1));
      a.put_field(kWho, zirm::Value::number(worker));
      a.flush();
      log << "A " << a.recno() << " 1 " << val << ' ' << id << ' ' << key << '\n';
      a.unlock();
    } else if (pick < 45) {  // REPLACE of the key under a record lock
      const int64_t ver = lock_random();
      if (ver < 0) continue;
      const std::string key = random_key(rng);
      a.put_field(kKey, zirm::Value::character(key));
      a.flush();
      log << "K " << a.recno() << ' ' << ver << ' ' << key << '\n';
      a.unlock();
    } else if (pick < 55) {  // DELETE / RECALL under a record lock
      const int64_t ver = lock_random();
      if (ver < 0) continue;
      const bool del = rng() % 2 == 0;
      if (del) a.delete_record(); else a.recall();
      a.flush();
      log << "D " << a.recno() << ' ' << ver << ' ' << (del ? 1 : 0) << '\n';
      a.unlock();
    } else if (pick < 70) {  // SEEK
      zirm::seek(zirm::Value::character(random_key(rng).substr(0, 4)));
    } else if (pick < 90) {  // SKIP in index order
      if (rng() % 4 == 0) a.go_top();
      for (int i = 0; i < 10 && !a.eof(); ++i) a.skip();
    } else {  // FLOCK and a batch of REPLACEs
      if (!a.flock()) {
        ++busy;
        continue;
      }
      const int64_t count = a.lastrec();
      for (int i = 0; i < 5 && count > 0; ++i) {
        a.go_to(1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(count)));
        const int64_t ver = number_of(a, kVer) + 1;
        const int64_t val = static_cast<int64_t>(rng() % 100000);
        a.put_field(kVer, zirm::Value::number(static_cast<double>(ver)));
        a.put_field(kWho, zirm::Value::number(worker));
        a.put_field(kVal, zirm::Value::number(static_cast<double>(val)));
        a.flush();
        log << "V " << a.recno() << ' ' << ver << ' ' << val << '\n';
      }
      a.unlock();
    }
    ++ops;
  }
  zirm::workareas().close_all();
  log << "# " << ops << ' ' << busy << '\n';
  return log.good() ? 0 : 3;
}

// What a record must hold, from the logs.
struct Expected {
  int64_t id = 0;
  std::string key;
  int64_t val = 0;
  bool deleted = false;
  int64_t ver = 0;
  int64_t key_ver = 0, val_ver = 0, del_ver = 0;
};

// Replays the logs and compares the table with them.
void check_logs(const Options& o, const std::vector<std::string>& initial_keys, const TableImage& t, Report& report,
                int64_t& total_ops, int64_t& total_busy) {
  std::map<int64_t, Expected> want;
  for (int64_t r = 1; r <= static_cast<int64_t>(initial_keys.size()); ++r) {
    Expected& e = want[r];
    e.id = r;
    e.key = initial_keys[static_cast<size_t>(r - 1)];
  }
  std::set<std::pair<int64_t, int64_t>> versions;
  int64_t appends = 0;
  for (int w = 0; w < o.processes; ++w) {
    std::ifstream in(log_path(o, w));
    std::string line;
    bool finished = false;
    while (std::getline(in, line)) {
      std::istringstream s(line);
      char op = 0;
      int64_t recno = 0, ver = 0;
      s >> op;
      if (op == '#') {
        int64_t ops = 0, busy = 0;
        s >> ops >> busy;
        total_ops += ops;
        total_busy += busy;
        finished = true;
        continue;
      }
      s >> recno >> ver;
      if (!versions.insert({recno, ver}).second) {
        report.fail("record " + std::to_string(recno) + " version " + std::to_string(ver) + " committed twice");
      }
      Expected& e = want[recno];
      e.ver = std::max(e.ver, ver);
      if (op == 'A') {
        ++appends;
        int64_t val = 0, id = 0;
        s >> val >> id;
        std::string key = line.substr(line.size() - kKeyLen);
        if (e.id != 0) report.fail("record " + std::to_string(recno) + " appended twice");
        e.id = id;
        if (ver >= e.key_ver) e.key = key, e.key_ver = ver;
        if (ver >= e.val_ver) e.val = val, e.val_ver = ver;
      } else if (op == 'K') {
        const std::string key = line.substr(line.size() - kKeyLen);
        if (ver >= e.key_ver) e.key = key, e.key_ver = ver;
      } else if (op == 'D') {
        int del = 0;
        s >> del;
        if (ver >= e.del_ver) e.deleted = del != 0, e.del_ver = ver;
      } else if (op == 'V') {
        int64_t val = 0;
        s >> val;
        if (ver >= e.val_ver) e.val = val, e.val_ver = ver;
      }
    }
    if (!finished) report.fail("worker " + std::to_string(w) + " did not finish its log");
  }
  const int64_t expected_count = static_cast<int64_t>(initial_keys.size()) + appends;
  if (t.count != expected_count) {
    report.fail("table holds " + std::to_string(t.count) + " records, logs say " + std::to_string(expected_count));
  }
  for (int64_t r = 1; r <= t.count; ++r) {
    const std::string& rec = t.records[static_cast<size_t>(r - 1)];
    const Expected& e = want[r];
    const int64_t id = std::atoll(rec.substr(1, 9).c_str());
    const int64_t val = std::atoll(rec.substr(1 + 9 + kKeyLen, 10).c_str());
    const int64_t ver = std::atoll(rec.substr(1 + 9 + kKeyLen + 10, 9).c_str());
    const std::string where = "record " + std::to_string(r) + ": ";
    if (id != e.id) report.fail(where + "ID " + std::to_string(id) + ", logged " + std::to_string(e.id));
    if (ver != e.ver) report.fail(where + "version " + std::to_string(ver) + ", logged " + std::to_string(e.ver));
    if (t.keys[static_cast<size_t>(r - 1)] != e.key) report.fail(where + "key differs from the log");
    if (val != e.val) report.fail(where + "value differs from the log");
    if ((rec[0] == '*') != e.deleted) report.fail(where + "deleted flag differs from the log");
  }
}

void usage() {
  std::fprintf(stderr,
               "usage: zirm_soak [--processes N] [--seconds T] [--records R] [--dir D] [--seed S]\n"
               "       zirm_soak --check D | --rebuild D\n");
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (arg == "--processes") o.processes = std::atoi(value.c_str());
    else if (arg == "--seconds") o.seconds = std::atof(value.c_str());
    else if (arg == "--records") o.records = std::atoi(value.c_str());
    else if (arg == "--seed") o.seed = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    else if (arg == "--dir") o.dir = value;
    else if (arg == "--check") o.dir = value, o.check_only = true;
    else if (arg == "--rebuild") o.dir = value, o.rebuild = true;
    else return false;
  }
  return o.processes >= 1 && o.processes <= 64 && o.seconds > 0 && o.records >= 1;
}

int check_files(const Options& o, Report& report) {
  const TableImage t = read_table_bytes(table_path(o), report);
  walk_index(index_path(o), t, report);
  check_with_dbfread(table_path(o), t, report);
  return report.failures;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    usage();
    return 2;
  }
  const bool own_dir = o.dir.empty();
  if (own_dir) o.dir = (std::filesystem::temp_directory_path() / ("zirm-soak-" + std::to_string(::getpid()))).string();
  Report report;
  if (o.rebuild) {
    try {
      zirm::workareas().current().use(table_path(o), true);
      zirm::index_on("KEY", index_path(o));
      zirm::workareas().close_all();
    } catch (const zirm::RuntimeError& e) {
      std::fprintf(stderr, "rebuild failed: %s\n", e.what());
      return 1;
    }
    std::printf("index written afresh: %s\n", index_path(o).c_str());
    return 0;
  }
  if (o.check_only) {
    check_files(o, report);
    std::printf("%s: %d problem(s)\n", report.failures == 0 ? "consistent" : "DAMAGED", report.failures);
    return report.failures == 0 ? 0 : 1;
  }
  std::vector<std::string> keys;
  try {
    keys = set_up(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "set-up failed: %s\n", e.what());
    return 2;
  }
  std::printf("soak: %d processes, %.0f seconds, %d records to start with, seed %u, in %s\n", o.processes,
              o.seconds, o.records, o.seed, o.dir.c_str());
  std::fflush(stdout);
  const auto t0 = Clock::now();
  // The workers end on their own when the time is up; one that is still running well
  // after that is taken to hang, and its process group is killed.
  const auto deadline = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::duration<double>(o.seconds) + std::chrono::minutes(2));
  std::vector<zirm::testing::Child> children;
  for (int w = 0; w < o.processes; ++w) {
    children.emplace_back(
        [&o, w] {
          int code = 0;
          try {
            code = work(o, w);
          } catch (const std::exception& e) {
            std::fprintf(stderr, "worker %d: %s\n", w, e.what());
            code = 1;
          }
          std::fflush(nullptr);
          return code;
        },
        std::chrono::seconds(0));
    if (children.back().pid() < 0) {
      std::perror("fork");
      return 2;
    }
  }
  for (zirm::testing::Child& child : children) {
    const int code = child.wait(deadline);
    if (code != 0) report.fail("a worker ended with status " + std::to_string(code));
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  int64_t ops = 0, busy = 0;
  const TableImage t = read_table_bytes(table_path(o), report);
  check_logs(o, keys, t, report, ops, busy);
  walk_index(index_path(o), t, report);
  check_with_dbfread(table_path(o), t, report);
  std::printf("operations: %lld in %.1f s, %.0f per second (%d processes); %lld tries found a lock held\n",
              static_cast<long long>(ops), elapsed, static_cast<double>(ops) / elapsed, o.processes,
              static_cast<long long>(busy));
  std::printf("%s: %d problem(s)\n", report.failures == 0 ? "consistent" : "DAMAGED", report.failures);
  if (own_dir && report.failures == 0) std::filesystem::remove_all(o.dir);
  return report.failures == 0 ? 0 : 1;
}
