// Evaluates the condition COST > 100 .AND. NAME = "S" over every record of a table of
// 1,000,000 records (--smoke: 10,000) and prints evaluations per second, next to a plain
// C++ loop that makes the same comparisons on the same field values.
//
// Every loop walks the table with GO TOP / SKIP; the walk alone is timed too, and the
// rates of the condition are given with the walk's time taken out.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "services/core/memvars.h"
#include "services/data/workareas.h"
#include "services/expr/expr.h"

namespace {

using Clock = std::chrono::steady_clock;

// Stores `v` little-endian, low byte first, at `at` and `at + 1`; the caller must size `s` to hold
// both bytes.
void put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xff);
  s[at + 1] = static_cast<char>(v >> 8);
}

// Stores `v` as four little-endian bytes, lowest first, from `at` on.
void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// Writes a dBASE III table with COST N(8,2) and NAME C(10).
void write_table(const std::string& path, uint32_t records) {
  // A 32-byte table header, one 32-byte descriptor for each of the two fields, and one terminator
  // byte: 97 bytes.
  const uint16_t header_len = 32 + 2 * 32 + 1;
  // One deletion-flag byte, then COST's 8 and NAME's 10 bytes: 19 bytes a record.
  const uint16_t record_len = 1 + 8 + 10;
  std::string header(header_len, '\0');
  header[0] = 0x03;
  header[1] = 91;
  header[2] = 3;
  header[3] = 15;
  // Record count at offset 4, header length at 8 and record length at 10, the offsets of the dBASE
  // III header.
  put32(header, 4, records);
  put16(header, 8, header_len);
  put16(header, 10, record_len);
  const struct {
    const char* name;
    char type;
    uint8_t len, dec;
  } fields[] = {{"COST", 'N', 8, 2}, {"NAME", 'C', 10, 0}};
  for (size_t f = 0; f < 2; ++f) {
    // Descriptors follow the 32-byte header; the name stays zero-padded because the header was
    // filled with '\0', with type at byte 11, length at 16 and decimals at 17.
    const size_t at = 32 + 32 * f;
    std::memcpy(&header[at], fields[f].name, std::strlen(fields[f].name));
    header[at + 11] = fields[f].type;
    header[at + 16] = static_cast<char>(fields[f].len);
    header[at + 17] = static_cast<char>(fields[f].dec);
  }
  // 0x0d closes the list of field descriptors.
  header[header_len - 1] = 0x0d;
  std::ofstream out(path, std::ios::binary);
  out << header;
  // Each name is padded to ten characters so every record is exactly 19 bytes; SAM and SUE start
  // with S.
  static const char* kNames[] = {"SAM       ", "TOM       ", "SUE       ", "BOB       "};
  char rec[32];
  for (uint32_t i = 0; i < records; ++i) {
    // A blank flag, COST as "%8.2f", then the name. For example i = 102 gives "  102.00SUE
    // ", a match; i = 101 gives TOM, no match. Only `record_len` bytes are written, dropping
    // snprintf's terminator.
    std::snprintf(rec, sizeof rec, " %8.2f%s", static_cast<double>(i % 250), kNames[i % 4]);
    out.write(rec, record_len);
  }
  // 0x1a marks the end of the data.
  out.put(0x1a);
}

struct Run {
  double seconds = 0;
  long hits = 0;
};

template <typename Fn>
Run walk(zirm::WorkArea& area, Fn&& per_record) {
  Run r;
  const auto start = Clock::now();
  // Counts the records for which `per_record` returns true, reading each in turn from GO TOP until
  // eof.
  for (area.go_top(); !area.eof(); area.skip(1)) r.hits += per_record() ? 1 : 0;
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  const uint32_t records = smoke ? 10000 : 1000000;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zirm_bench_expr_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "PRICES.DBF").string();
  write_table(path, records);

  zirm::WorkArea& area = zirm::workareas().current();
  area.use(path, true);
  // A record count other than the one written means the header was not read as written.
  if (!area.used() || area.lastrec() != records) {
    std::fprintf(stderr, "could not open the table\n");
    return 1;
  }
  const int cost = area.field_index("COST");
  const int name = area.field_index("NAME");
  const zirm::ExpressionPtr cond = zirm::compile_expression("COST > 100 .AND. NAME = \"S\"");

  // Warm the file cache and the code once.
  walk(area, [] { return false; });
  const Run scan = walk(area, [] { return false; });
  const Run expr = walk(area, [&] { return cond->evaluate().boolean(); });
  const Run by_text = walk(area, [&] { return zirm::evaluate("COST > 100 .AND. NAME = \"S\"").boolean(); });
  // Short-circuits as .AND. does, and checks only NAME's first character against "S".
  const Run plain = walk(area, [&] {
    const zirm::Value c = area.get_field(cost);
    if (!(c.num() > 100)) return false;
    const zirm::Value n = area.get_field(name);
    return n.text().compare(0, 1, "S") == 0;
  });
  area.close();
  std::filesystem::remove_all(dir);

  // All three must count the same matches, or their timings would measure different work.
  if (expr.hits != plain.hits || by_text.hits != plain.hits) {
    std::fprintf(stderr, "results differ: %ld %ld %ld\n", expr.hits, by_text.hits, plain.hits);
    return 1;
  }
  const double n = records;
  auto rate = [&](const Run& r) {
    // The walk's own time is taken out; a zero or negative remainder gives a rate of 0 rather than
    // a division by it.
    const double t = r.seconds - scan.seconds;
    return t > 0 ? n / t : 0.0;
  };
  std::printf("records: %u, matches: %ld\n", records, expr.hits);
  std::printf("walk alone (GO TOP/SKIP):           %12.0f records/s\n", n / scan.seconds);
  std::printf("walk + compiled condition:          %12.0f records/s\n", n / expr.seconds);
  std::printf("walk + plain C++ comparisons:       %12.0f records/s\n", n / plain.seconds);
  std::printf("compiled condition alone:           %12.0f evaluations/s\n", rate(expr));
  std::printf("condition by text (cache lookup):   %12.0f evaluations/s\n", rate(by_text));
  std::printf("plain C++ comparisons alone:        %12.0f evaluations/s\n", rate(plain));
  if (rate(expr) > 0) std::printf("ratio compiled condition / plain C++: %.2fx slower\n", rate(plain) / rate(expr));
  return 0;
}
