/*
 * Checks what the error-reporting runtime does when a procedure fails, mostly by running a failing
 * body through run_with_recovery and inspecting the RecoveryRun it returns: whether recovery took
 * place and each screen recorded while a key was awaited. Each test starts inside a fresh scratch
 * directory with D_INTEN set and COLORSET and ERRORSYS already run, so tables and the error log
 * are created there. Assertions cover the log line format, the panel and hint screens, tones, time
 * spent on the fixture's clock, and what recovery undoes: open work areas, the saved screen, the
 * call stack and private variables. Further tests cover log rollover, zero-divide substitutes,
 * refused network opens, errors that end the program, and the disk-full and printer prompts.
 */
#include "errors/error_screens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <new>
#include <stdexcept>

#include "common/error_log.h"
#include "common/exit_code.h"
#include "config/colorset.h"
#include "platform/dos_paths.h"
#include "platform/printer.h"
#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/printer_output.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/file_io.h"
#include "services/core/memvars.h"
#include "services/core/settings.h"
#include "services/data/indexes.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "services/expr/expr.h"
#include "services/ui/browse.h"
#include "services/ui/forms.h"
#include "support/file_handles.h"
#include "support_lib/child_process.h"
#include "support_lib/current_directory.h"
#include "support_lib/recovery_double.h"
#include "support_lib/scratch_dir.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

using testing::read_file;
using testing::RecoveryRun;
using testing::run_with_recovery;
using testing::screen_row;
using testing::write_file;

// The text inside the panel's frame on a row of a recorded screen, from a column on.
std::string panel_text(const std::vector<std::string>& screen, int row, int col) {
  // Takes the text from `col` up to column 77 and trims trailing blanks, stopping short of the
  // right-hand frame. For col 3 that is 75 characters. substr throws std::out_of_range if `col` is
  // past the end of the row.
  return rtrim(screen[static_cast<size_t>(row)].substr(static_cast<size_t>(col), static_cast<size_t>(78 - col)));
}

// The display, sound and clock members used throughout come from ScreenTest. The tests queue keys
// on the display, read tones from the sound sink and measure elapsed time on the clock.
class ErrorScreenTest : public ScreenTest {
 protected:
  // The base fixture is set up before the directory change, and only then are COLORSET and
  // ERRORSYS run. Entering the scratch directory makes relative names such as "KEPT" and the error
  // log resolve inside it.
  void SetUp() override {
    ScreenTest::SetUp();
    in_dir_.emplace(dir.path());
    memvars().assign("D_INTEN", Value::logical(true));
    COLORSET();
    ERRORSYS();
  }
  // The runtime state reset closes the work areas without the error procedures.
  void TearDown() override {
    // The previous current directory comes back before the base teardown runs.
    in_dir_.reset();
    ScreenTest::TearDown();
  }

  std::string log() const { return read_file(dir.file(kErrorLogName)); }
  // Both values are read through the expression evaluator, so they carry the formatting that DTOC
  // and TIME give.
  static std::string date_now() { return evaluate("DTOC(DATE())").text(); }
  static std::string time_now() { return evaluate("TIME()").text(); }
  // The log line for a message at one of the moments the error may have been logged.
  static bool is_line_at(const std::string& line, const std::string& message, const std::string& date,
                         const std::vector<std::string>& times) {
    // The whole log is passed in, so a match also proves the file holds exactly one line. Several
    // candidate times are accepted because the clock's second may roll over between sampling t0
    // and the moment the error is logged.
    for (const std::string& t : times) {
      if (line == "Date: " + date + " Time: " + t + " ** Error: " + message + "\r\n") return true;
    }
    return false;
  }
  // Creates a table with one character field of width 10. A failed create is recorded by EXPECT_EQ
  // but the path is still returned, so the test goes on and fails later with a clearer message.
  std::string make_table(const std::string& name) {
    const std::string path = dir.file(name);
    EXPECT_EQ(create_table(path, {{"NAME", 'C', 10, 0, 0}}), 0);
    return path;
  }

