// The printer-driver screen on the headless screen: the driver list opened at once for a
// fresh installation, the default written into PDRIVER.CFG, each sequence sent to the
// printer as the bytes its expression yields and nothing else, the driver's command, Alt-P,
// and damaged driver files.
#include "editors/printer_drivers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/printer.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen_output.h"
#include "services/core/procedures.h"
#include "services/data/memvar_file.h"
#include "services/data/table.h"
#include "editors/editor_fixture.h"

namespace zirm::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kF2 = -1;
constexpr int kAltP = keys::kAltP;

class CapturePrinter final : public Printer {
 public:
  explicit CapturePrinter(std::string* out) : out_(out) {}
  bool write(std::string_view, std::string_view bytes) override {
    out_->append(bytes);
    return true;
  }
  void close() override {}

 private:
  std::string* out_;
};

// The option list's items by their number, and the keys that choose each from the top of
// the list: Ctrl-PgUp goes to the first item, then Down as often as needed.
enum Item {
  kEject = 1, kLineFeed, kNormal, kSmall, kBoldOn, kBoldOff, kSixLpi, kEightLpi, kLandscape, kPortrait,
  kReset, kSpecial1, kSpecial2, kSpecial3, kSpecial4, kSpecial5, kRunCommand, kChangeDefault, kExit
};

class PrinterDriversTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    set_printer(std::make_unique<CapturePrinter>(&printed));
  }
  void TearDown() override {
    set_printer(nullptr);
    EditorTest::TearDown();
  }

  void choose(Item item) {
    display.push_key(keys::kHome);
    for (int i = 1; i < item; ++i) display.push_key(keys::kDown);
    display.push_key(keys::kEnter);
  }

  // In the driver list: the record's row (from 1), then Enter makes it the default.
  void make_default(int record) {
    display.push_key(keys::kCtrlPgUp);
    for (int i = 1; i < record; ++i) display.push_key(keys::kDown);
    display.push_key(keys::kEnter);
  }

  // A first start's PDRIVER.CFG names no printer: the list opens at once; the driver of
  // that record is made the default and the list left.
  void set_default(int record) {
    make_default(record);
    display.push_key(keys::kEsc);
  }

  std::map<std::string, std::string> printer_file(const std::string& path) {
    std::map<std::string, std::string> vars;
    bool complete = false;
    for (const MemvarEntry& e : decode_memvar_file(read_file(path), &complete)) {
      vars[e.name] = e.value.is_text() ? e.value.text() : "<not text>";
    }
    EXPECT_TRUE(complete) << path;
    return vars;
  }

  std::string printed;
};

TEST_F(PrinterDriversTest, FreshInstallationOpensTheDriverListAtOnce) {
  std::vector<std::string> rows;
  register_procedure("SNAPSHOT", [&](std::vector<Value>&) {
    for (int r = 0; r < 25; ++r) rows.push_back(row_text(r));
    return Value::character("");
  });
  set_hot_key(-9, "SNAPSHOT");
  display.push_keys({-9, keys::kEsc, keys::kEsc});
  const std::string before = save_screen_image();
  PDRIVER();
  unregister_procedure("SNAPSHOT");
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[23], " Esc (Exit)   Enter/Return (Make Default)   F2 (Edit)   Ctrl N (Add)");
  EXPECT_NE(rows[9].find("Current Default Printer is set to: NO Printer Selected"), std::string::npos) << rows[9];
  EXPECT_NE(rows[13].find("Epson & Compatibles"), std::string::npos) << rows[13];
  EXPECT_NE(rows[14].find("HP Laser & Compatibles"), std::string::npos) << rows[14];
  // Leaving: the screen as it was, Down and Up for the caller's menu, Alt-P bound.
  EXPECT_EQ(save_screen_image(), before);
  EXPECT_EQ(hot_key(kAltP), "PDRIVER");
  EXPECT_EQ(INKEY(), keys::kDown);
  EXPECT_EQ(INKEY(), keys::kUp);
  EXPECT_TRUE(printed.empty());
}

TEST_F(PrinterDriversTest, EnterOnTheHpDriverWritesExactlyItsVariablesIntoPdriverCfg) {
  set_default(2);
  display.push_key(keys::kEsc);
  PDRIVER();
  const std::map<std::string, std::string> vars = printer_file(work("PDRIVER.CFG"));
  // The record as an independent reader sees it, blanks trimmed, in the variables' order.
  const std::string record = dbf_read(work("PDRIVER.DBF"),
                                      "'|'.join(v.strip() for v in list(t)[1].values())");
  std::string from_file = vars.at("PD_NAME");
  for (int i = 1; i <= 16; ++i) from_file += "|" + vars.at("PD_" + std::to_string(i));
  EXPECT_EQ(from_file + "\n", record);
  EXPECT_EQ(vars.size(), 17u);
  EXPECT_EQ(vars.at("PD_8"), "CHR(27)+CHR(38)+CHR(108)+CHR(49)+CHR(79)");
}

