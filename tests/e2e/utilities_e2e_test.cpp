// The database utilities end to end: the real program in a pseudo-terminal, reached from
// "Misc Routines" after the login, working on tables that python-dbf wrote, checked
// afterwards with python-dbfread.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "pty_harness.h"
#include "shell_session.h"
#include "support_lib/code_page_tables.h"

namespace zirm::e2e {
namespace {

namespace fs = std::filesystem;
using testing::run_command;
using testing::write_file;

constexpr int kCost = 15000;  // a few seconds of the program's work, with margin

std::string tool(const std::string& script, const std::string& args) {
  return run_command("/usr/bin/python3 " ZIRM_TEST_TOOLS_DIR "/" + script + " " + args + " 2>&1");
}

void stock(const ScratchDir& dir, int count, const std::string& name = "STOCK.DBF") {
  int status = 0;
  const std::string out =
      run_command("/usr/bin/python3 " ZIRM_TEST_TOOLS_DIR "/dbf_stock.py " + dir.file(name) + " " + std::to_string(count) +
                      " 2>&1",
                  &status);
  ASSERT_EQ(status, 0) << out;
}

// The structure change's working files in the folder: "ZO-..." the structure being
// changed, "ZM-..." the changed table (names of the program's own temporary files).
std::vector<std::string> working_files(const ScratchDir& dir, char kind) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (is_own_temp_name(name) && name[1] == kind) out.push_back(name);
  }
  return out;
}

// The memo file beside a table, whatever the case its writer gave its name.
std::string memo_of(const ScratchDir& dir, const std::string& base) {
  for (const auto& e : fs::directory_iterator(dir.path())) {
    std::string name = e.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == base + ".DBT") return e.path().string();
  }
  return dir.file(base + ".DBT");
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Types a key as a person does: the program has had time to act on it and to show the
// result before the next one.
void press(PtySession& s, std::string_view k) {
  s.type(k);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  wait_quiet(s, 60);
}

PtyOptions with_command_processor(PtyOptions o) {
  o.env["COMSPEC"] = "/bin/sh";
  return o;
}

// The program started in `dir`, past the banner, the login and into the utilities menu.
class Utilities {
 public:
  explicit Utilities(const ScratchDir& dir) : s(with_command_processor(shell(dir))) {}
  explicit Utilities(PtyOptions o) : s(with_command_processor(std::move(o))) {}

  bool open() {
    if (!reach_menu(s)) return false;
    s.type("\x1b");
    if (!wait_bar(s, "Exit")) return false;
    s.type(keys::kUp);
    s.type(keys::kUp);
    if (!wait_bar(s, "Misc Routines")) return false;
    s.type("\r");
    if (!s.wait_for_text(14, "Enter Your Name:")) return fail_with_screen(s, "no login");
    s.type("Bob\r");
    return s.wait_for_text(2, "MISC ROUTINES") || fail_with_screen(s, "no utilities menu");
  }

  // Chooses item n (from 1) of the utilities menu.
  void choose(int n) {
    s.type("\x1b[H");  // Home: the first item
    for (int i = 1; i < n; ++i) s.type(keys::kDown);
    wait_quiet(s);
    s.type("\r");
  }

  // Types the table name into the name field that the operation shows on `row`.
  bool name(const std::string& table, int row = 17) {
    if (!s.wait_for_text(row, "Enter Database Name:")) return fail_with_screen(s, "no name field");
    s.type(table + "\r");
    return true;
  }

  // Leaves the utilities and the program.
  void leave() {
    s.type("\x1b");
    ASSERT_TRUE(wait_bar(s, "Configuration"));
    quit(s);
  }

  bool back_in_menu(int timeout = kCost) {
    return s.wait_for([&] { return s.row_text(23).find("Select Option") != std::string::npos &&
                                   s.row_text(17).find("Enter Database Name") == std::string::npos; },
                      timeout) ||
           fail_with_screen(s, "not back in the menu");
  }

  PtySession s;
};

enum Item { kCreate = 4, kDelete = 5, kList = 9, kPack = 10, kModify = 11, kRecall = 12, kZap = 18 };

TEST(UtilitiesE2E, ReturnToMenuLeavesTheUtilitiesAndTheBarMovesOn) {
  ScratchDir dir;
  Utilities u(dir);
  ASSERT_TRUE(u.open());
  u.choose(13);
  ASSERT_TRUE(wait_bar(u.s, "Configuration"));
  EXPECT_EQ(u.s.row_text(2).find("MISC ROUTINES"), std::string::npos);
  quit(u.s);
}

// CREATE DATABASE of a new table: its name, then each cell's keys (the editor moves on by
// itself), each a little apart, then Ctrl-W; false when the menu does not come back.
bool create_by_keys(Utilities& u, const std::string& name, std::initializer_list<const char*> cells) {
  u.choose(kCreate);
  if (!u.s.wait_for_text(13, "ENTER THE NAME OF THE DATABASE:")) return fail_with_screen(u.s, "no name question");
  u.s.type(name + "\r");
  if (!u.s.wait_for_text(4, "[ CREATE A NEW DATABASE: " + name + ".DBF ]")) return fail_with_screen(u.s, "no editor");
  for (const char* k : cells) press(u.s, k);
  u.s.type("\x17");  // Ctrl-W
  return u.back_in_menu();
}

// The fields of a table as dbfread reads them: "NAME TYPE LENGTH DECIMALS", joined by ";".
std::string fields_read(const std::string& table) {
  return run_command("/usr/bin/python3 -c \"from dbfread import DBF; t = DBF('" + table +
                     "'); print(';'.join('%s %s %d %d' % (f.name, f.type, f.length, f.decimal_count) for f in "
                     "t.fields))\"");
}

TEST(UtilitiesE2E, CreateDatabaseMakesATableTheIndependentReaderOpens) {
  ScratchDir dir;
  Utilities u(dir);
  ASSERT_TRUE(u.open());
  ASSERT_TRUE(create_by_keys(u, "NEWT", {"\r", "NAME\r", "\r", "C", "\r", "20\r",          // NAME C 20
                                         "\r", "QTY\r", "\r", "N", "\r", "6\r", "\r", "2\r",  // QTY N 6 2
                                         "\r", "WHEN\r", "\r", "D"}));                       // WHEN D
  const std::string dump = tool("dbf_dump.py", dir.file("NEWT.DBF"));
  EXPECT_EQ(dump, "count=0\n");
  EXPECT_EQ(fields_read(dir.file("NEWT.DBF")), "NAME C 20 0;QTY N 6 2;WHEN D 8 0\n");
  u.leave();
}