  testing::ScratchDir dir;
  // This is optional so it can be built in SetUp, after `dir` exists, and destroyed early in
  // TearDown.
  std::optional<testing::CurrentDirectory> in_dir_;
};

TEST_F(ErrorScreenTest, AMissingTableShowsThePanelLogsOneLineAndRecovers) {
  // Area 2 holds an open table only so the end of the test can show that recovery closed it.
  make_table("KEPT.DBF");
  workareas().area(2).use("KEPT");
  say(6, 10, "the screen before");
  const std::string before = save_screen_image();

  const std::string date = date_now();
  const std::string t0 = time_now();
  const RecoveryRun run = run_with_recovery([] {
    ProcFrame frame("OPENTAB");
    frame.at(12);
    workareas().current().use("MISSING");
    // Opening a missing table must not return to the body. Reaching this line means the error path
    // fell through.
    ADD_FAILURE() << "the open error returned";
  });
  const std::string t1 = time_now();

  ASSERT_TRUE(run.recovered);
  // This same text is expected in both the log and the panel's Error row.
  const std::string message = "Proc OPENTAB line 12, open error MISSING.DBF (2)";
  EXPECT_TRUE(is_line_at(log(), message, date, {t0, t1})) << log();

  // The panel, then the hint for open errors, each awaiting a key.
  ASSERT_EQ(run.screens.size(), 2u);
  const auto& panel = run.screens[0];
  // Row 5 is the panel's top edge and row 12 its bottom edge. The text rows 6 to 11 lie between
  // them, row 8 is left unchecked, and row 6's title is read from column 1 so the left frame byte
  // is included.
  EXPECT_EQ(screen_row(panel, 5).substr(0, 3), " \xC9\xCD");
  EXPECT_EQ(panel_text(panel, 6, 1), "\xBA *** An unrecoverable error has occurred! ***");
  EXPECT_EQ(panel_text(panel, 7, 3), "Consult your programmer or consultant!");
  EXPECT_EQ(panel_text(panel, 9, 3), "Error: " + message);
  EXPECT_EQ(panel_text(panel, 10, 3), "Creating Error File: ZIRMERR.TXT");
  EXPECT_EQ(panel_text(panel, 11, 3), "Press any key to continue... <BREAK>");
  EXPECT_EQ(screen_row(panel, 12).substr(0, 3), " \xC8\xCD");
  const auto& hint = run.screens[1];
  EXPECT_EQ(panel_text(hint, 6, 2), "This error is generally caused by:");
  EXPECT_EQ(panel_text(hint, 10, 2), " * 3. Sharing violation on a network (being used exclusively).");
  EXPECT_EQ(panel_text(hint, 11, 3), "Press any key to continue... <BREAK>");

  // Only the frequencies are compared; the 55 durations play no part in the check.
  const std::vector<RecordingSoundSink::Tone> tones = {{2880, 55}, {1440, 55}, {3220, 55}, {4110, 55}};
  ASSERT_EQ(sound.tones.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(sound.tones[i].frequency_hz, tones[i].frequency_hz);
  // Nobody pressed a key: each of the two panels waited its 60 seconds.
  EXPECT_GE(clock.elapsed_ms(), 120'000);
  // The upper bound leaves less than a second beyond the two waits, so a third wait would fail the
  // test.
  EXPECT_LT(clock.elapsed_ms(), 121'000);

  EXPECT_FALSE(workareas().area(2).used());
  EXPECT_EQ(save_screen_image(), before);
  // Recovery leaves no procedure frames behind, in addition to closing area 2 and restoring the
  // saved screen.
  EXPECT_TRUE(call_stack().empty());
}

TEST_F(ErrorScreenTest, PanelColoursAndAKeyCutTheWaitShort) {
  // Two keys are queued but the panel takes only one, so a single key left over shows no hint
  // waited for input.
  display.push_keys({'x', 'y'});
  // Turns a colour-scheme variable into a ColorSetting and keeps its standard attribute, the value
  // the display should hold for that part of the panel.
  const auto standard = [](const char* variable) {
    ColorSetting c;
    apply_color_string(c, scheme_color(variable));
    return c.standard;
  };
  const uint8_t rblink = standard("RBLINK"), cyan = standard("CYAN"), wblink = standard("WBLINK"),
                yellow = standard("YELLOW");
  const RecoveryRun run = run_with_recovery([] {
    ProcFrame frame("SAVER");
    frame.at(3);
    raise_error(ErrorKind::LockRequired);
  });
  ASSERT_TRUE(run.recovered);
  EXPECT_LT(clock.elapsed_ms(), 2'000);  // one key for the panel; no hint for this message
  EXPECT_EQ(display.keys_left(), 1u);
  EXPECT_EQ(display.attr_at(5, 1), rblink);  // the frame
  EXPECT_EQ(display.attr_at(6, 3), cyan);
  EXPECT_EQ(display.attr_at(9, 3), wblink);
  EXPECT_EQ(display.attr_at(11, 3), yellow);
  EXPECT_EQ(display.text_at(9, 3, 39), "Error: Proc SAVER line 3, lock required");
  EXPECT_TRUE(settings().cursor);
}

// Each case runs SHOW_ERR with its message. When a hint exists it is the second recorded screen,
// with its first line on the given row.
TEST_F(ErrorScreenTest, HintPanelsFollowTheMessage) {
  struct Case {
    const char* message;
    int row;             // where the hint's first line is; 0: no hint
    const char* first;   // its text from column 2
  };
  const Case cases[] = {
      {"Proc X line 1, undefined identifier FOO", 6, "This error is generally caused by:"},
      {"Proc X line 1, open error A.DBF (2)", 6, "This error is generally caused by:"},
      {"Proc X line 1, not enough memory", 6, "This error is generally caused by not enough free memory due to:"},
      {"Proc X line 1, index file corrupted", 8, "Probably a bad index... Reindex..."},
      {"Proc X line 1, zero length index key", 8, "Probably a bad index... Reindex..."},
      {"Proc X line 1, lock required", 0, ""},
      {"Proc X line 1, type mismatch", 0, ""},
  };
  for (const Case& c : cases) {
    const std::string message = c.message;
    const RecoveryRun run = run_with_recovery([&] { SHOW_ERR(message); });
    ASSERT_TRUE(run.recovered);
    if (c.row == 0) {
      EXPECT_EQ(run.screens.size(), 1u) << c.message;  // the panel alone
      continue;
    }
    ASSERT_EQ(run.screens.size(), 2u) << c.message;
    EXPECT_EQ(panel_text(run.screens[1], c.row, 2), c.first) << c.message;
    // The hint screen no longer shows the panel's Error row, so row 9 is cleared before the hint
    // is drawn.
    EXPECT_EQ(panel_text(run.screens[1], 9, 2).find("Error:"), std::string::npos) << c.message;  // cleared
  }
  // The message row shows at most 74 characters.
  const std::string longer(100, 'z');
  const RecoveryRun run = run_with_recovery([&] { SHOW_ERR(longer); });
  // Worked example: "Error: " is 7 characters, so 100 'z' are cut to 67, giving 74 characters in
  // all, followed by a blank and the frame byte.
  EXPECT_EQ(screen_row(run.screens[0], 9).substr(3), "Error: " + std::string(67, 'z') + " \xBA");
}

TEST_F(ErrorScreenTest, TheLogIsAppendedAndStartedAfreshBeyond32000Bytes) {
  // At exactly 32000 bytes the log is still appended to, so the limit is inclusive.
  write_file(dir.file("zirmerr.txt"), std::string(32000, 'a'));
  run_with_recovery([] { SHOW_ERR("first"); });
  std::string content = read_file(dir.file("zirmerr.txt"));
  EXPECT_EQ(content.substr(0, 32000), std::string(32000, 'a'));
  EXPECT_NE(content.find(" ** Error: first\r\n", 32000), std::string::npos);
  EXPECT_EQ(sound.tones.size(), 4u);  // no erasing tone

  write_file(dir.file("zirmerr.txt"), std::string(32001, 'a'));
  sound.tones.clear();
  const RecoveryRun run = run_with_recovery([] { SHOW_ERR("second"); });
  content = read_file(dir.file("zirmerr.txt"));
  EXPECT_EQ(content.rfind("Date: ", 0), 0u);
  // The tail is " ** Error: " (11) plus "second" (6) plus CRLF (2), which makes 19 bytes. Together
  // with the single newline and the leading "Date: ", this shows the old content was dropped.
  EXPECT_EQ(content.substr(content.size() - 19), " ** Error: second\r\n");
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 1);
  ASSERT_EQ(sound.tones.size(), 5u);
  // A fifth tone follows the usual four only when the log is erased.
  EXPECT_EQ(sound.tones[4].frequency_hz, 123);
  bool erasing_shown = false;
  // Row 10 normally shows "Creating Error File". Every recorded screen is searched because the
  // test does not fix which one carries the erase notice.
  for (const auto& s : run.screens) erasing_shown |= screen_row(s, 10).find("ZIRMERR.TXT too large! Erasing!!!") != std::string::npos;
  EXPECT_TRUE(erasing_shown);
}

TEST_F(ErrorScreenTest, ALogThatCannotBeWrittenStillShowsThePanel) {
  std::filesystem::create_directory(dir.file("ZIRMERR.TXT"));  // a directory in its place
  const RecoveryRun run = run_with_recovery([] { SHOW_ERR("Proc X line 1, lock required"); });
  // Failing to write the log does not stop the panel or the recovery.
  EXPECT_TRUE(run.recovered);
  EXPECT_EQ(panel_text(run.screens[0], 9, 3), "Error: Proc X line 1, lock required");
}

TEST_F(ErrorScreenTest, ZeroDivideGivesItsSubstituteWithoutAPanel) {
  // Modulo by zero yields the dividend and division by zero yields 0, so "1 + 7 % 0" is 1 + 7 = 8.
  // None of these writes the log or plays a tone.
  EXPECT_EQ(evaluate("10 % 0").num(), 10);
  EXPECT_EQ(evaluate("10 / 0").num(), 0);
  EXPECT_EQ(evaluate("1 + 7 % 0").num(), 8);
  EXPECT_FALSE(std::filesystem::exists(dir.file(kErrorLogName)));
  EXPECT_EQ(sound.tones.size(), 0u);
}

TEST_F(ErrorScreenTest, AnOpenRefusedByAnotherStationReturnsToTheCaller) {
  const std::string path = make_table("HELD.DBF");
  // The child opens the table with the second argument set and stays running until release. Its
  // exit code is 0 only if the open succeeded.
  testing::ChildProcess other([&] {
    workareas().current().use(path, true);
    return workareas().current().used() ? 0 : 1;
  });
  ASSERT_TRUE(other.wait_ready());
  const RecoveryRun run = run_with_recovery([] {
    ProcFrame frame("USE_NET");
    workareas().current().use("HELD");
    // The failed open comes back to the body with neterr set instead of raising an error, so the
    // body finishes normally. That is why `recovered` is false and no log exists.
    EXPECT_TRUE(neterr());
    EXPECT_FALSE(workareas().current().used());
  });
  EXPECT_FALSE(run.recovered);
  EXPECT_FALSE(std::filesystem::exists(dir.file(kErrorLogName)));
  EXPECT_EQ(other.release(), 0);
}

TEST_F(ErrorScreenTest, AnErrorDeepInNestedProceduresNamesTheInnermost) {
  make_table("OPEN1.DBF");
  const RecoveryRun run = run_with_recovery([] {
    // Three frames are stacked, and the error happens inside the innermost one. Work area 4 and
    // the variable KEPT were set up in the outer frames, yet recovery still closes the area and
    // removes the variable.
    ProcFrame outer("MISC");
    outer.at(40);
    workareas().select(4);
    workareas().current().use("OPEN1");
    ProcFrame middle("F_PICK");
    middle.at(7);
    memvars().assign("KEPT", Value::character("x"));
    ProcFrame inner("FDBF1");
    inner.at(33);
    evaluate("NOSUCHVAR + 1");
  });
  ASSERT_TRUE(run.recovered);
  EXPECT_NE(log().find("** Error: Proc FDBF1 line 33, undefined identifier NOSUCHVAR\r\n"), std::string::npos);
  // The hint line on row 8 of the last screen is the one belonging to undefined-identifier errors.
  EXPECT_EQ(panel_text(run.screens.back(), 8, 2),
            "      Conversion program against ALL the modules.");  // the undefined-identifier hint
  EXPECT_FALSE(workareas().area(4).used());
  EXPECT_TRUE(call_stack().empty());
  EXPECT_FALSE(memvars().exists("KEPT"));
}

TEST_F(ErrorScreenTest, FailuresThatEscapeUnreportedAreShownWhereTheyHappened) {
  RecoveryRun run = run_with_recovery([] {
    ProcFrame outer("MENUBROW");
    outer.at(2);
    ProcFrame inner("PICKER");
    inner.at(7);
    workareas().area(999);  // an internal failure of the runtime
  });
  EXPECT_TRUE(run.recovered);
  EXPECT_NE(log().find("** Error: Proc PICKER line 7, expression error\r\n"), std::string::npos);

  run = run_with_recovery([] {
    // A RuntimeError thrown directly keeps the procedure name and line it carries.
    ErrorInfo info;
    info.kind = ErrorKind::FieldNumericOverflow;
    info.procname = "REPL";
    info.line = 4;
    throw RuntimeError(info);
  });
  EXPECT_TRUE(run.recovered);
  EXPECT_NE(log().find("** Error: Proc REPL line 4, field numeric overflow\r\n"), std::string::npos);

  try {
    // Running out of memory is not recovered: run_with_recovery ends the program with ProgramExit
    // instead.
    run_with_recovery([] { throw std::bad_alloc(); });
    ADD_FAILURE() << "out of memory went on";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.message, "out of memory");
    EXPECT_EQ(e.code, kExitAbandoned) << "an end on a failure never gives 0";
  }
}

TEST_F(ErrorScreenTest, AnErrorWhileHandlingAnErrorEndsTheProgram) {
  // A zero divide while the printer prompt waits is answered as always.
  display.push_key('i');
  // This idle hook stays installed until it is replaced inside the next run. Answering 'i' makes
  // report_error return false.
  set_idle_hook([] { EXPECT_EQ(evaluate("7 % 0").num(), 7); });
  ErrorInfo printer_failure;
  printer_failure.kind = ErrorKind::PrinterError;
  EXPECT_FALSE(report_error(printer_failure).boolean());

  bool raised = false;
  try {
    run_with_recovery([&] {
      // The `raised` flag makes the hook raise only once. The TypeMismatch comes while the
      // LockRequired panel is waiting for a key, and the runtime answers it by ending the program
      // with "multiple errors".
      set_idle_hook([&] {
        if (raised) return;
        raised = true;
        raise_error(ErrorKind::TypeMismatch);
      });
      raise_error(ErrorKind::LockRequired);
    });
    ADD_FAILURE() << "the second error was handled";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.message, "multiple errors");
    EXPECT_EQ(e.code, kExitAbandoned) << "an end on a failure never gives 0";
  }
  EXPECT_TRUE(raised);
}

// A file that refuses its first `failures` writes, then writes for real.
class FullDiskFile final : public File {
 public:
  // `failures` is how many write_at calls fail before writes begin to succeed.
  explicit FullDiskFile(int failures) : File("FULL.DBF"), failures_(failures) {}
  int64_t read_at(uint64_t, void*, size_t) override { return 0; }
  // A failing call stores nothing, sets the disk-full error and reports half the bytes as written
  // (3 of 6, for example). Later calls grow `data` as needed and copy all n bytes at `offset`. The
  // other overrides succeed without doing anything.
  int64_t write_at(uint64_t offset, const void* buf, size_t n) override {
    if (failures_ > 0) {
      --failures_;
      last_error_ = kDosDiskFull;
      return static_cast<int64_t>(n / 2);
    }
    data.resize(std::max<size_t>(data.size(), offset + n));
    data.replace(offset, n, static_cast<const char*>(buf), n);
    return static_cast<int64_t>(n);
  }
  int64_t size() override { return static_cast<int64_t>(data.size()); }
  bool truncate(uint64_t) override { return true; }
  bool sync() override { return true; }
  bool try_lock(uint64_t, uint64_t) override { return true; }
  bool wait_lock(uint64_t, uint64_t) override { return true; }
  void unlock(uint64_t, uint64_t) override {}
  bool set_share(FileShare) override { return true; }
  // This is public so tests can read back exactly what reached the file.
  std::string data;

 private:
  int failures_;
};

TEST_F(ErrorScreenTest, DiskFullAsksOnTheTopRowAndWritesAgain) {
  say(0, 0, "top row before");
  // Two failing writes need two answers, taken in turn from the queued keys 'y' and 'T'. The idle
  // hook captures row 0 each time the prompt waits.
  FullDiskFile file(2);
  display.push_keys({'y', 'T'});
  std::vector<std::string> asked;
  set_idle_hook([&] { asked.push_back(screen().text(0, 0, 80)); });
  write_whole(file, 0, "RECORD", 6);
  EXPECT_EQ(file.data, "RECORD");  // written for real, not taken as written
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front().substr(0, 9), "disk full");
  // The prompt fills row 0, with "disk full" at its start and "  Continue? " at column 61. Row 0's
  // earlier text comes back afterwards.
  EXPECT_EQ(asked.front().substr(61, 12), "  Continue? ");
  EXPECT_EQ(screen().text(0, 0, 14), "top row before");

  // Any other key gives up the operation, not the program; the file is named for the note.
  FullDiskFile refused(1);
  display.push_key('n');
  try {
    write_whole(refused, 0, "RECORD", 6);
    ADD_FAILURE() << "the operation went on after N";
  } catch (const OperationAbandoned& e) {
    EXPECT_EQ(e.file, "FULL.DBF");
    EXPECT_EQ(abandoned_note(e), "FULL.DBF not written (disk full): the operation was abandoned");
  }
}

