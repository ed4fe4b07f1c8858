/*
 * Tests the configuration store: PUBLIC declaring the shared variables and menu texts,
 * config_first_run writing the settings, save_config and restore_config moving them between the
 * local and shared ZIRMMENU.CFG copies, and damaged copies being set aside. Each test runs with
 * its own scratch directory made current, so the local copy lands in that directory. What a save
 * wrote is checked by decoding the file back into variables, not by comparing raw bytes.
 */
#include "config/config_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>

#include "common/error_log.h"
#include "platform/dos_paths.h"
#include "services/console/keyboard.h"
#include "services/console/screen.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/data/memvar_file.h"
#include "support/machine_info.h"
#include "support_lib/current_directory.h"
#include "support_lib/scratch_dir.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

using testing::read_file;
using testing::write_file;

class ConfigStoreTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The current directory is taken only after the base fixture is set up, and the optional lets
    // it be created here instead of at construction.
    in_dir_.emplace(dir.path());
  }
  void TearDown() override {
    // Released before the base teardown, the reverse of the order in SetUp.
    in_dir_.reset();
    ScreenTest::TearDown();
  }
  // A missing variable gives a shared default Value, so tests can call text() or num() on an
  // absent name without a null check.
  static const Value& var(const char* name) {
    const Value* v = memvars().find(name);
    static const Value none;
    return v ? *v : none;
  }
  // The variables of a saved copy, by name.
  static std::map<std::string, Value> saved(const std::string& path) {
    std::map<std::string, Value> out;
    // Entries go into a map by name, so a name stored twice keeps its last value.
    for (MemvarEntry& e : decode_memvar_file(read_file(path))) out[e.name] = e.value;
    return out;
  }
  // Simulates the next start of the shell: everything released, then the steps of the
  // start-up that touch the store.
  static void next_start() {
    memvars().release_all();
    // PUBLIC sets the defaults, and the restore then overwrites those the local copy holds.
    PUBLIC();
    restore_config(ConfigCopy::Local);
    // First run comes after the restore, so it writes the restored values out again; that is how
    // the shared copy gets the local copy's company name.
    config_first_run();
  }
  std::string local() const { return dir.file("ZIRMMENU.CFG"); }

  testing::ScratchDir dir;
  std::optional<testing::CurrentDirectory> in_dir_;
};

TEST_F(ConfigStoreTest, PublicDeclaresTheSharedVariablesAndMenuTexts) {
  PUBLIC();
  for (const char* name : {"WHITE", "INVERSE", "MAGENTA", "THEUSER", "P_EXCLUDE", "ARRMENU", "CURDR", "ARRTEMPX",
                           "XTEMP", "KEYSTROKE", "GET_DATA", "D_NAME", "D_FONT", "D_SMODES"}) {
    EXPECT_TRUE(memvars().is_public(name)) << name;
  }
  // D_START is not one of the variables PUBLIC declares; it exists only once something assigns it.
  EXPECT_FALSE(memvars().exists("D_START"));

  const Value& misc = var("ARRMISC");
  ASSERT_TRUE(misc.is_array());
  ASSERT_EQ(misc.arr()->size(), 18u);
  for (const Value& item : *misc.arr()) EXPECT_EQ(item.text().size(), 17u) << item.text();
  EXPECT_EQ((*misc.arr())[13].text(), "RUN (DOS COMMAND)");
  const Value& con = var("ARRCON");
  ASSERT_EQ(con.arr()->size(), 14u);
  for (const Value& item : *con.arr()) EXPECT_EQ(item.text().size(), 20u) << item.text();
  EXPECT_EQ((*con.arr())[5].text(), std::string(20, '*'));

  EXPECT_EQ(var("THEUSER").text(), "");
  EXPECT_EQ(var("P_EXCLUDE").text(), "#");
  EXPECT_EQ(var("CURDR").text(), CURDIR());
  EXPECT_EQ(var("D_SMODES").num(), 3);  // the colour text mode of the headless display
  EXPECT_TRUE(var("D_COLOR").boolean());
  // PUBLIC leaves this message on the bottom row of the screen.
  EXPECT_EQ(screen().text(24, 0, 15), "Loading Arrays ");
}