TEST(UtilitiesE2E, ModifyRenamesAndWidensKeepingEveryOtherValueMarkAndMemo) {
  ScratchDir dir;
  stock(dir, 60);
  write_file(dir.file("STOCK.NTX"), std::string(2048, 'i'));
  const std::string before = tool("dbf_dump.py", dir.file("STOCK.DBF"));
  Utilities u(dir);
  ASSERT_TRUE(u.open());
  u.choose(kModify);
  ASSERT_TRUE(u.name("stock"));
  ASSERT_TRUE(u.s.wait_for_text(4, "[ MODIFY STRUCTURE:")) << u.s.screen_text();
  for (const char* k : {"\r", "ITEM\r", keys::kDown.data(), "\x1b[C", "\r", "8\r"}) press(u.s, k);
  u.s.type("\x17");
  ASSERT_TRUE(u.back_in_menu());
  // The menu's bottom rows show through beside the structure box while the records are
  // copied and the new files take the table's names: done once the box is gone.
  ASSERT_TRUE(u.s.wait_for([&] { return u.s.row_text(4).find("[ MODIFY STRUCTURE:") == std::string::npos; }, kCost))
      << u.s.screen_text();
  const std::string after = tool("dbf_dump.py", dir.file("STOCK.DBF"));
  // Field by field: NAME's values are gone (ITEM is blank), everything else is kept.
  std::vector<std::string> expected = lines_of(before);
  for (std::string& line : expected) {
    const size_t name = line.find("NAME='");
    if (name == std::string::npos) continue;
    const size_t end = line.find('\t', name);
    line.replace(name, end - name, "ITEM=''");
  }
  std::vector<std::string> got = lines_of(after);
  // A memo field pointing to an empty memo and a blank one both hold the empty text; the
  // reader shows one as '' and the other as None.
  for (auto* lines : {&got, &expected}) {
    for (std::string& line : *lines) {
      const size_t none = line.find("NOTES=None");
      if (none != std::string::npos) line.replace(none, 10, "NOTES=''");
    }
  }
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << i;
  EXPECT_EQ(read_file(dir.file("STOCK.NTX")), std::string(2048, 'i'));
  for (const char* gone : {"STOCK.DBF.swap", "STOCK.DBF.memo"}) EXPECT_FALSE(fs::exists(dir.file(gone))) << gone;
  EXPECT_TRUE(working_files(dir, 'O').empty());
  EXPECT_TRUE(working_files(dir, 'M').empty());
  u.leave();
}

TEST(UtilitiesE2E, AChangeThatCannotConvertStopsOnTheErrorScreenAndChangesNothing) {
  struct Case {
    std::vector<std::string> keys;
    const char* error;
  } cases[] = {
      {{keys::kDown.data(), "\x1b[C", "\r", "C"}, "type mismatch"},
      {{keys::kDown.data(), "\x1b[C", "\x1b[C", "\r", "4\r"}, "field numeric overflow"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    stock(dir, 30);
    const std::string table = dir.file("STOCK.DBF");
    // Record 19 holds 19.5: set it to 123.45, which no longer fits N 4 2.
    set_field(table, 18, "QTY", "123.45");
    const std::string before = read_file(table);
    const std::string memo = read_file(memo_of(dir, "STOCK"));
    Utilities u(dir);
    ASSERT_TRUE(u.open());
    u.choose(kModify);
    ASSERT_TRUE(u.name("STOCK"));
    ASSERT_TRUE(u.s.wait_for_text(4, "[ MODIFY STRUCTURE:")) << u.s.screen_text();
    for (const std::string& k : c.keys) press(u.s, k);
    u.s.type("\x17");
    ASSERT_TRUE(u.s.wait_for_text(9, c.error, kCost)) << u.s.screen_text();
    EXPECT_EQ(read_file(table), before) << c.error;
    EXPECT_EQ(read_file(memo_of(dir, "STOCK")), memo) << c.error;
    EXPECT_EQ(working_files(dir, 'O').size(), 1u) << c.error;
    EXPECT_FALSE(working_files(dir, 'M').empty()) << c.error;
    ASSERT_TRUE(u.s.wait_for_text(11, "Press any key to continue... <BREAK>"));
    u.s.type(" ");
    ASSERT_TRUE(u.s.wait_for_text(24, "An Error has occurred...", kCost)) << u.s.screen_text();
    u.s.send_signal(SIGTERM);
    u.s.wait_exit();
  }
}

TEST(UtilitiesE2E, ListFieldsToFileWritesOutTxt) {
  ScratchDir dir;
  stock(dir, 12);
  Utilities u(dir);
  ASSERT_TRUE(u.open());
  u.choose(kList);
  ASSERT_TRUE(u.name("STOCK"));
  ASSERT_TRUE(u.s.wait_for_text(13, "Enter Filter:"));
  u.s.type("QTY > 10\r");
  ASSERT_TRUE(u.s.wait_for_text(2, "PICK THE FIELDS"));
  for (const char* k : {keys::kDown.data(), keys::kDown.data(), "\r", keys::kDown.data(), "\r", "\x1b"}) press(u.s, k);
  ASSERT_TRUE(u.s.wait_for_text(10, "Do you want to print the list"));
  u.s.type("F");
  ASSERT_TRUE(u.s.wait_for_text(11, "Enter File Name:"));
  u.s.type("OUT\r");
  ASSERT_TRUE(u.back_in_menu());
  std::string expected = "NAME                  QTY   \r\n\r\n";
  for (int i = 10; i <= 12; ++i) {
    char qty[16];
    std::snprintf(qty, sizeof qty, "%6.2f", (i % 20) + 0.5);
    std::string name = "ITEM " + std::to_string(i);
    name.resize(20, ' ');
    expected += name + "  " + qty + "  \r\n";
  }
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), expected);
  u.leave();
}

TEST(UtilitiesE2E, ALengthRefusedAndTypedAgainIsTakenAsTyped) {
  ScratchDir dir;
  Utilities u(dir);
  ASSERT_TRUE(u.open());
  // The length 0 is refused with a tone; the first digit typed after it clears the field
  // again, so that 20 is 20 and not 200.
  ASSERT_TRUE(create_by_keys(u, "TENS", {"\r", "NAME\r", "\r", "C", "\r", "0\r", "20\r"}));
  EXPECT_EQ(fields_read(dir.file("TENS.DBF")), "NAME C 20 0\n");
  u.leave();
}

TEST(UtilitiesE2E, ListFieldsOnTheScreenKeepsEveryValueUnderItsHeading) {
  ScratchDir dir;
  ASSERT_EQ(tool("dbf_write.py", dir.file("FLAGS.DBF")), "");  // OK L among its fields
  Utilities u(dir);
  ASSERT_TRUE(u.open());
  u.choose(kList);
  ASSERT_TRUE(u.name("FLAGS"));
  ASSERT_TRUE(u.s.wait_for_text(13, "Enter Filter:"));
  u.s.type("\r");
  ASSERT_TRUE(u.s.wait_for_text(2, "PICK THE FIELDS"));
  // OK (a logical field), then NAME after it.
  for (int i = 0; i < 5; ++i) press(u.s, keys::kDown);
  press(u.s, "\r");
  for (int i = 0; i < 3; ++i) press(u.s, keys::kUp);
  press(u.s, "\r");
  press(u.s, "\x1b");
  ASSERT_TRUE(u.s.wait_for_text(10, "Do you want to print the list"));
  u.s.type("\r");  // SCREEN
  ASSERT_TRUE(u.s.wait_for([&] { return u.s.screen_text().find("PRESS ANY KEY TO CONTINUE") != std::string::npos; }))
      << u.s.screen_text();
  // The logical column is three wide, like its heading: NAME's values stand under it.
  EXPECT_EQ(u.s.row_text(1), "OK   NAME") << u.s.screen_text();
  EXPECT_EQ(u.s.row_text(3), "T    ALPHA") << u.s.screen_text();
  EXPECT_EQ(u.s.row_text(4).substr(1, 5), "    B") << u.s.screen_text();
  u.s.type(" ");
  ASSERT_TRUE(u.back_in_menu());
  u.leave();
}

// The records that dbfread reads as marked, and how many it reads.
std::string marked(const std::string& dump) {
  std::string out;
  for (const std::string& line : lines_of(dump)) {
    if (line.rfind("*", 0) == 0) out += line.substr(1, line.find('\t') - 1) + ";";
  }
  return out;
}

std::string expected_marks(int count, bool (*marked_after)(int)) {
  std::vector<int> live, dead;
  for (int i = 1; i <= count; ++i) (marked_after(i) ? dead : live).push_back(i);
  std::string out;
  for (int i : dead) out += "NAME='ITEM " + std::to_string(i) + "';";
  return out;
}

