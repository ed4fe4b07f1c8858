#include "support/file_handles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "services/console/keyboard.h"
#include "services/core/proc_args.h"
#include "support_lib/child_process.h"
#include "support_lib/scratch_dir.h"
#include "support_lib/screen_fixture.h"
#include "support_lib/short_writes.h"

namespace zirm {
namespace {

using testing::read_file;
using testing::ScratchDir;

TEST(FileHandles, CreateWriteSeekAndClose) {
  ScratchDir dir;
  const std::string path = dir.file("LOG.TXT");
  const int h = FCREATE(path);
  ASSERT_GE(h, 5);  // 0-4 are the standard devices
  EXPECT_EQ(FWRITE(h, "abcdef", 3), 3);
  EXPECT_EQ(FWRITE(h, "XY", 9), 2);  // a count beyond the text writes the text
  EXPECT_EQ(FSEEK(h, 0, 1), 5);
  EXPECT_EQ(FSEEK(h, -4, 2), 1);
  EXPECT_EQ(FWRITE(h, "_"), 1);
  EXPECT_EQ(FSEEK(h, -1, 0), -1);
  EXPECT_EQ(FERROR(), 25);
  EXPECT_EQ(FSEEK(h, 0, 3), -1);  // no such origin
  EXPECT_TRUE(FCLOSE(h));
  EXPECT_EQ(FERROR(), 0);
  EXPECT_EQ(read_file(path), "a_cXY");

  // Appending after the end, as the error log does.
  const int again = FOPEN(path);
  ASSERT_GE(again, 5);
  EXPECT_EQ(FSEEK(again, 0, 2), 5);
  EXPECT_EQ(FWRITE(again, "!\r\n"), 3);
  EXPECT_TRUE(FCLOSE(again));
  EXPECT_EQ(read_file(path), "a_cXY!\r\n");

  // FCREATE empties an existing file.
  const int fresh = FCREATE(path);
  EXPECT_TRUE(FCLOSE(fresh));
  EXPECT_EQ(read_file(path), "");
}

TEST(FileHandles, FailuresShowInTheResultAndTheErrorCode) {
  ScratchDir dir;
  EXPECT_EQ(FOPEN(dir.file("NONE.TXT")), -1);
  EXPECT_EQ(FERROR(), kDosFileNotFound);
  EXPECT_EQ(FOPEN(dir.file("NODIR/NONE.TXT")), -1);
  EXPECT_EQ(FERROR(), kDosPathNotFound);
  EXPECT_EQ(FCREATE(dir.file("NODIR/NEW.TXT")), -1);
  EXPECT_EQ(FERROR(), kDosPathNotFound);
  EXPECT_EQ(FCREATE("Q:\\NEW.TXT"), -1);
  EXPECT_EQ(FERROR(), kDosInvalidDrive);

  EXPECT_FALSE(FCLOSE(4711));
  EXPECT_EQ(FERROR(), kDosInvalidHandle);
  EXPECT_EQ(FWRITE(4711, "x"), 0);
  EXPECT_EQ(FSEEK(4711, 0), -1);

  // A handle opened for reading takes no writes; the result is 0 bytes, never an error
  // number that could pass for a count.
  testing::write_file(dir.file("R.TXT"), "data");
  const int h = FOPEN(dir.file("R.TXT"), kFileRead);
  ASSERT_GE(h, 5);
  EXPECT_EQ(FWRITE(h, "xxxxx"), 0);
  EXPECT_NE(FERROR(), 0);
  EXPECT_TRUE(FCLOSE(h));
  EXPECT_EQ(read_file(dir.file("R.TXT")), "data");
}

TEST(FileHandles, HandlesAreReusedAndClosedTogether) {
  ScratchDir dir;
  const int a = FCREATE(dir.file("A"));
  const int b = FCREATE(dir.file("B"));
  EXPECT_NE(a, b);
  EXPECT_TRUE(FCLOSE(a));
  EXPECT_EQ(FCREATE(dir.file("C")), a);  // the lowest free number
  close_all_file_handles();
  EXPECT_FALSE(FCLOSE(b));
}

TEST(FileHandles, SharingBitsKeepOtherStationsOut) {
  ScratchDir dir;
  const std::string path = dir.file("SHARED.TXT");
  testing::write_file(path, "x");
  testing::ChildProcess other([&] { return FOPEN(path, kFileReadWrite | kFileDenyAll) >= 0 ? 0 : 1; });
  ASSERT_TRUE(other.wait_ready());
  EXPECT_EQ(FOPEN(path, kFileRead | kFileDenyNone), -1);
  EXPECT_EQ(FERROR(), kDosAccessDenied);
  EXPECT_EQ(other.release(), 0);
  const int h = FOPEN(path, kFileRead | kFileDenyNone);
  EXPECT_GE(h, 5);
  FCLOSE(h);
}

}  // namespace
}  // namespace zirm

