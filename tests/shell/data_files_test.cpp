// The first-run set-up: every data file made with its records, read back byte by byte
// and through independent readers; later starts leave the files alone, apart from the
// configuration copy and the daily help-index rebuild.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>

#include "config/config_store.h"
#include "help/shipped_manual.h"
#include "platform/files.h"
#include "services/core/dates.h"
#include "services/data/memvar_file.h"
#include "shell/data_files.h"
#include "shell/shell_fixture.h"
#include "support_lib/child_process.h"
#include "support_lib/forwarding_file_system.h"
#include "support_lib/temp_names.h"

namespace zirm::testing {
namespace {

namespace fs = std::filesystem;

class DataFilesTest : public ShellTest {
 protected:
  // One start of the shell as far as the data files go: the public variables, then
  // ALLHERE.
  static void start(bool rebuild_help = false) {
    memvars().release_all();
    PUBLIC();
    ALLHERE(rebuild_help);
  }

  static std::string dbf_dump(const std::string& path) {
    return run_command("/usr/bin/python3 " ZIRM_TEST_TOOLS_DIR "/dbf_dump.py " + path + " 2>&1");
  }

  // The names of the files in a directory.
  static std::vector<std::string> files_in(const fs::path& d) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(d)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Every file of a directory tree with its content.
  static std::map<std::string, std::string> snapshot(const fs::path& d) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(d)) {
      if (e.is_regular_file()) out[e.path().string()] = read_file(e.path().string());
    }
    return out;
  }

  static void set_age_days(const std::string& path, int days) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * days));
  }

  // The help index was rewritten since the mark: a rebuild replaces the file whole.
  static bool rebuilt_since(const std::string& path, fs::file_time_type mark) {
    return fs::last_write_time(path) > mark;
  }

  // Writes ZIRMMENU.CFG of the current directory with one setting changed from the
  // first-run values (ALLHERE sets those first; the file overrides them).
  void write_config(const std::string& name, const Value& value) {
    write_file(work("ZIRMMENU.CFG"), encode_memvar_file({{name, value}}));
  }

  // The value the first record with this name shows in dbf_dump's line for it.
  static std::vector<std::string> dump_lines(const std::string& dump) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = dump.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(dump.substr(start, end - start));
    }
    return lines;
  }
};

