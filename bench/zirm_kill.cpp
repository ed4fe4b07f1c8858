// The kill campaign: a child process does one operation on a large table and is killed
// with SIGKILL at a random moment; then the files are checked.
//
//   zirm_kill [--records N] [--trials T] [--seed S] [--dir D] [operation ...]
//
// Operations: append (10,000 records, shared, with the index open), appendfrom (APPEND FROM
// a table of 60,000 records into the shared table with its index open, as the utility
// does), replace (key fields
// under record locks, with the index open), index (INDEX ON over the old index), pack,
// zap, modify (a structure change: a new field, records copied, the new table swapped
// in), copy (COPY TO over an existing table), sort (SORT TO), config (SAVE of the
// settings over the old file). Defaults: 200,000 records, 50 trials of every operation,
// a fresh seed. The seed (printed first) decides the data, the operations' choices and
// the kill moments; --seed repeats a run with it.
//
// After each kill: the program opens the table (which mends a header count left behind
// and a structure change cut short) and dbfread reads it; every change the child logged
// as committed is there, and nothing but the one change it may have been making; a
// replaced table is the old one or the new one whole. The index is walked by the check
// written for it: consistent, or damaged so that the program reports "index file
// corrupted", or stale (a kill between a record write and its index update) and found
// by the walk; a rebuild then makes it consistent. Each kill that leaves a change lost, a
// table unreadable, or a damaged index the program follows silently is a failure.
// Files left beside the table are counted as the kill left them ("left") and after what
// the next start of the shell does in its folder ("after a start": the working files of a
// copy that was killed removed).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/file_checks.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/value.h"
#include "services/data/indexes.h"
#include "services/data/memvar_file.h"
#include "services/data/record_scope.h"
#include "services/data/table.h"
#include "services/data/table_swap.h"
#include "services/data/workareas.h"
#include "support_lib/child_process.h"
#include "table_check.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace zirm_check;

constexpr int kAppends = 10000;
// How long an operation run whole may take before it is taken to hang.
constexpr std::chrono::minutes kWholeRunDeadline{10};
constexpr int kSettings = 50;
const char* const kAllOperations[] = {"append", "appendfrom", "replace", "index", "pack",
                                     "zap",    "modify",     "copy",    "sort",  "config"};
// The records APPEND FROM takes from SOURCE.DBF, numbered from kSourceFirstId.
constexpr int kSourceRecords = 60000;
constexpr int64_t kSourceFirstId = 700000001;
// The records of one batch APPEND FROM writes (a megabyte of records): the header's count
// may lag the records by at most this many while it runs.
constexpr int64_t kBatchBytes = 1 << 20;

struct Options {
  int records = 200000;
  int trials = 50;
  unsigned seed = std::random_device{}();  // printed, so that --seed repeats a run
  std::string dir;
  std::vector<std::string> operations;
};

std::vector<zirm::FieldDesc> soak_fields() {
  return {{"ID", 'N', 9, 0, 0}, {"KEY", 'C', kKeyLen, 0, 0}, {"VAL", 'N', 10, 0, 0}, {"VER", 'N', 9, 0, 0},
          {"WHO", 'N', 3, 0, 0}};
}

std::string random_key(std::mt19937& rng) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "K%06u", static_cast<unsigned>(rng() % 1000000));
  return buf;
}

zirm::WorkArea& area() { return zirm::workareas().current(); }

void fill(const std::string& path, int64_t first_id, int64_t count, std::mt19937& rng, bool some_deleted) {
  if (zirm::create_table(path, soak_fields()) != 0) throw std::runtime_error("cannot create " + path);
  area().use(path, true);
  for (int64_t i = 0; i < count; ++i) {
    area().append_blank();
    area().put_field(0, zirm::Value::number(static_cast<double>(first_id + i)));
    area().put_field(1, zirm::Value::character(random_key(rng)));
    area().put_field(2, zirm::Value::number(0));
    area().put_field(3, zirm::Value::number(0));
    area().put_field(4, zirm::Value::number(0));
    if (some_deleted && i % 10 == 9) area().delete_record();
  }
}