// The line routines and the rest of the family --------------------------------------------

namespace zirm {
namespace {

using testing::ScratchDir;

enum class Line { Read, Advance, Rewind, Bol };

const char* name_of(Line r) {
  switch (r) {
    case Line::Read: return "FREADLINE";
    case Line::Advance: return "FADVANCE";
    case Line::Rewind: return "FREWIND";
    case Line::Bol: return "FBOL";
  }
  return "?";
}

// One call of a line routine on a fixture from a position: its result (the line for
// FREADLINE, the position returned for the others) and where it leaves the handle.
struct LineCase {
  const char* fixture;
  Line routine;
  int64_t from;
  int64_t result;  // FADVANCE, FREWIND, FBOL
  std::string line;  // FREADLINE
  int64_t after;
  int limit = kLineLimit;
};

const std::map<std::string, std::string>& fixtures() {
  static const std::map<std::string, std::string> f = {
      {"crlf", "AB\r\nCD\r\n"},                     // 0 A 1 B 2 CR 3 LF 4 C 5 D 6 CR 7 LF
      {"crlf-empty", std::string("AB\r\n\r\nCD")},  // 0 A 1 B 2 CR 3 LF 4 CR 5 LF 6 C 7 D
      {"lf", "AB\nCD\n"},                           // 0 A 1 B 2 LF 3 C 4 D 5 LF
      {"lf-empty", "A\n\nB\n"},                     // 0 A 1 LF 2 LF 3 B 4 LF
      {"cr", "AB\rCD\r"},                           // 0 A 1 B 2 CR 3 C 4 D 5 CR
      {"cr-empty", "AB\r\rCD\r"},                   // 0 A 1 B 2 CR 3 CR 4 C 5 D 6 CR
      {"mixed", "A\r\nB\nC\rD"},                    // 0 A 1 CR 2 LF 3 B 4 LF 5 C 6 CR 7 D
      {"empty", ""},
      {"no-final", "AB\r\nCD"},                      // 0 A 1 B 2 CR 3 LF 4 C 5 D
      {"long", std::string(600, 'x') + "\r\nY"},    // 600 CR 601 LF 602 Y
      {"ctrl-z", "AB\x1A" "CD\r\nEF"},              // 2 Ctrl-Z 5 CR 6 LF
      {"nul", std::string("A\0B\r\nC", 6)},         // 1 NUL 3 CR 4 LF
      {"lf-only-long", std::string(600, 'y') + "\nZ\n"},
  };
  return f;
}

const LineCase kLineCases[] = {
    // Carriage return and line feed: the next line starts on the line feed.
    {"crlf", Line::Read, 0, 0, "AB", 3},
    {"crlf", Line::Read, 3, 0, "CD", 7},
    {"crlf", Line::Read, 7, 0, "", 8},
    {"crlf", Line::Read, 8, 0, "", 8},
    {"crlf", Line::Advance, 0, 3, "", 3},
    {"crlf", Line::Advance, 3, 7, "", 7},
    {"crlf", Line::Advance, 7, 8, "", 8},
    {"crlf", Line::Rewind, 7, 3, "", 3},
    {"crlf", Line::Rewind, 3, 0, "", 0},
    {"crlf", Line::Rewind, 0, 0, "", 0},
    {"crlf", Line::Rewind, 8, 3, "", 3},  // from the end: the last line with text
    {"crlf", Line::Bol, 1, 0, "", 0},
    {"crlf", Line::Bol, 5, 3, "", 3},
    {"crlf", Line::Bol, 3, 3, "", 3},
    {"crlf", Line::Bol, 2, 3, "", 3},  // on a carriage return: the next line's start
    {"crlf", Line::Bol, 0, 0, "", 0},
    {"crlf", Line::Bol, 8, -1, "", 8},
    {"crlf-empty", Line::Read, 3, 0, "", 5},
    {"crlf-empty", Line::Read, 5, 0, "CD", 8},
    {"crlf-empty", Line::Rewind, 5, 3, "", 3},
    {"crlf-empty", Line::Rewind, 3, 0, "", 0},
    {"crlf-empty", Line::Rewind, 8, 5, "", 5},
    // Line feeds alone end lines too.
    {"lf", Line::Read, 0, 0, "AB", 3},
    {"lf", Line::Read, 3, 0, "CD", 6},
    {"lf", Line::Read, 6, 0, "", 6},
    {"lf", Line::Advance, 0, 3, "", 3},
    {"lf", Line::Advance, 3, 6, "", 6},
    {"lf", Line::Rewind, 6, 3, "", 3},
    {"lf", Line::Rewind, 3, 0, "", 0},
    {"lf", Line::Bol, 4, 3, "", 3},
    {"lf", Line::Bol, 2, 3, "", 3},
    {"lf", Line::Bol, 1, 0, "", 0},
    {"lf-empty", Line::Read, 2, 0, "", 3},
    {"lf-empty", Line::Read, 3, 0, "B", 5},
    {"lf-empty", Line::Advance, 2, 3, "", 3},
    {"lf-empty", Line::Rewind, 5, 3, "", 3},
    {"lf-empty", Line::Rewind, 3, 2, "", 2},
    {"lf-empty", Line::Rewind, 2, 0, "", 0},
    {"lf-empty", Line::Bol, 2, 3, "", 3},
    // Carriage returns alone.
    {"cr", Line::Read, 0, 0, "AB", 3},
    {"cr", Line::Read, 3, 0, "CD", 6},
    {"cr", Line::Rewind, 3, 0, "", 0},
    {"cr", Line::Rewind, 6, 3, "", 3},
    {"cr", Line::Bol, 4, 3, "", 3},
    {"cr-empty", Line::Read, 3, 0, "", 4},
    {"cr-empty", Line::Rewind, 4, 3, "", 3},
    {"cr-empty", Line::Rewind, 3, 0, "", 0},  // from an empty line, on to the line before
    {"cr-empty", Line::Rewind, 7, 4, "", 4},
    // Mixed line ends.
    {"mixed", Line::Read, 0, 0, "A", 2},
    {"mixed", Line::Read, 2, 0, "B", 5},
    {"mixed", Line::Read, 5, 0, "C", 7},
    {"mixed", Line::Read, 7, 0, "D", 8},
    {"mixed", Line::Advance, 0, 2, "", 2},
    {"mixed", Line::Advance, 2, 5, "", 5},
    {"mixed", Line::Advance, 5, 7, "", 7},
    {"mixed", Line::Advance, 7, 8, "", 8},
    {"mixed", Line::Rewind, 8, 7, "", 7},
    {"mixed", Line::Rewind, 7, 5, "", 5},
    {"mixed", Line::Rewind, 5, 2, "", 2},
    {"mixed", Line::Rewind, 2, 0, "", 0},
    {"mixed", Line::Bol, 3, 2, "", 2},
    {"mixed", Line::Bol, 4, 5, "", 5},
    {"mixed", Line::Bol, 7, 7, "", 7},
    // An empty file.
    {"empty", Line::Read, 0, 0, "", 0},
    {"empty", Line::Advance, 0, 0, "", 0},
    {"empty", Line::Rewind, 0, 0, "", 0},
    {"empty", Line::Bol, 0, -1, "", 0},
    // No line end after the last line: the end of the file ends it.
    {"no-final", Line::Read, 3, 0, "CD", 6},
    {"no-final", Line::Advance, 3, 6, "", 6},
    {"no-final", Line::Rewind, 6, 3, "", 3},
    {"no-final", Line::Rewind, 3, 0, "", 0},
    // A line longer than the limit comes in pieces; the backward steps stop after the
    // limit's worth of bytes.
    {"long", Line::Read, 0, 0, std::string(512, 'x'), 512},
    {"long", Line::Read, 512, 0, std::string(88, 'x'), 601},
    {"long", Line::Read, 601, 0, "Y", 603},
    {"long", Line::Advance, 0, 512, "", 512},
    {"long", Line::Advance, 512, 601, "", 601},
    {"long", Line::Rewind, 601, 89, "", 89},
    {"long", Line::Rewind, 601, 0, "", 0, 1000},
    {"long", Line::Bol, 550, 38, "", 38},
    {"long", Line::Bol, 550, 0, "", 0, 1000},
    {"long", Line::Read, 0, 0, "xxx", 3, 3},
    {"long", Line::Read, 0, 0, "x", 1, 0},  // the limit is at least 1
    {"lf-only-long", Line::Read, 512, 0, std::string(88, 'y'), 601},
    {"lf-only-long", Line::Rewind, 603, 601, "", 601},
    // Ctrl-Z ends a line for the reader only.
    {"ctrl-z", Line::Read, 0, 0, "AB", 3},
    {"ctrl-z", Line::Read, 3, 0, "CD", 6},
    {"ctrl-z", Line::Read, 6, 0, "EF", 9},
    {"ctrl-z", Line::Advance, 0, 6, "", 6},
    // Character 0 is kept in the line.
    {"nul", Line::Read, 0, 0, std::string("A\0B", 3), 4},
    {"nul", Line::Read, 4, 0, "C", 6},
};

std::string describe(const LineCase& c) {
  return std::string(c.fixture) + " " + name_of(c.routine) + " from " + std::to_string(c.from) + " limit " +
         std::to_string(c.limit);
}

TEST(FileLines, EveryLineRoutineLeavesItsPosition) {
  ScratchDir dir;
  std::map<std::string, int> handles;
  for (const auto& [name, bytes] : fixtures()) {
    const std::string path = dir.file(name + ".TXT");
    testing::write_file(path, bytes);
    handles[name] = FOPEN(path, kFileRead);
    ASSERT_GE(handles[name], 5) << name;
  }
  for (const LineCase& c : kLineCases) {
    const int h = handles.at(c.fixture);
    ASSERT_EQ(FSEEK(h, c.from), c.from) << describe(c);
    switch (c.routine) {
      case Line::Read: EXPECT_EQ(FREADLINE(h, c.limit), c.line) << describe(c); break;
      case Line::Advance: EXPECT_EQ(FADVANCE(h, c.limit), c.result) << describe(c); break;
      case Line::Rewind: EXPECT_EQ(FREWIND(h, c.limit), c.result) << describe(c); break;
      case Line::Bol: EXPECT_EQ(FBOL(h, c.limit), c.result) << describe(c); break;
    }
    const int error = FERROR();
    EXPECT_EQ(FTELL(h), c.after) << describe(c);
    // Only FBOL at the end of the file fails.
    EXPECT_EQ(error, c.result == -1 ? kDosReadFault : 0) << describe(c);
  }
  for (const auto& [name, h] : handles) FCLOSE(h);
}

TEST(FileLines, ReadingToTheEndGivesEveryLineOnce) {
  ScratchDir dir;
  const std::string path = dir.file("ABCD.TXT");
  testing::write_file(path, "AB\r\nCD");
  const int h = FOPEN(path);
  ASSERT_GE(h, 5);
  EXPECT_TRUE(FBOF(h));
  EXPECT_EQ(FREADLINE(h), "AB");
  EXPECT_FALSE(FBOF(h));
  EXPECT_FALSE(FEOF(h));
  EXPECT_EQ(FREADLINE(h), "CD");
  EXPECT_EQ(FREADLINE(h), "");
  EXPECT_TRUE(FEOF(h));
  EXPECT_EQ(FTELL(h), 6);  // FEOF leaves the position
  EXPECT_TRUE(FTOP(h));
  EXPECT_EQ(FTELL(h), 0);
  EXPECT_TRUE(FBOT(h));
  EXPECT_EQ(FTELL(h), 6);
  // Backward from the end, line by line, to the start.
  EXPECT_EQ(FREWIND(h), 3);
  EXPECT_EQ(FREWIND(h), 0);
  EXPECT_EQ(FREWIND(h), 0);
  EXPECT_TRUE(FCLOSE(h));
}

TEST(FileLines, RawReadsAndTheirErrors) {
  ScratchDir dir;
  const std::string path = dir.file("RAW.TXT");
  testing::write_file(path, std::string(100, 'r'));
  const int h = FOPEN(path, kFileRead);
  ASSERT_GE(h, 5);
  std::string buffer = "0123456789";
  EXPECT_EQ(FREAD(h, buffer, 4), 4);
  EXPECT_EQ(buffer, "rrrr456789");  // read in place, the rest kept
  EXPECT_EQ(FREAD(h, buffer), 10);
  EXPECT_EQ(buffer, std::string(10, 'r'));
  EXPECT_EQ(FTELL(h), 14);
  EXPECT_EQ(FREADSTR(h, 6), "rrrrrr");
  EXPECT_EQ(FTELL(h), 20);
  // Fewer bytes than asked: nothing returned, the error recorded.
  EXPECT_EQ(FREADSTR(h, 512), "");
  EXPECT_EQ(FERROR(), kDosReadFault);
  EXPECT_EQ(FTELL(h), 100);
  EXPECT_EQ(FREAD(h, buffer), 0);
  EXPECT_EQ(FERROR(), 0);
  // Every routine clears the code when it starts.
  EXPECT_EQ(FTELL(4711), -1);
  EXPECT_EQ(FERROR(), kDosInvalidHandle);
  EXPECT_EQ(TABEXPAND("x"), "x");
  EXPECT_EQ(FERROR(), 0);
  for (int bad : {FREADLINE(4711) == "" ? 1 : 0, FADVANCE(4711) == -1 ? 1 : 0, FREWIND(4711) == -1 ? 1 : 0,
                  FBOL(4711) == -1 ? 1 : 0, FLOCATE(4711, "x") == kLocateNotFound ? 1 : 0,
                  FREADSTR(4711, 1) == "" ? 1 : 0, FBOF(4711) ? 0 : 1, FEOF(4711) ? 1 : 0, FTOP(4711) ? 0 : 1}) {
    EXPECT_EQ(bad, 1);
    EXPECT_EQ(FERROR(), kDosInvalidHandle);
  }
  EXPECT_TRUE(FCLOSE(h));
}

TEST(FileLines, FailedReadsAreReported) {
  ScratchDir dir;
  const std::string path = dir.file("BAD.TXT");
  testing::write_file(path, "AB\r\nCD\r\n");
  testing::ShortWriteFileSystem fs;
  set_filesystem(&fs);
  const int h = FOPEN(path, kFileRead);
  ASSERT_GE(h, 5);
  fs.fail_every_read();
  EXPECT_EQ(FREADLINE(h), "");
  EXPECT_EQ(FERROR(), kDosReadFault);
  EXPECT_EQ(FADVANCE(h), -1);
  EXPECT_EQ(FERROR(), kDosReadFault);
  FSEEK(h, 3);
  EXPECT_EQ(FREWIND(h), -1);
  EXPECT_EQ(FERROR(), kDosReadFault);
  EXPECT_EQ(FBOL(h), -1);
  EXPECT_EQ(FERROR(), kDosReadFault);
  EXPECT_EQ(FLOCATE(h, "CD"), kLocateReadFailed);
  EXPECT_EQ(FERROR(), kDosReadFault);
  std::string buffer(4, ' ');
  EXPECT_EQ(FREAD(h, buffer), 0);
  EXPECT_EQ(FERROR(), kDosReadFault);
  EXPECT_EQ(FREADSTR(h, 2), "");
  EXPECT_EQ(FERROR(), kDosReadFault);
  fs.fail_every_read(false);
  FCLOSE(h);
  set_filesystem(nullptr);
}

TEST(FileLines, TabExpansion) {
  EXPECT_EQ(TABEXPAND("ab\tc"), "ab      c");
  EXPECT_EQ(TABEXPAND("ab\tc", 4), "ab  c");
  EXPECT_EQ(TABEXPAND("\t\tx", 3), "      x");
  EXPECT_EQ(TABEXPAND("abcd\t", 4), "abcd    ");  // on a stop: a whole tab width
  EXPECT_EQ(TABEXPAND("a\tb", 0), "a b");          // 0 counts as 1
  EXPECT_EQ(TABEXPAND("a\tb", 500), "a" + std::string(99, ' ') + "b");  // at most 100
  EXPECT_EQ(TABEXPAND(std::string("ab\0\tcd", 6)), "ab");  // ends at character 0
}

// A file of `size` bytes of filler with `text` at `at`.
std::string filler_with(size_t size, size_t at, std::string_view text) {
  std::string bytes(size, '.');
  for (size_t i = 0; i < size; i += 61) bytes[i] = '\n';
  bytes.replace(at, text.size(), text);
  return bytes;
}

TEST(FileLocate, FindsTheTextWhereverThePiecesBreak) {
  ScratchDir dir;
  const std::string path = dir.file("BIG.TXT");
  // Around every 4,096-byte boundary of the first 200 KB, and a text at the very end.
  for (size_t at : {size_t{4094}, size_t{8190}, size_t{65533}, size_t{65536}, size_t{131069}, size_t{199995}}) {
    testing::write_file(path, filler_with(200000, at, "NEEDLE"));
    const int h = FOPEN(path, kFileRead);
    ASSERT_GE(h, 5);
    EXPECT_EQ(FLOCATE(h, "needle", false), static_cast<int64_t>(at)) << at;
    EXPECT_EQ(FTELL(h), static_cast<int64_t>(at)) << at;
    EXPECT_EQ(FERROR(), 0);
    FSEEK(h, static_cast<int64_t>(at) + 1);
    EXPECT_EQ(FLOCATE(h, "needle", false), kLocateNotFound) << at;
    EXPECT_EQ(FTELL(h), static_cast<int64_t>(at) + 1);
    FCLOSE(h);
  }
}

TEST(FileLocate, CaseFollowsTheFlag) {
  ScratchDir dir;
  const std::string path = dir.file("CASE.TXT");
  testing::write_file(path, "xx abc Abc ABC yy");
  const int h = FOPEN(path, kFileRead);
  ASSERT_GE(h, 5);
  struct Case {
    std::string text;
    std::optional<bool> upper;
    int64_t found;
  };
  const Case cases[] = {
      {"ABC", true, 3},                  // letters of the file compared as upper case
      {"abc", true, kLocateNotFound},    // so the text must be given in upper case
      {"abc", false, 3},                 // as lower case
      {"ABC", false, kLocateNotFound},
      {"ABC", std::nullopt, 11},         // as they are
      {"Abc", std::nullopt, 7},
      {"", true, kLocateNotFound},       // nothing to look for
  };
  for (const Case& c : cases) {
    FTOP(h);
    EXPECT_EQ(FLOCATE(h, c.text, c.upper), c.found) << c.text;
    EXPECT_EQ(FTELL(h), c.found >= 0 ? c.found : 0) << c.text;
  }
  // Started after the first occurrence, the search finds the next; from the end nothing.
  FSEEK(h, 4);
  EXPECT_EQ(FLOCATE(h, "ABC", true), 7);
  FBOT(h);
  EXPECT_EQ(FLOCATE(h, "ABC", true), kLocateNotFound);
  FCLOSE(h);
}

class FileLocateKeys : public ScreenTest {};

TEST_F(FileLocateKeys, EscStopsTheSearchAndOtherKeysAreDropped) {
  ScratchDir dir;
  const std::string path = dir.file("KEYS.TXT");
  testing::write_file(path, filler_with(300000, 250000, "FOUND"));
  const int h = FOPEN(path, kFileRead);
  ASSERT_GE(h, 5);
  FSEEK(h, 10);
  KEYBOARD("\x1b");
  EXPECT_EQ(FLOCATE(h, "FOUND", true), kLocateStopped);
  EXPECT_EQ(FTELL(h), 10);  // back where it started
  EXPECT_EQ(typeahead_size(), 0u);  // the Esc was taken
  KEYBOARD("q");
  EXPECT_EQ(FLOCATE(h, "FOUND", true), 250000);
  EXPECT_EQ(typeahead_size(), 0u);
  FCLOSE(h);
}

// Run as root, the check drops to an ordinary user first: root may write any file.
int as_ordinary_user(const std::function<int()>& check) {
  return testing::run_in_child([&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 90;
    return check();
  });
}

TEST(FileHandles, ReadOnlyFileOpensForReadingOnly) {
  ScratchDir dir;
  const std::string path = dir.file("RO.TXT");
  testing::write_file(path, "read only\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(as_ordinary_user([&] {
              if (FOPEN(path) != -1) return 1;  // the default asks for reading and writing
              if (FERROR() != kDosAccessDenied) return 2;
              const int h = FOPEN(path, kFileRead);
              if (h < 5) return 3;
              return FREADLINE(h) == "read only" ? 0 : 4;
            }),
            0);
}