TEST_F(DataFilesTest, FirstRunMakesEveryFileWithItsRecords) {
  start();
  EXPECT_EQ(files_in(drive_c / "WORK"),
            (std::vector<std::string>{"PDRIVER.CFG", "PDRIVER.DBF", "ZIRMHELP.DBF", "ZIRMHELP.DBT", "ZIRMHELP.NTX",
                                      "ZIRMMENU.CFG", "ZIRMMENU.DBF", "ZIRMMENU.DOC"}));
  // The manual the program ships, copied whole.
  ASSERT_FALSE(shipped_manual_path().empty());
  EXPECT_EQ(read_file(work("ZIRMMENU.DOC")), read_file(shipped_manual_path()));

  // The menu table: eight fields in order, 31 records, read by an independent reader.
  const std::string menu = read_file(work("ZIRMMENU.DBF"));
  ASSERT_GT(menu.size(), 32u * 10);
  EXPECT_EQ(static_cast<unsigned char>(menu[0]), 0x03);  // no memo file
  EXPECT_EQ(static_cast<unsigned char>(menu[4]), 31);
  EXPECT_EQ(menu.substr(32, 11), std::string("PROGRAM\0\0\0\0", 11));
  EXPECT_EQ(menu[32 + 11], 'C');
  EXPECT_EQ(menu[32 + 16], 15);
  // The command and the folder hold a Linux command line and path: 120 characters each.
  EXPECT_EQ(menu.substr(32 * 2, 11), std::string("PROG_NAME\0\0", 11));
  EXPECT_EQ(static_cast<unsigned char>(menu[32 * 2 + 16]), 120);
  EXPECT_EQ(menu.substr(32 * 4, 11), std::string("LOCATION\0\0\0", 11));
  EXPECT_EQ(static_cast<unsigned char>(menu[32 * 4 + 16]), 120);
  EXPECT_EQ(menu.substr(32 * 7, 11), std::string("NUM_RUNS\0\0\0", 11));
  EXPECT_EQ(menu[32 * 7 + 11], 'N');
  EXPECT_EQ(menu[32 * 7 + 16], 10);
  const std::vector<std::string> records = dump_lines(dbf_dump(work("ZIRMMENU.DBF")));
  ASSERT_EQ(records.size(), 32u);
  EXPECT_EQ(records.back(), "count=31");
  EXPECT_EQ(records[26],
            " PROGRAM='Word Processing'\tPROG_NAME='BB'\tDESC='Your Favorite Editor or Word Processor'\t"
            "LOCATION=''\tLASTDATE=None\tLASTTIME=''\tNUM_RUNS=None\tPASSWORD=''");
  EXPECT_NE(records[27].find("PROGRAM='Procomm'\tPROG_NAME='PROCOMM'\tDESC='Communications/Modem'\t"
                             "LOCATION='\\\\PROCOMM'"),
            std::string::npos);
  EXPECT_NE(records[28].find("PROGRAM='Closeup Support'"), std::string::npos);
  EXPECT_NE(records[30].find("PROGRAM='Miscellaneous'\tPROG_NAME='XXXX'\tDESC='Example of a miscellaneous "
                             "program'\tLOCATION=''"),
            std::string::npos);
  for (size_t i = 0; i < 26; ++i) {
    // The business programs each run from a directory of their own at the root.
    EXPECT_NE(records[i].find("LOCATION='\\\\"), std::string::npos) << records[i];
  }

  // The printer drivers: four records in order, every one running the command processor.
  const std::vector<std::string> drivers = dump_lines(dbf_dump(work("PDRIVER.DBF")));
  ASSERT_EQ(drivers.size(), 5u);
  EXPECT_EQ(drivers.back(), "count=4");
  const char* names[] = {"Epson & Compatibles", "HP Laser & Compatibles", "Star Micro Gemini", "Okidata"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(drivers[i].rfind(std::string(" NAME='") + names[i] + "'\tLINEFEED='CHR(10)'", 0), 0u) << drivers[i];
    EXPECT_NE(drivers[i].find("RUN_CMD='COMMAND'"), std::string::npos);
  }
  EXPECT_NE(drivers[1].find("PORTRAIT='CHR(27)+CHR(38)+CHR(108)+CHR(49)+CHR(79)'"), std::string::npos);
  EXPECT_NE(drivers[3].find("RESET='CHR(24)'\tSPEC_STR1='CHR(27)+CHR(24)'\tSPEC_STR2=''"), std::string::npos);

  // The help table: a memo table without records, its empty memo file and its index.
  const std::string help = read_file(work("ZIRMHELP.DBF"));
  EXPECT_EQ(static_cast<unsigned char>(help[0]), 0x83);
  EXPECT_EQ(help.substr(4, 4), std::string(4, '\0'));
  EXPECT_EQ(dbf_dump(work("ZIRMHELP.DBF")), "count=0\n");
  EXPECT_EQ(read_file(work("ZIRMHELP.DBT")).substr(0, 4), std::string("\x01\0\0\0", 4));
  EXPECT_EQ(run_command("perl " ZIRM_TEST_TOOLS_DIR "/ntx_dump.pl " + work("ZIRMHELP.NTX") + " 2>&1"),
            "count=0\nexpr=MODULE+CALLPRG+HELPVAR\n");

  // The configuration: exactly the first-run values; the printer file: no printer.
  const std::vector<MemvarEntry> config = decode_memvar_file(read_file(work("ZIRMMENU.CFG")));
  std::map<std::string, std::string> shown;
  for (const MemvarEntry& e : config) shown[e.name] = std::string(1, e.value.type_letter()) + ":" + e.value.text();
  EXPECT_EQ(shown.size(), 16u);
  EXPECT_EQ(shown["D_NAME"], "C:YOUR COMPANY NAME" + std::string(23, ' '));
  EXPECT_EQ(shown["D_ADDR1"], "C:Computer/Data Processing Mgr. ");
  EXPECT_EQ(shown["D_CITY"], "C:ANYCITY, STATE 55555-5555     ");
  EXPECT_EQ(shown["D_TELE"], "C:800-555-5555  ");
  EXPECT_EQ(shown["D_DBLOC"], "C:");
  EXPECT_EQ(shown["D_AINDEX"], "L:");
  EXPECT_EQ(shown["D_SMODE"], "N:");
  EXPECT_EQ(shown.count("D_SMODES"), 1u);  // the screen mode found at start is kept too
  const std::vector<MemvarEntry> printer = decode_memvar_file(read_file(work("PDRIVER.CFG")));
  ASSERT_EQ(printer.size(), 17u);
  for (const MemvarEntry& e : printer) {
    EXPECT_EQ(e.value.text(), e.name == "PD_NAME" ? "NO Printer Selected" : "") << e.name;
  }
}

