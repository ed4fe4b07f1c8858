// The shell's own files as an unlucky or a hostile user leaves them: links planted under
// their names, damaged and half-made files, full disks, files the system refuses. The real
// program in a pseudo-terminal, its screen read through libvterm.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "platform/files.h"
#include "pty_harness.h"
#include "shell_session.h"
#include "support_lib/temp_names.h"

namespace zirm::e2e {
namespace {

namespace fs = std::filesystem;

// A first start in the folder, left at once: every file the shell makes is there.
void first_start(const ScratchDir& dir) {
  PtySession first(shell(dir));
  ASSERT_TRUE(reach_menu(first));
  quit(first);
}

// To the error panel's first key wait.
bool wait_error_panel(PtySession& s) {
  return s.wait_for_text(11, "Press any key to continue... <BREAK>", kSlow) || fail_with_screen(s, "no error panel");
}

// Past the banner, to the error panel's first key wait.
bool reach_error_panel(PtySession& s) {
  if (!s.wait_for_text(24, "Press any key to continue...", kSlow)) return fail_with_screen(s, "no banner");
  s.type(" ");
  return wait_error_panel(s);
}

// A ZIRMERR.TXT linked to another file of more than 32,000 bytes: an error neither
// appends to that file nor empties it as a log grown too large. Control bytes that a
// message takes from the configuration (an ESC in D_DBLOC) reach the log in caret
// notation.
TEST(ShellFilesE2E, ErrorLogIsNeverReachedThroughALinkAndHoldsNoControlBytes) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(first_start(dir));
  set_config_text(dir.file("ZIRMMENU.CFG"), "D_DBLOC", "\x1b[7mgone/");
  const std::string victim = dir.file("victim.txt");
  const std::string big(40000, 'v');
  testing::write_file(victim, big);
  fs::create_symlink(victim, dir.file("ZIRMERR.TXT"));
  {
    PtySession s(shell(dir));
    ASSERT_TRUE(reach_error_panel(s));
    EXPECT_NE(s.row_text(9).find("open error"), std::string::npos) << s.screen_text();
  }
  EXPECT_TRUE(read_file(victim) == big) << "the file the link leads to was changed";
  EXPECT_TRUE(fs::is_symlink(dir.file("ZIRMERR.TXT")));