TEST_F(ErrorScreenTest, ThePrinterPromptDecidesWhatHappensToTheOutput) {
  // Each call reports a printer error for LISTFLD at the given line, and returns whatever
  // report_error returns after the prompt is answered.
  const auto prompt = [](int line) {
    ErrorInfo info;
    info.kind = ErrorKind::PrinterError;
    info.procname = "LISTFLD";
    info.line = line;
    return report_error(info);
  };
  say(0, 0, "row zero");
  std::string shown;
  set_idle_hook([&] { shown = screen().text(0, 0, 80); });

  // 'z' is not a choice, so the prompt keeps waiting. 'i' then returns false, clears row 0, leaves
  // output on the printer and turns console echo off.
  display.push_keys({'z', 'i'});  // another key is passed over
  settings().console = true;
  EXPECT_FALSE(prompt(5).boolean());
  EXPECT_EQ(rtrim(shown), "Proc LISTFLD line 5  Press <I>gnore, <R>etry, <B>REAK, F<ile>, <Q>uit...");
  EXPECT_EQ(rtrim(screen().text(0, 0, 80)), "");
  EXPECT_EQ(settings().device, OutputDevice::Printer);
  EXPECT_FALSE(settings().console);

  display.push_key('R');
  // 'R' asks for a retry, which returns true.
  EXPECT_TRUE(prompt(6).boolean());

  settings().printer_target = "REPORT.TXT";
  display.push_key('b');
  // 'b' throws BreakToRecovery after clearing the printer target and sending output back to the
  // screen with console echo on.
  EXPECT_THROW(prompt(7), BreakToRecovery);
  EXPECT_EQ(settings().printer_target, "");
  EXPECT_EQ(settings().device, OutputDevice::Screen);
  EXPECT_TRUE(settings().console);

  display.push_key('q');
  settings().cursor = false;
  // 'q' ends the program, but first turns the cursor back on and sets the standard colour.
  EXPECT_THROW(prompt(8), ProgramExit);
  EXPECT_TRUE(settings().cursor);
  EXPECT_EQ(screen().colors().standard, 0x0F);
}