TEST(UtilitiesE2E, DeleteRecallPackAndZapOnAThousandRecords) {
  ScratchDir dir;
  stock(dir, 1000);
  Utilities u(dir);
  ASSERT_TRUE(u.open());
  const auto by_condition = [&](int item, const char* condition) {
    u.choose(item);
    ASSERT_TRUE(u.name("STOCK"));
    ASSERT_TRUE(u.s.wait_for_text(18, "Records For Condition:")) << u.s.screen_text();
    u.s.type(std::string(condition) + "\r");
    ASSERT_TRUE(u.s.wait_for_text(22, "Press any key to continue...", kCost)) << u.s.screen_text();
    u.s.type(" ");
    ASSERT_TRUE(u.back_in_menu());
  };
  by_condition(kDelete, "QTY > 10");
  EXPECT_EQ(marked(tool("dbf_dump.py", dir.file("STOCK.DBF"))),
            expected_marks(1000, [](int i) { return i % 7 == 0 || (i % 20) + 0.5 > 10; }));
  by_condition(kRecall, "QTY > 10");
  EXPECT_EQ(marked(tool("dbf_dump.py", dir.file("STOCK.DBF"))),
            expected_marks(1000, [](int i) { return i % 7 == 0 && (i % 20) + 0.5 <= 10; }));

  by_condition(kDelete, "QTY > 10");
  const std::vector<std::string> before = lines_of(tool("dbf_dump.py", dir.file("STOCK.DBF")));
  u.choose(kPack);
  ASSERT_TRUE(u.name("STOCK"));
  ASSERT_TRUE(u.s.wait_for_text(14, "Are you sure you want to PACK"));
  u.s.type("Y");
  ASSERT_TRUE(u.back_in_menu());
  // Exactly the unmarked records, in order, with their memos.
  std::vector<std::string> kept;
  for (const std::string& line : before) {
    if (line.rfind(" ", 0) == 0) kept.push_back(line);
  }
  kept.push_back("count=" + std::to_string(kept.size()));
  EXPECT_EQ(lines_of(tool("dbf_dump.py", dir.file("STOCK.DBF"))), kept);

  u.choose(kZap);
  ASSERT_TRUE(u.name("STOCK"));
  ASSERT_TRUE(u.s.wait_for_text(14, "Are you sure you want to ZAP"));
  u.s.type("Y");
  ASSERT_TRUE(u.back_in_menu());
  EXPECT_EQ(tool("dbf_dump.py", dir.file("STOCK.DBF")), "count=0\n");
  EXPECT_EQ(fs::file_size(memo_of(dir, "STOCK")), 512u);
  u.leave();
}

// Another process at the table, following the same conventions as the program: a read
// lock on the sharing byte for a shared open, write locks at 1,000,000,000 + n for the
// lock of record n.
class OtherStation {
 public:
  explicit OtherStation(const std::string& path) : fd_(::open(path.c_str(), O_RDWR)) { lock(F_RDLCK, 2000000016); }
  ~OtherStation() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool lock(short type, long offset) {
    struct flock l = {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = offset;
    l.l_len = 1;
    return ::fcntl(fd_, F_OFD_SETLK, &l) == 0;
  }
  void write(long offset, const std::string& bytes) { ::pwrite(fd_, bytes.data(), bytes.size(), offset); }

 private:
  int fd_;
};

TEST(UtilitiesE2E, DeleteWaitsForARecordAnotherProcessHoldsAndKeepsWhatItWrote) {
  ScratchDir dir;
  stock(dir, 40);
  const std::string table = dir.file("STOCK.DBF");
  const std::string b = read_file(table);
  const long header = static_cast<long>(le(b, 8, 2)), length = static_cast<long>(le(b, 10, 2));
  Utilities u(dir);
  ASSERT_TRUE(u.open());
  std::thread holder;
  {
    // Record 12 (12.5, above 10) is locked elsewhere while the delete runs.
    auto other = std::make_shared<OtherStation>(table);
    ASSERT_TRUE(other->lock(F_WRLCK, 1000000000 + 12));
    u.choose(kDelete);
    ASSERT_TRUE(u.name("STOCK"));
    ASSERT_TRUE(u.s.wait_for_text(18, "Records For Condition:"));
    u.s.type("QTY > 10\r");
    ASSERT_TRUE(u.s.wait_for_text(24, "Waiting for record 12", kCost)) << u.s.screen_text();
    // The count shows only the records changed so far: those above 10 before record 12
    // that were not marked already (10.5 and 11.5: records 10 and 11).
    EXPECT_NE(u.s.row_text(21).find("Number of Records Deleted:          2"), std::string::npos)
        << u.s.row_text(21);
    other->write(header + 11 * length + 1, "CHANGED ELSEWHERE   ");
    other.reset();
  }
  ASSERT_TRUE(u.s.wait_for_text(22, "Press any key to continue...", kCost)) << u.s.screen_text();
  EXPECT_EQ(u.s.row_text(24).find("Waiting for record"), std::string::npos);
  u.s.type(" ");
  ASSERT_TRUE(u.back_in_menu());
  EXPECT_EQ(field_values(table, "NAME")[11], "CHANGED ELSEWHERE   ");
  const std::string dump = tool("dbf_dump.py", table);
  EXPECT_NE(dump.find("*NAME='CHANGED ELSEWHERE'"), std::string::npos);
  u.leave();
}

TEST(UtilitiesE2E, PackAndZapOnATableAnotherProcessHasOpenChangeNothing) {
  ScratchDir dir;
  stock(dir, 40);
  const std::string table = dir.file("STOCK.DBF");
  const std::string before = read_file(table);
  const std::string memo = read_file(memo_of(dir, "STOCK"));
  Utilities u(dir);
  ASSERT_TRUE(u.open());
  OtherStation other(table);
  for (const Item item : {kPack, kZap}) {
    u.choose(item);
    ASSERT_TRUE(u.name("STOCK"));
    ASSERT_TRUE(u.s.wait_for_text(14, "Are you sure you want to"));
    u.s.type("Y");
    ASSERT_TRUE(u.s.wait_for_text(15, "Count Down: 3", kCost)) << u.s.screen_text();
    ASSERT_TRUE(u.s.wait_for_text(15, "Count Down: 1", kCost)) << u.s.screen_text();
    ASSERT_TRUE(u.s.wait_for_text(24, "Someone using DATABASE: STOCK EXCLUSIVELY!!!", kCost)) << u.s.screen_text();
    u.s.type(" ");
    ASSERT_TRUE(u.back_in_menu());
  }
  EXPECT_EQ(read_file(table), before);
  EXPECT_EQ(read_file(memo_of(dir, "STOCK")), memo);
  u.leave();
}

TEST(UtilitiesE2E, BadInputNeverOpensOrWritesWhatIsNoTable) {
  ScratchDir dir;
  stock(dir, 5, "CAT.DBF");
  stock(dir, 5, "DOG.DBF");
  write_file(dir.file("NOTES.DBF"), "This is a text file, not a table.\n");
  std::string v57 = read_file(dir.file("CAT.DBF"));
  v57[0] = 57;
  write_file(dir.file("V57.DBF"), v57);
  write_file(dir.file("SHORT.DBF"), std::string("\x03\x1a\x0c\x0d", 4));
  fs::create_directory(dir.file("FOLDER.DBF"));
  Utilities u(dir);
  ASSERT_TRUE(u.open());

  // A mask lists the matching tables only.
  u.choose(kPack);
  ASSERT_TRUE(u.name("C*.DBF"));
  ASSERT_TRUE(u.s.wait_for_text(4, "PICK A DATABASE")) << u.s.screen_text();
  EXPECT_TRUE(u.s.wait_for_text(7, "CAT.DBF")) << u.s.screen_text();
  EXPECT_EQ(u.s.screen_text().find("DOG.DBF"), std::string::npos);
  u.s.type("\x1b");
  ASSERT_TRUE(u.back_in_menu());

  // A name that matches nothing keeps the user in the field, as typed; a directory is no
  // file and no table, so its name matches nothing either.
  for (const char* name : {"NOSUCH", "FOLDER"}) {
    u.choose(kPack);
    ASSERT_TRUE(u.name(name));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    wait_quiet(u.s, 200);
    EXPECT_NE(u.s.row_text(17).find(name), std::string::npos) << name;
    EXPECT_EQ(u.s.screen_text().find("Are you sure"), std::string::npos) << name;
    u.s.type("\x1b");
    ASSERT_TRUE(u.back_in_menu()) << name;
  }

  // Files that are no table and tables whose header the table service refuses: back to
  // the menu without a message, nothing written.
  for (const char* name : {"NOTES", "V57", "SHORT"}) {
    for (const Item item : {kModify, kDelete, kList}) {
      u.choose(item);
      ASSERT_TRUE(u.name(name));
      ASSERT_TRUE(u.back_in_menu()) << name;
      EXPECT_EQ(u.s.screen_text().find("Someone"), std::string::npos) << name;
    }
  }
  EXPECT_EQ(read_file(dir.file("NOTES.DBF")), "This is a text file, not a table.\n");
  EXPECT_EQ(read_file(dir.file("V57.DBF")), v57);
  EXPECT_EQ(read_file(dir.file("SHORT.DBF")), std::string("\x03\x1a\x0c\x0d", 4));
  EXPECT_TRUE(fs::is_directory(dir.file("FOLDER.DBF")));
  EXPECT_TRUE(working_files(dir, 'M').empty());
  u.leave();
}

// The copy, append, sort and index tools, the browse, the editor and the file tools ---------

namespace more {

enum Item { kAppend = 1, kBrowse = 2, kCopy = 3, kErase = 6, kIndex = 8, kRun = 14, kEditor = 15, kSort = 16, kType = 17 };

constexpr const char* kHome = "\x1b[H";
constexpr const char* kRight = "\x1b[C";
constexpr const char* kCtrlY = "\x19";
constexpr const char* kCtrlW = "\x17";

// A table file read straight from its bytes, as the format lays it out.
struct RawTable {
  struct Field {
    std::string name;
    char type;
    unsigned offset;  // in the record, after the deleted mark
    unsigned width;
  };
  std::vector<Field> fields;
  std::vector<std::string> records;  // whole images, deleted mark first