  fs::remove(dir.file("ZIRMERR.TXT"));
  {
    PtySession s(shell(dir));
    ASSERT_TRUE(reach_error_panel(s));
  }
  const std::string log = read_file(dir.file("ZIRMERR.TXT"));
  EXPECT_NE(log.find("^[[7mgone/ZIRMMENU.CFG"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
}

// A directory where a file the shell writes should be is an open error of that file with
// DOS error 5, not a full disk.
TEST(ShellFilesE2E, ADirectoryInPlaceOfAFileIsAnOpenErrorNotADiskFull) {
  for (const char* name : {"PDRIVER.CFG", "ZIRMHELP.NTX"}) {
    ScratchDir dir;
    fs::create_directory(dir.file(name));
    PtySession s(shell(dir));
    ASSERT_TRUE(reach_error_panel(s)) << name;
    const std::string error = s.row_text(9);
    EXPECT_NE(error.find("open error"), std::string::npos) << name << ": " << error;
    EXPECT_NE(error.find(std::string(name) + " (5)"), std::string::npos) << name << ": " << s.screen_text();
    EXPECT_EQ(error.find("disk full"), std::string::npos) << name << ": " << error;
  }
}

// The program run by an unprivileged user (setpriv) in the folder `dir`, which that user
// may write.
PtyOptions as_unprivileged_user(const ScratchDir& dir) {
  fs::permissions(dir.path(), fs::perms::all);
  PtyOptions o = shell(dir);
  o.argv.insert(o.argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  return o;
}

// A folder after a first start whose files an unprivileged user may read and write.
void shared_first_start(const ScratchDir& dir) {
  ASSERT_NO_FATAL_FAILURE(first_start(dir));
  for (const auto& e : fs::directory_iterator(dir.path())) fs::permissions(e.path(), fs::perms(0666));
}

// A menu table the user may not write is an open error with DOS error 5, shown at once:
// not a table another station holds, which the count-down would wait on in vain.
TEST(ShellFilesE2E, ATableTheUserMayNotWriteIsAnOpenErrorAtOnce) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(shared_first_start(dir));
  fs::permissions(dir.file("ZIRMMENU.DBF"), fs::perms(0444));
  PtySession s(as_unprivileged_user(dir));
  ASSERT_TRUE(reach_error_panel(s));
  const std::string error = s.row_text(9);
  EXPECT_NE(error.find("open error"), std::string::npos) << error;
  EXPECT_NE(error.find("(5)"), std::string::npos) << error;
  EXPECT_EQ(s.transcript().find("Trying to LOCK File"), std::string::npos);
}

// A user table the user may not read is told on the status row when "Misc Routines" asks
// for the login, like a user table that is no table: nobody can log in, and it is not left
// unsaid as if there were no way in.
TEST(ShellFilesE2E, AUserTableThatCannotBeReadLetsNobodyIn) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(shared_first_start(dir));
  testing::write_file(dir.file("ZIRMPAS.CFG"), "unreadable");
  fs::permissions(dir.file("ZIRMPAS.CFG"), fs::perms::owner_write);
  PtySession s(as_unprivileged_user(dir));
  ASSERT_TRUE(reach_menu(s));
  choose_misc(s);
  ASSERT_TRUE(s.wait_for_text(24, "ZIRMPAS.CFG cannot be read: nobody can log in")) << s.screen_text();
  EXPECT_EQ(s.transcript().find("Enter Your"), std::string::npos);
  EXPECT_EQ(s.transcript().find("open error"), std::string::npos);
}

// A directory under the user table's name is no way in for any name.
TEST(ShellFilesE2E, ADirectoryNamedLikeTheUserTableLetsNobodyIn) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(first_start(dir));
  fs::create_directory(dir.file("ZIRMPAS.CFG"));
  PtySession s(shell(dir));
  ASSERT_TRUE(reach_menu(s));
  choose_misc(s);
  ASSERT_TRUE(s.wait_for_text(24, "ZIRMPAS.CFG is not a table: nobody can log in")) << s.screen_text();
  EXPECT_EQ(s.transcript().find("Enter Your Name:"), std::string::npos);
  s.type(" ");
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(24).find("ZIRMPAS.CFG") == std::string::npos; })) << s.screen_text();
  quit(s);
}

// A user table that is no table at all opens nothing; the status row says so, and the
// menu stays where it was.
TEST(ShellFilesE2E, AUserTableThatIsNoTableIsToldOnTheStatusRow) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(first_start(dir));
  testing::write_file(dir.file("ZIRMPAS.CFG"), "this is no table\n");
  PtySession s(shell(dir));
  ASSERT_TRUE(reach_menu(s));
  choose_misc(s);
  ASSERT_TRUE(s.wait_for_text(24, "ZIRMPAS.CFG is not a table: nobody can log in")) << s.screen_text();
  EXPECT_EQ(s.transcript().find("Enter Your Password:"), std::string::npos);
  s.type(" ");
  ASSERT_TRUE(s.wait_for([&] { return s.row_text(24).find("ZIRMPAS.CFG") == std::string::npos; })) << s.screen_text();
  quit(s);
}

// The device and inode of a file: a rename over it gives another.
std::pair<dev_t, ino_t> identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino};
}