TEST_F(ErrorScreenTest, AFileNamedAtThePrinterPromptTakesTheRestOfTheReport) {
  // A default printer that is never ready.
  PrinterSettings ports;
  ports.prn = std::string();
  set_printer(make_system_printer(ports));
  settings().device = OutputDevice::Printer;
  settings().console = false;
  std::string form_row;
  set_idle_hook([&] { form_row = screen().text(0, 0, 80); });
  // The first failed printer_say brings up the prompt. 'f' asks for a file, the typed name and
  // Enter fill the Filename field, and the output goes to that file from then on.
  display.push_key('f');
  display.type_text("report.txt");
  display.push_key(13);
  {
    ProcFrame frame("LISTFLD");
    frame.at(21);
    printer_say(0, 0, "FIRST LINE");
    printer_say(1, 0, "SECOND LINE");
  }
  // The frame is popped by the end of the braces before the printer is closed and removed. The
  // file is only read after that.
  printer().close();
  set_printer(nullptr);
  // Both lines reach the file, joined by CRLF with no line end after the last one.
  EXPECT_EQ(read_file(dir.file("report.txt")), "FIRST LINE\r\nSECOND LINE");
  EXPECT_EQ(rtrim(form_row.substr(0, 23)), "Filename -  report.txt");  // the field one column after the label
  EXPECT_EQ(rtrim(screen().text(0, 0, 80)), "");
  EXPECT_EQ(settings().printer_target, "report.txt");
  EXPECT_EQ(settings().device, OutputDevice::Printer);
  EXPECT_FALSE(settings().console);
  EXPECT_EQ(display.keys_left(), 0u);
}