TEST_F(DataFilesTest, NewHelpTableTakesNotesFromThisAndOtherPrograms) {
  start();
  WorkArea& a = workareas().current();
  a.use("ZIRMHELP", true);
  a.append_blank();
  a.put_field(0, Value::character("ZIRMMENU"));
  a.put_field(5, Value::memo("Written here\r\nover two lines"));
  a.close();
  int status = -1;
  run_command("/usr/bin/python3 -c \"import dbf, datetime; t = dbf.Table('" + work("ZIRMHELP.DBF") +
                  "'); t.open(dbf.READ_WRITE); t.append(('OTHER', 'PRG', 'VAR', datetime.date(1991, 5, 1), 'Ann', "
                  "'y' * 600)); t.close()\" 2>&1",
              &status);
  ASSERT_EQ(status, 0);
  const std::vector<std::string> records = dump_lines(dbf_dump(work("ZIRMHELP.DBF")));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_NE(records[0].find("MODULE='ZIRMMENU'"), std::string::npos);
  EXPECT_NE(records[0].find("HELP_NOTE='Written here\\r\\nover two lines'"), std::string::npos) << records[0];
  a.use("ZIRMHELP");
  a.go_to(2);
  EXPECT_EQ(a.get_field(0).text(), "OTHER     ");
  EXPECT_EQ(a.get_field(5).text(), std::string(600, 'y'));
}

TEST_F(DataFilesTest, LaterStartsLeaveTheFilesAsTheyAre) {
  start();
  // Today's help index is not rebuilt: its time stays, whatever time of day it has.
  fs::last_write_time(work("ZIRMHELP.NTX"), fs::last_write_time(work("ZIRMHELP.NTX")) - std::chrono::seconds(5));
  const auto mark = fs::last_write_time(work("ZIRMHELP.NTX"));
  const auto before = snapshot(drive_c);
  start();
  EXPECT_EQ(snapshot(drive_c), before);
  EXPECT_FALSE(rebuilt_since(work("ZIRMHELP.NTX"), mark));
}

TEST_F(DataFilesTest, HelpIndexIsRebuiltOnceADayWhenAutomaticReindexingIsOn) {
  struct Case {
    bool aindex;
    int age_days;
    bool argument;
    bool rebuilt;
  } cases[] = {{true, 1, false, true}, {false, 1, false, false}, {true, 0, false, false}, {false, 0, true, true}};
  for (const Case& c : cases) {
    start();
    write_config("D_AINDEX", Value::logical(c.aindex));
    set_age_days(work("ZIRMHELP.NTX"), c.age_days);
    const auto mark = fs::last_write_time(work("ZIRMHELP.NTX"));
    start(c.argument);
    EXPECT_EQ(rebuilt_since(work("ZIRMHELP.NTX"), mark), c.rebuilt) << c.aindex << c.age_days << c.argument;
    fs::remove(work("ZIRMMENU.CFG"));
  }
}

