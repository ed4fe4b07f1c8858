#include "help/help_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "help/context_help.h"
#include "help/help_fixture.h"
#include "services/console/keycodes.h"
#include "services/console/screen_output.h"
#include "services/data/workareas.h"
#include "support_lib/child_process.h"

namespace zirm::testing {
namespace {

constexpr int kCtrlW = keys::kCtrlW;
constexpr int kEsc = keys::kEsc;

using HelpTableTest = HelpTest;

TEST_F(HelpTableTest, KeyIsTheThreePartsPaddedOrCutToTenCharacters) {
  EXPECT_EQ(help_key({"ZIRMMENU", "GETPASS", "PASSWORD"}), "ZIRMMENU  GETPASS   PASSWORD  ");
  EXPECT_EQ(help_key({"ZIRMMENU", "A_VERY_LONG_NAME", ""}), "ZIRMMENU  A_VERY_LON          ");
}

TEST_F(HelpTableTest, HelpTableInTheZirmFolderComesFirst) {
  std::filesystem::create_directories(on_c("ZIRM"));
  ASSERT_EQ(create_table(on_c("ZIRM/ZIRMHELP.DBF"), help_table_fields()), 0);
  make_help_table();
  ASSERT_EQ(open_help_table(), HelpTableOpen::Opened);
  find_or_add_place({"ZIRMMENU", "ZIRMMENU", ""});
  workareas().area(kHelpArea).close();
  EXPECT_TRUE(records().empty());
  EXPECT_TRUE(std::filesystem::exists(on_c("ZIRM/ZIRMHELP.NTX")));
  EXPECT_FALSE(std::filesystem::exists(work("ZIRMHELP.NTX")));
}

// A note whose memo lies past the end of the memo file: the help shows it empty, says so
// on the status row, and writes nothing, whatever is typed and saved.
TEST_F(HelpTableTest, DamagedNoteShowsEmptyAndNothingIsWrittenOverIt) {
  make_help_table();
  add_note("ZIRMMENU", "", "A note whose memo will be lost");
  std::filesystem::resize_file(work("ZIRMHELP.DBT"), 512);
  ASSERT_EQ(open_help_table(), HelpTableOpen::Opened);  // the index, made before the bytes are taken
  workareas().area(kHelpArea).close();
  const std::string table_before = read_file(work("ZIRMHELP.DBF"));
  const std::string memo_before = read_file(work("ZIRMHELP.DBT"));
  keys.type_text("typed over");
  keys.push_keys({kCtrlW});
  ZIRMHELP("ZIRMMENU", "");
  const ShownScreen& editor = at_key(0);
  EXPECT_EQ(editor.row_text(24), "Help note damaged in ZIRMHELP.DBT: shown empty, not saved");
  EXPECT_EQ(editor.text(2, 1, 20), std::string(20, ' '));
  EXPECT_FALSE(editor.shows("No Online Help"));
  EXPECT_EQ(read_file(work("ZIRMHELP.DBF")), table_before);
  EXPECT_EQ(read_file(work("ZIRMHELP.DBT")), memo_before);
  EXPECT_FALSE(workareas().area(kHelpArea).used());
}

TEST_F(HelpTableTest, MissingMemoFileIsToldAndNothingIsOpened) {
  make_help_table();
  std::filesystem::remove(work("ZIRMHELP.DBT"));
  say(3, 3, "the caller's screen");
  const std::vector<Cell> before = screen().cells();
  keys.push_keys({'x'});
  ZIRMHELP("ZIRMMENU", "");
  EXPECT_EQ(at_key(0).row_text(24), "ZIRMHELP.DBT is missing: the help notes cannot be shown");
  EXPECT_EQ(screen().cells(), before);
  EXPECT_FALSE(std::filesystem::exists(work("ZIRMHELP.DBT")));
  EXPECT_FALSE(workareas().area(kHelpArea).used());
}

// A child's work that starts once the test sends a byte through `go`.
std::function<int()> once_told(const Pipe& go, std::function<int()> work) {
  return [&go, work = std::move(work)] { return go.receive(nullptr, kChildLifetime) ? work() : 3; };
}

// Another station appends the same new place while this one looks for it: the search
// made again under the file lock finds that record instead of appending a second.
TEST_F(HelpTableTest, NewPlaceAddedMeanwhileByAnotherStationIsFoundUnderTheLock) {
  make_help_table();
  ASSERT_EQ(open_help_table(), HelpTableOpen::Opened);
  workareas().area(kHelpArea).close();
  Pipe ready;
  Pipe go;
  // The other station holds the file lock before this one looks, and appends the place a
  // little later.
  Child other([&] {
    if (open_help_table() != HelpTableOpen::Opened || !workareas().current().flock()) return 1;
    ready.send(1);
    if (!go.receive(nullptr, kChildLifetime)) return 3;
    ::usleep(300 * 1000);
    WorkArea& area = workareas().current();
    area.append_blank();
    area.put_field(area.field_index("MODULE"), Value::character("ZIRMMENU"));
    area.put_field(area.field_index("CALLPRG"), Value::character("NEWPLACE"));
    area.put_field(area.field_index("HELP_NOTE"), Value::memo("written by the other station"));
    area.unlock();
    area.close();
    return 0;
  });
  ASSERT_TRUE(ready.receive(&other));
  ASSERT_EQ(open_help_table(), HelpTableOpen::Opened);
  ASSERT_TRUE(go.send(1));
  const HelpNote note = find_or_add_place({"ZIRMMENU", "NEWPLACE", ""});
  workareas().area(kHelpArea).close();
  EXPECT_EQ(other.wait(), 0);
  EXPECT_EQ(note.text, "written by the other station");
  EXPECT_EQ(records().size(), 1u);
}

// What an independent reader prints for each record of the help table: the place and the
// note, keyed by place.
std::map<std::string, std::vector<std::string>> notes_by_place(const std::string& dump) {
  std::map<std::string, std::vector<std::string>> out;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("count=", 0) == 0) continue;
    std::map<std::string, std::string> fields;
    std::istringstream parts(line.substr(1));
    for (std::string part; std::getline(parts, part, '\t');) {
      const size_t eq = part.find('=');
      if (eq != std::string::npos) fields[part.substr(0, eq)] = part.substr(eq + 1);
    }
    // Texts come quoted (repr), so that a line break in a note stays on its line.
    auto unquoted = [](const std::string& text) {
      return text.size() >= 2 && text.front() == '\'' ? text.substr(1, text.size() - 2) : text;
    };
    out[unquoted(fields["CALLPRG"]) + "|" + unquoted(fields["HELPVAR"])].push_back(fields["HELP_NOTE"]);
  }
  return out;
}

