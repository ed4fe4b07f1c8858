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
#include <vector>

#include "pty_harness.h"
#include "shell_session.h"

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

// The program started in `dir`, past the banner, the login and into the utilities menu.
class Utilities {
 public:
  explicit Utilities(const ScratchDir& dir) : s(shell(dir)) {}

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

TEST(UtilitiesE2E, CreateDatabaseMakesATableTheIndependentReaderOpens) {
  ScratchDir dir;
  Utilities u(dir);
  ASSERT_TRUE(u.open());
  u.choose(kCreate);
  ASSERT_TRUE(u.s.wait_for_text(13, "ENTER THE NAME OF THE DATABASE:"));
  u.s.type("newt\r");
  ASSERT_TRUE(u.s.wait_for_text(4, "[ CREATE A NEW DATABASE: NEWT.DBF ]")) << u.s.screen_text();
  // Each cell: Enter, the value; the editor moves on by itself.
  for (const char* k : {"\r", "NAME\r", "\r", "C", "\r", "20\r",          // NAME C 20
                        "\r", "QTY\r", "\r", "N", "\r", "6\r", "\r", "2\r",  // QTY N 6 2
                        "\r", "WHEN\r", "\r", "D"}) {                       // WHEN D
    press(u.s, k);
  }
  u.s.type("\x17");  // Ctrl-W
  ASSERT_TRUE(u.back_in_menu());
  const std::string dump = tool("dbf_dump.py", dir.file("NEWT.DBF"));
  EXPECT_EQ(dump, "count=0\n");
  const std::string fields = run_command(
      "/usr/bin/python3 -c \"from dbfread import DBF; t = DBF('" + dir.file("NEWT.DBF") +
      "'); print(';'.join('%s %s %d %d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))\"");
  EXPECT_EQ(fields, "NAME C 20 0;QTY N 6 2;WHEN D 8 0\n");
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
  for (const char* gone : {"XXX.DBF", "XXXX.DBF", "XXXX.DBT", "STOCK.DBF.swap", "STOCK.DBF.memo"}) {
    EXPECT_FALSE(fs::exists(dir.file(gone))) << gone;
  }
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
    EXPECT_TRUE(fs::exists(dir.file("XXX.DBF"))) << c.error;
    EXPECT_TRUE(fs::exists(dir.file("XXXX.DBF"))) << c.error;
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
  EXPECT_FALSE(fs::exists(dir.file("XXXX.DBF")));
  u.leave();
}

}  // namespace
}  // namespace zirm::e2e