TEST(FileHandles, PositionsPastTwoGigabytes) {
  ScratchDir dir;
  const std::string path = dir.file("SPARSE.TXT");
  const int h = FCREATE(path);
  ASSERT_GE(h, 5);
  // A sparse file: only its last bytes are written.
  constexpr int64_t kFar = 5'000'000'000LL;
  ASSERT_EQ(FSEEK(h, kFar), kFar);
  ASSERT_EQ(FWRITE(h, "one\r\ntwo\r\n"), 10);
  EXPECT_EQ(FSEEK(h, -5, 2), kFar + 5);
  EXPECT_EQ(FREADLINE(h), "two");
  EXPECT_EQ(FREWIND(h), kFar + 4);
  EXPECT_EQ(FREADLINE(h), "two");
  FSEEK(h, kFar + 4);
  // The first search reads 2 bytes, the second 510 from kFar + 2 down; the limit stops it
  // there, in the zero bytes before.
  EXPECT_EQ(FREWIND(h), kFar + 2 - 510);
  FSEEK(h, kFar - 100);
  EXPECT_EQ(FLOCATE(h, "TWO", true), kFar + 5);
  // Through the procedure, as a procedure passes its numbers.
  std::vector<Value> args{Value::number(h), Value::number(static_cast<double>(kFar + 1))};
  EXPECT_EQ(call_procedure("FSEEK", args).num(), static_cast<double>(kFar + 1));
  std::vector<Value> tell{Value::number(h)};
  EXPECT_EQ(call_procedure("FTELL", tell).num(), static_cast<double>(kFar + 1));
  FCLOSE(h);
}