// A read-only ZIRMMENU.CFG in a folder the user may write is not replaced by the start's
// rewrite: the run goes on with the settings read from it, and the status row says so
// with the first menu.
TEST(ShellFilesE2E, AReadOnlyConfigurationIsNotReplaced) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(shared_first_start(dir));
  const std::string config = dir.file("ZIRMMENU.CFG");
  // A variable the rewrite no longer saves: the start has something to write.
  set_config_text(config, "X_OLD", "left by an older version");
  fs::permissions(config, fs::perms(0444));
  const auto before = identity(config);
  const std::string bytes = read_file(config);
  PtySession s(as_unprivileged_user(dir));
  ASSERT_TRUE(reach_menu(s));
  EXPECT_TRUE(s.wait_for_text(24, "ZIRMMENU.CFG not written (access denied)")) << s.screen_text();
  quit(s);
  EXPECT_TRUE(identity(config) == before) << "the file was replaced";
  EXPECT_TRUE(read_file(config) == bytes);
  EXPECT_EQ(fs::status(config).permissions() & fs::perms::all, fs::perms(0444));
}

// A folder's files moved onto a small memory file system mounted over it, which is then
// filled: every later write finds the disk full. Unmounted when it ends. Needs the right
// to mount (root in the test machine); `mounted()` tells whether it got it.
class FullDisk {
 public:
  explicit FullDisk(const ScratchDir& dir) : path_(dir.path().string()) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.is_regular_file()) files[e.path().filename().string()] = read_file(e.path().string());
    }
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=4m,mode=0777") == 0;
    if (!mounted_) return;
    for (const auto& [name, bytes] : files) testing::write_file(dir.file(name), bytes);
    const int fd = ::open(dir.file("filler").c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const char one = 'f';
    while (::write(fd, &one, 1) > 0) {
    }
    ::close(fd);
  }
  ~FullDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// An installed shell on a full disk starts: the configuration it cannot write again is
// left as it is, the run goes on with the settings read from it and the status row says
// so. An error on a full disk leaves no empty ZIRMERR.TXT behind.
TEST(ShellFilesE2E, AFullDiskLeavesTheConfigurationInMemoryAndNoEmptyLog) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(first_start(dir));
  // A variable the rewrite no longer saves: the start has something to write.
  set_config_text(dir.file("ZIRMMENU.CFG"), "X_OLD", "left by an older version");
  const std::string config_bytes = read_file(dir.file("ZIRMMENU.CFG"));
  {
    FullDisk full(dir);
    if (!full.mounted()) GTEST_SKIP() << "no right to mount a memory file system";
    // The help index made yesterday is made again at every start of a new day.
    const std::string help_index = dir.file("ZIRMHELP.NTX");
    const std::string help_bytes = read_file(help_index);
    fs::last_write_time(help_index, fs::last_write_time(help_index) - std::chrono::hours(48));
    PtySession s(shell(dir));
    ASSERT_TRUE(reach_menu(s));
    EXPECT_TRUE(s.wait_for_text(24, "ZIRMMENU.CFG not written (disk full)")) << s.screen_text();
    quit(s);
    EXPECT_TRUE(read_file(dir.file("ZIRMMENU.CFG")) == config_bytes);
    EXPECT_TRUE(read_file(help_index) == help_bytes);
    EXPECT_FALSE(fs::exists(dir.file("ZIRMERR.TXT")));
  }
  // The same with an error the start cannot get past: the shared copy's folder is gone.
  set_config_text(dir.file("ZIRMMENU.CFG"), "D_DBLOC", "gone/");
  FullDisk full(dir);
  PtySession s(shell(dir));
  ASSERT_TRUE(reach_error_panel(s));
  EXPECT_FALSE(fs::exists(dir.file("ZIRMERR.TXT"))) << "an empty log was left";
}

// The records a table file holds, told from its length (the header's count is written
// only when the table is closed).
unsigned records_in(const std::string& path) {
  const std::string b = read_file(path);
  if (b.size() < 12) return 0;
  const unsigned header = le(b, 8, 2), length = le(b, 10, 2);
  return length == 0 || b.size() <= header ? 0 : static_cast<unsigned>((b.size() - header) / length);
}

// The shell's own temporary files left in the folder.
std::vector<std::string> own_temporary_files(const ScratchDir& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (zirm::is_own_temp_name(name)) out.push_back(name);
  }
  return out;
}