TEST_F(DataFilesTest, SilentRebuildWithoutTheVisualSetting) {
  write_config("D_VISUAL", Value::logical(false));
  display.keep_frame_texts();
  start();
  // The steps were shown, no progress panel.
  EXPECT_TRUE(display.ever_showed("Making the ZIRMHELP.DBF"));
  EXPECT_FALSE(display.ever_showed("Index Name"));
  EXPECT_EQ(run_command("perl " ZIRM_TEST_TOOLS_DIR "/ntx_dump.pl " + work("ZIRMHELP.NTX") + " 2>&1"),
            "count=0\nexpr=MODULE+CALLPRG+HELPVAR\n");
}

TEST_F(DataFilesTest, ProductFolderHoldsThePrinterFilesWhenItsMarkerExists) {
  fs::create_directories(on_c("zirm"));
  write_file(on_c("zirm/menu.bat"), "@echo off\r\n");
  start();
  EXPECT_TRUE(fs::exists(on_c("zirm/PDRIVER.CFG")));
  EXPECT_TRUE(fs::exists(on_c("zirm/PDRIVER.DBF")));
  EXPECT_FALSE(fs::exists(work("PDRIVER.CFG")));
  EXPECT_FALSE(fs::exists(work("PDRIVER.DBF")));
  // The help table goes there only when the program's own marker is there too.
  EXPECT_TRUE(fs::exists(work("ZIRMHELP.DBF")));
}

TEST_F(DataFilesTest, PrinterTableInTheCurrentDirectoryCountsAsPresent) {
  fs::create_directories(on_c("ZIRM"));
  write_file(on_c("ZIRM/MENU.BAT"), "");
  write_file(work("pdriver.dbf"), "not touched");
  write_file(work("PDRIVER.CFG"), "not touched");
  start();
  EXPECT_EQ(read_file(work("pdriver.dbf")), "not touched");
  EXPECT_EQ(read_file(work("PDRIVER.CFG")), "not touched");
  EXPECT_FALSE(fs::exists(on_c("ZIRM/PDRIVER.DBF")));
}

TEST_F(DataFilesTest, FailedTableLeavesNoStructureFileBehind) {
  fs::create_directories(on_c("ZIRM/PDRIVER.DBF"));  // a folder where the table must go
  write_file(on_c("ZIRM/MENU.BAT"), "");
  EXPECT_THROW(start(), RuntimeError);
  EXPECT_EQ(files_in(drive_c / "WORK"), (std::vector<std::string>{"ZIRMMENU.CFG"}));
}

// Another copy starting at the same moment puts its help table and memo file in place
// just before this one: this copy uses theirs and changes neither file (a note written
// meanwhile through their files must not vanish under a replaced one).
class HelpFilesAppearingMeanwhile : public ForwardingFileSystem {
 public:
  HelpFilesAppearingMeanwhile(std::string dbf, std::string dbt, std::string table_bytes, std::string memo_bytes)
      : dbf_(std::move(dbf)), dbt_(std::move(dbt)), table_(std::move(table_bytes)), memo_(std::move(memo_bytes)) {}
  int replace(const std::string& from, const std::string& to) override {
    arrive(to);
    return ForwardingFileSystem::replace(from, to);
  }
  int rename(const std::string& from, const std::string& to) override {
    arrive(to);
    return ForwardingFileSystem::rename(from, to);
  }
  std::string identities() const { return file_identity(dbf_) + " " + file_identity(dbt_); }
  std::string arrived;

 private:
  void arrive(const std::string& to) {
    if (!arrived.empty() || (to != dbf_ && to != dbt_)) return;
    write_file(dbt_, memo_);
    write_file(dbf_, table_);
    arrived = identities();
  }
  std::string dbf_, dbt_, table_, memo_;
};