// The files every trial starts from: K.DBF with its index K.NTX (every tenth record
// deleted), TARGET.DBF for the copy over an existing table, CONF.CFG with old settings.
void make_base(const std::string& base, int records, unsigned seed) {
  fs::create_directories(base);
  std::mt19937 rng(seed);
  fill(base + "/K.DBF", 1, records, rng, true);
  zirm::index_on("KEY", base + "/K.NTX");
  area().close();
  fill(base + "/TARGET.DBF", 900000001, 10, rng, false);
  area().close();
  fill(base + "/SOURCE.DBF", kSourceFirstId, kSourceRecords, rng, false);
  area().close();
  zirm::memvars().release_all();
  for (int i = 0; i < kSettings; ++i) zirm::memvars().assign("C_" + std::to_string(i), zirm::Value::character("old"));
  zirm::SAVE(base + "/CONF.CFG", "C_*");
  zirm::memvars().release_all();
}

// Logs a line and hands it to the kernel at once, so that a kill loses none.
class Log {
 public:
  explicit Log(const std::string& path) : f_(std::fopen(path.c_str(), "w")) {}
  ~Log() {
    if (f_) std::fclose(f_);
  }
  void line(const std::string& text) {
    std::fputs((text + "\n").c_str(), f_);
    std::fflush(f_);
  }

 private:
  std::FILE* f_;
};

// The operation a child does, in the trial's folder.
void run_operation(const std::string& op, const std::string& d, unsigned seed) {
  std::mt19937 rng(seed);
  Log log(d + "/child.log");
  const std::string table = d + "/K.DBF";
  if (op == "append") {
    area().use(table);
    zirm::set_index(d + "/K");
    for (int i = 1; i <= kAppends; ++i) {
      area().append_blank();
      if (zirm::neterr()) throw std::runtime_error("append refused");
      area().put_field(0, zirm::Value::number(5000000 + i));
      area().put_field(1, zirm::Value::character(random_key(rng)));
      area().flush();
      log.line("C " + std::to_string(5000000 + i));
      area().unlock();
    }
  } else if (op == "appendfrom") {
    area().use(table);
    zirm::set_index(d + "/K");
    zirm::append_from(d + "/SOURCE.DBF");
  } else if (op == "replace") {
    area().use(table);
    zirm::set_index(d + "/K");
    const int64_t count = area().lastrec();
    for (int i = 0; i < kAppends; ++i) {
      area().go_to(1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(count)));
      if (!area().lock()) continue;
      const std::string key = random_key(rng);
      const std::string r = std::to_string(area().recno());
      log.line("P " + r + " " + key);
      area().put_field(1, zirm::Value::character(key));
      area().flush();
      log.line("C " + r + " " + key);
      area().unlock();
    }
  } else if (op == "index") {
    area().use(table, true);
    zirm::index_on("KEY", d + "/K.NTX");
  } else if (op == "pack" || op == "zap") {
    area().use(table, true);
    zirm::set_index(d + "/K");
    if (op == "pack") area().pack(); else area().zap();
  } else if (op == "modify") {
    std::vector<zirm::FieldDesc> fields = soak_fields();
    fields.push_back({"NOTE", 'C', 8, 0, 0});
    if (zirm::create_table(d + "/NEW.DBF", fields) != 0) throw std::runtime_error("cannot create NEW.DBF");
    area().use(table, true);
    zirm::WorkArea& source = area();
    zirm::workareas().select(2);
    area().use(d + "/NEW.DBF", true);
    zirm::append_from_area(source);
    area().close();
    zirm::workareas().select(1);
    zirm::swap_in_table(d + "/NEW.DBF", "", table);
    source.close();
  } else if (op == "copy") {
    area().use(table);
    zirm::copy_to(d + "/TARGET.DBF");
  } else if (op == "sort") {
    area().use(table);
    zirm::sort_to(d + "/SORTED.DBF", "KEY");
  } else if (op == "config") {
    for (int i = 0; i < kSettings; ++i) zirm::memvars().assign("C_" + std::to_string(i), zirm::Value::character("new"));
    zirm::SAVE(d + "/CONF.CFG", "C_*");
  }
  zirm::workareas().close_all();
  log.line("DONE");
}

