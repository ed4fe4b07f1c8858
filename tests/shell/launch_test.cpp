/*
 * Checks what happens when a menu entry is launched. LaunchTest builds a menu table in work area
 * 1, indexed on PROGRAM, and fills ARRMENU with the record number of each row kept beside it in
 * records_. launch then passes an option and its record number to launch_entry. Some tests run
 * real commands through /bin/sh, set as COMSPEC, and read back the folder and environment the
 * child saw. Others replace the command with set_overlay_runner to inspect the screen, mouse and
 * work areas while it would run. Other stations are imitated by a forked child or by a second open
 * of the table that locks and writes one record.
 */
#include "shell/launch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "common/exit_code.h"
#include "config/mouse.h"
#include "config/screen_modes.h"
#include "platform/dos_paths.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/data/indexes.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "services/expr/expr.h"
#include "shell/data_files.h"
#include "shell/overlay.h"
#include "support_lib/child_process.h"
#include "support_lib/current_directory.h"
#include "support_lib/scratch_dir.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

using testing::Child;
using testing::Pipe;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

// One menu row as make_menu stores it: program goes to PROGRAM, prog_name is the command
// (PROG_NAME), location is the folder to run in (empty runs where the shell is), and password is
// empty for an entry that asks for none.
struct Entry {
  const char* program;
  const char* prog_name;
  std::string location;
  const char* password;
};

class LaunchTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Entering the scratch folder lets make_menu open the table by its bare alias. It also lets
    // tests compare current_path with dir.path() after a launch, to show the folder was restored.
    in_dir_.emplace(dir.path());
    ::setenv("COMSPEC", "/bin/sh", 1);
    std::filesystem::create_directory(dir.path() / "WORK");
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"WHITE", "W/N"}, {"RED", "W+/R"}, {"YELLOW", "GR+/B"}, {"RBLINK", "R*/N"}, {"GREEN", "G/N"}}) {
      memvars().declare_public(name);
      memvars().assign(name, Value::character(value));
    }
    set_var("D_DBLOC", Value::character(""));
    set_var("D_SMODE", Value::number(1));
    set_var("D_SMODES", Value::number(3));
    set_var("CURDR", Value::character(dir.path().string()));
    // REPORT.SH writes its environment and working folder into env.txt and pwd.txt in the scratch
    // root. Because the paths are absolute, it lands there whatever folder it is run in.
    write_script("REPORT.SH", "env > '" + dir.file("env.txt") + "'; pwd > '" + dir.file("pwd.txt") + "'");
  }
  void TearDown() override {
    // Reversed order of SetUp: the current directory is put back before the base fixture ends.
    in_dir_.reset();
    ScreenTest::TearDown();
  }

  static void set_var(const char* name, const Value& v) {
    memvars().declare_public(name);
    memvars().assign(name, v);
  }

  // Each script gets a /bin/sh first line and mode 0755 so it can run directly; one test later
  // drops LOCKED.SH to 0644 to make it unrunnable.
  void write_script(const std::string& name, const std::string& body) {
    const std::string path = dir.file("WORK/" + name);
    write_file(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
  }

  // The menu table with its index, open in work area 1, and ARRMENU as the main menu
  // builds it (entries in index order, the record number at the end).
  // By default the table has the old widths of command and folder (12 and 40).
  void make_menu(const std::vector<Entry>& entries, std::vector<FieldDesc> fields = {}) {
    // The default layout has a 12-wide PROG_NAME and a 40-wide LOCATION; menu_table_fields()
    // supplies the wider layout used for 120-character commands.
    if (fields.empty()) {
      fields = {{"PROGRAM", 'C', 15, 0, 0},  {"DESC", 'C', 50, 0, 0},    {"PROG_NAME", 'C', 12, 0, 0},
                {"LOCATION", 'C', 40, 0, 0}, {"PASSWORD", 'C', 7, 0, 0}, {"LASTDATE", 'D', 8, 0, 0},
                {"LASTTIME", 'C', 8, 0, 0},  {"NUM_RUNS", 'N', 10, 0, 0}};
    }
    ASSERT_EQ(create_table(dir.file("ZIRMMENU.DBF"), fields), 0);
    workareas().select(1);
    WorkArea& a = workareas().current();
    a.use("ZIRMMENU");
    for (const Entry& e : entries) {
      a.append_blank();
      a.put_field(a.field_index("PROGRAM"), Value::character(e.program));
      a.put_field(a.field_index("PROG_NAME"), Value::character(e.prog_name));
      a.put_field(a.field_index("LOCATION"), Value::character(e.location));
      a.put_field(a.field_index("PASSWORD"), Value::character(e.password));
      a.put_field(a.field_index("NUM_RUNS"), Value::number(0));
    }
    // ARRMENU follows the PROGRAM index, not the order of entries. For example, Gone, Locked,
    // Fails, Shell become options 1 Fails, 2 Gone, 3 Locked, 4 Shell.
    index_on("PROGRAM", "ZIRMMENU");
    a.go_top();
    records_.clear();
    // Three spare slots follow the entries. Each text is PROGRAM padded to its 15-character width,
    // three blanks, 50 blanks and 15 blanks (83 characters), then the record number.
    Value menu = Value::array(entries.size() + 3);
    for (size_t i = 0; i < entries.size(); ++i, a.skip()) {
      std::string program = a.get_field(a.field_index("PROGRAM")).text();
      (*menu.arr())[i] = Value::character(program + "   " + std::string(50, ' ') + std::string(15, ' ') +
                                          std::to_string(a.recno()));
      records_.push_back(a.recno());
    }
    set_var("ARRMENU", menu);
    a.go_top();
    // HEADSCRN holds the screen as it stands after building the menu; a refused password must
    // leave exactly this image.
    set_var("HEADSCRN", Value::character(save_screen_image()));
  }

  // Launches entry `opt` with the record number the menu keeps beside its text.
  LaunchOutcome launch(int opt) { return launch_entry(opt, records_.at(static_cast<size_t>(opt - 1))); }

  // The menu record of a program name, read afresh from the table.
  Value field_of(const char* program, const char* name) {
    // Scans area 1 from the top and matches PROGRAM by prefix (rfind at 0), so "Report" matches
    // the blank-padded field. It moves the record pointer and returns an empty Value when nothing
    // matches.
    WorkArea& a = workareas().area(1);
    for (a.go_top(); !a.eof(); a.skip()) {
      if (a.get_field(a.field_index("PROGRAM")).text().rfind(program, 0) == 0) return a.get_field(a.field_index(name));
    }
    return Value();
  }

  // Splits env.txt into lines. A trailing newline adds no empty item: "A=1\nB=2\n" gives
  // {"A=1","B=2"}, because at reaches the size after the last line.
  std::vector<std::string> child_env() {
    std::vector<std::string> out;
    std::string text = read_file(dir.file("env.txt"));
    size_t at = 0;
    while (at < text.size()) {
      const size_t nl = text.find('\n', at);
      out.push_back(text.substr(at, nl - at));
      at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
  }

  ScratchDir dir;
  std::optional<testing::CurrentDirectory> in_dir_;
  std::vector<int64_t> records_;  // beside ARRMENU, as the main menu keeps them
};

TEST_F(LaunchTest, RunsTheEntryInItsLocationAndBringsTheMenuBack) {
  make_menu({{"Alpha", "true", "", ""}, {"Report", "report.sh", dir.file("WORK"), ""}});
  display.set_mouse_available(true);
  M_SET_ON();
  say(5, 10, "the menu as it was");
  const std::string before = save_screen_image();

  // Report is option 2 because the index puts Alpha first.
  ASSERT_EQ(launch(2), LaunchOutcome::Returned);

  const std::vector<std::string> env = child_env();
  EXPECT_NE(std::find(env.begin(), env.end(), "OVERLAYED=Y"), env.end());
  EXPECT_NE(std::find(env.begin(), env.end(), "PROMPT=Type EXIT to return to ZIRM MENU...$_$P$G"), env.end());
  // The child ran in WORK, yet the shell's own folder is the scratch root again afterwards.
  EXPECT_EQ(read_file(dir.file("pwd.txt")), dir.file("WORK") + "\n");
  EXPECT_EQ(std::filesystem::current_path(), dir.path());

  // The screen comes back cell for cell, including the text written at row 5.
  EXPECT_EQ(save_screen_image(), before);
  EXPECT_EQ(ERRORLEVEL(), 2);
  EXPECT_TRUE(mouse_translator_on());
  WorkArea& a = workareas().area(1);
  ASSERT_TRUE(a.used());
  EXPECT_EQ(a.get_field(a.field_index("PROGRAM")).text().substr(0, 6), "Report");
  EXPECT_EQ(field_of("Report", "NUM_RUNS").num(), 1);
  EXPECT_EQ(field_of("Report", "LASTDATE").julian(), evaluate("DATE()").julian());
  EXPECT_EQ(field_of("Report", "LASTTIME").text(), evaluate("TIME()").text());
  EXPECT_EQ(field_of("Alpha", "NUM_RUNS").num(), 0);
  EXPECT_EQ(memvars().find("XTEMP")->text(), "report.sh");
  EXPECT_EQ(memvars().find("RC")->num(), 2);
}

// A new menu table holds a command and a folder of 120 characters: a command as long as
// the field (past the 115 characters of the swap-and-run routine's own check) runs in a
// folder far longer than a swap place may be.
TEST_F(LaunchTest, CommandAndFolderAsLongAsANewTableHoldsRun) {
  std::string folder = dir.file("WORK") + "/";
  // The folder name is padded with 'd' to exactly 120 characters, so the prefix must stay under
  // 100.
  ASSERT_LT(folder.size(), 100u);
  folder += std::string(120 - folder.size(), 'd');
  std::filesystem::create_directory(folder);
  // The trailing " #" turns the 'x' padding into a shell comment, so only pwd runs, whatever the
  // command's length.
  std::string command = "pwd > '" + dir.file("pwd.txt") + "' #";
  ASSERT_LT(command.size(), 100u);
  command += std::string(120 - command.size(), 'x');
  make_menu({{"Long", command.c_str(), folder, ""}}, menu_table_fields());

  ASSERT_EQ(launch(1), LaunchOutcome::Returned);
  EXPECT_EQ(overlay_last_report().error, kOverlayOk);
  EXPECT_TRUE(overlay_last_report().ran);
  EXPECT_EQ(read_file(dir.file("pwd.txt")), folder + "\n");
  EXPECT_EQ(memvars().find("XTEMP")->text(), command);
  EXPECT_EQ(field_of("Long", "NUM_RUNS").num(), 1);
}

// The record comes from the number kept beside the entry, not from the entry's text: a
// text whose tail names another record (or none) changes nothing.
TEST_F(LaunchTest, TheRecordNumberIsKeptBesideTheTextNotReadFromIt) {
  make_menu({{"Alpha", "true", "", ""}, {"Report", "report.sh", dir.file("WORK"), ""}});
  Value menu = *memvars().find("ARRMENU");
  (*menu.arr())[1] = Value::character("Report" + std::string(77, ' ') + "1");
  set_var("ARRMENU", menu);

  ASSERT_EQ(launch(2), LaunchOutcome::Returned);
  EXPECT_EQ(field_of("Report", "NUM_RUNS").num(), 1);
  EXPECT_EQ(field_of("Alpha", "NUM_RUNS").num(), 0);
  EXPECT_EQ(memvars().find("XTEMP")->text(), "report.sh");
}

TEST_F(LaunchTest, EntryPasswordBeginsTheTypedText) {
  struct Case {
    const char* typed;  // then Enter; "\x1b" alone is Esc
    bool runs;
  };
  // Case does not matter and extra typed characters after the password are accepted. Shorter text,
  // Enter alone, Esc, reversed letters or a leading blank are refused.
  const Case cases[] = {{"ab\r", true}, {"AB\r", true}, {"abc\r", true},  {"a\r", false},
                        {"\r", false},  {"\x1b", false}, {"ba\r", false}, {" ab\r", false}};
  make_menu({{"Secret", "report.sh", dir.file("WORK"), "AB"}});
  // All cases share one record, so runs accumulates the accepted launches and NUM_RUNS must match
  // it after each case.
  double runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Cleared per case so the three-tone check covers only this launch.
    sound.tones.clear();
    display.type_text(c.typed);
    const LaunchOutcome outcome = launch(1);
    if (c.runs) {
      ++runs;
      EXPECT_EQ(outcome, LaunchOutcome::Returned);
      EXPECT_TRUE(sound.tones.empty());
    } else {
      EXPECT_EQ(outcome, LaunchOutcome::Refused);
      ASSERT_EQ(sound.tones.size(), 3u);
      EXPECT_EQ(sound.tones[0].frequency_hz, 2323);
      EXPECT_EQ(sound.tones[1].frequency_hz, 4323);
      EXPECT_EQ(sound.tones[2].frequency_hz, 3323);
      EXPECT_EQ(save_screen_image(), memvars().find("HEADSCRN")->text());
    }
    EXPECT_EQ(field_of("Secret", "NUM_RUNS").num(), runs);
  }
}