  explicit RawTable(const std::string& path) {
    const std::string b = read_file(path);
    const unsigned count = le(b, 4, 4), header = le(b, 8, 2), length = le(b, 10, 2);
    unsigned offset = 1;
    for (size_t at = 32; at + 32 <= header && b[at] != '\r'; at += 32) {
      Field f{std::string(b.c_str() + at), b[at + 11], offset, static_cast<unsigned char>(b[at + 16])};
      offset += f.width;
      fields.push_back(f);
    }
    for (unsigned r = 0; r < count; ++r) records.push_back(b.substr(header + r * length, length));
  }
  std::string stored(size_t record, const std::string& field) const {
    for (const Field& f : fields) {
      if (f.name == field) return records[record].substr(f.offset, f.width);
    }
    return {};
  }
  // Record numbers (from 1) in the order of a field's stored bytes, equal keys in record
  // order.
  std::vector<unsigned> order_by(const std::string& field) const {
    std::vector<unsigned> order;
    for (unsigned r = 1; r <= records.size(); ++r) order.push_back(r);
    std::stable_sort(order.begin(), order.end(),
                     [&](unsigned a, unsigned b) { return stored(a - 1, field) < stored(b - 1, field); });
    return order;
  }
};

// The SDF and DELIMITED lines the rules give for a record, its memo fields left blank
// (SDF) or empty (DELIMITED).
std::string sdf_line(const RawTable& t, size_t r) {
  std::string line;
  for (const auto& f : t.fields) line += f.type == 'M' ? std::string(f.width, ' ') : t.stored(r, f.name);
  return line + "\r\n";
}
std::string delimited_line(const RawTable& t, size_t r) {
  std::string line;
  for (size_t i = 0; i < t.fields.size(); ++i) {
    const auto& f = t.fields[i];
    if (i > 0) line += ",";
    std::string v = t.stored(r, f.name);
    if (f.type == 'C') {
      line += "\"" + v.substr(0, v.find_last_not_of(' ') + 1) + "\"";
    } else if (f.type != 'M') {
      const size_t first = v.find_first_not_of(' ');
      line += first == std::string::npos ? "" : v.substr(first);
    }
  }
  return line + "\r\n";
}

// Walks an index file page by page from its root, as the file format lays it out, and
// gives the (record, key) pairs in the order of the tree.
std::vector<std::pair<unsigned, std::string>> walk_ntx(const std::string& path) {
  const std::string b = read_file(path);
  const unsigned key_size = le(b, 14, 2);
  std::vector<std::pair<unsigned, std::string>> out;
  std::function<void(unsigned)> page = [&](unsigned at) {
    if (at == 0 || at + 1024 > b.size()) return;
    const unsigned n = le(b, at, 2);
    for (unsigned i = 0; i <= n; ++i) {
      const unsigned entry = at + le(b, at + 2 + 2 * i, 2);
      page(le(b, entry, 4));
      if (i < n) out.emplace_back(le(b, entry + 4, 4), b.substr(entry + 8, key_size));
    }
  };
  page(le(b, 4, 4));
  return out;
}

// The dump of the independent reader, line by line, with the memo field of every line
// left out (an empty memo shows as '' or None) and the deleted mark dropped when asked.
std::vector<std::string> records_of(const std::string& dump, bool keep_marks = true) {
  std::vector<std::string> out;
  for (std::string line : lines_of(dump)) {
    if (line.rfind("count=", 0) == 0) continue;
    const size_t notes = line.find("\tNOTES=");
    if (notes != std::string::npos) line.erase(notes);
    if (!keep_marks) line[0] = ' ';
    out.push_back(line);
  }
  return out;
}

// Until the panel whose title stands on row 16 (SORT, INDEX) is gone: the operation ended.
bool panel_gone(Utilities& u, const char* title) {
  return u.s.wait_for([&] { return u.s.row_text(16).find(title) == std::string::npos; }, kCost) ||
         fail_with_screen(u.s, title);
}

std::string name_in(const std::string& line) {
  const size_t at = line.find("NAME='");
  return line.substr(at + 6, line.find('\'', at + 6) - at - 6);
}

// Chooses the operation and types the table name at the question of row 3 (copy, append).
bool from_table(Utilities& u, int item, const char* question, const std::string& table) {
  u.choose(item);
  if (!u.s.wait_for_text(3, question)) return fail_with_screen(u.s, question);
  u.s.type(table + "\r");
  return true;
}

// COPY of STOCK: the kind (the number of Right keys), the target, and the condition when
// one is asked.
bool copy_stock(Utilities& u, int rights, const std::string& target, const char* condition) {
  if (!from_table(u, kCopy, "Enter Database Name To COPY FROM:", "STOCK")) return false;
  if (!u.s.wait_for_text(8, "Type of Copy To:")) return fail_with_screen(u.s, "no kinds");
  for (int i = 0; i < rights; ++i) u.s.type(kRight);
  u.s.type("\r");
  if (!u.s.wait_for_text(10, "Name To Copy Data TO:")) return fail_with_screen(u.s, "no target");
  u.s.type(target + "\r");
  if (condition) {
    if (!u.s.wait_for_text(12, "Enter Condition:")) return fail_with_screen(u.s, "no condition");
    u.s.type(std::string(condition) + "\r");
  }
  return true;
}

bool append_into(Utilities& u, const std::string& table, int rights, const std::string& source, int added) {
  if (!from_table(u, kAppend, "Enter Database Name To Append Data Into:", table)) return false;
  if (!u.s.wait_for_text(8, "Type of Append:")) return fail_with_screen(u.s, "no kinds");
  for (int i = 0; i < rights; ++i) u.s.type(kRight);
  u.s.type("\r");
  if (!u.s.wait_for_text(10, "Name To Append Data FROM:")) return fail_with_screen(u.s, "no source");
  u.s.type(source + "\r");
  const std::string told = "There Were " + std::to_string(added) + " Records Appended Into " + table;
  if (!u.s.wait_for_text(15, told, kCost)) return fail_with_screen(u.s, told.c_str());
  u.s.type(" ");
  return u.back_in_menu();
}

TEST(UtilitiesE2E, IndexCopyToTableSdfAndDelimitedAndAppendTheTextsBack) {
  ScratchDir dir;
  stock(dir, 60);
  Utilities u(dir);
  ASSERT_TRUE(u.open());

  // INDEX A DATABASE on NAME under the proposed name; no message after it.
  u.choose(kIndex);
  ASSERT_TRUE(u.name("STOCK"));
  ASSERT_TRUE(u.s.wait_for_text(17, "Enter Name of Index File:  STOCK.NTX")) << u.s.screen_text();
  u.s.type("\r");
  ASSERT_TRUE(u.s.wait_for_text(18, "Enter the Key Expression:"));
  u.s.type("name\r");
  ASSERT_TRUE(panel_gone(u, "[ INDEX A DATABASE ]"));
  ASSERT_TRUE(u.back_in_menu());
  const RawTable source(dir.file("STOCK.DBF"));
  const std::vector<unsigned> order = source.order_by("NAME");
  const auto walked = walk_ntx(dir.file("STOCK.NTX"));
  ASSERT_EQ(walked.size(), source.records.size());
  std::vector<unsigned> seen;
  for (size_t i = 0; i < walked.size(); ++i) {
    EXPECT_EQ(walked[i].second, source.stored(walked[i].first - 1, "NAME")) << i;
    if (i > 0) {
      EXPECT_LE(walked[i - 1].second, walked[i].second) << i;
    }
    seen.push_back(walked[i].first);
  }
  std::sort(seen.begin(), seen.end());
  for (unsigned r = 1; r <= seen.size(); ++r) EXPECT_EQ(seen[r - 1], r);

  // A Standard copy with a condition: exactly the matching records, marks and memos kept.
  ASSERT_TRUE(copy_stock(u, 0, "HIGH", "QTY > 10"));
  ASSERT_TRUE(u.s.wait_for_text(21, "Press any key to continue...", kCost)) << u.s.screen_text();
  EXPECT_NE(u.s.row_text(20).find("Number of records copied:         30"), std::string::npos) << u.s.row_text(20);
  u.s.type(" ");
  ASSERT_TRUE(u.back_in_menu());
  std::vector<std::string> expected;
  for (const std::string& line : lines_of(tool("dbf_dump.py", dir.file("STOCK.DBF")))) {
    const size_t qty = line.find("QTY=");
    if (qty != std::string::npos && std::stod(line.substr(qty + 4)) > 10) expected.push_back(line);
  }
  std::vector<std::string> got;
  for (const std::string& line : lines_of(tool("dbf_dump.py", dir.file("HIGH.DBF")))) {
    if (line.rfind("count=", 0) != 0) got.push_back(line);
  }
  for (auto* lines : {&got, &expected}) {
    for (std::string& line : *lines) {
      const size_t none = line.find("NOTES=None");
      if (none != std::string::npos) line.replace(none, 10, "NOTES=''");
    }
    std::sort(lines->begin(), lines->end());
  }
  EXPECT_EQ(got, expected);

  // SDF and DELIMITED: every record in the index order, deleted ones too, without marks.
  ASSERT_TRUE(copy_stock(u, 1, "OUT", ""));
  ASSERT_TRUE(u.back_in_menu());
  ASSERT_TRUE(copy_stock(u, 2, "OUT2", ""));
  ASSERT_TRUE(u.back_in_menu());
  std::string sdf, delimited;
  for (const unsigned r : order) {
    sdf += sdf_line(source, r - 1);
    delimited += delimited_line(source, r - 1);
  }
  EXPECT_EQ(read_file(dir.file("OUT.TXT")), sdf + "\x1a");
  EXPECT_EQ(read_file(dir.file("OUT2.TXT")), delimited + "\x1a");

  // Back into empty copies of the structure: the same records, no marks, blank memos.
  ASSERT_TRUE(copy_stock(u, 3, "EMPTY", nullptr));
  ASSERT_TRUE(u.back_in_menu());
  ASSERT_TRUE(copy_stock(u, 3, "EMPTY2", nullptr));
  ASSERT_TRUE(u.back_in_menu());
  EXPECT_EQ(tool("dbf_dump.py", dir.file("EMPTY.DBF")), "count=0\n");
  ASSERT_TRUE(append_into(u, "EMPTY", 1, "OUT.TXT", 60));
  ASSERT_TRUE(append_into(u, "EMPTY2", 2, "OUT2.TXT", 60));
  std::vector<std::string> in_order = records_of(tool("dbf_dump.py", dir.file("STOCK.DBF")), false);
  std::stable_sort(in_order.begin(), in_order.end(),
                   [](const std::string& a, const std::string& b) { return name_in(a) < name_in(b); });
  for (const char* table : {"EMPTY.DBF", "EMPTY2.DBF"}) {
    const std::string dump = tool("dbf_dump.py", dir.file(table));
    EXPECT_EQ(records_of(dump), in_order) << table;
    EXPECT_EQ(dump.find("NOTES='"), std::string::npos) << table;  // every memo blank
  }
  u.leave();
}

TEST(UtilitiesE2E, SortOnOneFieldGivesTheKeyOrderAndTwoFieldsAreRefused) {
  ScratchDir dir;
  stock(dir, 80);
  Utilities u(dir);
  ASSERT_TRUE(u.open());
  u.choose(kSort);
  ASSERT_TRUE(u.name("STOCK"));
  ASSERT_TRUE(u.s.wait_for_text(18, "Enter Name of Sorted File:"));
  u.s.type("\r");  // the proposed name, the source's own: refused
  press(u.s, kHome);
  u.s.type(std::string(kCtrlY) + "BYQTY\r");
  ASSERT_TRUE(u.s.wait_for_text(19, "Enter the Key Expression:"));
  u.s.type("QTY,NAME\r");
  press(u.s, kHome);
  EXPECT_NE(u.s.row_text(19).find("Enter the Key Expression:"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.file("BYQTY.DBF")));
  u.s.type(std::string(kCtrlY) + "QTY\r");
  ASSERT_TRUE(panel_gone(u, "[ SORT A DATABASE ]"));
  ASSERT_TRUE(u.back_in_menu());
  const RawTable sorted(dir.file("BYQTY.DBF"));
  ASSERT_EQ(sorted.records.size(), 80u);
  for (size_t r = 1; r < sorted.records.size(); ++r) {
    EXPECT_LE(sorted.stored(r - 1, "QTY"), sorted.stored(r, "QTY")) << r;
  }
  // The same records as the source, marks and memos included.
  std::vector<std::string> before = lines_of(tool("dbf_dump.py", dir.file("STOCK.DBF")));
  std::vector<std::string> after = lines_of(tool("dbf_dump.py", dir.file("BYQTY.DBF")));
  for (auto* lines : {&before, &after}) {
    std::sort(lines->begin(), lines->end());
    for (std::string& line : *lines) {
      const size_t none = line.find("NOTES=None");
      if (none != std::string::npos) line.replace(none, 10, "NOTES=''");
    }
  }
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i]) << i;
  u.leave();
}

