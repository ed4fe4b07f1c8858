// Opening shared tables with retries (other stations are forked children holding their
// own opens), and the index build with its progress bar and header patch.
#include <gtest/gtest.h>

#include <functional>

#include "common/table_open.h"
#include "errors/error_screens.h"
#include "services/console/screen.h"
#include "services/data/indexes.h"
#include "services/data/table.h"
#include "shell/shell_fixture.h"
#include "support_lib/child_process.h"

namespace zirm::testing {
namespace {

// A sound sink that lets the test act while a tone sounds (the screen is shown then).
class ToneHook : public SoundSink {
 public:
  std::function<void(int frequency)> on_tone;
  int count = 0;
  void tone(int frequency_hz, int) override {
    ++count;
    if (on_tone) on_tone(frequency_hz);
  }
};

class TableOpenTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    make_menu("MENU.DBF", {"Payroll", "Billing", "Inventory"});
  }

  // A small menu-like table with the given program names, numbered 30, 20, 10 ...
  void make_menu(const std::string& name, const std::vector<std::string>& programs) {
    const std::string path = work(name);
    ASSERT_EQ(create_table(path, {{"PROGRAM", 'C', 15, 0, 0}, {"NUM_RUNS", 'N', 10, 0, 0}}), 0);
    WorkArea scratch(200);
    scratch.use(name, true);
    int n = static_cast<int>(programs.size()) * 10;
    for (const std::string& p : programs) {
      scratch.append_blank();
      scratch.put_field(0, Value::character(p));
      scratch.put_field(1, Value::number(n));
      n -= 10;
    }
    scratch.close();
  }

  // A child station holding the table open (exclusively or shared) until released.
  static std::unique_ptr<ChildProcess> station_holding(const std::string& name, bool exclusive) {
    auto child = std::make_unique<ChildProcess>([name, exclusive] {
      static WorkArea other(200);
      other.use(name, exclusive);
      return other.used() ? 0 : 3;
    });
    EXPECT_TRUE(child->wait_ready());
    return child;
  }

  static std::string header_expression(const std::string& path, size_t len) {
    return read_file(path).substr(22, len);
  }

  static std::string ntx_dump(const std::string& path, const std::string& type = "") {
    return run_command("perl " ZIRM_TEST_TOOLS_DIR "/ntx_dump.pl " + path + " " + type + " 2>&1");
  }

  std::string countdown_row() const { return rtrim(display.text_at(15, 12, 40)); }
};