TEST_F(PrinterDriversTest, LandscapeSendsThePortraitFieldsBytesAndPortraitTheLandscapeFields) {
  set_default(2);
  choose(kLandscape);
  choose(kPortrait);
  display.push_key(keys::kEsc);
  PDRIVER();
  EXPECT_EQ(printed, std::string("\x1B&l1O") + "\x1B&l0O");
}

TEST_F(PrinterDriversTest, LineFeedSendsOneByteAndEjectAFormFeed) {
  set_default(1);
  choose(kLineFeed);
  choose(kEject);
  display.push_key(keys::kEsc);
  PDRIVER();
  EXPECT_EQ(printed, "\n\f");
}

TEST_F(PrinterDriversTest, InvalidOrNonCharacterOrEmptyExpressionsSendNothing) {
  write_file(work("PDRIVER.CFG"), encode_memvar_file({{"PD_NAME", Value::character("Test")},
                                                      {"PD_1", Value::character("CHR(27)+")},
                                                      {"PD_2", Value::character("123")},
                                                      {"PD_3", Value::character("")},
                                                      {"PD_4", Value::character("NOSUCHVAR")},
                                                      {"PD_5", Value::character("CHR(7)")}}));
  for (Item item : {kLineFeed, kNormal, kSmall, kBoldOn, kSpecial1}) choose(item);
  choose(kBoldOff);
  display.push_key(keys::kEsc);
  PDRIVER();
  EXPECT_EQ(printed, "\x07");
  EXPECT_TRUE(sound.tones.empty());
}

TEST_F(PrinterDriversTest, PrinterSetToAFileGetsExactlyTheSequenceAppended) {
  // The platform's printer with the default printer a file, as ZIRM_PRN=/path sets it.
  const std::string file = dir.file("printer.out");
  write_file(file, "before");
  PrinterSettings settings;
  settings.prn = file;
  set_printer(make_system_printer(settings));
  set_default(2);
  choose(kLandscape);
  display.push_key(keys::kEsc);
  PDRIVER();
  EXPECT_EQ(read_file(file), std::string("before") + "\x1B\x26\x6C\x31\x4F");
}

TEST_F(PrinterDriversTest, EmptyCommandGivesTheToneAndAnotherRunsThroughTheProcessor) {
  const std::string processor = work("processor.sh");
  write_file(processor, "#!/bin/sh\necho \"$*\" >> '" + work("ran.txt") + "'\n");
  fs::permissions(processor, fs::perms::owner_all);
  ::setenv("COMSPEC", processor.c_str(), 1);
  write_file(work("PDRIVER.CFG"), encode_memvar_file({{"PD_NAME", Value::character("Test")},
                                                      {"PD_16", Value::character("")}}));
  choose(kRunCommand);
  display.push_key(keys::kEsc);
  PDRIVER();
  ASSERT_EQ(sound.tones.size(), 1u);
  EXPECT_EQ(sound.tones[0].frequency_hz, 1000);
  EXPECT_FALSE(fs::exists(work("ran.txt")));

  write_file(work("PDRIVER.CFG"), encode_memvar_file({{"PD_NAME", Value::character("Test")},
                                                      {"PD_16", Value::character("lpstat -p")}}));
  choose(kRunCommand);
  display.push_key(keys::kEsc);
  const std::string before = save_screen_image();
  PDRIVER();
  EXPECT_EQ(read_file(work("ran.txt")), "-c lpstat -p\n");
  EXPECT_EQ(display.suspends(), 1);
  EXPECT_EQ(save_screen_image(), before);
  ::unsetenv("COMSPEC");
}

TEST_F(PrinterDriversTest, AltPOpensTheScreenFromAnyWaitAfterTheFirstUseButNotInsideIt) {
  EXPECT_EQ(hot_key(kAltP), "");
  set_default(1);
  // Inside the screen Alt-P is no hot key: the list ignores it.
  display.push_key(kAltP);
  display.push_key(keys::kEsc);
  PDRIVER();
  EXPECT_EQ(hot_key(kAltP), "PDRIVER");
  clear_typeahead();
  // Any wait for a key: Alt-P runs the screen, which is left with Esc.
  display.push_keys({kAltP, keys::kEsc, 'x'});
  EXPECT_EQ(wait_state_key(), keys::kDown);
  EXPECT_EQ(wait_state_key(), keys::kUp);
  EXPECT_EQ(wait_state_key(), 'x');
}

TEST_F(PrinterDriversTest, EditingADriverChangesTheRecordButNotTheDefault) {
  display.push_key(kF2);      // the Epson driver, first in the list
  display.type_text("Epson Changed");
  display.push_keys({keys::kCtrlY, keys::kEnter});  // a field wider than 20 is not cleared by typing
  display.push_key(keys::kPgDn);
  display.push_keys({keys::kEsc, keys::kEsc});
  PDRIVER();
  EXPECT_EQ(rtrim(field_of("PDRIVER.DBF", 1, "NAME")), "Epson Changed");
  EXPECT_EQ(printer_file(work("PDRIVER.CFG")).at("PD_NAME"), "NO Printer Selected");
}