// Two stations add notes at the same time, at places of their own and at places both
// add: every place once, every note whole, the index in key order with every record once.
TEST_F(HelpTableTest, NotesAddedByTwoStationsAtOnceAreReadWholeByIndependentReaders) {
  make_help_table();
  ASSERT_EQ(open_help_table(), HelpTableOpen::Opened);
  workareas().area(kHelpArea).close();
  constexpr int kOwn = 40;
  constexpr int kShared = 10;
  Pipe go;
  auto station = [&](const std::string& name) {
    return once_told(go, [name] {
      if (open_help_table() != HelpTableOpen::Opened) return 2;
      for (int i = 0; i < kOwn + kShared; ++i) {
        const bool shared = i >= kOwn;
        const std::string place = shared ? "SHARED" + std::to_string(i - kOwn) : name + std::to_string(i);
        find_or_add_place({"ZIRMMENU", place, shared ? "" : "FIELD"});
        save_note("Note for " + place + " by " + name + "\r\n" + std::string(static_cast<size_t>(100 + i * 13), 'x'));
      }
      workareas().area(kHelpArea).close();
      return 0;
    });
  };
  Child a(station("STATIONA"));
  Child b(station("STATIONB"));
  ASSERT_TRUE(go.send(1) && go.send(1));
  EXPECT_EQ(a.wait(), 0);
  EXPECT_EQ(b.wait(), 0);

  int status = -1;
  const std::string dump =
      run_command("/usr/bin/python3 " ZIRM_TEST_TOOLS_DIR "/dbf_dump.py " + work("ZIRMHELP.DBF") + " 2>&1", &status);
  ASSERT_EQ(status, 0) << dump;
  const auto places = notes_by_place(dump);
  ASSERT_EQ(places.size(), static_cast<size_t>(2 * kOwn + kShared)) << dump;
  for (const auto& [place, notes] : places) {
    ASSERT_EQ(notes.size(), 1u) << place;
    const std::string name = place.substr(0, place.find('|'));
    const bool shared = name.rfind("SHARED", 0) == 0;
    const std::string& note = notes[0];
    EXPECT_EQ(note.rfind("'Note for " + name + " by ", 0), 0u) << note;
    if (!shared) {
      EXPECT_NE(note.find(" by " + name.substr(0, 8)), std::string::npos) << note;
    }
  }

  const std::string index = run_command("perl " ZIRM_TEST_TOOLS_DIR "/ntx_dump.pl " + work("ZIRMHELP.NTX") + " 2>&1");
  std::vector<std::string> keys_in_order;
  std::set<int> recnos;
  std::istringstream lines(index);
  for (std::string line; std::getline(lines, line);) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    keys_in_order.push_back(line.substr(0, tab));
    EXPECT_TRUE(recnos.insert(std::stoi(line.substr(tab + 1))).second) << line;
  }
  EXPECT_EQ(keys_in_order.size(), places.size()) << index;
  EXPECT_TRUE(std::is_sorted(keys_in_order.begin(), keys_in_order.end())) << index;
  EXPECT_EQ(static_cast<size_t>(*recnos.rbegin()), places.size());
}

}  // namespace
}  // namespace zirm::testing