TEST_F(TableOpenTest, OpensByEitherNameOrSaysNothingWhenMissing) {
  ASSERT_EQ(create_table(work("USERS.CFG"), {{"NAME", 'C', 10, 0, 0}}), 0);
  settings().exclusive = true;  // USE_NET opens shared whatever the setting says
  struct Case {
    const char* name;
    bool opens;
  } cases[] = {{"MENU", true}, {"menu.dbf", true}, {"USERS.CFG", true}, {"NOSUCH", false}, {"USERS", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(USE_NET(c.name), c.opens) << c.name;
    EXPECT_EQ(workareas().current().used(), c.opens) << c.name;
    if (c.opens) {
      EXPECT_TRUE(workareas().current().is_shared()) << c.name;
    }
    workareas().current().close();
  }
  EXPECT_TRUE(sound.tones.empty());
  EXPECT_EQ(row_text(15), "");
}

TEST_F(TableOpenTest, CountsDownWhileAnotherStationHoldsTheTable) {
  ToneHook hook;
  attach_sound_sink(&hook);
  std::vector<std::string> seen;
  hook.on_tone = [&](int frequency) {
    if (frequency == 2033) seen.push_back(rtrim(display.text_at(14, 12, 40)) + "|" + countdown_row());
  };
  auto child = station_holding("MENU.DBF", true);
  EXPECT_FALSE(USE_NET("MENU", false, 2));
  EXPECT_FALSE(workareas().current().used());
  EXPECT_EQ(seen, (std::vector<std::string>{"Trying to LOCK File: MENU|Count Down: 2",
                                            "Trying to LOCK File: MENU|Count Down: 1"}));
  EXPECT_EQ(hook.count, 6);
  EXPECT_EQ(row_text(14), "");  // the box is taken away after each attempt
  EXPECT_EQ(row_text(15), "");
  EXPECT_EQ(child->release(), 0);

  // An exclusive open is refused while another station has the table open shared.
  auto reader = station_holding("MENU.DBF", false);
  EXPECT_FALSE(USE_NET("MENU", true, 1));
  EXPECT_EQ(reader->release(), 0);
  EXPECT_TRUE(USE_NET("MENU", true, 1));
  EXPECT_FALSE(workareas().current().is_shared());
}

TEST_F(TableOpenTest, SharingConflictReachesTheRetriesPastTheErrorScreens) {
  set_error_handler(error_procedures);
  auto child = station_holding("MENU.DBF", true);
  EXPECT_FALSE(USE_NET("MENU", false, 1));  // no error panel, no break to the recovery
  EXPECT_EQ(sound.tones.size(), 3u);
  EXPECT_EQ(child->release(), 0);
}

TEST_F(TableOpenTest, OtherOpenFailuresAreNotRetriedNorTakenForSuccess) {
  // A memo table whose memo file is missing cannot be opened; the error procedures here
  // let the program go on after reporting it.
  ASSERT_EQ(create_table(work("NOTES.DBF"), {{"NOTE", 'M', 10, 0, 0}}), 0);
  std::filesystem::remove(work("NOTES.DBT"));
  int reported = 0;
  set_error_handler([&](const ErrorInfo& info) {
    ++reported;
    EXPECT_EQ(info.kind, ErrorKind::OpenError);
    return Value::logical(false);
  });
  EXPECT_FALSE(USE_NET("NOTES", false, 5));
  EXPECT_EQ(reported, 1);
  EXPECT_TRUE(sound.tones.empty());  // no count-down
}

TEST_F(TableOpenTest, WithoutLimitCountsBelowZeroUntilTheStationLetsGo) {
  auto child = station_holding("MENU.DBF", true);
  ToneHook hook;
  attach_sound_sink(&hook);
  std::vector<std::string> counts;
  hook.on_tone = [&](int frequency) {
    if (frequency != 2033) return;
    counts.push_back(countdown_row());
    if (counts.size() == 3) child->release();
  };
  EXPECT_TRUE(USE_NET("MENU", false, 0));
  EXPECT_EQ(counts, (std::vector<std::string>{"Count Down: 0", "Count Down: -1", "Count Down: -2"}));
  EXPECT_TRUE(workareas().current().used());
}

TEST_F(TableOpenTest, IndexBuildShowsProgressAndLeavesThePlainKey) {
  workareas().current().use("MENU");  // the key's type is known before the build
  const std::string before = text(9, 17, 60);
  EXPECT_TRUE(CINDEX("MENU", "MENU", "PROGRAM"));

  // The last frame shown during the build holds the full bar inside the panel.
  EXPECT_EQ(display.text_at(10, 20, 27), "    Database Name: MENU.DBF");
  EXPECT_EQ(display.text_at(11, 20, 31), "       Index Name: MENU.NTX    ");
  EXPECT_EQ(display.text_at(12, 20, 20), "Number of Records: 3");
  EXPECT_EQ(display.text_at(14, 21, 50), std::string(50, '\xDB'));
  EXPECT_EQ(display.text_at(16, 20, 54),
            "0 \xC4 10 \xC4 20 \xC4 30 \xC4 40 \xC4 50 \xC4 60 \xC4 70 \xC4 80 \xC4 90 \xC4 100 %");
  EXPECT_EQ(text(9, 17, 60), before);  // the panel is taken away again

  EXPECT_EQ(header_expression(work("MENU.NTX"), 18), std::string("PROGRAM") + std::string(11, '\0'));
  EXPECT_EQ(ntx_dump(work("MENU.NTX")),
            "Billing        \t2\nInventory      \t3\nPayroll        \t1\ncount=3\nexpr=PROGRAM\n");
  EXPECT_TRUE(workareas().current().used());
  EXPECT_EQ(index_count(), 0);
}

TEST_F(TableOpenTest, NumericKeysGetTheirOwnProgressFunction) {
  workareas().current().use("MENU");
  EXPECT_TRUE(CINDEX("MENU", "RUNS", "NUM_RUNS"));
  EXPECT_EQ(display.text_at(14, 21, 50), std::string(50, '\xDB'));
  EXPECT_EQ(header_expression(work("RUNS.NTX"), 19), std::string("NUM_RUNS") + std::string(11, '\0'));
  set_index("RUNS");
  std::vector<double> order;
  for (WorkArea& a = workareas().current(); !a.eof(); a.skip()) order.push_back(a.get_field(1).num());
  EXPECT_EQ(order, (std::vector<double>{10, 20, 30}));
}

TEST_F(TableOpenTest, EmptyTableShowsTheShadedBarAndMakesAValidIndex) {
  make_menu("EMPTY.DBF", {});
  workareas().current().use("EMPTY");
  EXPECT_TRUE(CINDEX("EMPTY", "EMPTY", "PROGRAM"));
  EXPECT_EQ(display.text_at(14, 21, 50), std::string(50, '\xB2'));
  EXPECT_EQ(ntx_dump(work("EMPTY.NTX")), "count=0\nexpr=PROGRAM\n");
}

TEST_F(TableOpenTest, KeyOfUnknownTypeBuildsWithoutABar) {
  // No table in the area: the type cannot be told, so nothing is appended to the key.
  EXPECT_TRUE(CINDEX("MENU", "MENU", "UPPER(PROGRAM)"));
  EXPECT_EQ(display.text_at(14, 21, 50), std::string(50, ' '));
  EXPECT_EQ(header_expression(work("MENU.NTX"), 15), std::string("UPPER(PROGRAM)") + '\0');
  EXPECT_EQ(ntx_dump(work("MENU.NTX")),
            "BILLING        \t2\nINVENTORY      \t3\nPAYROLL        \t1\ncount=3\nexpr=UPPER(PROGRAM)\n");
}

TEST_F(TableOpenTest, KeyOfAnotherTypeInTheOpenTableDoesNotBreakTheBuild) {
  // The area holds a table whose PROGRAM is a number; the menu's PROGRAM is text.
  ASSERT_EQ(create_table(work("OTHER.DBF"), {{"PROGRAM", 'N', 5, 0, 0}}), 0);
  workareas().current().use("OTHER");
  EXPECT_TRUE(CINDEX("MENU", "MENU", "PROGRAM"));
  EXPECT_EQ(ntx_dump(work("MENU.NTX")),
            "Billing        \t2\nInventory      \t3\nPayroll        \t1\ncount=3\nexpr=PROGRAM\n");
}

TEST_F(TableOpenTest, IndexExtensionIsAddedWhenOnlyADirectoryHasAPoint) {
  std::filesystem::create_directories(work("DATA.D"));
  EXPECT_TRUE(CINDEX("MENU", "DATA.D\\MENU", "PROGRAM"));
  EXPECT_TRUE(std::filesystem::exists(work("DATA.D/MENU.NTX")));
  EXPECT_TRUE(CINDEX("MENU", "MENU.IDX", "PROGRAM"));
  EXPECT_TRUE(std::filesystem::exists(work("MENU.IDX")));
}

}  // namespace
}  // namespace zirm::testing