TEST_F(ErrorScreenTest, AnErrorInsideAFormEndsInThePanelAndTheRecovery) {
  make_table("CUST.DBF");
  workareas().area(3).use("CUST");
  say(2, 2, "first screen");
  const std::string before = save_screen_image();
  display.type_text("abc");
  display.push_key(13);
  const RecoveryRun run = run_with_recovery([] {
    ProcFrame frame("EDITFORM");
    // The private CNAME is created inside the frame, and its field is given an expression naming
    // an undefined variable. Typing "abc" and Enter lets read_form reach the failing evaluation.
    memvars().declare_private("CNAME");
    memvars().assign("CNAME", Value::character("          "));
    frame.at(9);
    place_field(10, 10, "CNAME", "", "NOSUCH > 1");
    read_form();
    ADD_FAILURE() << "the form went on";
  });
  ASSERT_TRUE(run.recovered);
  const std::string content = log();
  EXPECT_NE(content.find(" ** Error: Proc EDITFORM line 9, undefined identifier"), std::string::npos) << content;
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 1);
  EXPECT_FALSE(workareas().area(3).used());
  EXPECT_EQ(save_screen_image(), before);
  // Recovery also discards the fields placed for the form.
  EXPECT_EQ(pending_field_count(), 0u);
  EXPECT_TRUE(call_stack().empty());
}

