// The menu-keeping tool, run as a site's scripts run it: entries added, listed, removed,
// exported and imported, the table and its index read back by independent readers, bad
// input refused whole, other programs holding the table or a record meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/runtime_state.h"
#include "services/core/memvars.h"
#include "services/core/value.h"
#include "services/data/indexes.h"
#include "services/data/memvar_file.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "shell/data_files.h"
#include "support_lib/child_process.h"
#include "support_lib/scratch_dir.h"

namespace zirm {
namespace {

using testing::ChildProcess;
using testing::read_file;
using testing::run_command;
using testing::write_file;

constexpr const char* kHeader = "PROGRAM\tPROG_NAME\tDESC\tLOCATION\n";

class ZirmentryTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_runtime_state(); }
  void TearDown() override { reset_runtime_state(); }

  // Runs the tool on the test's folder with `input` on standard input; returns what it
  // wrote (both streams when `both`).
  std::string tool(const std::string& args, int* status, const std::string& input = "", bool both = true) {
    write_file(dir.file("stdin.txt"), input);
    const std::string command = std::string(ZIRM_ENTRY_TOOL) + " -d '" + dir.path().string() + "' " + args + " < '" +
                                dir.file("stdin.txt") + "'" + (both ? " 2>&1" : " 2>/dev/null");
    return run_command(command, status);
  }
  // Imports a text given here; returns the tool's output.
  std::string import(const std::string& text, int* status) {
    write_file(dir.file("import.txt"), text);
    return tool("import '" + dir.file("import.txt") + "'", status);
  }

  std::string table() const { return dir.file("ZIRMMENU.DBF"); }

  // A menu table as a first start makes it (with the given widths of command and folder),
  // with two entries and the index the shell keeps on PROGRAM.
  void make_menu(int command_width = 120, int location_width = 120) {
    std::vector<FieldDesc> fields = menu_table_fields();
    for (FieldDesc& f : fields) {
      if (f.name == "PROG_NAME") f.length = command_width;
      if (f.name == "LOCATION") f.length = location_width;
    }
    ASSERT_EQ(create_table(table(), fields), 0);
    WorkArea& a = workareas().current();
    a.use(table());
    for (const char* name : {"Payroll", "Ledger"}) {
      a.append_blank();
      a.put_field(a.field_index("PROGRAM"), Value::character(name));
      a.put_field(a.field_index("PROG_NAME"), Value::character("run.sh"));
      a.put_field(a.field_index("NUM_RUNS"), Value::number(3));
    }
    index_on("PROGRAM", dir.file("ZIRMMENU"));
    a.close();
  }

  // The index as Perl's XBase::Index walks it: "key<TAB>recno" lines and the count.
  std::string ntx_walk() {
    return run_command("perl " ZIRM_TEST_TOOLS_DIR "/ntx_dump.pl '" + dir.file("ZIRMMENU.NTX") + "' 2>&1");
  }
  std::string dbf_dump() {
    return run_command("/usr/bin/python3 " ZIRM_TEST_TOOLS_DIR "/dbf_dump.py '" + table() + "' 2>&1");
  }

  testing::ScratchDir dir;
};