TEST(UtilitiesE2E, SortRefusesTheNameOfAnExistingTableInAnyCase) {
  ScratchDir dir;
  stock(dir, 30);
  stock(dir, 5, "SORTED.DBF");
  const std::string table = read_file(dir.file("SORTED.DBF"));
  const std::string memo = read_file(memo_of(dir, "SORTED"));
  Utilities u(dir);
  ASSERT_TRUE(u.open());
  u.choose(kSort);
  ASSERT_TRUE(u.name("STOCK"));
  ASSERT_TRUE(u.s.wait_for_text(18, "Enter Name of Sorted File:"));
  for (const char* typed : {"sorted", "Sorted.Dbf"}) {
    press(u.s, kHome);
    u.s.type(std::string(kCtrlY) + typed + "\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    wait_quiet(u.s, 200);
    const bool asked_key = u.s.row_text(19).find("Enter the Key Expression:") != std::string::npos;
    EXPECT_FALSE(asked_key) << typed;
    if (asked_key) u.s.type("QTY\r");  // what the operator goes on to type
    if (asked_key) break;
  }
  u.s.type("\x1b");
  ASSERT_TRUE(panel_gone(u, "[ SORT A DATABASE ]"));
  ASSERT_TRUE(u.back_in_menu());
  EXPECT_EQ(read_file(dir.file("SORTED.DBF")), table);
  EXPECT_EQ(read_file(memo_of(dir, "SORTED")), memo);
  EXPECT_NE(tool("dbf_dump.py", dir.file("SORTED.DBF")).find("count=5\n"), std::string::npos);
  u.leave();
}

TEST(UtilitiesE2E, APickerCutsALongNameToItsColumnAndUsesItWhole) {
  ScratchDir dir;
  stock(dir, 4, "storms_xyz_feature.dbf");
  stock(dir, 2, "A.DBF");
  Utilities u(dir);
  ASSERT_TRUE(u.open());
  u.choose(kSort);
  ASSERT_TRUE(u.name(""));  // nothing typed: the picker
  ASSERT_TRUE(u.s.wait_for_text(4, "[ PICK A DATABASE ]")) << u.s.screen_text();
  ASSERT_TRUE(wait_quiet(u.s));
  // The folder's own tables are listed too; the long name comes last (lower case).
  int row = 7;
  while (row < 22 && u.s.row_text(row).find("storms_xyz_\u00bb  \u2502") == std::string::npos) ++row;
  ASSERT_LT(row, 22) << u.s.screen_text();
  for (int r = 7; r <= row; ++r) {
    EXPECT_EQ(u.s.cell(r, 25).ch, U'\u2502') << r;
    EXPECT_EQ(u.s.cell(r, 38).ch, U'\u2502') << r;
  }
  for (int r = 7; r < row; ++r) u.s.type(keys::kDown);
  u.s.type("\r");
  // The table is opened by its whole name: the sort asks for the sorted file's name.
  ASSERT_TRUE(u.s.wait_for_text(18, "Enter Name of Sorted File:")) << u.s.screen_text();
  u.s.type("\x1b");
  ASSERT_TRUE(panel_gone(u, "[ SORT A DATABASE ]"));
  ASSERT_TRUE(u.back_in_menu());
  u.leave();
}

TEST(UtilitiesE2E, RunClearsTheScreenFirstAndPromptsInRblink) {
  ScratchDir dir;
  Utilities u(dir);
  ASSERT_TRUE(u.open());
  for (const char* word : {"FIRST-COMMAND", "SECOND-COMMAND"}) {
    u.choose(kRun);
    ASSERT_TRUE(u.s.wait_for_text(13, "RUN"));
    u.s.type(std::string("echo ") + word + "\r");
    ASSERT_TRUE(u.s.wait_for([&] { return u.s.screen_text().find("PRESS ANY KEY TO CONTINUE") != std::string::npos; },
                             kCost))
        << u.s.screen_text();
    ASSERT_TRUE(wait_quiet(u.s));
    // The command's output alone on a cleared screen, the prompt on the line after it.
    EXPECT_EQ(u.s.row_text(0), word) << u.s.screen_text();
    EXPECT_EQ(u.s.row_text(2), " PRESS ANY KEY TO CONTINUE") << u.s.screen_text();
    EXPECT_EQ(u.s.screen_text().find(word == std::string("SECOND-COMMAND") ? "FIRST-COMMAND" : "SECOND"),
              std::string::npos)
        << u.s.screen_text();
    // RBLINK: bright red, blinking.
    const ScreenCell p = u.s.cell(2, 1);
    EXPECT_TRUE(p.blink);
    EXPECT_TRUE(p.fg == 1 || p.fg == 9) << p.fg;
    u.s.type(" ");
    ASSERT_TRUE(u.back_in_menu());
  }
  u.leave();
}

TEST(UtilitiesE2E, BrowseEditsACellAMemoAndAWholeRecord) {
  ScratchDir dir;
  stock(dir, 10);
  Utilities u(dir);
  ASSERT_TRUE(u.open());
  u.choose(kBrowse);
  ASSERT_TRUE(u.name("STOCK"));
  ASSERT_TRUE(u.s.wait_for_text(1, "[ BROWSE STOCK ]")) << u.s.screen_text();
  ASSERT_TRUE(u.s.wait_for_text(22, "Esc(EXIT)   Ctrl N(ADD)   Ctrl U(DELETE)   F2(EDIT)"));
  press(u.s, "N");  // a letter starts the edit with it
  press(u.s, "EWNAME\r");
  press(u.s, kRight);
  press(u.s, kRight);  // on NOTES
  press(u.s, "\r");
  ASSERT_TRUE(u.s.wait_for_text(11, "[ Edit Field: NOTES ]"));
  press(u.s, "\x1b[2~");  // Ins: what is typed goes in before the text
  press(u.s, "edited ");
  press(u.s, kCtrlW);
  press(u.s, keys::kDown);
  press(u.s, "\x1bOQ");  // F2: the whole record
  ASSERT_TRUE(u.s.wait_for_text(1, "[ FULL SCREEN EDIT ]"));
  press(u.s, "FORMNAME");
  press(u.s, "\x1b[6~");  // PgDn saves
  ASSERT_TRUE(u.s.wait_for_text(1, "[ BROWSE STOCK ]"));
  u.s.type("\x1b");
  ASSERT_TRUE(u.back_in_menu());
  const std::vector<std::string> got = lines_of(tool("dbf_dump.py", dir.file("STOCK.DBF")));
  EXPECT_EQ(got[0].substr(0, 15), " NAME='NEWNAME'");
  EXPECT_NE(got[0].find("NOTES='edited memo 1'"), std::string::npos) << got[0];
  EXPECT_EQ(got[1].substr(0, 16), " NAME='FORMNAME'");
  EXPECT_NE(got[2].find("NAME='ITEM 3'"), std::string::npos);
  u.leave();
}

TEST(UtilitiesE2E, BrowseSeesAnotherProcessChangeWhenItLocksAndACellSaveWaitsForItsLock) {
  ScratchDir dir;
  stock(dir, 10);
  const std::string table = dir.file("STOCK.DBF");
  const FieldSlot name = field_slot(read_file(table), "NAME");
  const FieldSlot qty = field_slot(read_file(table), "QTY");
  const std::string b = read_file(table);
  const long header = static_cast<long>(le(b, 8, 2)), length = static_cast<long>(le(b, 10, 2));
  Utilities u(dir);
  ASSERT_TRUE(u.open());
  u.choose(kBrowse);
  ASSERT_TRUE(u.name("STOCK"));
  ASSERT_TRUE(u.s.wait_for_text(4, "ITEM 1")) << u.s.screen_text();
  {
    OtherStation other(table);
    other.write(header + name.offset, "CHANGED ELSEWHERE   ");
    // Ctrl-U locks the record, which reads it afresh: the change shows with the mark.
    press(u.s, "\x15");
    ASSERT_TRUE(u.s.wait_for_text(4, "CHANGED ELSEWHERE")) << u.s.screen_text();
    press(u.s, "\x15");

    // Record 2 is held by the other process while the user saves a cell of it.
    ASSERT_TRUE(other.lock(F_WRLCK, 1000000000 + 2));
    press(u.s, keys::kDown);
    u.s.type("Z\r");
    ASSERT_TRUE(u.s.wait_for_text(24, "The save waits for the record", kCost)) << u.s.screen_text();
    EXPECT_EQ(field_values(table, "NAME")[1], "ITEM 2              ");
    other.write(header + length + qty.offset, "  9.25");
  }
  ASSERT_TRUE(u.s.wait_for([&] { return u.s.row_text(24).find("The save waits") == std::string::npos; }, kCost));
  u.s.type("\x1b");
  ASSERT_TRUE(u.back_in_menu());
  const std::vector<std::string> names = field_values(table, "NAME");
  EXPECT_EQ(names[0], "CHANGED ELSEWHERE   ");
  EXPECT_EQ(names[1], "Z                   ");
  EXPECT_EQ(field_values(table, "QTY")[1], "  9.25");  // what the other wrote meanwhile stays
  u.leave();
}

TEST(UtilitiesE2E, TheEditorTypeAndRun) {
  ScratchDir dir;
  write_file(dir.file("NOTE.TXT"), "abc\r\ndef");
  write_file(dir.file("LINES.TXT"), "alpha\nbeta\ngamma\n");
  std::string binary;
  for (int c = 1; c < 32; ++c) {
    if (c != '\r' && c != '\n' && c != '\t' && c != '\b') binary.push_back(static_cast<char>(c));
  }
  write_file(dir.file("BIN.DAT"), binary + "\x7f\x80\xff");
  Utilities u(dir);
  ASSERT_TRUE(u.open());

  u.choose(kEditor);
  ASSERT_TRUE(u.s.wait_for_text(16, "Enter the TEXT File to EDIT:"));
  u.s.type("note.txt\r");
  ASSERT_TRUE(u.s.wait_for_text(1, "[ SIMPLE EDITOR - note.txt ]")) << u.s.screen_text();
  press(u.s, "\x1b[6;5~");  // Ctrl-PgDn: the end of the text
  press(u.s, "\rghi");
  u.s.type(kCtrlW);
  ASSERT_TRUE(u.back_in_menu());
  EXPECT_EQ(read_file(dir.file("NOTE.TXT")), "abc\r\ndef\r\nghi\x1a");

  for (const char* file : {"LINES.TXT", "BIN.DAT"}) {
    u.choose(kType);
    ASSERT_TRUE(u.s.wait_for_text(16, "Enter the ASCII/TEXT file to TYPE:"));
    u.s.type(std::string(file) + "\r");
    ASSERT_TRUE(u.s.wait_for_text(8, "TYPE TO:"));
    u.s.type("\r");
    ASSERT_TRUE(u.s.wait_for([&] { return u.s.screen_text().find("PRESS ANY KEY TO CONTINUE...") != std::string::npos; },
                             kCost));
    if (std::string(file) == "LINES.TXT") {
      // Row 0 may carry the clock at its right end.
      EXPECT_EQ(u.s.row_text(0).rfind("alpha", 0), 0u) << u.s.row_text(0);
      EXPECT_EQ(u.s.row_text(1), "beta");
      EXPECT_EQ(u.s.row_text(2), "gamma");
    } else {
      // The PC's glyphs for the control bytes (a smiling face for 1, a bullet for 7), and
      // no bell: no control byte reached the terminal raw.
      EXPECT_EQ(u.s.row_text(0).rfind("\u263a\u263b\u2665\u2666\u2663\u2660\u2022", 0), 0u) << u.s.row_text(0);
      EXPECT_EQ(u.s.bells(), 0);
    }
    u.s.type(" ");
    ASSERT_TRUE(u.back_in_menu());
  }

  // RUN: the command runs with the terminal, the wait comes after its output, the menu
  // comes back.
  u.choose(kRun);
  ASSERT_TRUE(u.s.wait_for_text(13, "RUN"));
  u.s.type("echo ran-by-run > RAN.TXT; echo shown-by-run\r");
  ASSERT_TRUE(u.s.wait_for([&] { return u.s.screen_text().find("PRESS ANY KEY TO CONTINUE") != std::string::npos; },
                           kCost))
      << u.s.screen_text();
  EXPECT_NE(u.s.screen_text().find("shown-by-run"), std::string::npos);
  u.s.type(" ");
  ASSERT_TRUE(u.back_in_menu());
  EXPECT_EQ(read_file(dir.file("RAN.TXT")), "ran-by-run\n");

  // COMMAND: the command processor itself; leaving it (EXIT in any case) comes straight
  // back, without the wait.
  u.choose(kRun);
  ASSERT_TRUE(u.s.wait_for_text(13, "RUN"));
  const size_t before = u.s.transcript().size();
  u.s.type("command\r");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  wait_quiet(u.s, 200);
  u.s.type("EXIT\r");
  ASSERT_TRUE(u.back_in_menu());
  EXPECT_EQ(u.s.transcript().find("PRESS ANY KEY", before), std::string::npos);
  u.leave();
}

TEST(UtilitiesE2E, AppendOfBadTextFilesGivesTheReaderRulesResults) {
  ScratchDir dir;
  stock(dir, 0, "BAD.DBF");
  stock(dir, 0, "BAD2.DBF");
  // NAME C(20), QTY N(6,2), WHEN D, NOTES M.
  const std::string delimited = std::string("\"ONE\0X\",1.5,20200101\n", 22) +
                                "\"" + std::string(30, 'L') + "\",123.45678,20200102\r\n" +
                                "\"SHORT\"\r" +
                                "\"Q\"junk,2,20200103\n" +
                                "\"OPEN,3\n" +
                                "\x1a\"AFTER\",4\n";
  write_file(dir.file("BAD.TXT"), delimited);
  const std::string sdf = std::string("ONE\0") + std::string(17, ' ') + "  1.5020200101\n" +
                          std::string(25, 'S') + "\r\n" + "SHORT\r" + "\x1a" + "AFTER\n";
  write_file(dir.file("BAD2.TXT"), sdf);
  write_file(dir.file("ZERO.TXT"), "");
  Utilities u(dir);
  ASSERT_TRUE(u.open());
  ASSERT_TRUE(append_into(u, "BAD", 2, "BAD.TXT", 5));
  ASSERT_TRUE(append_into(u, "BAD2", 1, "BAD2.TXT", 3));
  ASSERT_TRUE(append_into(u, "BAD2", 2, "ZERO.TXT", 0));
  const std::vector<std::string> names = field_values(dir.file("BAD.DBF"), "NAME");
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], "ONEX                ");  // the zero byte skipped
  EXPECT_EQ(names[1], std::string(20, 'L'));    // cut to the field
  EXPECT_EQ(names[2], "SHORT               ");
  EXPECT_EQ(names[3], "Q                   ");  // the text ends at its quote
  EXPECT_EQ(names[4], "OPEN,3              ");  // no closing quote: up to the line end
  const std::vector<std::string> qty = field_values(dir.file("BAD.DBF"), "QTY");
  EXPECT_EQ(qty[0], "  1.50");
  EXPECT_EQ(qty[1], "123.45");  // the extra characters dropped
  EXPECT_EQ(qty[2], "  0.00");  // a short line leaves the rest blank: a blank number is 0
  EXPECT_EQ(qty[3], "  2.00");
  const std::vector<std::string> names2 = field_values(dir.file("BAD2.DBF"), "NAME");
  ASSERT_EQ(names2.size(), 3u);
  EXPECT_EQ(names2[0], "ONE" + std::string(17, ' '));
  EXPECT_EQ(names2[1], std::string(20, 'S'));
  EXPECT_EQ(names2[2], "SHORT               ");
  EXPECT_EQ(field_values(dir.file("BAD2.DBF"), "QTY")[0], "  1.50");
  u.leave();
}


