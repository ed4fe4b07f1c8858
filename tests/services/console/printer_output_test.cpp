/*
 * Checks printer output by installing a fake printer in each test's setup and reading the bytes
 * each target receives. Positioned writes move a print head, read back by PROW and PCOL, by
 * sending carriage returns, line feeds, spaces and form feeds. A refused write goes to the error
 * handler, whose answer retries, drops or redirects it; with no handler the write raises.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/printer.h"
#include "services/console/printer_output.h"
#include "services/console/screen_output.h"
#include "services/core/errors.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

// A printer that keeps what each target received and refuses a number of writes first.
class FakePrinter : public Printer {
 public:
  // Each call counts in writes, refused or not. While refusals is above zero, one is spent per
  // call and nothing is kept, so refusals = 1 fails exactly the next write.
  bool write(std::string_view target, std::string_view bytes) override {
    ++writes;
    if (refusals > 0) {
      --refusals;
      return false;
    }
    received[std::string(target)] += bytes;
    return true;
  }
  void close() override {}

  std::map<std::string, std::string> received;
  int refusals = 0;
  int writes = 0;
};

class PrinterOutputTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    auto p = std::make_unique<FakePrinter>();
    // Keeps a raw pointer to the printer whose ownership passes to set_printer, so tests can arm
    // refusals and read received.
    fake = p.get();
    set_printer(std::move(p));
  }
  // operator[] adds an empty entry for a target never written, so such a target reads as the empty
  // string.
  const std::string& printed(const std::string& target = "") { return fake->received[target]; }

  FakePrinter* fake = nullptr;
};

TEST_F(PrinterOutputTest, PositionedWritesMoveThePrintHead) {
  settings().device = OutputDevice::Printer;
  say(2, 5, "abc");
  // From row 0, column 0: two CR LF pairs reach row 2 and five spaces reach column 5. The three
  // letters then leave the head at column 8.
  EXPECT_EQ(printed(), "\r\n\r\n     abc");
  EXPECT_EQ(PROW(), 2);
  EXPECT_EQ(PCOL(), 8);
  // Column 8 plus 2 is 10, so two spaces come first, then the number at its width 4: six bytes
  // after the first twelve.
  say(PROW(), PCOL() + 2, Value::number(42, 4, 0));
  EXPECT_EQ(printed().substr(12), "    42");
  say(PROW() + 1, 0, "next");
  EXPECT_EQ(printed().substr(18), "\r\nnext");
  say(3, 1, "left");  // a column to the left on the same row
  // A column left of the head on the same row is reached by a bare carriage return, then spaces
  // from column 0.
  EXPECT_EQ(printed().substr(24), "\r left");
  say(1, 3, "up");  // a row above: a new page
  // A row above starts a new page. The form feed puts the head on row 0, so one CR LF reaches row
  // 1.
  EXPECT_EQ(printed().substr(30), "\f\r\n   up");
  EXPECT_EQ(PROW(), 1);
  EXPECT_EQ(PCOL(), 5);
  EXPECT_EQ(row_text(1), "");  // nothing reached the screen
  EXPECT_EQ(ROW(), 0);
}

TEST_F(PrinterOutputTest, ConsoleOutputGoesToThePrinterWhileItIsOn) {
  settings().printer = true;
  settings().console = false;
  console_line({Value::character("one")});
  console_line({Value::character("two")});
  console_append({Value::character("!")});
  // Each console line starts with CR LF and the append adds none, which leaves the head on row 2
  // at column 4.
  EXPECT_EQ(printed(), "\r\none\r\ntwo!");
  EXPECT_EQ(PROW(), 2);
  EXPECT_EQ(PCOL(), 4);
  EXPECT_EQ(row_text(1), "");
  printer_eject();
  EXPECT_EQ(PROW(), 0);
  EXPECT_EQ(printed().back(), '\f');

  settings().printer = false;
  settings().console = true;
  console_line({Value::character("screen")});
  EXPECT_EQ(row_text(1), "screen");
  EXPECT_EQ(printed().find("screen"), std::string::npos);
}

TEST_F(PrinterOutputTest, ThePrinterTargetChoosesTheDestination) {
  settings().device = OutputDevice::Printer;
  settings().printer_target = "LIST.TXT";
  say(0, 0, "to file");
  EXPECT_EQ(printed("LIST.TXT"), "to file");
  EXPECT_EQ(printed(""), "");
}

TEST_F(PrinterOutputTest, RefusedOutputGoesToThePrinterErrorProcedure) {
  std::vector<std::string> asked;
  std::vector<Value> answers{Value::logical(true), Value::logical(false)};
  set_error_handler([&](const ErrorInfo& info) {
    EXPECT_EQ(info.kind, ErrorKind::PrinterError);
    asked.push_back(info.procname);
    const Value a = answers.front();
    answers.erase(answers.begin());
    return a;
  });
  settings().device = OutputDevice::Printer;
  fake->refusals = 1;
  say(0, 0, "retried");  // refused once, then tried again
  EXPECT_EQ(printed(), "retried");
  fake->refusals = 1;
  say(0, 10, "dropped");  // refused, then dropped by the answer
  EXPECT_EQ(printed(), "retried");
  // Column 10 plus seven letters: dropped text still moves the head.
  EXPECT_EQ(PCOL(), 17);  // the report goes on where it was
  EXPECT_EQ(asked.size(), 2u);

  // The answer may send the output to a file instead.
  set_error_handler([](const ErrorInfo&) {
    settings().printer_target = "REPORT.TXT";
    return Value::logical(true);
  });
  fake->refusals = 1;
  say(1, 0, "redirected");
  // The retry repeats the row move too, so the CR LF and the text both arrive under the target the
  // handler set.
  EXPECT_EQ(printed("REPORT.TXT"), "\r\nredirected");

  // Without error screens the failure is an error, never a silent loss.
  set_error_handler(nullptr);
  fake->refusals = 1;
  EXPECT_THROW(say(1, 0, "lost?"), RuntimeError);
}

TEST_F(PrinterOutputTest, PrintHeadIsReachableByName) {
  settings().device = OutputDevice::Printer;
  say(3, 7, "x");
  std::vector<Value> none;
  EXPECT_EQ((*find_procedure("PROW"))(none).num(), 3);
  EXPECT_EQ((*find_procedure("PCOL"))(none).num(), 8);
}

}  // namespace
}  // namespace zirm
