// The checks the soak tool and the kill campaign share, written apart from the runtime's
// own code: a table of the fields ID N 9, KEY C 10, VAL N 10, VER N 9 and WHO N 3 read
// from its bytes (the header's count against the file's length), its NTX index walked page
// by page (every record once, in key order, under the key it holds, leaves at one depth),
// and the table read by python3's dbfread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zirm_check {

constexpr int kKeyLen = 10;

struct Report {
  int failures = 0;
  bool verbose = true;  // figures of each check on standard output
  std::string first;    // the first problem found
  void fail(const std::string& what) {
    if (failures == 0) first = what;
    if (++failures <= 20 && verbose) std::fprintf(stderr, "check: %s\n", what.c_str());
  }
};

inline uint16_t u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t u32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline std::string whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The table's records as its own bytes say, with the header's count against the file's.
struct TableImage {
  int64_t count = 0;
  std::vector<std::string> keys;  // by record number - 1
  std::vector<std::string> records;
  int key_offset = 0;
};

inline TableImage read_table_bytes(const std::string& path, Report& report) {
  TableImage t;
  const std::string bytes = whole_file(path);
  if (bytes.size() < 32) {
    report.fail("table file too short");
    return t;
  }
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const int64_t stored = u32(b + 4);
  const int header = u16(b + 8);
  const int reclen = u16(b + 10);
  const int64_t held = (static_cast<int64_t>(bytes.size()) - header) / reclen;
  if (stored != held) report.fail("header count " + std::to_string(stored) + ", file holds " + std::to_string(held));
  if (bytes.back() != '\x1a') report.fail("no end-of-file mark after the last record");
  t.count = held;
  // Field KEY is the second: after the flag byte and ID (9 bytes).
  t.key_offset = 1 + 9;
  for (int64_t r = 0; r < held; ++r) {
    t.records.push_back(bytes.substr(static_cast<size_t>(header + r * reclen), static_cast<size_t>(reclen)));
    t.keys.push_back(t.records.back().substr(static_cast<size_t>(t.key_offset), kKeyLen));
  }
  return t;
}

// Walks the index file page by page, written apart from the runtime's index code.
inline void walk_index(const std::string& path, const TableImage& t, Report& report) {
  const std::string bytes = whole_file(path);
  if (bytes.size() < 1024) {
    report.fail("index shorter than its header");
    return;
  }
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const uint32_t root = u32(b + 4);
  const int key_size = u16(b + 14);
  const int max_keys = u16(b + 18);
  if (u16(b) != 6 || key_size != kKeyLen) {
    report.fail("index header");
    return;
  }
  std::set<uint32_t> pages;
  std::vector<int> seen(static_cast<size_t>(t.count) + 1, 0);
  std::string previous;
  int leaf_depth = -1;
  int64_t entries = 0;
  std::function<void(uint32_t, int)> walk = [&](uint32_t page, int depth) {
    if (page % 1024 != 0 || page == 0 || page + 1024 > bytes.size() || !pages.insert(page).second || depth > 40) {
      report.fail("index page " + std::to_string(page) + " out of place or reached twice");
      return;
    }
    const unsigned char* p = b + page;
    const int n = u16(p);
    if (n > max_keys) {
      report.fail("index page with " + std::to_string(n) + " keys");
      return;
    }
    const auto entry = [&](int i) { return p + u16(p + 2 + 2 * i); };
    const bool leaf = u32(entry(0)) == 0;
    if (leaf) {
      if (leaf_depth < 0) leaf_depth = depth;
      if (leaf_depth != depth) report.fail("index leaves at different depths");
    }
    for (int i = 0; i <= n; ++i) {
      const unsigned char* e = entry(i);
      if (!leaf) walk(u32(e), depth + 1);
      if (i == n) break;
      const std::string key(reinterpret_cast<const char*>(e + 8), static_cast<size_t>(key_size));
      const int64_t recno = u32(e + 4);
      ++entries;
      if (key < previous) report.fail("index keys out of order at record " + std::to_string(recno));
      previous = key;
      if (recno < 1 || recno > t.count) {
        report.fail("index names record " + std::to_string(recno) + " outside the table");
        continue;
      }
      if (++seen[static_cast<size_t>(recno)] > 1) report.fail("record " + std::to_string(recno) + " twice in the index");
      if (t.keys[static_cast<size_t>(recno - 1)] != key) {
        report.fail("stale key for record " + std::to_string(recno) + ": index '" + key + "', table '" +
                    t.keys[static_cast<size_t>(recno - 1)] + "'");
      }
    }
  };
  walk(root, 0);
  for (int64_t r = 1; r <= t.count; ++r) {
    if (seen[static_cast<size_t>(r)] == 0) report.fail("record " + std::to_string(r) + " missing from the index");
  }
  if (report.verbose) std::printf("index walk: %lld entries for %lld records, %zu pages\n", static_cast<long long>(entries),
              static_cast<long long>(t.count), pages.size());
}

// The independent reader's view: the record count and each record's ID, KEY and VER.
inline void check_with_dbfread(const std::string& path, const TableImage& t, Report& report) {
  const std::string script =
      "import sys\nfrom dbfread import DBF\n"
      "t = DBF(sys.argv[1], load=True, ignore_missing_memofile=True)\n"
      "rows = sorted([(r['ID'] or 0, r['KEY'], r['VER'] or 0) for r in list(t.records) + list(t.deleted)])\n"
      "print(len(rows))\n"
      "for row in rows: print(int(row[0] or 0), row[1], int(row[2] or 0))\n";
  const std::string script_path = std::filesystem::path(path).parent_path() / "dbfread_check.py";
  std::ofstream(script_path) << script;
  const std::string command = "/usr/bin/python3 " + script_path + " " + path + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    report.fail("python3 cannot be started");
    return;
  }
  std::string out;
  char buf[4096];
  size_t got = 0;
  while ((got = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, got);
  const int status = ::pclose(pipe);
  if (status != 0) {
    report.fail("dbfread failed: " + out.substr(0, 300));
    return;
  }
  std::istringstream lines(out);
  int64_t count = -1;
  lines >> count;
  if (count != t.count) report.fail("dbfread reads " + std::to_string(count) + " records");
  std::multiset<std::string> ours, theirs;
  for (const std::string& r : t.records) {
    const long long id = std::atoll(r.substr(1, 9).c_str());
    const long long ver = std::atoll(r.substr(1 + 9 + kKeyLen + 10, 9).c_str());
    std::string key = r.substr(1 + 9, kKeyLen);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    ours.insert(std::to_string(id) + " " + key + " " + std::to_string(ver));
  }
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) theirs.insert(line);
  if (ours != theirs) report.fail("dbfread reads other records than the table holds");
  if (report.verbose) std::printf("dbfread: %lld records read\n", static_cast<long long>(count));
}

}  // namespace zirm_check