TEST_F(LaunchTest, TypedPasswordIsInvisible) {
  make_menu({{"Secret", "report.sh", dir.file("WORK"), "AB"}});
  display.type_text("ab\r");
  bool checked = false;
  set_overlay_runner([&](const CommandRequest&) {
    // The runner is called mid-launch, while the password prompt is still on screen.
    EXPECT_EQ(screen().text(15, 7, 58), "A special password is required before running this option.");
    // Blanks in the cells, white on white: the typed letters are in no saved screen image.
    EXPECT_EQ(screen().text(16, 7, 23), "Enter Password:        ");
    EXPECT_EQ(screen().text(16, 31, 1), "\xFE");
    for (int col : {23, 24}) {
      const uint8_t a = screen().attr(16, col);
      // The low three bits (foreground) must equal bits 4 to 6 (background): 0x77 gives 7 and 7,
      // so the cell's text cannot be seen.
      EXPECT_EQ(a & 0x07, (a >> 4) & 0x07) << "visible at column " << col;
    }
    checked = true;
    CommandOutcome o;
    o.started = true;
    return o;
  });
  EXPECT_EQ(launch(1), LaunchOutcome::Returned);
  EXPECT_TRUE(checked);
}

TEST_F(LaunchTest, FailedCommandsAndMissingLocationsStillCountAndReturn) {
  make_menu({{"Gone", "nosuchprog", dir.file("NOWHERE"), ""}, {"Report", "report.sh", "", ""}});
  ASSERT_EQ(launch(1), LaunchOutcome::Returned);
  EXPECT_EQ(field_of("Gone", "NUM_RUNS").num(), 1);
  EXPECT_EQ(ERRORLEVEL(), 1);
  // sh reports 127 for a program it cannot find; the entry is still counted and ERRORLEVEL ends at
  // 1.
  EXPECT_EQ(overlay_last_report().exit_code, 127);
  // Without a LOCATION the entry runs where the shell is; its program is not found there.
  ASSERT_EQ(launch(2), LaunchOutcome::Returned);
  EXPECT_EQ(field_of("Report", "NUM_RUNS").num(), 1);
  // report.sh is looked for in the scratch root, where it does not exist, so no env.txt is
  // written.
  EXPECT_FALSE(std::filesystem::exists(dir.file("env.txt")));
  EXPECT_EQ(std::filesystem::current_path(), dir.path());

  ::unsetenv("COMSPEC");
  const char* shell = std::getenv("SHELL");
  const std::string saved_shell = shell ? shell : "";
  ::unsetenv("SHELL");
  EXPECT_EQ(launch(1), LaunchOutcome::Returned);
  EXPECT_EQ(overlay_last_report().error, kOverlayNoProcessor);
  EXPECT_EQ(field_of("Gone", "NUM_RUNS").num(), 2);
  if (!saved_shell.empty()) ::setenv("SHELL", saved_shell.c_str(), 1);
}