TEST_F(PrinterDriversTest, BlankDriverAddedAndLeftCanBeMadeTheDefault) {
  display.push_keys({keys::kCtrlN, keys::kEsc, keys::kEnter, keys::kEsc, keys::kEsc});
  PDRIVER();
  EXPECT_EQ(field_of("PDRIVER.DBF", 5, "NAME"), std::string(30, ' '));
  const auto vars = printer_file(work("PDRIVER.CFG"));
  EXPECT_EQ(vars.at("PD_NAME"), "");
  EXPECT_EQ(vars.at("PD_16"), "");
  // The new record's lock went with the form.
  AreaGuard guard(9);
  workareas().current().use("PDRIVER");
  workareas().current().go_to(5);
  EXPECT_TRUE(workareas().current().lock());
  workareas().current().close();
}

TEST_F(PrinterDriversTest, DamagedDriverTableEndsTheScreenWithATone) {
  const std::string table = work("PDRIVER.DBF");
  const std::string good = read_file(table);
  write_file(table, std::string(200, '\x55'));
  const std::string before = save_screen_image();
  PDRIVER();
  EXPECT_EQ(save_screen_image(), before);
  ASSERT_FALSE(sound.tones.empty());
  EXPECT_EQ(sound.tones.back().frequency_hz, 2323);
  EXPECT_EQ(hot_key(kAltP), "PDRIVER");
  EXPECT_EQ(read_file(table), std::string(200, '\x55'));
  EXPECT_EQ(workareas().selected(), 1);

  // Cut short in the middle of its records: the whole records are listed, nothing lost.
  write_file(table, good.substr(0, good.size() - 500));
  display.push_keys({keys::kEsc, keys::kEsc});
  PDRIVER();
  EXPECT_EQ(read_file(table), good.substr(0, good.size() - 500));
  EXPECT_EQ(display.keys_left(), 0u);
}

TEST_F(PrinterDriversTest, PrinterFileCutInHalfLeavesTheLaterSequencesEmptyUntilADefaultIsMade) {
  set_default(2);
  display.push_key(keys::kEsc);
  PDRIVER();
  const std::string whole = read_file(work("PDRIVER.CFG"));
  const std::string half = whole.substr(0, whole.size() / 2);
  write_file(work("PDRIVER.CFG"), half);
  // The file holds the variables in name order, PD_NAME last: without it the screen takes
  // the printer for none chosen and opens the driver list, left here with Esc.
  display.push_key(keys::kEsc);
  choose(kLandscape);  // PD_8 lies in the lost half
  choose(kLineFeed);   // PD_1 in the kept one
  display.push_key(keys::kEsc);
  PDRIVER();
  EXPECT_EQ(printed, "\n");
  EXPECT_EQ(read_file(work("PDRIVER.CFG")), half);
}

TEST_F(PrinterDriversTest, FilesInTheZirmDirectoryComeFirst) {
  fs::create_directories(drive_c / "ZIRM");
  fs::copy_file(work("PDRIVER.DBF"), on_c("ZIRM/PDRIVER.DBF"));
  write_file(on_c("ZIRM/PDRIVER.CFG"), encode_memvar_file({{"PD_NAME", Value::character("Shared")}}));
  const std::string local = read_file(work("PDRIVER.CFG"));
  EXPECT_EQ(printer_file_name(), "\\ZIRM\\PDRIVER.CFG");
  EXPECT_EQ(driver_table_name(), "\\zirm\\pdriver");
  choose(kChangeDefault);
  set_default(3);
  display.push_key(keys::kEsc);
  PDRIVER();
  EXPECT_EQ(read_file(work("PDRIVER.CFG")), local);
  EXPECT_EQ(printer_file(on_c("ZIRM/PDRIVER.CFG")).at("PD_NAME"), "Star Micro Gemini");
}

TEST_F(PrinterDriversTest, SetPrinterNamesThePortsTheDefaultOrAFile) {
  const struct {
    const char* code;
    const char* target;
  } cases[] = {{"1", "LPT1"}, {"2", "LPT2"}, {"3", "LPT3"}, {"", ""}, {"OUT.PRN", "OUT.PRN"}, {"4", "4"}};
  for (const auto& c : cases) {
    std::vector<Value> args{Value::character(c.code)};
    const Value r = (*find_procedure("_SETPRNT"))(args);
    EXPECT_EQ(settings().printer_target, c.target) << c.code;
    EXPECT_TRUE(r.is_character() && r.text().empty());
  }
}

}  // namespace
}  // namespace zirm::testing
