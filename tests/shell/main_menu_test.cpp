/*
 * Tests two menu helpers. menu_entry_text lays out one menu row as fixed-width columns followed by
 * the record number. menu_action picks what choosing an entry does, from the option, the number of
 * entries, the logged-in user and an exclusion string.
 */
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <string>

namespace zirm {
namespace {

TEST(MenuEntry, NameAndDescriptionLineUpAndTheRecordNumberTravelsBeyondTheWindow) {
  struct Case {
    const char* program;
    const char* desc;
    int64_t recno;
  } cases[] = {
      {"Payroll", "Wages", 1},
      {"A name much longer than fifteen", "A description of sixty characters, ten more than the column", 42},
      {"", "", 1234567890},
  };
  for (const Case& c : cases) {
    const std::string entry = menu_entry_text(c.program, c.desc, c.recno);
    const std::string program(c.program);
    const std::string desc(c.desc);
    // Checks each column: the name padded or cut to 15 characters at 0, three spaces at 15, the
    // description padded or cut to 50 at 18, fifteen spaces at 68, and the record number unpadded
    // from 83 on. For example, record 42 makes an 85-character row.
    EXPECT_EQ(entry.substr(0, 15), (program + std::string(15, ' ')).substr(0, 15));
    EXPECT_EQ(entry.substr(15, 3), "   ");
    EXPECT_EQ(entry.substr(18, 50), (desc + std::string(50, ' ')).substr(0, 50));
    EXPECT_EQ(entry.substr(68, 15), std::string(15, ' '));
    EXPECT_EQ(entry.substr(83), std::to_string(c.recno));
  }
  // Ten digits fill the last ten characters exactly.
  const std::string ten = menu_entry_text("", "", 1234567890);
  EXPECT_EQ(ten.substr(ten.size() - 10), "1234567890");
}

TEST(MenuRules, FirstMatchingRuleApplies) {
  // Seven entries: four programs, then utilities (5), configuration (6), exit (7).
  struct Case {
    int opt;
    const char* user;
    const char* exclude;
    MenuAction action;
  } cases[] = {
      {0, "", "#", MenuAction::MoveToExit},       {0, "Ann", "E", MenuAction::MoveToExit},
      {5, "", "#", MenuAction::Login},            {6, "", "MC", MenuAction::Login},
      {7, "", "#", MenuAction::Exit},             {5, "Ann", "#", MenuAction::Misc},
      {6, "Ann", "#", MenuAction::Config},        {5, "Ann", "MC", MenuAction::Refuse},
      {6, "Ann", "MC", MenuAction::Refuse},       {7, "Ann", "MC", MenuAction::Exit},
      {7, "Ann", "E", MenuAction::Refuse},        {1, "", "#", MenuAction::Launch},
      {4, "Ann", "EMC", MenuAction::Launch},
  };
  for (const Case& c : cases) {
    // The last three of the seven entries are utilities, configuration and exit, and option 0
    // moves to exit. With no user, utilities and configuration ask for a login even when excluded.
    // With a user, a letter M, C or E in `exclude` refuses that entry, "#" refuses none, and
    // program entries launch whatever the exclusions.
    EXPECT_EQ(menu_action(c.opt, 7, c.user, c.exclude), c.action) << c.opt << " " << c.user << " " << c.exclude;
  }
  // An empty menu table: only the three fixed entries.
  EXPECT_EQ(menu_action(1, 3, "Ann", "#"), MenuAction::Misc);
  EXPECT_EQ(menu_action(3, 3, "", "#"), MenuAction::Exit);
}

}  // namespace
}  // namespace zirm
