// A DOS or Windows station reaching the menu folder through Samba: its record lock, taken
// over SMB3 at the record's byte, makes a launch here wait until the station unlocks.
// Samba runs on 127.0.0.1 with a configuration of the test's own; the station is an SMB
// client library (python3-impacket). Without root, Samba or the library the test skips.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "pty_harness.h"
#include "shell_session.h"

namespace zirm::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSmbd = "/usr/sbin/smbd";
constexpr const char* kSmbPasswd = "/usr/bin/smbpasswd";
constexpr const char* kPassword = "station";
// Record 1 is therefore locked at byte 1000000001, the offset passed to the station's lock script
// below.
constexpr long kRecordLockBase = 1000000000;  // record n is locked at this byte + n

// A TCP port of 127.0.0.1 that nothing listens on now.
int free_port() {
  // Binding to port 0 lets the kernel pick a free port, which is read back and then released.
  // Returns 0 when bind or getsockname fails.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(fd);
  return port;
}

bool listening(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// Checks the condition before the deadline and then every 20 ms. It fails only after the deadline
// has passed with the condition still false.
bool wait_until(const std::function<bool()>& condition, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class SambaE2E : public ::testing::Test {
 protected:
  // Skips unless run as root with smbd, smbpasswd and impacket present. Every directory Samba
  // writes to lies inside the scratch folder. The share turns oplocks and leases off and POSIX
  // locking on, so an SMB byte-range lock becomes a lock on the file itself.
  void SetUp() override {
    if (::geteuid() != 0 || ::access(kSmbd, X_OK) != 0 || ::access(kSmbPasswd, X_OK) != 0 ||
        std::system("/usr/bin/python3 -c 'import impacket' 2>/dev/null") != 0) {
      GTEST_SKIP() << "needs root, samba and python3-impacket";
    }
    share_ = dir_.file("SHARE");
    fs::create_directories(share_);
    const std::string samba = dir_.file("samba");
    for (const char* d : {"private", "lock", "state", "cache", "pid", "ncalrpc"}) fs::create_directories(samba + "/" + d);
    port_ = free_port();
    ASSERT_GT(port_, 0);
    conf_ = samba + "/smb.conf";
    std::ofstream(conf_) << "[global]\n  server role = standalone server\n  smb ports = " << port_
                         << "\n  interfaces = 127.0.0.1\n  bind interfaces only = yes\n  disable netbios = yes\n"
                         << "  private dir = " << samba << "/private\n  lock directory = " << samba << "/lock\n"
                         << "  state directory = " << samba << "/state\n  cache directory = " << samba << "/cache\n"
                         << "  pid directory = " << samba << "/pid\n  ncalrpc dir = " << samba << "/ncalrpc\n"
                         << "  log file = " << samba << "/log.%m\n  passdb backend = tdbsam:" << samba
                         << "/private/passdb.tdb\n  load printers = no\n  printcap name = /dev/null\n"
                         << "  disable spoolss = yes\n"
                         << "[data]\n  path = " << share_ << "\n  read only = no\n  oplocks = no\n"
                         << "  level2 oplocks = no\n  smb2 leases = no\n  posix locking = yes\n";
    // smbpasswd -s reads the new password twice from standard input, so printf supplies it twice.
    // The user root is then added to the test's own passdb.
    const std::string add = std::string("printf '%s\\n%s\\n' ") + kPassword + " " + kPassword + " | " + kSmbPasswd +
                            " -c '" + conf_ + "' -a -s root >/dev/null 2>&1";
    ASSERT_EQ(std::system(add.c_str()), 0);
    // A process group of its own: smbd ends its whole group when it stops.
    smbd_ = zirm::testing::Child(
        [&] {
          const std::string log = samba + "/smbd.out";
          // smbd's output goes to smbd.out: stdout truncates the file and stderr appends to it.
          std::freopen(log.c_str(), "w", stdout);
          std::freopen(log.c_str(), "a", stderr);
          ::execl(kSmbd, kSmbd, "--foreground", "--no-process-group", "-s", conf_.c_str(), static_cast<char*>(nullptr));
          // Reached only when execl fails.
          return 127;
        },
        std::chrono::seconds(0));
    // smbd counts as started once its port accepts a connection, waiting up to 15 seconds.
    ASSERT_TRUE(wait_until([&] { return listening(port_); }, 15000)) << "smbd did not start";
  }

  // The negative pid sends SIGTERM to smbd's whole process group, which includes the processes it
  // forked.
  void TearDown() override {
    if (smbd_.pid() > 0) {
      ::kill(-smbd_.pid(), SIGTERM);
      smbd_.wait(std::chrono::milliseconds(5000));  // then killed
    }
  }

  // The program runs inside the shared folder. The empty ENV means sh gets no start-up file from
  // it, and HOME points nowhere.
  PtyOptions options(std::vector<std::string> words = {}) const {
    PtyOptions o = shell(dir_, std::move(words));
    o.cwd = share_;
    o.env["COMSPEC"] = "/bin/sh";
    o.env["HOME"] = "/nonexistent";
    o.env["ENV"] = "";
    return o;
  }

  ScratchDir dir_;
  std::string share_;
  std::string conf_;
  int port_ = 0;
  zirm::testing::Child smbd_;
};

// A first run creates the menu files, one entry is written whose command touches RAN, and INDEX
// rebuilds the index. The station then locks record 1 over SMB, and a launch of that entry must
// wait until the station unlocks it.
TEST_F(SambaE2E, StationRecordLockOverSmbMakesALaunchWait) {
  const std::string marker = dir_.file("RAN");
  {
    PtySession first(options());
    ASSERT_TRUE(reach_menu(first));
    quit(first);
  }
  write_entries(share_ + "/ZIRMMENU.DBF", {{"Report", "touch RAN", dir_.path().string(), ""}});
  {
    PtySession index(options({"INDEX"}));
    ASSERT_TRUE(index.wait_for_text(24, "Press any key to continue...", kSlow));
    index.type(" ");
    ASSERT_EQ(index.wait_exit(kSlow), 0);
  }

  // The station locks record 1 through the share.
  const std::string status = dir_.file("station.txt");
  const std::string release = dir_.file("release");
  // The trailing & runs the station in the background, so system returns at once. The station
  // reports "locked" and "unlocked" through the status file and waits for the release file before
  // it unlocks.
  const std::string station = std::string("/usr/bin/python3 ") + ZIRM_TEST_TOOLS_DIR + "/smb_lock.py " +
                              std::to_string(port_) + " data ZIRMMENU.DBF " + std::to_string(kRecordLockBase + 1) +
                              " 1 root " + kPassword + " '" + status + "' '" + release + "' > '" +
                              dir_.file("station.out") + "' 2>&1 &";
  ASSERT_EQ(std::system(station.c_str()), 0);
  ASSERT_TRUE(wait_until([&] { return read_file(status) == "locked"; }, 20000)) << read_file(dir_.file("station.out"));

  PtySession s(options());
  ASSERT_TRUE(reach_menu(s));
  ASSERT_TRUE(wait_bar(s, "Report"));
  s.type(keys::kEnter);
  // The launch waits for the record while the station holds it...
  EXPECT_FALSE(s.wait_for([&] { return fs::exists(marker); }, 1500)) << s.screen_text();
  // ... and goes on once the station unlocks.
  std::ofstream(release) << "now";
  ASSERT_TRUE(wait_until([&] { return read_file(status) == "unlocked"; }, 10000)) << read_file(dir_.file("station.out"));
  ASSERT_TRUE(s.wait_for([&] { return fs::exists(marker); }, kSlow)) << s.screen_text();
  ASSERT_TRUE(wait_bar(s, "Report"));
  quit(s, 1);
  // The first record's NUM_RUNS is 1, so the launch that waited counted exactly once.
  EXPECT_EQ(std::stoi(field_values(share_ + "/ZIRMMENU.DBF", "NUM_RUNS")[0]), 1);
}

}  // namespace
}  // namespace zirm::e2e