TEST_F(LaunchTest, ProgramRunsInTheStartModeAndTheMenuComesBackInItsRows) {
  // A 50-row device in mode 3. During the run the screen is 25 rows with the cursor at row 22,
  // column 1, the menu table closed and the mouse off. All of these are restored afterwards.
  display.set_device_rows(50);
  reset_video_state();
  set_var("D_SMODE", Value::number(3));
  SETMODE(50);
  make_menu({{"Report", "report.sh", dir.file("WORK"), ""}});
  say(45, 0, "row forty-five");
  const std::string before = save_screen_image();
  std::optional<int> rows_during;
  bool clock_and_mouse_off = false;
  set_overlay_runner([&](const CommandRequest&) {
    rows_during = screen().rows();
    clock_and_mouse_off = !mouse_translator_on() && !display.mouse_reporting();
    EXPECT_EQ(screen().cursor_row(), 22);
    EXPECT_EQ(screen().cursor_col(), 1);
    // The menu table is closed while the command runs, which is why the next test can lose it.
    EXPECT_FALSE(workareas().area(1).used());
    CommandOutcome o;
    o.started = true;
    return o;
  });
  display.set_mouse_available(true);
  M_SET_ON();
  ASSERT_EQ(launch(1), LaunchOutcome::Returned);
  EXPECT_EQ(rows_during, 25);
  EXPECT_TRUE(clock_and_mouse_off);
  EXPECT_EQ(screen().rows(), 50);
  EXPECT_EQ(save_screen_image(), before);
  EXPECT_TRUE(display.mouse_reporting());
}