// A name of the shell's own temporary files made on this machine by a process id.
std::string temporary_name(char kind, int pid) { return zirm::testing::temp_name_for(kind, pid); }

// What a complete first start leaves: the records of the menu and driver tables.
struct MadeCounts {
  unsigned menu = 0;
  unsigned drivers = 0;
};
MadeCounts complete_counts() {
  ScratchDir dir;
  first_start(dir);
  return {records_in(dir.file("ZIRMMENU.DBF")), records_in(dir.file("PDRIVER.DBF"))};
}

// A first start killed the moment a table file (or the help table's memo file) appears
// under its name: the table is whole (it takes its name only with its records, after
// its memo file), and the next start finds every sample entry. That start removes the
// temporary files of the killed copy, but neither a file of a copy that still runs nor
// another program's "*.$$$".
TEST(ShellFilesE2E, AFirstStartKilledAsATableAppearsLeavesItWhole) {
  const MadeCounts whole = complete_counts();
  ASSERT_GT(whole.menu, 0u);
  ASSERT_GT(whole.drivers, 0u);
  for (const char* table : {"PDRIVER.DBF", "ZIRMMENU.DBF", "ZIRMHELP.DBT"}) {
    ScratchDir dir;
    testing::write_file(dir.file("OTHER.$$$"), "another program's");
    const std::string running = temporary_name('N', static_cast<int>(::getpid()));
    testing::write_file(dir.file(running), "a copy that still runs");
    int killed = 0;
    {
      PtySession s(shell(dir));
      killed = s.pid();
      ASSERT_TRUE(s.wait_for_text(24, "Press any key to continue...", kSlow)) << s.screen_text();
      s.type(" ");
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSlow);
      while (!fs::exists(dir.file(table)) && std::chrono::steady_clock::now() < until) {
        s.pump();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      s.send_signal(SIGKILL);
      EXPECT_EQ(s.wait_exit(kSlow), 128 + SIGKILL);
    }
    ASSERT_TRUE(fs::exists(dir.file(table))) << table;
    const std::string made = table;
    if (made != "ZIRMHELP.DBT") {
      EXPECT_EQ(records_in(dir.file(table)), made == "PDRIVER.DBF" ? whole.drivers : whole.menu) << table;
    }
    const std::string dead = temporary_name('S', killed);
    testing::write_file(dir.file(dead), "left by the killed copy");

    PtySession s(shell(dir));
    ASSERT_TRUE(reach_menu(s)) << table;
    EXPECT_NE(s.screen_text().find("Accts Payable"), std::string::npos) << s.screen_text();
    quit(s);
    EXPECT_EQ(records_in(dir.file("ZIRMMENU.DBF")), whole.menu) << table;
    EXPECT_EQ(records_in(dir.file("PDRIVER.DBF")), whole.drivers) << table;
    EXPECT_TRUE(fs::exists(dir.file("ZIRMHELP.DBF")) && fs::file_size(dir.file("ZIRMHELP.DBT")) >= 512) << table;
    EXPECT_TRUE(fs::exists(dir.file("OTHER.$$$")));
    EXPECT_TRUE(fs::exists(dir.file(running)));
    fs::remove(dir.file(running));
    EXPECT_TRUE(own_temporary_files(dir).empty()) << own_temporary_files(dir).front();
  }
}

// Eight copies started at once in an empty folder all reach the menu, and each file is
// made once: no table holds another copy's records twice, no temporary file is left.
TEST(ShellFilesE2E, EightCopiesStartingAtOnceMakeEachFileOnce) {
  const MadeCounts whole = complete_counts();
  ScratchDir dir;
  std::vector<std::unique_ptr<PtySession>> copies;
  for (int i = 0; i < 8; ++i) copies.push_back(std::make_unique<PtySession>(shell(dir)));
  for (auto& s : copies) ASSERT_TRUE(reach_menu(*s));
  for (auto& s : copies) quit(*s);
  EXPECT_EQ(records_in(dir.file("ZIRMMENU.DBF")), whole.menu);
  EXPECT_EQ(records_in(dir.file("PDRIVER.DBF")), whole.drivers);
  EXPECT_FALSE(fs::exists(dir.file("ZIRMERR.TXT"))) << read_file(dir.file("ZIRMERR.TXT"));
  EXPECT_TRUE(own_temporary_files(dir).empty());
}