std::vector<std::string> log_lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

int64_t id_of(const std::string& record) { return std::atoll(record.substr(1, 9).c_str()); }

std::multiset<int64_t> ids_of(const TableImage& t) {
  std::multiset<int64_t> ids;
  for (const std::string& r : t.records) ids.insert(id_of(r));
  return ids;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The table as a kill during APPEND FROM left it, read from its bytes: the header's count
// no more than one batch behind the whole records the file holds (and never ahead), none of
// those records blank, and no part of a record after them but one being written.
void check_append_as_left(const std::string& path, int64_t base_count, Report& report) {
  const std::string bytes = whole_file(path);
  if (bytes.size() < 32) {
    report.fail("table file too short");
    return;
  }
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const int64_t stored = u32(b + 4);
  const int header = u16(b + 8);
  const int reclen = u16(b + 10);
  const int64_t held = (static_cast<int64_t>(bytes.size()) - header) / reclen;
  const int64_t per_batch = kBatchBytes / reclen;
  if (stored > held) report.fail("header count " + std::to_string(stored) + " ahead of the " + std::to_string(held) + " records");
  if (stored < held - per_batch || stored < base_count) {
    report.fail("header count " + std::to_string(stored) + " more than a batch behind the " + std::to_string(held) + " records");
  }
  for (int64_t r = base_count; r < held; ++r) {
    const std::string record = bytes.substr(static_cast<size_t>(header + r * reclen), static_cast<size_t>(reclen));
    if (record.find_first_not_of(' ') == std::string::npos) {
      report.fail("record " + std::to_string(r + 1) + " written blank");
      break;
    }
  }
}

// What the program makes of a table: it opens (mending what a kill left) and closes.
bool program_opens(const std::string& path, Report& report) {
  try {
    area().use(path, true);
    const bool used = area().used();
    zirm::workareas().close_all();
    if (!used) report.fail("the program does not take " + path + " for a table");
    return used;
  } catch (const zirm::RuntimeError& e) {
    zirm::workareas().close_all();
    report.fail("the program cannot open " + path + ": " + e.what());
    return false;
  }
}

// A table that must be whole and read alike by the program and by dbfread.
TableImage read_whole(const std::string& path, Report& report) {
  program_opens(path, report);
  TableImage t = read_table_bytes(path, report);
  check_with_dbfread(path, t, report);
  return t;
}

enum class IndexState { Consistent, Stale, Reported };

// The index after a kill: consistent, or stale (only the walk shows it), or damaged so
// that the program reports it. Either of the last two is rebuilt and must then be
// consistent; damage the program follows without a word is a failure.
IndexState check_index(const std::string& d, const TableImage& t, Report& report) {
  Report walk;
  walk.verbose = false;
  walk_index(d + "/K.NTX", t, walk);
  if (walk.failures == 0) return IndexState::Consistent;
  bool reported = false;
  try {
    area().use(d + "/K.DBF", true);
    zirm::set_index(d + "/K");
    int64_t steps = 0;
    for (area().go_top(); !area().eof() && steps <= t.count; area().skip()) ++steps;
  } catch (const zirm::RuntimeError& e) {
    reported = e.kind() == zirm::ErrorKind::IndexCorrupted;
  }
  zirm::workareas().close_all();
  IndexState state = reported ? IndexState::Reported : IndexState::Stale;
  try {
    area().use(d + "/K.DBF", true);
    zirm::index_on("KEY", d + "/K.NTX");
    zirm::workareas().close_all();
  } catch (const zirm::RuntimeError& e) {
    zirm::workareas().close_all();
    report.fail(std::string("the rebuild of the index failed: ") + e.what());
  }
  Report again;
  again.verbose = false;
  walk_index(d + "/K.NTX", read_table_bytes(d + "/K.DBF", again), again);
  if (again.failures != 0) report.fail("the rebuilt index is not consistent: " + again.first);
  return state;
}

struct Tally {
  int trials = 0, finished = 0, readable = 0, failed = 0;
  int consistent = 0, stale = 0, reported = 0, left = 0, leftovers = 0;
  int64_t lost = 0;
  std::string first_failure;
};

// Checks what a kill left in the trial folder against the base and the child's log.
void check_trial(const std::string& op, const std::string& d, const TableImage& base, const TableImage& base_target,
                 Tally& tally) {
  Report report;
  report.verbose = false;
  const std::vector<std::string> log = log_lines(d + "/child.log");
  const bool done = !log.empty() && log.back() == "DONE";
  tally.finished += done;
  const std::multiset<int64_t> base_ids = ids_of(base);
  if (op == "copy" || op == "sort") {
    const std::string target = d + (op == "copy" ? "/TARGET.DBF" : "/SORTED.DBF");
    if (op == "sort" && !fs::exists(target)) {
      if (done) report.fail("SORT TO reported done without a target");
    } else {
      const TableImage t = read_whole(target, report);
      const std::multiset<int64_t> ids = ids_of(t);
      const bool old_target = op == "copy" && ids == ids_of(base_target);
      if (ids != base_ids && !old_target) report.fail("the target is neither the old table nor a whole copy");
      if (done && ids != base_ids) report.fail("the copy was reported done but is not there");
    }
  } else if (op == "config") {
    bool complete = false;
    const auto entries = zirm::decode_memvar_file(whole_file(d + "/CONF.CFG"), &complete);
    std::set<std::string> values;
    for (const auto& e : entries) values.insert(e.value.text());
    if (!complete || entries.size() != kSettings || values.size() != 1) {
      report.fail("the settings file is neither the old one nor the new one");
    } else if (done && *values.begin() != "new") {
      report.fail("SAVE was reported done but the old settings are there");
    }
  } else {
    // As the kill left it, before anything opens it: APPEND FROM keeps the header's count
    // at most one batch behind the records and writes no record blank.
    if (op == "appendfrom") check_append_as_left(d + "/K.DBF", base.count, report);
    const TableImage t = read_whole(d + "/K.DBF", report);
    const std::multiset<int64_t> ids = ids_of(t);
    if (op == "append") {
      std::multiset<int64_t> want = base_ids;
      for (const std::string& line : log) {
        if (line.rfind("C ", 0) == 0) want.insert(std::atoll(line.c_str() + 2));
      }
      for (int64_t id : want) {
        if (ids.count(id) == 0) ++tally.lost;
      }
      // The record being appended when the kill came may be there too, once.
      if (ids.size() < want.size() || ids.size() > want.size() + 1) report.fail("records other than the logged ones");
    } else if (op == "appendfrom") {
      // The base records, then the first of the source's records in their order.
      std::vector<int64_t> appended;
      for (int64_t r = base.count; r < t.count; ++r) appended.push_back(id_of(t.records[static_cast<size_t>(r)]));
      for (size_t k = 0; k < appended.size(); ++k) {
        if (appended[k] != kSourceFirstId + static_cast<int64_t>(k)) {
          report.fail("appended record " + std::to_string(k + 1) + " is not source record " + std::to_string(k + 1));
          break;
        }
      }
      std::multiset<int64_t> kept(ids);
      for (int64_t id : appended) kept.erase(kept.find(id));
      if (kept != base_ids) report.fail("the table's own records changed during APPEND FROM");
      if (done && appended.size() != static_cast<size_t>(kSourceRecords)) report.fail("APPEND FROM reported done, records missing");
    } else if (op == "replace") {
      std::map<int64_t, std::set<std::string>> allowed;
      for (const std::string& line : log) {
        std::istringstream s(line);
        char kind = 0;
        int64_t recno = 0;
        std::string key;
        s >> kind >> recno >> key;
        if (kind == 'C') allowed[recno] = {key};
        if (kind != 'P' || recno < 1 || recno > base.count) continue;
        // A change being made when the kill came may be there or not: the key before it
        // (the last committed one, or the one the record started with) is as good.
        auto [it, fresh] = allowed.try_emplace(recno);
        if (fresh) it->second.insert(trimmed(base.keys[static_cast<size_t>(recno - 1)]));
        it->second.insert(key);
      }
      if (ids != base_ids) report.fail("records came or went during REPLACE");
      for (const auto& [recno, keys] : allowed) {
        if (recno < 1 || recno > t.count) continue;
        if (keys.count(trimmed(t.keys[static_cast<size_t>(recno - 1)])) == 0) {
          ++tally.lost;
          report.fail("record " + std::to_string(recno) + " holds '" + t.keys[static_cast<size_t>(recno - 1)] +
                      "', not what the log says");
        }
      }
    } else if (op == "pack" || op == "zap" || op == "index" || op == "modify") {
      std::multiset<int64_t> packed;
      for (const std::string& r : base.records) {
        if (r[0] != '*') packed.insert(id_of(r));
      }
      const bool old_table = ids == base_ids;
      // INDEX ON leaves the table as it was; a structure change keeps every record.
      const bool new_table = (op == "pack" && ids == packed) || (op == "zap" && ids.empty()) ||
                             ((op == "modify" || op == "index") && ids == base_ids);
      if (!old_table && !new_table) report.fail("the table is neither the old one nor the new one");
      if (done && !new_table) report.fail("reported done but the new table is not there");
    }
    if (op != "modify") {
      const IndexState state = check_index(d, t, report);
      switch (state) {
        case IndexState::Consistent: ++tally.consistent; break;
        case IndexState::Stale: ++tally.stale; break;
        case IndexState::Reported: ++tally.reported; break;
      }
      // An index written whole beside its table (INDEX ON) or swapped in with it (PACK,
      // ZAP) goes with the table the open leaves, whatever moment the kill came.
      const bool swapped = op == "pack" || op == "zap" || op == "index";
      if (swapped && state != IndexState::Consistent) report.fail(op + " left an index that does not go with the table");
    }
  }
  // Files beside the table that the operation did not mean to leave (a replacement
  // written under a temporary name when the kill came).
  const std::set<std::string> expected = {"K.DBF",   "K.NTX",     "TARGET.DBF", "SOURCE.DBF",      "CONF.CFG",
                                          "SORTED.DBF", "NEW.DBF", "child.log",  "dbfread_check.py"};
  const auto count_unexpected = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(d)) {
      if (!expected.count(e.path().filename().string())) ++n;
    }
    return n;
  };
  tally.left += count_unexpected();
  // What the next start of the shell does in its folder: the working files of a copy that
  // was killed go (drive C: is the Linux root, so the folder's path is its DOS name).
  zirm::remove_orphaned_temps(d + "/");
  tally.leftovers += count_unexpected();
  if (report.failures == 0) {
    ++tally.readable;
  } else {
    ++tally.failed;
    if (tally.first_failure.empty()) tally.first_failure = report.first;
  }
}