TEST_F(LaunchTest, MenuTableThatCannotBeOpenedAgainIsReported) {
  make_menu({{"Report", "report.sh", dir.file("WORK"), ""}});
  set_overlay_runner([&](const CommandRequest&) {
    // Renaming the table mid-run makes reopening it fail after the command returns.
    std::filesystem::rename(dir.file("ZIRMMENU.DBF"), dir.file("MOVED.DBF"));
    CommandOutcome o;
    o.started = true;
    return o;
  });
  EXPECT_EQ(launch(1), LaunchOutcome::MenuTableLost);
}

TEST_F(LaunchTest, WaitsForTheRecordLockOfAnotherStation) {
  make_menu({{"Report", "true", "", ""}});
  Pipe ready;
  // The forked child locks record 1 and holds it for 300 ms. The launch must wait for it and still
  // count the run.
  Child other([&] {
    // The other station: its own open of the table, the record locked for a while.
    workareas().close_all();
    workareas().select(1);
    workareas().current().use(dir.file("ZIRMMENU.DBF"));
    workareas().current().go_to(1);
    ready.send(workareas().current().lock() ? 'L' : 'F');
    ::usleep(300 * 1000);
    return 0;
  });
  // 'L' confirms the lock is held before launching; 'F' would mean the child's lock failed.
  ASSERT_EQ(ready.receive(&other), std::optional<char>('L'));
  EXPECT_EQ(launch(1), LaunchOutcome::Returned);
  EXPECT_EQ(other.wait(), 0);
  EXPECT_EQ(field_of("Report", "NUM_RUNS").num(), 1);
}

// Writes a field of a record as another station would: its own open of the table, the
// record lock around the write.
void other_station_writes(const std::string& table, int64_t recno, const char* field, const Value& v) {
  // Area 1's lock is released first so the lock in area 9, made current by the guard, can succeed;
  // the second open is closed after one write.
  workareas().area(1).unlock();
  AreaGuard guard(9);
  WorkArea& b = workareas().current();
  b.use(table);
  b.go_to(recno);
  ASSERT_TRUE(b.lock());
  b.put_field(b.field_index(field), v);
  b.close();
}

TEST_F(LaunchTest, ARecordThatNoLongerHoldsTheEntryShownLaunchesNothing) {
  make_menu({{"Alpha", "report.sh", dir.file("WORK"), ""}, {"Beta", "report.sh", dir.file("WORK"), ""}});
  bool ran = false;
  set_overlay_runner([&](const CommandRequest&) {
    ran = true;
    CommandOutcome o;
    o.started = true;
    return o;
  });
  // ERRORLEVEL is set to 0 first so the test can show a refused launch leaves it alone.
  ERRORLEVEL(0);
  // Another station renamed the entry, or changed its description.
  other_station_writes(dir.file("ZIRMMENU.DBF"), records_[0], "PROGRAM", Value::character("Gamma"));
  other_station_writes(dir.file("ZIRMMENU.DBF"), records_[1], "DESC", Value::character("Changed"));
  EXPECT_EQ(launch(1), LaunchOutcome::MenuChanged);
  EXPECT_EQ(launch(2), LaunchOutcome::MenuChanged);
  EXPECT_FALSE(ran);
  EXPECT_EQ(field_of("Gamma", "NUM_RUNS").num(), 0);
  EXPECT_EQ(field_of("Beta", "NUM_RUNS").num(), 0);
  EXPECT_EQ(ERRORLEVEL(), 0);

  // A record number beyond the table's count (it was packed to fewer records).
  records_[1] = 3;
  EXPECT_EQ(launch(2), LaunchOutcome::MenuChanged);
  EXPECT_FALSE(ran);
}

