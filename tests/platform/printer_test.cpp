// The printer on real files, devices and pipes to commands.
#include "base/runtime_state.h"
#include "platform/printer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace zirm {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh, randomly named directory under the system temp directory and a reset
// runtime state. Teardown resets the state again and removes the directory with everything in it.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_runtime_state();
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("zirm-printer-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    reset_runtime_state();
    fs::remove_all(dir_);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Reads the whole file in binary mode, so CR, NUL and high bytes come back unchanged; a missing
  // file yields an empty string.
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir_;
};

// A file target collects every write of one job. close ends the job, and the next write starts a
// new job that empties the file, so only second job remains. Form feed, NUL and FFh pass through
// unchanged.
TEST_F(PrinterTest, FileTargetCollectsOneJobAndIsEmptiedByTheNext) {
  auto p = make_system_printer({});
  std::string file = path("REPORT.TXT");
  ASSERT_TRUE(p->write(file, "line 1\r\n"));
  ASSERT_TRUE(p->write(file, std::string("\x0c\x00\xff", 3)));
  p->close();
  EXPECT_EQ(read(file), std::string("line 1\r\n\x0c\x00\xff", 11));

  ASSERT_TRUE(p->write(file, "second job"));
  p->close();
  EXPECT_EQ(read(file), "second job");
}

TEST_F(PrinterTest, ChangingTheTargetEndsTheJobOnTheOldOne) {
  auto p = make_system_printer({});
  ASSERT_TRUE(p->write(path("A.TXT"), "to a"));
  ASSERT_TRUE(p->write(path("B.TXT"), "to b"));
  p->close();
  EXPECT_EQ(read(path("A.TXT")), "to a");
  EXPECT_EQ(read(path("B.TXT")), "to b");
}

TEST_F(PrinterTest, FileTargetIsADosPath) {
  fs::create_directories(dir_ / "Sub");
  { std::ofstream(path("Sub/out.prn")) << "old"; }
  auto p = make_system_printer({});
  // Either separator, and an existing file is found whatever the case of its name.
  std::string target = "C:" + dir_.string() + "\\SUB\\OUT.PRN";
  ASSERT_TRUE(p->write(target, "x"));
  p->close();
  EXPECT_EQ(read(path("Sub/out.prn")), "x");
  // A target on an unmapped drive makes write fail.
  EXPECT_FALSE(p->write("Q:\\REPORT.TXT", "x")) << "no drive Q:";
}

TEST_F(PrinterTest, UnwritableTargetsReportFailure) {
  PrinterSettings s;
  s.lpt[0] = "/dev/full";                       // accepts the open, refuses every byte
  s.lpt[1] = path("no-such-dir/lpt2");          // cannot be created
  s.lpt[2] = "/dev/zirm-no-such-printer";       // never created under /dev
  auto p = make_system_printer(s);
  EXPECT_FALSE(p->write("LPT1", "data"));
  EXPECT_FALSE(p->write("LPT2", "data"));
  EXPECT_FALSE(p->write("LPT3", "data"));
  // A missing device path is not created as an ordinary file under /dev.
  EXPECT_FALSE(fs::exists("/dev/zirm-no-such-printer"));
  EXPECT_FALSE(p->write(path("missing/dir/FILE.TXT"), "data"));
}

// Port names match ignoring case, with a trailing colon and a leading space allowed. Unlike a file
// target, a port file is appended to across jobs, so both writes remain.
TEST_F(PrinterTest, PortNamesAreCaseInsensitiveAndAPortFileIsAppendedTo) {
  PrinterSettings s;
  s.lpt[1] = path("lpt2.out");
  auto p = make_system_printer(s);
  ASSERT_TRUE(p->write("lpt2:", "one "));
  p->close();
  ASSERT_TRUE(p->write(" LPT2", "two"));
  p->close();
  EXPECT_EQ(read(path("lpt2.out")), "one two");
}

TEST_F(PrinterTest, PipeCommandReceivesTheBytes) {
  PrinterSettings s;
  // A prn setting that starts with a bar is run as a shell command that receives the bytes on its
  // input, and an empty target in write goes to prn.
  s.prn = "|tr a-z A-Z > '" + path("piped") + "'";
  auto p = make_system_printer(s);
  ASSERT_TRUE(p->write("", "hello "));
  ASSERT_TRUE(p->write("", "printer"));
  p->close();  // waits for the command, so the file is complete
  EXPECT_EQ(read(path("piped")), "HELLO PRINTER");
}

TEST_F(PrinterTest, CommandThatStopsReadingFailsWithoutEndingTheProgram) {
  PrinterSettings s;
  s.prn = "|exit 0";
  auto p = make_system_printer(s);
  std::string big(1 << 20, 'x');  // far more than a pipe holds
  // The command exits without reading, so writing a megabyte fails with false instead of ending
  // the test process on the broken pipe.
  EXPECT_FALSE(p->write("", big));
  // The job was ended by the failure; a retry starts the command again.
  EXPECT_FALSE(p->write("", big));
  p->close();
}

// With no settings the default printer is not ready. With only fallback_command set, PRN and an
// empty target go to that command. An empty prn switches the default printer off even when a
// fallback exists.
TEST_F(PrinterTest, DefaultPrinterFallsBackToTheCommandOrIsNotReady) {
  PrinterSettings none;
  EXPECT_FALSE(make_system_printer(none)->write("", "x"));

  PrinterSettings fallback;
  fallback.fallback_command = "cat > '" + path("fallback") + "'";
  auto p = make_system_printer(fallback);
  ASSERT_TRUE(p->write("PRN", "via fallback"));
  p->close();
  EXPECT_EQ(read(path("fallback")), "via fallback");

  PrinterSettings disabled = fallback;
  disabled.prn = "";  // set but empty: the default printer is switched off
  EXPECT_FALSE(make_system_printer(disabled)->write("", "x"));
}

// A Printer that appends every byte written to it to got and always reports success.
class RecordingPrinter : public Printer {
 public:
  bool write(std::string_view, std::string_view bytes) override {
    got += bytes;
    return true;
  }
  void close() override {}
  std::string got;
};

// set_printer installs the printer that printer() returns, and passing nullptr removes it, after
// which printer() returns a different object.
TEST(PrinterInstall, InstalledPrinterIsUsedUntilRemoved) {
  auto rec = std::make_unique<RecordingPrinter>();
  RecordingPrinter* raw = rec.get();
  set_printer(std::move(rec));
  EXPECT_EQ(&printer(), raw);
  printer().write("", "abc");
  EXPECT_EQ(raw->got, "abc");
  set_printer(nullptr);
  EXPECT_NE(dynamic_cast<RecordingPrinter*>(&printer()), raw);
}

}  // namespace
}  // namespace zirm