TEST_F(ErrorScreenTest, AnErrorInABrowseCellEndsInThePanelAndTheRecovery) {
  const std::string path = make_table("STOCK.DBF");
  WorkArea& stock = workareas().area(3);
  stock.use(path, true);
  // 40 records and three PgDn presses carry the browse past record 30. The second column's
  // expression fails there by adding a number to text.
  for (int i = 1; i <= 40; ++i) {
    stock.append_blank();
    stock.put_field(0, Value::character("PART" + std::to_string(i)));
  }
  stock.go_top();
  workareas().select(3);
  say(2, 2, "first screen");
  const std::string before = save_screen_image();
  display.push_keys({keys::kPgDn, keys::kPgDn, keys::kPgDn});
  const RecoveryRun run = run_with_recovery([] {
    ProcFrame frame("BROWSEIT");
    frame.at(4);
    DbeditArgs args;
    args.top = 3;
    args.bottom = 20;
    auto columns = std::make_shared<ArrayData>();
    columns->push_back(Value::character("NAME"));
    // A record beyond the first pages adds a number to text in its cell.
    columns->push_back(Value::character("IIF(RECNO() = 30, NAME + 1, NAME)"));
    args.columns = Value::array(columns);
    DBEDIT(args);
    ADD_FAILURE() << "the browse went on";
  });
  ASSERT_TRUE(run.recovered);
  const std::string content = log();
  // The message names DBEDIT as the procedure; only its prefix and the kind of error are checked.
  EXPECT_NE(content.find(" ** Error: Proc DBEDIT line "), std::string::npos) << content;
  EXPECT_NE(content.find(", type mismatch\r\n"), std::string::npos) << content;
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 1);
  // The browse had drawn its pages; the panel came over them.
  ASSERT_GE(run.screens.size(), 2u);
  // The first recorded screen already shows browse rows, so the panel was drawn over a finished
  // page.
  EXPECT_NE(screen_row(run.screens[0], 18).find("PART"), std::string::npos) << screen_row(run.screens[0], 18);
  const auto& panel = run.screens.back();
  EXPECT_EQ(panel_text(panel, 6, 1), "\xBA *** An unrecoverable error has occurred! ***");
  EXPECT_EQ(panel_text(panel, 9, 3).rfind("Error: Proc DBEDIT line ", 0), 0u) << panel_text(panel, 9, 3);
  // Every work area is checked, not only area 3.
  for (int n = 1; n <= WorkAreas::kCount; ++n) EXPECT_FALSE(workareas().area(n).used()) << n;
  EXPECT_EQ(save_screen_image(), before);
  EXPECT_TRUE(call_stack().empty());
}