TEST_F(LaunchTest, UseRecordsOtherStationsWriteAreNoChange) {
  make_menu({{"Alpha", "report.sh", dir.file("WORK"), ""}});
  // Writes to NUM_RUNS and LASTTIME are not a change of the entry: the count goes on from 41 to
  // 42.
  other_station_writes(dir.file("ZIRMMENU.DBF"), records_[0], "NUM_RUNS", Value::number(41));
  other_station_writes(dir.file("ZIRMMENU.DBF"), records_[0], "LASTTIME", Value::character("01:02:03"));
  EXPECT_EQ(launch(1), LaunchOutcome::Returned);
  EXPECT_EQ(field_of("Alpha", "NUM_RUNS").num(), 42);
}

TEST_F(LaunchTest, AChangeMadeWhileThePasswordIsAskedIsSeenOnceTheRecordIsLocked) {
  make_menu({{"Secret", "report.sh", dir.file("WORK"), "AB"}});
  // While the password is typed, another station changes the entry (from a hot key).
  register_procedure("OTHER_EDIT", [&](std::vector<Value>&) {
    other_station_writes(dir.file("ZIRMMENU.DBF"), records_[0], "PROGRAM", Value::character("Changed"));
    return Value::character("");
  });
  // Key -9 is queued before the password, so OTHER_EDIT changes the record while the prompt waits.
  // The change is caught once the record is locked, the lock is released (locked_record 0) and
  // pwd.txt is never written.
  set_hot_key(-9, "OTHER_EDIT");
  display.push_key(-9);
  display.type_text("ab\r");
  EXPECT_EQ(launch(1), LaunchOutcome::MenuChanged);
  unregister_procedure("OTHER_EDIT");
  EXPECT_EQ(field_of("Changed", "NUM_RUNS").num(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("pwd.txt")));
  EXPECT_EQ(workareas().area(1).table()->locked_record(), 0);
}

}  // namespace
}  // namespace zirm

namespace zirm {
namespace {

// A command the command processor could not run or find is named on the status row once
// the menu is back, until the next key; every other ending stays silent.
TEST_F(LaunchTest, CommandThatDidNotStartIsNamedUntilTheNextKey) {
  write_script("LOCKED.SH", "exit 0");
  ::chmod(dir.file("WORK/LOCKED.SH").c_str(), 0644);
  write_script("FAILS.SH", "exit 3");
  // In index order: Fails, Gone, Locked, Shell.
  make_menu({{"Gone", "nosuch -x", "", ""},
             {"Locked", "./LOCKED.SH", dir.file("WORK"), ""},
             {"Fails", "FAILS.SH", dir.file("WORK"), ""},
             {"Shell", "", "", ""}});
  // Options follow index order: 2 is Gone, 3 is Locked, 1 is Fails.
  struct Case {
    int opt;
    std::string status_row;
  } cases[] = {
      {2, "Could not start nosuch -x: not found (exit code 127)"},
      {3, "Could not start ./LOCKED.SH: cannot be run (exit code 126)"},
      {1, ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(launch(c.opt), LaunchOutcome::Returned);
    EXPECT_EQ(row_text(24), c.status_row) << c.opt;
    // Any key clears the status-row message.
    display.push_key(keys::kDown);
    EXPECT_EQ(INKEY(0.5), keys::kDown);
    EXPECT_EQ(row_text(24), "") << c.opt;
  }
  // An interactive command processor ends with the status of the last command typed.
  set_overlay_runner([](const CommandRequest& request) {
    EXPECT_EQ(request.command, "");
    CommandOutcome o;
    o.started = true;
    o.exit_code = 127;
    return o;
  });
  ASSERT_EQ(launch(4), LaunchOutcome::Returned);
  EXPECT_EQ(row_text(24), "");
}

}  // namespace
}  // namespace zirm
