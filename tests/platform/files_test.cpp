#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "support_lib/child_process.h"
#include "support_lib/scratch_dir.h"
#include "support_lib/temp_names.h"

namespace zirm::testing {
namespace {

TEST(Files, OpenFailuresCarryDosCodes) {
  ScratchDir dir;
  FileSystem& fs = filesystem();
  EXPECT_EQ(fs.open(dir.file("none"), FileAccess::Read, FileShare::Shared).dos_error, kDosFileNotFound);
  EXPECT_EQ(fs.open(dir.file("no/none"), FileAccess::Read, FileShare::Shared).dos_error, kDosPathNotFound);
  EXPECT_EQ(fs.open(dir.path().string(), FileAccess::Read, FileShare::Shared).dos_error, kDosAccessDenied);
  EXPECT_EQ(fs.create(dir.file("no/new"), FileShare::Exclusive).dos_error, kDosPathNotFound);
}

// Files made in a folder its group may write are group-writable whatever the umask; in
// any other folder the umask decides.
TEST(Files, FilesMadeInAGroupWritableFolderAreGroupWritable) {
  ScratchDir dir;
  const mode_t old_umask = ::umask(022);
  struct Case {
    mode_t folder;
    bool group_write;
  } cases[] = {{02775, true}, {0775, true}, {0755, false}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string folder = dir.file("F" + std::to_string(n++));
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
    FileSystem& fs = filesystem();
    ASSERT_TRUE(fs.create(folder + "/MADE.DBF", FileShare::Exclusive).file);
    OpenResult temp = fs.create_temp(folder + "/MADE.DBF");
    ASSERT_TRUE(temp.file);
    for (const std::string& path : {folder + "/MADE.DBF", temp.file->path()}) {
      struct stat st;
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      EXPECT_EQ((st.st_mode & S_IWGRP) != 0, c.group_write) << path;
      EXPECT_EQ(st.st_mode & S_IWOTH, 0u) << path;
    }
  }
  ::umask(old_umask);
}

// A temporary name tells the machine and the process that made it and is new at each
// call; only a name of this machine whose process has ended counts as left behind.
TEST(Files, TemporaryNamesTellTheProcessAndOnlyAnEndedOneOfThisMachineLeftThem) {
  const std::string a = own_temp_name('T'), b = own_temp_name('T');
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind("ZT-", 0), 0u) << a;
  EXPECT_TRUE(a.ends_with(".TMP")) << a;
  EXPECT_EQ(temp_name_pid(a), static_cast<int>(::getpid())) << a;
  // The machine's name stands between the kind and the process id.
  const std::string host = a.substr(3, a.rfind('-' + std::to_string(::getpid()) + '-') - 3);
  EXPECT_FALSE(host.empty());
  EXPECT_EQ(b.substr(3, host.size()), host);
  // Made in a folder by create_temp, under such a name.
  ScratchDir dir;
  OpenResult made = filesystem().create_temp(dir.file("T.DBF"));
  ASSERT_TRUE(made.file);
  EXPECT_EQ(temp_name_pid(std::filesystem::path(made.file->path()).filename().string()), static_cast<int>(::getpid()));

  Child ended([] { return 0; });
  ASSERT_EQ(ended.wait(), 0);
  struct Case {
    std::string name;
    bool own;
    bool left;
  } cases[] = {
      {temp_name_for('T', ended.pid()), true, true},
      {temp_name_for('N', ended.pid(), ".DBT"), true, true},
      {temp_name_for('M', ended.pid(), ".NTX"), true, true},
      {temp_name_for('T', static_cast<int>(::getpid())), true, false},   // this process's
      {temp_name_for('T', static_cast<int>(::getppid())), true, false},  // one that runs
      {"ZT-ELSEWHERE-" + temp_name_for('T', ended.pid()).substr(3), true, false},
      {temp_name_for('T', ended.pid(), ".DBF"), false, false},
      {"ZT00A1F3.TMP", false, false},
      {"ZT-" + host + "-12x-1.TMP", false, false},
      {"ZT--" + std::to_string(ended.pid()) + "-1.TMP", false, false},
      {"zt-" + host + "-" + std::to_string(ended.pid()) + "-1.TMP", false, false},
      {"NOTES.TMP", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_own_temp_name(c.name), c.own) << c.name;
    EXPECT_EQ(own_temp_orphaned(c.name), c.left) << c.name;
  }
}

// A link planted under the name of a file the program creates, empties, writes in place
// or renames over is refused and left as it is, and the file it leads to is not touched;
// a plain open (a table linked to shared storage) still follows it.
TEST(Files, OwnFilesAreNeverReachedThroughASymlink) {
  ScratchDir dir;
  FileSystem& fs = filesystem();
  const std::string victim = dir.file("victim");
  write_file(victim, "keep me");
  std::filesystem::create_symlink(victim, dir.file("LINK"));
  std::filesystem::create_symlink(dir.file("nowhere"), dir.file("DANGLING"));
  write_file(dir.file("new"), "new");

  EXPECT_EQ(fs.create(dir.file("LINK"), FileShare::Shared).dos_error, kDosAccessDenied);
  EXPECT_EQ(fs.create(dir.file("DANGLING"), FileShare::Shared).dos_error, kDosAccessDenied);
  EXPECT_EQ(fs.open_no_link(dir.file("LINK"), FileAccess::ReadWrite, FileShare::Shared).dos_error, kDosAccessDenied);
  EXPECT_EQ(fs.replace(dir.file("new"), dir.file("LINK")), kDosAccessDenied);
  EXPECT_EQ(fs.rename(dir.file("new"), dir.file("DANGLING")), kDosAccessDenied);
  EXPECT_EQ(read_file(victim), "keep me");
  EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("LINK")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("DANGLING")));
  EXPECT_EQ(read_file(dir.file("new")), "new");

  EXPECT_NE(fs.open(dir.file("LINK"), FileAccess::ReadWrite, FileShare::Shared).file, nullptr);
  EXPECT_NE(fs.open_no_link(victim, FileAccess::ReadWrite, FileShare::Shared).file, nullptr);
  EXPECT_EQ(fs.remove(dir.file("LINK")), kDosOk);
  EXPECT_EQ(read_file(victim), "keep me");
}

