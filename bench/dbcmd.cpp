// One data command in a process of its own, so that the benchmarks time it the way they
// time the system tools it is compared with (from fork to exit, with its own peak
// memory). Not a benchmark itself.
//
//   dbcmd --shared|--exclusive TABLE COMMAND [ARGUMENTS]
//
//   pass-one FIELD          GO TOP, then SKIP to the end reading one field
//   pass-every              GO TOP, then SKIP to the end reading every field
//   index-on KEY FILE       INDEX ON KEY TO FILE
//   append-sdf FILE         APPEND FROM FILE SDF
//   append-delimited FILE   APPEND FROM FILE DELIMITED
//   copy-sdf FILE           COPY TO FILE SDF
//   copy-delimited FILE     COPY TO FILE DELIMITED
//   sort-to FILE FIELD      SORT TO FILE ON FIELD
//   walk INDEX [TIMES]      SET INDEX TO INDEX, GO TOP, then SKIP to the end (TIMES times)
//   seek INDEX N [ROUNDS] [walk]
//                           SET INDEX TO INDEX, then SEEK the keys of N records picked at
//                           random (first field), a new sample each of ROUNDS times;
//                           with "walk", after a walk through the whole index
//   open                    USE and nothing else (the program's own memory)
//
// Prints the table's record count (and what a pass read) on its output.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "services/core/errors.h"
#include "services/data/indexes.h"
#include "services/data/record_scope.h"
#include "services/data/workareas.h"

namespace {

int pass(zirm::WorkArea& area, int only_field) {
  size_t bytes = 0;
  double sum = 0;
  long long records = 0;
  const int first = only_field >= 0 ? only_field : 0;
  const int end = only_field >= 0 ? only_field + 1 : area.fcount();
  // One value per field, read into again for every record, as the expressions read fields.
  std::vector<zirm::Value> values(static_cast<size_t>(std::max(end, 0)));
  for (area.go_top(); !area.eof(); area.skip()) {
    for (int i = first; i < end; ++i) {
      zirm::Value& v = values[static_cast<size_t>(i)];
      area.read_field(i, v);
      if (v.is_text()) bytes += v.text().size();
      if (v.is_number()) sum += v.num();
      if (v.is_date()) sum += v.julian();
      if (v.is_logical()) sum += v.boolean() ? 1 : 0;
    }
    ++records;
  }
  std::printf("%lld records read, %zu bytes of text, sum %.2f\n", records, bytes, sum);
  return 0;
}

int run(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: dbcmd --shared|--exclusive TABLE COMMAND [ARGUMENTS]\n");
    return 2;
  }
  const bool exclusive = std::strcmp(argv[1], "--exclusive") == 0;
  const std::string command = argv[3];
  const auto arg = [&](int i) { return i + 4 < argc ? std::string(argv[i + 4]) : std::string(); };
  zirm::WorkArea& area = zirm::workareas().current();
  area.use(argv[2], exclusive);
  if (!area.used()) {
    std::fprintf(stderr, "cannot open %s\n", argv[2]);
    return 1;
  }
  int rc = 0;
  if (command == "pass-one") {
    rc = pass(area, area.field_index(arg(0)));
  } else if (command == "pass-every") {
    rc = pass(area, -1);
  } else if (command == "index-on") {
    zirm::index_on(arg(0), arg(1));
  } else if (command == "append-sdf") {
    zirm::append_from(arg(0), zirm::CopyFormat::Sdf);
  } else if (command == "append-delimited") {
    zirm::append_from(arg(0), zirm::CopyFormat::Delimited);
  } else if (command == "copy-sdf") {
    zirm::copy_to(arg(0), zirm::CopyFormat::Sdf);
  } else if (command == "copy-delimited") {
    zirm::copy_to(arg(0), zirm::CopyFormat::Delimited);
  } else if (command == "sort-to") {
    zirm::sort_to(arg(0), arg(1));
  } else if (command == "walk") {
    zirm::set_index(arg(0));
    const int times = arg(1).empty() ? 1 : std::max(1, std::atoi(arg(1).c_str()));
    long long records = 0;
    for (int t = 0; t < times; ++t) {
      const auto start = std::chrono::steady_clock::now();
      for (area.go_top(); !area.eof(); area.skip()) ++records;
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      std::printf("walk %d: %.3f s\n", t + 1, took.count());
    }
    std::printf("%lld records walked\n", records);
  } else if (command == "seek") {
    // SEEK of the keys of N records picked at random (first field), a new sample each
    // round, ROUNDS times; with "walk", after a walk through the whole index.
    zirm::set_index(arg(0));
    const long long count = std::max(1, std::atoi(arg(1).c_str()));
    const int rounds = arg(2).empty() ? 1 : std::max(1, std::atoi(arg(2).c_str()));
    if (arg(3) == "walk") {
      for (area.go_top(); !area.eof(); area.skip()) {
      }
    }
    std::mt19937_64 rng(4242);
    long long found = 0;
    for (int t = 0; t < rounds; ++t) {
      std::vector<zirm::Value> keys;
      for (long long i = 0; i < count; ++i) {
        area.go_to(1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(area.lastrec())));
        keys.push_back(area.get_field(0));
      }
      const auto start = std::chrono::steady_clock::now();
      for (const zirm::Value& k : keys) found += zirm::seek(k) ? 1 : 0;
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      std::printf("seek %d: %.3f s, %.2f us each\n", t + 1, took.count(), took.count() * 1e6 / static_cast<double>(count));
    }
    std::printf("%lld found\n", found);
  } else if (command != "open") {
    std::fprintf(stderr, "unknown command %s\n", command.c_str());
    return 2;
  }
  std::printf("%lld records\n", static_cast<long long>(area.lastrec()));
  area.close();
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const zirm::RuntimeError& e) {
    std::fprintf(stderr, "dbcmd: %s\n", e.what());
    return 1;
  }
}