TEST_F(ConfigStoreTest, FirstRunWritesTheConfigurationVariablesOnly) {
  PUBLIC();
  memvars().assign("DX_OTHER", Value::character("not saved"));
  config_first_run();
  const auto vars = saved(local());
  const std::set<std::string> want = {"D_NAME",   "D_ADDR1", "D_ADDR2", "D_CITY",  "D_TELE",  "D_COLOR",
                                      "D_INTEN",  "D_AINDEX", "D_VISUAL", "D_MODULE", "D_PRINT", "D_PORT",
                                      "D_DBLOC",  "D_SMODE", "D_FONT",  "D_SMODES"};
  std::set<std::string> got;
  for (const auto& [name, v] : vars) got.insert(name);
  // The names must match exactly, so DX_OTHER and any other variable outside the configuration set
  // are left out of the file.
  EXPECT_EQ(got, want);
  EXPECT_EQ(vars.at("D_DBLOC").text(), "");
  // The default name is padded to 40 characters: 17 letters plus 23 spaces.
  EXPECT_EQ(vars.at("D_NAME").text(), "YOUR COMPANY NAME" + std::string(23, ' '));
  EXPECT_EQ(vars.at("D_ADDR1").text().size(), 30u);
  EXPECT_EQ(vars.at("D_TELE").text(), "800-555-5555  ");
  EXPECT_TRUE(vars.at("D_VISUAL").is_logical());
  EXPECT_EQ(vars.at("D_SMODE").num(), 1);
  EXPECT_EQ(vars.at("D_MODULE").text(), "ZIRMMENU");

  // After a launch, D_START exists and every later save carries it.
  memvars().assign("D_START", Value::character("09:15:00"));
  // D_DBLOC is still empty here, so the shared copy resolves to the current directory and the
  // shared save rewrites the local file.
  save_config(ConfigCopy::Shared);
  EXPECT_EQ(saved(local()).at("D_START").text(), "09:15:00");
}

TEST_F(ConfigStoreTest, TheLocalCopyIsTheMasterAtStartUp) {
  testing::ScratchDir shared;
  PUBLIC();
  config_first_run();
  // The data directory moves: both copies are written, as the configuration editor does.
  memvars().assign("D_DBLOC", Value::character(shared.path().string() + "/"));
  save_config(ConfigCopy::Shared);
  save_config(ConfigCopy::Local);
  const std::string shared_copy = shared.file("ZIRMMENU.CFG");
  EXPECT_EQ(config_path(ConfigCopy::Shared), shared.path().string() + "/ZIRMMENU.CFG");

  // A company name changed in the configuration menu goes to the shared copy only ...
  restore_config(ConfigCopy::Shared);
  memvars().assign("D_NAME", Value::character("ACME"));
  save_config(ConfigCopy::Shared);
  EXPECT_EQ(saved(shared_copy).at("D_NAME").text(), "ACME");
  // Once D_DBLOC points elsewhere, a shared save leaves the local copy untouched.
  EXPECT_NE(saved(local()).at("D_NAME").text(), "ACME");

  // ... and the local copy's name replaces it at the next start.
  next_start();
  EXPECT_EQ(var("D_NAME").text(), "YOUR COMPANY NAME" + std::string(23, ' '));
  EXPECT_EQ(saved(shared_copy).at("D_NAME").text(), var("D_NAME").text());
  EXPECT_EQ(var("D_DBLOC").text(), shared.path().string() + "/");
}

TEST_F(ConfigStoreTest, RestoreKeepsVariablesTheCopyDoesNotHold) {
  PUBLIC();
  write_file(local(), encode_memvar_file({{"D_NAME", Value::character("ONLY NAME")},
                                          {"D_FONT", Value::number(4, 10, 0)}}));
  EXPECT_TRUE(restore_config(ConfigCopy::Local));
  EXPECT_EQ(var("D_NAME").text(), "ONLY NAME");
  EXPECT_EQ(var("D_FONT").num(), 4);
  // D_MODULE is not in the file, so the value PUBLIC gave it survives the restore.
  EXPECT_EQ(var("D_MODULE").text(), "ZIRMMENU");
}