TEST(Files, TooManyOpenFilesIsDosErrorFour) {
  ScratchDir dir;
  write_file(dir.file("f"), "x");
  const int code = run_in_child([&] {
    rlimit old{};
    ::getrlimit(RLIMIT_NOFILE, &old);
    rlimit lim{64, old.rlim_max};
    ::setrlimit(RLIMIT_NOFILE, &lim);
    std::vector<std::unique_ptr<File>> held;
    int code = 0;
    for (int i = 0; i < 128 && code == 0; ++i) {
      OpenResult r = filesystem().open(dir.file("f"), FileAccess::Read, FileShare::Shared);
      code = r.dos_error;
      if (r.file) held.push_back(std::move(r.file));
    }
    // The sanitizers need descriptors of their own while the files are closed.
    ::setrlimit(RLIMIT_NOFILE, &old);
    return code;
  });
  EXPECT_EQ(code, kDosTooManyOpenFiles);
}

TEST(Files, ShareModesExcludeEachOtherAcrossProcesses) {
  ScratchDir dir;
  const std::string path = dir.file("t");
  write_file(path, "data");
  struct Case {
    FileShare held, wanted;
    bool granted;
  } cases[] = {
      {FileShare::Shared, FileShare::Shared, true},
      {FileShare::Shared, FileShare::Exclusive, false},
      {FileShare::Exclusive, FileShare::Shared, false},
      {FileShare::Exclusive, FileShare::Exclusive, false},
  };
  for (const Case& c : cases) {
    ChildProcess holder([&] {
      static OpenResult r;
      r = filesystem().open(path, FileAccess::ReadWrite, c.held);
      return r.file ? 0 : 3;
    });
    ASSERT_TRUE(holder.wait_ready());
    OpenResult mine = filesystem().open(path, FileAccess::ReadWrite, c.wanted);
    EXPECT_EQ(mine.file != nullptr, c.granted);
    if (!c.granted) {
      EXPECT_EQ(mine.dos_error, kDosAccessDenied);
      // Creating (emptying) a file someone holds is refused and leaves it whole.
      EXPECT_EQ(filesystem().create(path, FileShare::Exclusive).dos_error, kDosAccessDenied);
    }
    EXPECT_EQ(holder.release(), 0);
    EXPECT_EQ(read_file(path), "data");
  }
}

TEST(Files, ByteRangeLocksAreHeldPerOpenAcrossProcesses) {
  ScratchDir dir;
  const std::string path = dir.file("t");
  write_file(path, "data");
  ChildProcess holder([&] {
    static OpenResult r;
    r = filesystem().open(path, FileAccess::ReadWrite, FileShare::Shared);
    return r.file && r.file->try_lock(1000000005, 1) ? 0 : 3;
  });
  ASSERT_TRUE(holder.wait_ready());
  OpenResult a = filesystem().open(path, FileAccess::ReadWrite, FileShare::Shared);
  ASSERT_TRUE(a.file);
  EXPECT_FALSE(a.file->try_lock(1000000005, 1));
  EXPECT_FALSE(a.file->try_lock(1000000001, 1000000000));
  EXPECT_TRUE(a.file->try_lock(1000000006, 1));
  {
    // Closing another descriptor of the same file in this process keeps our locks.
    OpenResult b = filesystem().open(path, FileAccess::Read, FileShare::Shared);
    ASSERT_TRUE(b.file);
  }
  EXPECT_EQ(holder.release(), 0);
  EXPECT_TRUE(a.file->try_lock(1000000005, 1));
  EXPECT_EQ(run_in_child([&] {
              OpenResult c = filesystem().open(path, FileAccess::ReadWrite, FileShare::Shared);
              return c.file && !c.file->try_lock(1000000006, 1) ? 0 : 1;
            }),
            0);
}

}  // namespace
}  // namespace zirm::testing
