#include "shell/login.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "config/colorset.h"
#include "config/config_store.h"
#include "platform/dos_paths.h"
#include "services/console/keyboard.h"
#include "services/console/screen.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "support_lib/current_directory.h"
#include "support_lib/scratch_dir.h"
#include "support_lib/screen_fixture.h"

namespace zirm {
namespace {

struct User {
  std::string name;
  std::string password;  // plain
  std::string program;
  std::string exclude;
  bool deleted = false;
};

class LoginTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    in_dir_.emplace(dir.path());
    PUBLIC();
    COLORSET();
    // The main loop's menu table stands in area 1 while the login runs.
    ASSERT_EQ(create_table(dir.file("MENU.DBF"), {{"PROGRAM", 'C', 15, 0, 0}}), 0);
    workareas().select(1);
    workareas().current().use(dir.file("MENU.DBF"));
  }
  void TearDown() override {
    in_dir_.reset();
    ScreenTest::TearDown();
  }

  void make_users(const std::vector<User>& users) {
    const std::string path = dir.file("ZIRMPAS.CFG");
    ASSERT_EQ(create_table(path, {{"NAME", 'C', 30, 0, 0},
                                  {"PASSWORD", 'C', 10, 0, 0},
                                  {"PROGRAM", 'C', 10, 0, 0},
                                  {"EXCLUDE", 'C', 3, 0, 0}}),
              0);
    WorkArea& area = workareas().area(9);
    area.use(path, true);
    for (const User& u : users) {
      area.append_blank();
      area.put_field(0, Value::character(u.name));
      area.put_field(1, Value::character(scramble_password(u.password)));
      area.put_field(2, Value::character(u.program));
      area.put_field(3, Value::character(u.exclude));
      if (u.deleted) area.delete_record();
    }
    area.close();
  }

  // Types each text followed by Enter; a text after the first replaces what the field
  // still holds (Home, then Ctrl-Y). Esc after the last when the field stays open.
  void type_lines(const std::vector<std::string>& lines, bool then_esc = true) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) display.push_keys({1, 25});
      display.type_text(lines[i].c_str());
      display.push_key(13);
    }
    if (then_esc) display.push_key(27);
  }

  static std::string var_text(const char* name) {
    const Value* v = memvars().find(name);
    return v && v->is_text() ? v->text() : "<none>";
  }

  testing::ScratchDir dir;
  std::optional<testing::CurrentDirectory> in_dir_;
};

TEST(PasswordScramble, EveryPrintableCharacterBecomesAHighByteAndComesBack) {
  for (int position = 0; position < 16; ++position) {
    for (int c = 32; c <= 126; ++c) {
      const std::string plain = std::string(static_cast<size_t>(position), 'x') + static_cast<char>(c);
      const std::string stored = scramble_password(plain);
      const auto byte = static_cast<unsigned char>(stored.back());
      EXPECT_GE(byte, 128) << position << " " << c;
      EXPECT_EQ(DE_CRYPT(stored), plain);
    }
  }
}

TEST(PasswordScramble, StoredFormIsFixedByteForByte) {
  // The administration tool and the shell agree through these amounts.
  EXPECT_EQ(scramble_password("Aa1"), std::string("\xBE\xD8\xA6"));
  EXPECT_EQ(DE_CRYPT("  \xBE\xD8\xA6  "), "Aa1");
}

TEST(PasswordScramble, AcceptablePasswords) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"a", true},      {"Secret7", true}, {"a b", true},       {"", false},
               {"Secret78", false}, {" abc", false}, {"abc ", false}, {"caf\xE9", false}};
  for (const Case& c : cases) EXPECT_EQ(password_acceptable(c.text), c.ok) << c.text;
}

TEST_F(LoginTest, WithoutUserTableAnyNonEmptyNameLogsIn) {
  display.type_text("Bob");
  display.push_key(13);
  EXPECT_TRUE(GETPASS());
  EXPECT_EQ(alltrim(var_text("THEUSER")), "Bob");
  EXPECT_EQ(var_text("P_EXCLUDE"), "#");
  // Logged in: no second prompt.
  EXPECT_TRUE(GETPASS());
  EXPECT_EQ(display.keys_left(), 0u);
}

TEST_F(LoginTest, EmptyNameCannotBeConfirmedAndEscGivesUp) {
  type_lines({""});
  EXPECT_FALSE(GETPASS());
  EXPECT_EQ(var_text("THEUSER"), "");
  EXPECT_EQ(display.keys_left(), 0u);
}

TEST_F(LoginTest, LoginBoxIsDrawnAndRemoved) {
  const std::string before = screen().text(12, 0, 5 * kScreenCols);
  std::string during;
  set_idle_hook([&] {
    if (during.empty()) during = screen().text(14, 0, kScreenCols);
  });
  type_lines({});
  EXPECT_FALSE(GETPASS());
  set_idle_hook(nullptr);
  EXPECT_EQ(during.substr(0, 2), "\xB3\xB3");
  EXPECT_EQ(during.substr(5, 17), "Enter Your Name: ");
  EXPECT_EQ(screen().text(12, 0, 5 * kScreenCols), before);
}