TEST_F(ErrorScreenTest, AnErrorDuringAnIndexBuildLeavesNoIndexBehind) {
  const std::string path = make_table("ITEMS.DBF");
  WorkArea& a = workareas().current();
  a.use(path, true);
  for (const char* name : {"PEAR", "APPLE", "FIG", "PLUM"}) {
    a.append_blank();
    a.put_field(0, Value::character(name));
  }
  // The directory's names are taken before the build, so any index or temporary file left
  // afterwards would show up in the comparison.
  const std::set<std::filesystem::path> files_before = [&] {
    std::set<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) out.insert(e.path().filename());
    return out;
  }();
  const RecoveryRun run = run_with_recovery([] {
    ProcFrame frame("INDEXIT");
    frame.at(5);
    // The key expression fails only on the record "FIG", so the build is interrupted partway
    // through the table.
    index_on("IIF(NAME = \"FIG\", NAME + 1, NAME)", "ITEMS");
  });
  ASSERT_TRUE(run.recovered);
  const std::string content = log();
  EXPECT_NE(content.find(" ** Error: Proc INDEXIT line 5, type mismatch (in index key)\r\n"), std::string::npos)
      << content;
  EXPECT_FALSE(workareas().current().used());
  std::set<std::filesystem::path> files_after;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files_after.insert(e.path().filename());
  // The log is the only file the error may add.
  files_after.erase(kErrorLogName);
  EXPECT_EQ(files_after, files_before);  // no index, no half-written temporary file
}

}  // namespace
}  // namespace zirm