// Lines of a text that hold `part`.
int lines_with(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(ZirmentryTest, AddListExportAndRemoveKeepTheTableAndItsIndex) {
  make_menu();
  int status = -1;
  const std::string command = "less /srv/office/reports/" + std::string(35, 'r') + ".txt";  // 64 characters
  std::string out = tool("add Reports '" + command + "' -D 'Monthly reports' -l /srv/office", &status);
  ASSERT_EQ(status, 0) << out;
  // A password from the first line of standard input, stored as the launch compares it.
  out = tool("add -p Vault 'echo open' -D 'Café safe'", &status, "s3cret\n");
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;

  out = tool("list", &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out,
            "PROGRAM\tCOMMAND\tDESCRIPTION\tLOCATION\tPASSWORD\n"
            "Ledger\trun.sh\t\t\tno\n"
            "Payroll\trun.sh\t\t\tno\n"
            "Reports\t" + command + "\tMonthly reports\t/srv/office\tno\n"
            "Vault\techo open\tCafé safe\t\tyes\n");
  out = tool("export", &status, "", false);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(out, std::string(kHeader) + "Ledger\trun.sh\t\t\nPayroll\trun.sh\t\t\nReports\t" + command +
                     "\tMonthly reports\t/srv/office\nVault\techo open\tCafé safe\t\n");
  EXPECT_EQ(out.find("S3CRET"), std::string::npos);

  // An independent reader: the whole command, the password in upper case, the description
  // in the table's code page (é is byte 130).
  const std::string dump = dbf_dump();
  EXPECT_NE(dump.find("PROG_NAME='" + command + "'"), std::string::npos) << dump;
  EXPECT_NE(dump.find("PASSWORD='S3CRET'"), std::string::npos) << dump;
  EXPECT_NE(dump.find("DESC='Café safe'"), std::string::npos) << dump;
  EXPECT_NE(read_file(table()).find("Caf\x82 safe"), std::string::npos);
  // The index holds every entry once, in name order.
  EXPECT_NE(ntx_walk().find("Ledger         \t2\nPayroll        \t1\nReports        \t3\nVault          \t4\ncount=4"),
            std::string::npos)
      << ntx_walk();

  // Nobody holds the table: the removed entry is packed away and the index rebuilt.
  out = tool("remove Payroll", &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, "Payroll removed\n");
  EXPECT_NE(ntx_walk().find("count=3"), std::string::npos) << ntx_walk();
  EXPECT_EQ(lines_with(dbf_dump(), "Payroll"), 0);
  EXPECT_EQ((tool("remove Payroll", &status), status), 1);
  // A second entry of a name in use is refused.
  out = tool("add Ledger other", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("exists already"), std::string::npos) << out;
}

// The round trip of a 1,000-entry menu: what is imported is exported again byte for byte,
// and a second import of the export replaces every entry and adds none.
TEST_F(ZirmentryTest, ImportAndExportRoundTripAThousandEntries) {
  make_menu();
  std::string text = kHeader;
  for (int i = 0; i < 1000; ++i) {
    char line[256];
    std::snprintf(line, sizeof line, "Entry %04d\tnano /srv/office/notes/%04d-%s.txt\tNote %d of the office\t/srv/office/%d\n",
                  i, i, std::string(static_cast<size_t>(i % 50), 'n').c_str(), i, i);
    text += line;
  }
  int status = -1;
  std::string out = import(text, &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, "1000 added, 0 replaced\n");
  // In name order: the entries imported before the two the table held.
  const std::string exported = tool("export", &status, "", false);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(exported, text + "Ledger\trun.sh\t\t\nPayroll\trun.sh\t\t\n");

  out = import(exported, &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, "0 added, 1002 replaced\n");
  EXPECT_EQ(tool("export", &status, "", false), exported);
  // Replacing keeps the use record.
  EXPECT_EQ(lines_with(dbf_dump(), "NUM_RUNS=3"), 2);
  EXPECT_NE(ntx_walk().find("count=1002"), std::string::npos);
}

// Every bad file is refused whole, with the number of its first bad line, and the table
// and its index stay byte for byte as they were.
TEST_F(ZirmentryTest, ABadLineRefusesTheWholeFileAndChangesNothing) {
  make_menu(12, 40);  // a table made with the old widths
  const std::string good = "New One\tls\tA new entry\t/tmp\n";
  struct Case {
    std::string text;
    std::string said;
  } cases[] = {
      {"PROGRAM\tCOMMAND\tDESC\tLOCATION\n" + good, "line 1: the first line must be the header"},
      {"", "line 1: the text is empty"},
      {kHeader + good + "Two\tonly two\n", "line 3: it has 2 fields separated by tabs, not 4"},
      {kHeader + good + "Three\ta\tb\tc\td\n", "line 3: it has 5 fields"},
      {kHeader + good + "\tls\t\t\n", "line 3: the name is empty"},
      {kHeader + good + "A name far too long\tls\t\t\n", "line 3: the name is 19 characters long and the table's PROGRAM field holds 15"},
      {kHeader + good + "Long\tless /etc/os-release\t\t\n",
       "line 3: the command is 20 characters long and the table's PROG_NAME field holds 12 (widen the field with "
       "MODIFY DATABASE in the utilities"},
      {kHeader + good + "Deep\tls\t\t/" + std::string(40, 'd') + "\n", "line 3: the location is 41 characters long"},
      {kHeader + good + "New One\tls\t\t\n", "line 3: the name New One is on line 2 already"},
      {kHeader + good + "Bell\techo \x07\t\t\n", "line 3: the command: it holds a control character"},
      {kHeader + good + "Bad\techo \xC3\t\t\n", "line 3: the command: it is not UTF-8 text"},
      {kHeader + good + "Euro\techo \xE2\x82\xAC\t\t\n", "line 3: the command: it holds a character the menu's code page has not"},
  };
  const std::string table_before = read_file(table());
  const std::string index_before = read_file(dir.file("ZIRMMENU.NTX"));
  for (const Case& c : cases) {
    int status = -1;
    const std::string out = import(c.text, &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_NE(out.find("nothing was changed"), std::string::npos) << out;
    EXPECT_EQ(read_file(table()), table_before) << c.said;
    EXPECT_EQ(read_file(dir.file("ZIRMMENU.NTX")), index_before) << c.said;
  }
  // The same limits hold for add; the good line goes in.
  int status = -1;
  const std::string out = tool("add Long 'less /etc/os-release'", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("MODIFY DATABASE"), std::string::npos) << out;
  EXPECT_EQ((import(kHeader + good, &status), status), 0);
}

// Wrong usage (an unknown option among them) ends with status 2 and the usage on standard
// error, touching nothing; help and version touch nothing either.
TEST_F(ZirmentryTest, WrongUsageTouchesNothing) {
  struct Case {
    const char* args;
    int status;
  } cases[] = {
      {"--verbose list", 2}, {"list --verbose", 2}, {"-x list", 2},      {"", 2},
      {"rename A", 2},       {"list A", 2},         {"add A", 2},        {"add A b c", 2},
      {"remove", 2},         {"export -p", 2},      {"import", 2},       {"remove -D x A", 2},
      {"add A b -D", 2},     {"--help", 0},         {"-V", 0},           {"list --help", 0},
  };
  for (const Case& c : cases) {
    int status = -1;
    const std::string out = tool(c.args, &status);
    EXPECT_EQ(status, c.status) << c.args << ": " << out;
    if (c.status == 2) {
      EXPECT_NE(out.find("Try 'zirmentry --help'"), std::string::npos) << out;
    }
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      EXPECT_EQ(e.path().filename(), "stdin.txt") << c.args;
    }
  }
  // Refusals of a right command: no table to list, a password the launch could not take.
  int status = -1;
  std::string out = tool("list", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("there is no menu table"), std::string::npos) << out;
  for (const char* password : {"", "toolong8", " lead", "tab\there"}) {
    out = tool("add -p A b", &status, std::string(password) + "\n");
    EXPECT_EQ(status, 1) << password << ": " << out;
  }
  EXPECT_FALSE(std::filesystem::exists(table()));
}

// The shell of this folder keeps its menu in the folder its configuration names; a folder
// without a menu table gets an empty one (the shell then adds no samples there).
TEST_F(ZirmentryTest, WorksInTheDataFolderOfTheConfigurationAndMakesAMissingTable) {
  const std::filesystem::path data = dir.path() / "Shared Data";
  std::filesystem::create_directory(data);
  write_file(dir.file("ZIRMMENU.CFG"),
             encode_memvar_file({{"D_COLOR", Value::logical(true)}, {"D_DBLOC", Value::character(data.string() + "/")}}));
  int status = -1;
  const std::string out = import(std::string(kHeader) + "Editor\tnano\t\t\n", &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_FALSE(std::filesystem::exists(table()));
  ASSERT_TRUE(std::filesystem::exists(data / "ZIRMMENU.DBF"));
  WorkArea& a = workareas().current();
  a.use((data / "ZIRMMENU.DBF").string());
  ASSERT_EQ(a.fields().size(), menu_table_fields().size());
  for (size_t i = 0; i < a.fields().size(); ++i) {
    EXPECT_EQ(a.fields()[i].name, menu_table_fields()[i].name);
    EXPECT_EQ(a.fields()[i].length, menu_table_fields()[i].length);
  }
  EXPECT_EQ(a.lastrec(), 1);
  a.close();
}

// A change waits for the record lock another program holds (a shell's editor or launch)
// and is made once it is given up; while a program holds the table open, remove leaves
// the entry marked deleted.
TEST_F(ZirmentryTest, ChangesWaitForTheLocksOfOtherProgramsAndRemoveMarksWhileInUse) {
  make_menu();
  const std::string path = table();
  {
    ChildProcess holder([path] {
      WorkArea& area = workareas().current();
      area.use(path, false);
      area.go_to(1);
      return area.used() && area.lock() ? 0 : 1;
    });
    ASSERT_TRUE(holder.wait_ready());
    int status = -1;
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    std::thread run([&] { out = import(std::string(kHeader) + "Payroll\tnew.sh\t\t\n", &status); });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(holder.release(), 0);
    run.join();
    ASSERT_EQ(status, 0) << out;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
  }
  EXPECT_NE(dbf_dump().find("PROGRAM='Payroll'\tPROG_NAME='new.sh'"), std::string::npos) << dbf_dump();
  {
    ChildProcess reader([path] {
      workareas().current().use(path, false);
      return workareas().current().used() ? 0 : 1;
    });
    ASSERT_TRUE(reader.wait_ready());
    int status = -1;
    const std::string out = tool("remove Ledger", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("not packed"), std::string::npos) << out;
    EXPECT_EQ(reader.release(), 0);
  }
  EXPECT_NE(dbf_dump().find("*PROGRAM='Ledger'"), std::string::npos) << dbf_dump();
  int status = -1;
  EXPECT_EQ(tool("list", &status), "PROGRAM\tCOMMAND\tDESCRIPTION\tLOCATION\tPASSWORD\nPayroll\tnew.sh\t\t\tno\n");
}

}  // namespace
}  // namespace zirm