void fresh_copy(const std::string& base, const std::string& d) {
  fs::remove_all(d);
  fs::create_directories(d);
  for (const char* f : {"K.DBF", "K.NTX", "TARGET.DBF", "SOURCE.DBF", "CONF.CFG"}) {
    fs::copy_file(base + "/" + f, d + "/" + f);
  }
}

// Runs the operation in a child and kills it (with its process group) after `delay_ms`
// (negative: lets it end, within kWholeRunDeadline). Returns how long the child ran, in
// milliseconds.
double run_child(const std::string& op, const std::string& d, unsigned seed, double delay_ms) {
  std::fflush(nullptr);
  const auto t0 = Clock::now();
  zirm::testing::Child child(
      [&] {
        int code = 0;
        try {
          run_operation(op, d, seed);
        } catch (const std::exception& e) {
          std::fprintf(stderr, "%s: %s\n", op.c_str(), e.what());
          code = 1;
        }
        std::fflush(nullptr);
        return code;
      },
      std::chrono::seconds(0));
  if (delay_ms >= 0) {
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delay_ms));
    child.kill();
  } else if (child.wait(kWholeRunDeadline) != 0) {
    throw std::runtime_error(op + " failed without a kill");
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      o.operations.push_back(arg);
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (arg == "--records") o.records = std::atoi(value.c_str());
    else if (arg == "--trials") o.trials = std::atoi(value.c_str());
    else if (arg == "--seed") o.seed = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    else if (arg == "--dir") o.dir = value;
    else return false;
  }
  if (o.operations.empty()) o.operations.assign(std::begin(kAllOperations), std::end(kAllOperations));
  for (const std::string& op : o.operations) {
    if (std::find(std::begin(kAllOperations), std::end(kAllOperations), op) == std::end(kAllOperations)) return false;
  }
  return o.records >= 10 && o.trials >= 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr, "usage: zirm_kill [--records N] [--trials T] [--seed S] [--dir D] [operation ...]\n");
    return 2;
  }
  const bool own_dir = o.dir.empty();
  if (own_dir) o.dir = (fs::temp_directory_path() / ("zirm-kill-" + std::to_string(::getpid()))).string();
  const std::string base = o.dir + "/base";
  const std::string d = o.dir + "/trial";
  try {
    make_base(base, o.records, o.seed);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "set-up failed: %s\n", e.what());
    return 2;
  }
  Report base_report;
  base_report.verbose = false;
  const TableImage base_table = read_table_bytes(base + "/K.DBF", base_report);
  const TableImage base_target = read_table_bytes(base + "/TARGET.DBF", base_report);
  std::printf("kill campaign: %d records, %d trials per operation, seed %u, in %s\n", o.records, o.trials, o.seed,
              o.dir.c_str());
  std::printf("%-8s %7s %6s %9s %8s %5s %10s %6s %9s %6s %14s\n", "op", "trials", "ended", "readable", "failed", "lost",
              "consistent", "stale", "reported", "left", "after a start");
  std::mt19937 rng(o.seed);
  int failures = 0;
  for (const std::string& op : o.operations) {
    Tally tally;
    try {
      fresh_copy(base, d);
      const double full_ms = run_child(op, d, o.seed, -1);
      for (int trial = 0; trial < o.trials; ++trial) {
        fresh_copy(base, d);
        // A share of the whole run, so that a seed repeats the moments at any speed.
        std::uniform_real_distribution<double> share(0, 1.1);
        run_child(op, d, o.seed + static_cast<unsigned>(trial) + 1, share(rng) * full_ms);
        ++tally.trials;
        const int failed_before = tally.failed;
        check_trial(op, d, base_table, base_target, tally);
        // The files of a failed trial are kept for a look.
        if (tally.failed != failed_before) {
          const std::string keep = o.dir + "/failed-" + op + "-" + std::to_string(trial + 1);
          fs::remove_all(keep);
          fs::copy(d, keep);
        }
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", op.c_str(), e.what());
      ++tally.failed;
    }
    std::printf("%-8s %7d %6d %9d %8d %5lld %10d %6d %9d %6d %14d\n", op.c_str(), tally.trials, tally.finished,
                tally.readable, tally.failed, static_cast<long long>(tally.lost), tally.consistent, tally.stale,
                tally.reported, tally.left, tally.leftovers);
    if (!tally.first_failure.empty()) std::printf("         first failure: %s\n", tally.first_failure.c_str());
    std::fflush(stdout);
    failures += tally.failed + static_cast<int>(tally.lost);
  }
  if (failures == 0) std::printf("every kill left whole files and every committed change\n");
  else std::printf("FAILURES (seed %u: run again with --seed %u)\n", o.seed, o.seed);
  if (own_dir && failures == 0) fs::remove_all(o.dir);
  return failures == 0 ? 0 : 1;
}