TEST_F(ConfigStoreTest, ADamagedCopyIsSetAsideReportedAndReplaced) {
  const std::string good = encode_memvar_file({{"D_ADDR1", Value::character("CUSTOM ADDRESS")},
                                               {"D_COLOR", Value::logical(false)},
                                               {"D_NAME", Value::character("CUSTOM NAME")}});
  struct Case {
    const char* what;
    std::string image;
    const char* why;
  };
  const Case cases[] = {
      {"cut inside an entry", good.substr(0, 40), "cut short"},
      {"cut after an entry", good.substr(0, good.size() - 1), "cut short"},
      {"empty", "", "cut short"},
      {"wrong type",
       encode_memvar_file({{"D_ADDR1", Value::character("CUSTOM ADDRESS")}, {"D_COLOR", Value::character("Y")}}),
       "D_COLOR of the wrong type"},
      {"text file", "This is a note about the menu, not a settings file at all.\r\n", "not a settings file"},
      {"unknown type", std::string(11, 'A') + "Q" + std::string(40, '\1'), "not a settings file"},
  };
  for (const Case& c : cases) {
    // Earlier leftovers are removed so that this case's copy goes to ZIRMMENU.BAD, not to a
    // numbered name, and the log check sees only this case's line.
    std::filesystem::remove(dir.file("ZIRMMENU.BAD"));
    std::filesystem::remove(dir.file(kErrorLogName));
    memvars().release_all();
    PUBLIC();
    write_file(local(), c.image);
    std::string status;
    // The status row is captured from inside the idle hook, while restore is still running, rather
    // than after it returns.
    set_idle_hook([&] { status = screen().text(24, 0, 80); });
    EXPECT_FALSE(restore_config(ConfigCopy::Local)) << c.what;
    // The hook holds status by reference, so it is cleared before that variable goes out of scope.
    set_idle_hook(nullptr);

    // Nothing of it was taken: the first-run values stand.
    EXPECT_EQ(var("D_ADDR1").text(), "Computer/Data Processing Mgr. ") << c.what;
    EXPECT_TRUE(var("D_COLOR").boolean()) << c.what;
    // Kept aside byte for byte, and told on the status row and in the log.
    EXPECT_FALSE(std::filesystem::exists(local())) << c.what;
    EXPECT_EQ(read_file(dir.file("ZIRMMENU.BAD")), c.image) << c.what;
    // The row is read across all 80 columns, so the trailing padding is trimmed before comparing.
    EXPECT_EQ(rtrim(status), std::string("Damaged ZIRMMENU.CFG kept as ZIRMMENU.BAD: ") + c.why) << c.what;
    const std::string logged = std::string(" ** Error: ZIRMMENU.CFG is damaged (") + c.why +
                               "): kept as ZIRMMENU.BAD, first-run values used\r\n";
    EXPECT_NE(read_file(dir.file(kErrorLogName)).find(logged), std::string::npos) << c.what;

    // The start-up goes on and writes a fresh copy.
    config_first_run();
    EXPECT_EQ(saved(local()).at("D_ADDR1").text(), "Computer/Data Processing Mgr. ") << c.what;
    // A restore that succeeds shows the fresh copy written by first run is readable.
    EXPECT_TRUE(restore_config(ConfigCopy::Local)) << c.what;
  }
}

TEST_F(ConfigStoreTest, AnEarlierDamagedCopyIsNeverOverwritten) {
  PUBLIC();
  write_file(dir.file("ZIRMMENU.BAD"), "older");
  write_file(local(), "newer damage");
  EXPECT_FALSE(restore_config(ConfigCopy::Local));
  EXPECT_EQ(read_file(dir.file("ZIRMMENU.BAD")), "older");
  // ZIRMMENU.BAD is taken, so the damaged copy goes to the first free numbered name, B01.
  EXPECT_EQ(read_file(dir.file("ZIRMMENU.B01")), "newer damage");

  // With no name left to move it to, the damaged copy stays and no save writes over it.
  for (int i = 1; i < 100; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "ZIRMMENU.B%02d", i);
    write_file(dir.file(name), "taken");
  }
  write_file(local(), "stuck");
  EXPECT_FALSE(restore_config(ConfigCopy::Local));
  config_first_run();
  // Neither the failed restore nor the first-run save replaced the damaged bytes.
  EXPECT_EQ(read_file(local()), "stuck");
}

TEST_F(ConfigStoreTest, AMissingSharedDirectoryIsAnOpenError) {
  PUBLIC();
  memvars().assign("D_DBLOC", Value::character(dir.path().string() + "/nothere/"));
  try {
    // The save must throw; reaching the next line means it wrote or skipped silently. An exception
    // of any other type escapes the catch and fails the test.
    save_config(ConfigCopy::Shared);
    ADD_FAILURE() << "saved into a directory that does not exist";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::OpenError);
  }
}

}  // namespace
}  // namespace zirm