TEST(FileHandles, ProceduresReadIntoTheCallersVariable) {
  ScratchDir dir;
  const std::string path = dir.file("PROC.TXT");
  testing::write_file(path, "one\ttwo\r\n");
  std::vector<Value> open{Value::character(path), Value::number(kFileRead)};
  const double h = call_procedure("FOPEN", open).num();
  ASSERT_GE(h, 5);
  std::vector<Value> read{Value::number(h), Value::character("..")};
  EXPECT_EQ(call_procedure("FREAD", read).num(), 2);
  EXPECT_EQ(read[1].text(), "on");
  std::vector<Value> line{Value::number(h)};
  const Value rest = call_procedure("FREADLINE", line);
  EXPECT_EQ(rest.text(), "e\ttwo");
  std::vector<Value> expand{rest};
  EXPECT_EQ(call_procedure("TABEXPAND", expand).text(), "e       two");
  std::vector<Value> locate{Value::number(h), Value::character("TWO"), Value::logical(true)};
  std::vector<Value> top{Value::number(h)};
  call_procedure("FTOP", top);
  EXPECT_EQ(call_procedure("FLOCATE", locate).num(), 4);
  std::vector<Value> close{Value::number(h)};
  EXPECT_TRUE(call_procedure("FCLOSE", close).boolean());
}

}  // namespace
}  // namespace zirm