// Tables in their own code page ---------------------------------------------------------------

// A locale of ISO 8859-15 (single bytes, with € and Œ) made for the test in `dir`: the
// machine need not have one.
bool make_latin9_locale(const ScratchDir& dir) {
  int status = -1;
  const std::string out =
      run_command("localedef -i POSIX -f ISO-8859-15 " + dir.file("C.ISO-8859-15") + " 2>&1", &status);
  return fs::exists(dir.file("C.ISO-8859-15") + "/LC_CTYPE") || (ADD_FAILURE() << out, false);
}

// The three fixture tables: OLINDA marked 0x57 (code page 1252), DOS marked 0x02 (850)
// and ZERO marked 0, read in the code page of the setting.
void letter_tables(const ScratchDir& dir) {
  testing::write_fixture_table(dir.file("OLINDA.DBF"), 0x57, testing::letter_fields(), testing::letter_rows_1252());
  testing::write_fixture_table(dir.file("DOS.DBF"), 0x02, testing::dos_letter_fields(), testing::letter_rows_850());
  testing::write_fixture_table(dir.file("ZERO.DBF"), 0x00, testing::letter_fields(), testing::letter_rows_1252());
}

bool browse(Utilities& u, const std::string& table) {
  u.choose(kBrowse);
  if (!u.name(table)) return false;
  return u.s.wait_for_text(1, "[ BROWSE " + table + " ]") || fail_with_screen(u.s, "no browse");
}