TEST_F(DataFilesTest, HelpFilesAnotherCopyPutInPlaceFirstAreUsedAndLeftAlone) {
  start();
  const std::string table = read_file(work("ZIRMHELP.DBF"));
  const std::string memo = read_file(work("ZIRMHELP.DBT")) + std::string(512, 'x');  // theirs, told apart
  for (const char* name : {"ZIRMHELP.DBF", "ZIRMHELP.DBT", "ZIRMHELP.NTX"}) fs::remove(work(name));
  HelpFilesAppearingMeanwhile other(work("ZIRMHELP.DBF"), work("ZIRMHELP.DBT"), table, memo);
  set_filesystem(&other);
  start();
  set_filesystem(nullptr);
  ASSERT_FALSE(other.arrived.empty());
  EXPECT_EQ(other.identities(), other.arrived);
  EXPECT_EQ(read_file(work("ZIRMHELP.DBT")), memo);
  EXPECT_EQ(files_in(drive_c / "WORK"),
            (std::vector<std::string>{"PDRIVER.CFG", "PDRIVER.DBF", "ZIRMHELP.DBF", "ZIRMHELP.DBT", "ZIRMHELP.NTX",
                                      "ZIRMMENU.CFG", "ZIRMMENU.DBF", "ZIRMMENU.DOC"}));
}

// A memo file found without its table (its copy was killed between the two renames) is
// used by the new table when it is whole, and replaced when it is too short to be one.
TEST_F(DataFilesTest, AMemoFileLeftWithoutItsHelpTableIsUsedWhenWhole) {
  start();
  const std::string whole = read_file(work("ZIRMHELP.DBT")) + std::string(512, 'x');
  struct Case {
    std::string left;
    std::string after;
  } cases[] = {{whole, whole}, {"", read_file(work("ZIRMHELP.DBT"))}, {"\x05\0\0", read_file(work("ZIRMHELP.DBT"))}};
  for (const Case& c : cases) {
    fs::remove(work("ZIRMHELP.DBF"));
    write_file(work("ZIRMHELP.DBT"), c.left);
    start();
    EXPECT_TRUE(fs::exists(work("ZIRMHELP.DBF"))) << c.left.size();
    EXPECT_EQ(read_file(work("ZIRMHELP.DBT")), c.after) << c.left.size();
    EXPECT_EQ(files_in(drive_c / "WORK").size(), 8u) << c.left.size();
  }
}

// The files a copy killed while it made the help table leaves (the new table and its
// memo file under the copy's own names) are removed at the next start; those of a copy
// that still runs, and files that only look similar, stay.
TEST_F(DataFilesTest, HelpTableFilesOfAKilledCopyAreRemovedAtTheNextStart) {
  // The number of a process that has ended.
  Child ended([] { return 0; });
  ASSERT_EQ(ended.wait(), 0);
  const pid_t gone = ended.pid();
  const auto name = [](int pid, const char* ext) { return temp_name_for('N', pid, std::string(".") + ext); };
  const pid_t running = ::getppid();
  // Another machine's copy is never seen to end: its files stay whatever its number.
  std::string elsewhere = name(gone, "TMP");
  elsewhere.insert(3, "ELSEWHERE-");
  const std::vector<std::string> stay = {name(running, "TMP"), name(running, "DBT"), "ZNOTES.DBT", "ZX000001.DBT",
                                         elsewhere};
  for (const std::string& f : stay) write_file(work(f), "kept");
  // Its settings file's replacement too, of the kind every replacement file has.
  const std::vector<std::string> left = {name(gone, "TMP"), name(gone, "DBT"), temp_name_for('T', gone)};
  for (const std::string& f : left) write_file(work(f), "left");
  start();
  for (const std::string& f : left) EXPECT_FALSE(fs::exists(work(f))) << f;
  for (const std::string& f : stay) EXPECT_TRUE(fs::exists(work(f))) << f;
}

