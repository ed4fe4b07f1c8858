/*
 * Tests for the DOS-style file commands erase, rename, type and run, each run against the scratch
 * directory that TableTest provides. Output meant for the printer is collected by CapturePrinter,
 * which either keeps the bytes or refuses them, depending on a flag the test can flip. Both run
 * tests point COMSPEC at a shell or script of their own, so the fixture saves the variable in
 * SetUp and puts it back in TearDown.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/printer.h"
#include "services/console/file_commands.h"
#include "services/console/screen.h"
#include "services/data/table_fixture.h"

namespace zirm::testing {
namespace {

// The test owns the string and the ready flag. write refuses every write while the flag is false,
// which is how a printer that is not ready is made to happen partway through a test.
class CapturePrinter final : public Printer {
 public:
  explicit CapturePrinter(std::string* out, bool* ready) : out_(out), ready_(ready) {}
  bool write(std::string_view, std::string_view bytes) override {
    if (!*ready_) return false;
    out_->append(bytes);
    return true;
  }
  void close() override {}

 private:
  std::string* out_;
  bool* ready_;
};

class FileCommandsTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    // An empty COMSPEC cannot be told apart from an unset one, so TearDown removes the variable in
    // both cases.
    saved_comspec_ = std::getenv("COMSPEC") ? std::getenv("COMSPEC") : "";
  }
  void TearDown() override {
    if (saved_comspec_.empty()) {
      ::unsetenv("COMSPEC");
    } else {
      ::setenv("COMSPEC", saved_comspec_.c_str(), 1);
    }
    TableTest::TearDown();
  }
  std::string saved_comspec_;
};

// Results are DOS error codes: 0 means done, 2 means no such file, and 5 means the new name
// already exists.
TEST_F(FileCommandsTest, EraseAndRenameKeepDosRules) {
  write_file(dir.file("notes.txt"), "x");
  EXPECT_EQ(erase_file(dir.file("NOTES")), 2);  // no extension is added
  EXPECT_TRUE(std::filesystem::exists(dir.file("notes.txt")));
  EXPECT_EQ(erase_file(dir.file("NOTES.TXT")), 0);  // any case finds the file
  EXPECT_FALSE(std::filesystem::exists(dir.file("notes.txt")));
  EXPECT_EQ(erase_file(dir.file("NOTES.TXT")), 2);

  write_file(dir.file("A.TXT"), "a");
  write_file(dir.file("B.TXT"), "b");
  // Renaming onto an existing name fails and leaves the target's contents alone.
  EXPECT_EQ(rename_file(dir.file("A.TXT"), dir.file("B.TXT")), 5);
  EXPECT_EQ(read_file(dir.file("B.TXT")), "b");
  EXPECT_EQ(rename_file(dir.file("A.TXT"), dir.file("C.TXT")), 0);
  EXPECT_EQ(read_file(dir.file("C.TXT")), "a");
  EXPECT_EQ(rename_file(dir.file("A.TXT"), dir.file("D.TXT")), 2);
}

TEST_F(FileCommandsTest, TypeShowsTheFileAndPrintsIt) {
  write_file(dir.file("SHOW.TXT"), "first line\r\nsecond\r\n\x1ahidden");
  std::string printed;
  bool ready = true;
  set_printer(std::make_unique<CapturePrinter>(&printed, &ready));
  // The second argument also sends the text to the printer. Output stops at the 0x1A byte, so
  // "hidden" is neither shown nor printed.
  type_file(dir.file("SHOW.TXT"), true);
  EXPECT_EQ(printed, "first line\r\nsecond\r\n");
  bool seen_first = false;
  bool seen_second = false;
  for (int r = 0; r < screen().rows(); ++r) {
    seen_first = seen_first || screen().text(r, 0, 10) == "first line";
    seen_second = seen_second || screen().text(r, 0, 6) == "second";
  }
  EXPECT_TRUE(seen_first && seen_second);

  // A printer that is not ready goes to the printer error procedure: here it gives up.
  ready = false;
  printed.clear();
  int asked = 0;
  set_error_handler([&](const ErrorInfo& info) {
    EXPECT_EQ(info.kind, ErrorKind::PrinterError);
    ++asked;
    // Returning false from the handler means give up, so the command prints nothing and asks only
    // once.
    return Value::logical(false);
  });
  type_file(dir.file("SHOW.TXT"), true);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(printed.empty());

  set_error_handler(nullptr);
  // Once the handler is removed, a missing file ends in an OpenError carrying DOS error 2.
  try {
    type_file(dir.file("MISSING.TXT"));
    FAIL() << "typed a missing file";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::OpenError);
    EXPECT_EQ(e.info().dos_error, 2);
  }
}

TEST_F(FileCommandsTest, TypeTakesLfCrLfAndCrLineEndsAlike) {
  // A line end split between two pieces of the read is one line end too.
  std::string text = "lf\ncrlf\r\ncr\rlast";
  text.insert(0, 64 * 1024 - 1, 'x');
  // The 65535 x's put the "\r" as the last byte of the first 64 KiB and the "\n" as the first byte
  // after it. The printed copy turns every kind of line end into CR LF.
  text.insert(64 * 1024 - 1, "\r\nnext");
  write_file(dir.file("ENDS.TXT"), text);
  std::string printed;
  bool ready = true;
  set_printer(std::make_unique<CapturePrinter>(&printed, &ready));
  type_file(dir.file("ENDS.TXT"), true);
  EXPECT_EQ(printed, std::string(64 * 1024 - 1, 'x') + "\r\nnextlf\r\ncrlf\r\ncr\r\nlast");
  // The screen scrolls, so the file's last line sits on the bottom row and the earlier ones sit
  // above it.
  const int last = screen().rows() - 1;
  EXPECT_EQ(screen().text(last, 0, 4), "last");
  EXPECT_EQ(screen().text(last - 1, 0, 2), "cr");
  EXPECT_EQ(screen().text(last - 2, 0, 4), "crlf");
  EXPECT_EQ(screen().text(last - 3, 0, 6), "nextlf");
}

TEST_F(FileCommandsTest, RunUsesTheCommandProcessor) {
  ::setenv("COMSPEC", "/bin/sh", 1);
  const std::string out = dir.file("ran.txt");
  // The command runs as COMSPEC -c, and its exit status comes back. In the output, $0 shows which
  // shell ran, and "-c" is only a literal word echoed with it. Afterwards the cursor is at column
  // 0 of the last row.
  EXPECT_EQ(::zirm::run_command("echo $0 -c > '" + out + "'; exit 3"), 3);
  EXPECT_EQ(read_file(out), "/bin/sh -c\n");
  EXPECT_EQ(screen().cursor_row(), screen().max_row());
  EXPECT_EQ(screen().cursor_col(), 0);

  ::setenv("COMSPEC", dir.file("no-such-shell").c_str(), 1);
  try {
    ::zirm::run_command("true");
    FAIL() << "ran without a command processor";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::RunError);
  }
}

TEST_F(FileCommandsTest, RunOfCommandStartsTheProcessorForInteractiveUse) {
  // A processor that writes down how it was started.
  const std::string processor = dir.file("processor.sh");
  const std::string out = dir.file("args.txt");
  write_file(processor, "#!/bin/sh\necho \"$*\" >> '" + out + "'\n");
  std::filesystem::permissions(processor, std::filesystem::perms::owner_all);
  ::setenv("COMSPEC", processor.c_str(), 1);
  // Upper or lower case, blanks around the name and a .com ending all still count as the bare
  // processor name, so each of these starts the processor without "-c". "COMMANDER" is not a match
  // and runs as a command.
  for (const char* command : {"COMMAND", "command.com", " Command "}) ::zirm::run_command(command);
  ::zirm::run_command("COMMANDER");
  const std::string args = read_file(out);
  // Three starts without "-c" (whatever start-up options the runner gives), then one with it.
  size_t lines = 0;
  // The script writes one line for each start, so counting newlines counts the starts.
  for (size_t at = 0; (at = args.find('\n', at)) != std::string::npos; ++at) ++lines;
  ASSERT_EQ(lines, 4u) << args;
  // The first "-c" anywhere in the file has to be the one in the COMMANDER line.
  EXPECT_EQ(args.find("-c"), args.rfind("-c COMMANDER")) << args;
  EXPECT_NE(args.find("-c COMMANDER"), std::string::npos) << args;
}

}  // namespace
}  // namespace zirm::testing