TEST(UtilitiesE2E, TablesInOtherCodePagesShowTheirLettersAndTakeTypedOnesInAUtf8Locale) {
  ScratchDir dir;
  letter_tables(dir);
  PtyOptions o = shell(dir);
  o.env["ZIRM_TABLE_CODEPAGE"] = "1252";
  Utilities u(o);
  ASSERT_TRUE(u.open());
  for (const char* table : {"OLINDA", "ZERO"}) {
    SCOPED_TRACE(table);
    ASSERT_TRUE(browse(u, table));
    for (const char* text : {"ação", "Alto da Nação", "Müller", "Œuvre", "€ 5"}) {
      EXPECT_TRUE(u.s.wait_for([&] { return u.s.screen_text().find(text) != std::string::npos; }, kCost))
          << text << "\n" << u.s.screen_text();
    }
    u.s.type("\x1b");
    ASSERT_TRUE(u.back_in_menu());
  }
  ASSERT_TRUE(browse(u, "DOS"));
  EXPECT_TRUE(u.s.wait_for([&] { return u.s.screen_text().find("Ñandú") != std::string::npos; }, kCost))
      << u.s.screen_text();
  // "€" is not in code page 850: refused, and "ç" after it is stored as 87h (the first
  // character typed into a cell takes the place of what it held).
  press(u.s, "\r");
  press(u.s, "€ç\r");
  u.s.type("\x1b");
  ASSERT_TRUE(u.back_in_menu());

  // In OLINDA, "ç€" typed into the first name: E7h and 80h, and no other byte of the
  // table (but the date of the last update) or of its memo file changes.
  const std::string before = read_file(dir.file("OLINDA.DBF"));
  const std::string memo_before = read_file(memo_of(dir, "OLINDA"));
  ASSERT_TRUE(browse(u, "OLINDA"));
  ASSERT_TRUE(u.s.wait_for([&] { return u.s.screen_text().find("Œuvre") != std::string::npos; }, kCost));
  press(u.s, "\r");
  press(u.s, "ç€\r");
  u.s.type("\x1b");
  ASSERT_TRUE(u.back_in_menu());
  const std::string after = read_file(dir.file("OLINDA.DBF"));
  ASSERT_EQ(after.size(), before.size());
  const RawTable t(dir.file("OLINDA.DBF"));
  const size_t header = le(before, 8, 2);
  const size_t name_at = header + t.fields[0].offset;
  std::string expected = before;
  expected.replace(name_at, 12, "\xE7\x80" + std::string(10, ' '));
  expected.replace(1, 3, after.substr(1, 3));  // the date of the last update
  EXPECT_EQ(after, expected);
  EXPECT_EQ(read_file(memo_of(dir, "OLINDA")), memo_before);
  const std::string dump = tool("dbf_dump.py", dir.file("OLINDA.DBF") + " cp1252");
  EXPECT_NE(dump.find("NAME='ç€'\tCITY='Alto da Nação'"), std::string::npos) << dump;
  EXPECT_EQ(RawTable(dir.file("DOS.DBF")).stored(0, "NAME"), "\x87" + std::string(11, ' '));
  const std::string dos = tool("dbf_dump.py", dir.file("DOS.DBF") + " cp850");
  EXPECT_NE(dos.find("NAME='ç'\tCITY='Alto da Nação'"), std::string::npos) << dos;
  u.leave();
}