TEST_F(DataFilesTest, HelpFilesGoToTheProductFolderWithTheProgramMarker) {
  fs::create_directories(on_c("ZIRM"));
  write_file(on_c("ZIRM/ZIRMMENU.EXE"), "");
  start();
  EXPECT_TRUE(fs::exists(on_c("ZIRM/ZIRMHELP.DBF")));
  EXPECT_TRUE(fs::exists(on_c("ZIRM/ZIRMHELP.DBT")));
  EXPECT_TRUE(fs::exists(on_c("ZIRM/ZIRMHELP.NTX")));
  EXPECT_FALSE(fs::exists(work("ZIRMHELP.DBF")));
}

TEST_F(DataFilesTest, DataDirectoryOnAnotherDriveGetsTheMenuAndTheConfiguration) {
  const fs::path drive_l = dir.path() / "l";
  fs::create_directories(drive_l / "DATA");
  ::setenv("ZIRM_DRIVE_L", drive_l.c_str(), 1);
  reset_drives();
  ASSERT_EQ(change_dir("C:\\WORK"), 0);
  write_config("D_DBLOC", Value::character("L:\\DATA\\"));
  start();
  EXPECT_TRUE(fs::exists(drive_l / "DATA" / "ZIRMMENU.DBF"));
  EXPECT_FALSE(fs::exists(work("ZIRMMENU.DBF")));
  const std::vector<MemvarEntry> copy = decode_memvar_file(read_file((drive_l / "DATA" / "ZIRMMENU.CFG").string()));
  EXPECT_EQ(copy.size(), 16u);
  // The local copy is the master: a change made to the shared copy is replaced.
  write_file((drive_l / "DATA" / "ZIRMMENU.CFG").string(), encode_memvar_file({{"D_NAME", Value::character("X")}}));
  start();
  EXPECT_EQ(decode_memvar_file(read_file((drive_l / "DATA" / "ZIRMMENU.CFG").string())).size(), 16u);
  ::unsetenv("ZIRM_DRIVE_L");
}

TEST_F(DataFilesTest, HelpIndexIsLeftAloneWhileAnotherStationHoldsTheTable) {
  start();
  set_age_days(work("ZIRMHELP.NTX"), 1);
  const std::string old_index = read_file(work("ZIRMHELP.NTX"));
  ChildProcess child([] {
    static WorkArea other(200);
    other.use("ZIRMHELP", true);
    return other.used() ? 0 : 3;
  });
  ASSERT_TRUE(child.wait_ready());
  sound.tones.clear();
  start();
  EXPECT_EQ(row_text(24), "Cannot Reindex ZIRMHELP.DBF Index!  Being Used Exclusively!");
  EXPECT_EQ(sound.tones.size(), 3u * 3 + 1);  // three count-downs, then the refusal tone
  EXPECT_EQ(sound.tones.back().frequency_hz, 2323);
  EXPECT_FALSE(workareas().area(1).used());
  EXPECT_EQ(read_file(work("ZIRMHELP.NTX")), old_index);
  EXPECT_EQ(child.release(), 0);
}

TEST_F(DataFilesTest, FileDateIsTheDayOfTheLastChange) {
  write_file(work("OLD.TXT"), "x");
  set_age_days(work("OLD.TXT"), 3);
  const auto t = fs::file_time_type::clock::to_sys(fs::last_write_time(work("OLD.TXT")));
  const std::time_t secs = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(t));
  const std::tm* tm = std::localtime(&secs);
  EXPECT_EQ(FIL_DATE("old.txt"), julian_from_civil(tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday));
  EXPECT_EQ(FIL_DATE("O*.TXT"), FIL_DATE("OLD.TXT"));
  memvars().assign("FNAME", Value::character("OLD"));
  EXPECT_EQ(FIL_DATE("&FNAME..TXT"), FIL_DATE("OLD.TXT"));
  EXPECT_EQ(FIL_DATE("NOSUCH.TXT"), 0);
}

}  // namespace
}  // namespace zirm::testing