// A menu table cut short beside an index that still names every entry: the entries
// beyond the table are reported as a damaged index (another copy holds the table, so
// the index is not built again), not shown as blank rows whose launch would start an
// empty command.
TEST(ShellFilesE2E, IndexEntriesBeyondACutShortMenuTableAreADamagedIndex) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(first_start(dir));
  const std::string table = dir.file("ZIRMMENU.DBF");
  SharingHold holder(table, false);
  ASSERT_TRUE(holder.held());
  const std::string bytes = read_file(table);
  const unsigned header = le(bytes, 8, 2), length = le(bytes, 10, 2);
  ASSERT_EQ(::truncate(table.c_str(), header + 5 * length), 0);
  PtySession s(shell(dir));
  ASSERT_TRUE(reach_error_panel(s));
  EXPECT_NE(s.row_text(9).find("index file corrupted"), std::string::npos) << s.screen_text();
}

// An error that comes back at every start, before the menu could be used once: the
// first panel is as always; from the second on the key line says that Esc leaves, and
// Esc ends the program with exit code 255 after the log line, the terminal restored.
TEST(ShellFilesE2E, EscLeavesAnErrorThatComesBackAtEveryStart) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(first_start(dir));
  set_config_text(dir.file("ZIRMMENU.CFG"), "D_DBLOC", "gone/");
  PtySession s(shell(dir));
  ASSERT_TRUE(reach_error_panel(s));
  EXPECT_EQ(s.row_text(11).find("Esc"), std::string::npos) << s.screen_text();
  s.type(" ");
  ASSERT_TRUE(s.wait_for_text(6, "This error is generally caused by:")) << s.screen_text();
  EXPECT_EQ(s.row_text(11).find("Esc"), std::string::npos) << s.screen_text();
  s.type(" ");
  ASSERT_TRUE(s.wait_for_text(11, "Esc leaves the program", kSlow)) << s.screen_text();
  s.type("\x1b");
  EXPECT_EQ(s.wait_exit(kSlow), 255);
  expect_terminal_restored(s);
  const std::string log = read_file(dir.file("ZIRMERR.TXT"));
  size_t lines = 0;
  for (size_t at = log.find("** Error:"); at != std::string::npos; at = log.find("** Error:", at + 1)) ++lines;
  EXPECT_GE(lines, 2u) << log;
}

// A damaged menu index while no other copy holds the menu table: the index is built
// again and the start goes on to the menu. While another copy holds the table open, the
// damage is reported as before.
TEST(ShellFilesE2E, ADamagedMenuIndexIsBuiltAgainWhenThisCopyIsAlone) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(first_start(dir));
  const std::string index = dir.file("ZIRMMENU.NTX");
  const std::string good = read_file(index);
  const std::string garbage(1024, '\xff');
  testing::write_file(index, garbage);
  {
    PtySession s(shell(dir));
    ASSERT_TRUE(reach_menu(s));
    EXPECT_NE(s.screen_text().find("Accts Payable"), std::string::npos) << s.screen_text();
    quit(s);
  }
  EXPECT_TRUE(read_file(index) != garbage);
  EXPECT_FALSE(fs::exists(dir.file("ZIRMERR.TXT"))) << read_file(dir.file("ZIRMERR.TXT"));

  SharingHold holder(dir.file("ZIRMMENU.DBF"), false);
  ASSERT_TRUE(holder.held());
  testing::write_file(index, garbage);
  PtySession s(shell(dir));
  ASSERT_TRUE(reach_error_panel(s));
  EXPECT_NE(s.row_text(9).find("index file corrupted"), std::string::npos) << s.screen_text();
}

}  // namespace
}  // namespace zirm::e2e