TEST_F(LoginTest, PasswordLoginCases) {
  make_users({{"Ann Admin", "Secret", "", "", false},
              {"Zed Zirm", "zed", "ZIRMMENU", "MC", false},
              {"Olga Other", "olga", "ZIRMACCT", "", false},
              {"Gone Away", "gone", "", "", true}});
  struct Case {
    std::vector<std::string> typed;
    bool logged_in;
    const char* user;
    const char* exclude;
  } cases[] = {
      {{"Secret"}, true, "Ann Admin", ""},
      {{"zed"}, true, "Zed Zirm", "MC"},
      {{"wrong", "zed"}, true, "Zed Zirm", "MC"},  // a wrong password keeps the field open
      {{"secret"}, false, "", "#"},                // case counts
      {{"olga"}, false, "", "#"},                  // meant for another program
      {{"gone"}, false, "", "#"},                  // deleted user
      {{""}, false, "", "#"},
  };
  for (const Case& c : cases) {
    memvars().assign("THEUSER", Value::character(""));
    memvars().assign("P_EXCLUDE", Value::character("#"));
    type_lines(c.typed, !c.logged_in);
    EXPECT_EQ(GETPASS(), c.logged_in) << c.typed.back();
    EXPECT_EQ(alltrim(var_text("THEUSER")), c.user) << c.typed.back();
    EXPECT_EQ(var_text("P_EXCLUDE"), c.exclude) << c.typed.back();
    EXPECT_EQ(display.keys_left(), 0u) << c.typed.back();
    // The main loop's table is current again and the user table is closed.
    EXPECT_EQ(workareas().selected(), 1);
    EXPECT_EQ(workareas().current().alias(), "MENU");
    EXPECT_FALSE(workareas().area(kLoginArea).used());
  }
}

TEST_F(LoginTest, TypedPasswordNeverReachesTheScreen) {
  make_users({{"Ann Admin", "Qz9Qz9", "", "", false}});
  std::vector<std::string> screens;
  uint8_t field_attr = 0;
  set_idle_hook([&] {
    screens.push_back(screen().text(0, 0, screen().rows() * kScreenCols));
    field_attr = attr(14, 27);
  });
  display.type_text("Qz9Qz9");
  display.push_key(13);
  EXPECT_TRUE(GETPASS());
  set_idle_hook(nullptr);
  ASSERT_GE(screens.size(), 6u);
  for (const std::string& s : screens) {
    EXPECT_EQ(s.find("Qz"), std::string::npos);
    EXPECT_EQ(s.find('9'), std::string::npos);
  }
  EXPECT_EQ(screens.back().substr(14 * kScreenCols + 5, 21), "Enter Your Password: ");
  // The field stands white on white right after the prompt.
  EXPECT_EQ(field_attr, 0x77);
}

// Anything under the user table's name that is no table the program can read lets nobody
// in: a directory, a file of other bytes, a link that leads nowhere, a table the account
// may not read. The status row says so; neither prompt is shown, and a typed name does
// not log in.
TEST_F(LoginTest, AnythingUnderTheUserTableNameThatIsNoReadableTableLetsNobodyIn) {
  namespace fs = std::filesystem;
  const fs::path table = fs::path(dir.path()) / "ZIRMPAS.CFG";
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a directory", [&] { fs::create_directory(table); }, "ZIRMPAS.CFG is not a table: nobody can log in"},
      {"garbage", [&] { std::ofstream(table) << "no table at all"; }, "ZIRMPAS.CFG is not a table: nobody can log in"},
      {"a link to nothing", [&] { fs::create_symlink(fs::path(dir.path()) / "GONE", table); },
       "ZIRMPAS.CFG is not a table: nobody can log in"},
      {"an unreadable table",
       [&] {
         make_users({{"Ann", "Secret7", "", ""}});
         fs::permissions(table, fs::perms::owner_write);
       },
       "ZIRMPAS.CFG cannot be read: nobody can log in"},
  };
  for (const Case& c : cases) {
    fs::remove_all(table);
    c.make();
    if (std::string(c.what) == "an unreadable table" && ::geteuid() == 0) continue;  // root reads it all the same
    std::string status;
    bool prompted = false;
    set_idle_hook([&] {
      if (status.empty()) status = screen().text(24, 0, kScreenCols);
      prompted = prompted || screen().text(14, 5, 6) == "Enter ";
    });
    display.push_key(27);
    EXPECT_FALSE(GETPASS()) << c.what;
    set_idle_hook(nullptr);
    EXPECT_FALSE(prompted) << c.what;
    EXPECT_EQ(var_text("THEUSER"), "") << c.what;
    EXPECT_EQ(status.substr(0, std::string(c.message).size()), c.message) << c.what;
    std::error_code ignored;  // a link that leads nowhere has no permissions to set
    fs::permissions(table, fs::perms::owner_all, fs::perm_options::replace, ignored);
  }
  fs::remove_all(table);
}

TEST_F(LoginTest, UserTableWithoutPasswordFieldIsReported) {
  ASSERT_EQ(create_table(dir.file("ZIRMPAS.CFG"), {{"NAME", 'C', 30, 0, 0}, {"PROGRAM", 'C', 10, 0, 0}}), 0);
  WorkArea& area = workareas().area(9);
  area.use(dir.file("ZIRMPAS.CFG"), true);
  area.append_blank();
  area.close();
  display.type_text("abc");
  display.push_key(13);
  try {
    GETPASS();
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::UndefinedIdentifier);
    EXPECT_EQ(std::string(e.what()).find("abc"), std::string::npos);
  }
  // The typed password does not outlive the failed prompt.
  EXPECT_EQ(var_text("THEUSER"), "");
}

}  // namespace
}  // namespace zirm