TEST(UtilitiesE2E, TablesInOtherCodePagesShowTheirLettersInASingleByteLocale) {
  ScratchDir dir;
  letter_tables(dir);
  ASSERT_TRUE(make_latin9_locale(dir));
  PtyOptions o = shell(dir);
  o.utf8 = false;
  o.env["LOCPATH"] = dir.path();
  o.env["LC_ALL"] = "C.ISO-8859-15";
  Utilities u(o);
  ASSERT_TRUE(u.open());
  ASSERT_TRUE(browse(u, "OLINDA"));
  // The letters reach the terminal as the locale's bytes: ç E7h, ã E3h, ü FCh, Œ BCh, € A4h.
  for (const char* bytes : {"a\xE7\xE3o", "Alto da Na\xE7\xE3o", "M\xFCller", "\xBCuvre", "\xA4 5"}) {
    EXPECT_TRUE(u.s.wait_for([&] { return u.s.transcript().find(bytes) != std::string::npos; }, kCost))
        << ::testing::PrintToString(std::string(bytes));
  }
  // Typed as the locale's bytes, stored as the table's.
  press(u.s, "\r");
  press(u.s, "\xE7\xA4\r");
  u.s.type("\x1b");
  ASSERT_TRUE(u.back_in_menu());
  EXPECT_EQ(RawTable(dir.file("OLINDA.DBF")).stored(0, "NAME"), "\xE7\x80" + std::string(10, ' '));
  u.leave();
}

}  // namespace more

}  // namespace
}  // namespace zirm::e2e
