// The context help's response: with a help table of 10,000 notes, the time from F1 to the
// help window drawn (the frame handed to the display when the note editor, or for a new
// place the box that says it has no note, first waits for a key); and the time from F5 in
// the manual reader to its chapter list drawn, for a 5 MB manual whose list is built anew
// each time. Runs on the headless display with the files on disk, the help table opened
// shared as the help always opens it, so it measures the program's own work. Then the
// same help table in the real program in an 80x25 pseudo-terminal read through libvterm:
// F1 on the main menu to the key summary on the terminal, and the next key to the note
// editor on it (the whole program, its terminal output included).
//
//   bench_help [--smoke]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "help/context_help.h"
#include "help/help_table.h"
#include "help/manual_reader.h"
#include "platform/clock.h"
#include "platform/dos_paths.h"
#include "platform/headless_display.h"
#include "pty_harness.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/core/memvars.h"
#include "services/data/indexes.h"
#include "services/data/table.h"
#include "services/data/workareas.h"
#include "shell/data_files.h"

namespace {

using namespace zirm;
using WallClock = std::chrono::steady_clock;

constexpr int kF5 = -4;

// Notes when F1 was handed over and when the screen it opened first waited for a key.
class TimingDisplay : public HeadlessDisplay {
 public:
  int read_key(int timeout_ms) override {
    if (armed_ && !drawn_) {
      drawn_at_ = WallClock::now();
      drawn_ = true;
      drawn_text_ = text_at(1, 0, 80) + text_at(3, 0, 80) + text_at(22, 0, 80);
    }
    const int key = HeadlessDisplay::read_key(timeout_ms);
    if (key == arm_key_ && !armed_) {
      armed_ = true;
      pressed_at_ = WallClock::now();
    }
    return key;
  }
  // Starts timing when `key` is taken (0: from now on).
  void arm(int key) {
    arm_key_ = key;
    drawn_ = false;
    drawn_text_.clear();
    armed_ = key == 0;
    if (armed_) pressed_at_ = WallClock::now();
  }
  // The rows of the screen drawn that tell what it is (the rows of the titles and the
  // key-help row).
  const std::string& drawn_text() const { return drawn_text_; }
  double elapsed_ms() const { return std::chrono::duration<double, std::milli>(drawn_at_ - pressed_at_).count(); }

 private:
  int arm_key_ = 0;
  bool armed_ = false;
  bool drawn_ = false;
  WallClock::time_point pressed_at_;
  WallClock::time_point drawn_at_;
  std::string drawn_text_;
};

struct Figures {
  double min = 0, p50 = 0, p95 = 0, max = 0;
};

Figures figures(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) { return ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1) + 0.5)]; };
  return {ms.front(), at(0.5), at(0.95), ms.back()};
}

void report(const char* what, size_t n, const Figures& f, bool target) {
  std::printf("%-44s %5zu  min %7.3f  median %7.3f  p95 %7.3f  max %7.3f ms%s\n", what, n, f.min, f.p50, f.p95,
              f.max, target ? (f.p95 < 20 ? "  (target p95 < 20 ms: within)" : "  (target p95 < 20 ms: OVER)") : "");
}

std::string place_name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "PROC%05d", i);
  return name;
}

// A help table of `notes` notes at places PROC00000 ... with field names, and its index.
void make_help_table(int notes) {
  if (create_table("ZIRMHELP.DBF", help_table_fields()) != 0) throw std::runtime_error("cannot make ZIRMHELP.DBF");
  WorkArea& area = workareas().area(1);
  area.use("ZIRMHELP.DBF", true);
  std::mt19937 random(7);
  for (int i = 0; i < notes; ++i) {
    area.append_blank();
    area.put_field(0, Value::character("ZIRMMENU"));
    area.put_field(1, Value::character(place_name(i)));
    area.put_field(2, Value::character(i % 3 == 0 ? "" : "FIELD" + std::to_string(i % 7)));
    std::string note = "Help for " + place_name(i) + ".\r\n";
    const int lines = 2 + static_cast<int>(random() % 20);
    for (int l = 0; l < lines; ++l) note += "Line " + std::to_string(l) + " of the note, as a user would write it.\r\n";
    area.put_field(5, Value::memo(note));
  }
  workareas().select(1);
  index_on("MODULE+CALLPRG+HELPVAR", "ZIRMHELP");
  area.close();
}

// A timing is only taken of the screen it is meant for.
void expect_drawn(const TimingDisplay& display, const std::string& text) {
  if (display.drawn_text().find(text) != std::string::npos) return;
  std::fprintf(stderr, "bench_help: expected a screen with \"%s\", got:\n%s\n", text.c_str(),
               display.drawn_text().c_str());
  std::exit(1);
}

// One round of F1 presses at existing places (the note editor opens) or new ones (the
// box for a place without a note).
std::vector<double> press_f1(TimingDisplay& display, const std::vector<int>& places, bool existing) {
  std::vector<double> ms;
  for (int i : places) {
    const std::string field = existing ? (i % 3 == 0 ? "" : "FIELD" + std::to_string(i % 7)) : "NEWFIELD";
    display.push_key(keys::kEsc);
    if (!existing) display.push_key(keys::kEsc);
    display.arm(0);
    ZIRMHELP(place_name(i), field);
    expect_drawn(display, "Called by Program: " + place_name(i));
    ms.push_back(display.elapsed_ms());
  }
  return ms;
}

// A manual of about `bytes` bytes: a title, a table of contents of 150 chapters (or none),
// then the chapters' text.
void make_manual(size_t bytes, bool with_contents) {
  std::string text = "                                  A LARGE MANUAL\r\n\r\n";
  if (with_contents) {
    text += "                                TABLE OF CONTENTS\r\n\r\n";
    for (int c = 1; c < 150; ++c) text += "   Chapter " + std::to_string(c) + " .... CHAPTER NUMBER " + std::to_string(c) + "\r\n";
    text += "           .... Published by the ZRM COMPUTER group\r\n\r\n";
  }
  const std::string line = "A line of the manual's text, long enough to look like one of them.\r\n";
  int chapter = 1;
  while (text.size() < bytes) {
    if (text.size() > static_cast<size_t>(chapter) * bytes / 150) {
      text += "\xFE CHAPTER NUMBER " + std::to_string(chapter++) + "\r\n\r\n";
    }
    text += line;
  }
  std::ofstream("ZIRMMENU.DOC", std::ios::binary) << text;
}

// F5 in the reader of a new help call each time: the chapter list is read from the manual.
std::vector<double> chapter_lists(TimingDisplay& display, int rounds) {
  std::vector<double> ms;
  for (int r = 0; r < rounds; ++r) {
    ProcFrame help_call("ZIRMHELP");
    memvars().declare_private("CC_HELP");
    memvars().declare_private("CC_CHAPS");
    memvars().assign("CC_HELP", Value::logical(false));
    KEYBOARD("");  // what the last reader left for a note editor
    display.push_keys({kF5, keys::kEsc});
    display.arm(kF5);
    SHOWDOC();
    expect_drawn(display, "Select Chapter or Find A String");
    ms.push_back(display.elapsed_ms());
  }
  return ms;
}

// The help in the real program: F1 on the main menu to the key summary drawn, the next key
// to the note editor drawn, Esc back to the menu; the times of the first two.
struct ProgramTimes {
  std::vector<double> summary_ms;
  std::vector<double> editor_ms;
};

bool program_help(const std::filesystem::path& dir, int presses, ProgramTimes* times) {
  using zirm::e2e::PtyOptions;
  using zirm::e2e::PtySession;
  constexpr int kTimeoutMs = 30000;
  PtyOptions options;
  options.argv = {ZIRM_BINARY};
  options.cwd = dir.string();
  options.env["ZIRM_SOUND"] = "off";
  PtySession s(options);
  const auto fail = [&](const char* what) {
    std::fprintf(stderr, "bench_help: %s\n%s\n", what, s.screen_text().c_str());
    return false;
  };
  if (!s.wait_for_text(24, "Press any key to continue...", kTimeoutMs)) return fail("no banner");
  s.type(" ");
  if (!s.wait_for_text(21, "Esc (Exit)", kTimeoutMs)) return fail("no menu");
  const auto ms_since = [](WallClock::time_point t) {
    return std::chrono::duration<double, std::milli>(WallClock::now() - t).count();
  };
  for (int i = 0; i < presses; ++i) {
    WallClock::time_point start = WallClock::now();
    s.type("\x1bOP");
    // The summary is drawn when its last line and the status row's prompt are there.
    if (!s.wait_for([&] { return s.row_text(12).find("ABORT and Exit") != std::string::npos &&
                                 s.row_text(24).find("Press any key to continue") != std::string::npos; },
                    kTimeoutMs)) {
      return fail("no key summary");
    }
    times->summary_ms.push_back(ms_since(start));
    start = WallClock::now();
    s.type(" ");
    if (!s.wait_for([&] { return s.row_text(2).find("Help for the main menu.") != std::string::npos &&
                                 s.row_text(22).find("F1 (Read Manual)") != std::string::npos; },
                    kTimeoutMs)) {
      return fail("no note editor");
    }
    times->editor_ms.push_back(ms_since(start));
    s.type("\x1b");
    if (!s.wait_for([&] { return s.row_text(21).find("Esc (Exit)") != std::string::npos &&
                                 s.row_text(2).find("Help for the main menu.") == std::string::npos; },
                    kTimeoutMs)) {
      return fail("no menu after the help");
    }
  }
  // Ended as the other start-up benchmarks end it: Esc and Enter typed together read as
  // one key, so the quit question never came and the run waited out both timeouts.
  s.send_signal(SIGTERM);
  s.wait_exit(kTimeoutMs);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  const int notes = smoke ? 500 : 10'000;
  const int presses = smoke ? 20 : 500;
  const int rounds = smoke ? 1 : 3;
  const size_t manual_bytes = smoke ? 200'000 : 5'000'000;

  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zirm-bench-help-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  reset_drives();
  ManualClock clock;
  set_clock_source(&clock);
  TimingDisplay display;
  attach_display(&display);
  memvars().assign("D_MODULE", Value::character("ZIRMMENU"));
  memvars().assign("THEUSER", Value::character("BENCH"));

  const auto made = WallClock::now();
  make_help_table(notes);
  std::printf("help table of %d notes (%.0f ms to write and index), files in %s\n", notes,
              std::chrono::duration<double, std::milli>(WallClock::now() - made).count(), dir.c_str());

  std::mt19937 random(11);
  std::vector<double> all;
  for (int r = 0; r < rounds; ++r) {
    std::vector<int> places;
    for (int i = 0; i < presses; ++i) places.push_back(static_cast<int>(random() % static_cast<unsigned>(notes)));
    const std::vector<double> ms = press_f1(display, places, true);
    report(("F1 to the note editor drawn, round " + std::to_string(r + 1)).c_str(), ms.size(), figures(ms), true);
    all.insert(all.end(), ms.begin(), ms.end());
  }
  report("F1 to the note editor drawn, all rounds", all.size(), figures(all), true);
  std::vector<int> fresh;
  for (int i = 0; i < presses / 5; ++i) fresh.push_back(notes + i);
  std::shuffle(fresh.begin(), fresh.end(), random);
  const std::vector<double> added = press_f1(display, fresh, false);
  report("F1 at a new place (record appended)", added.size(), figures(added), true);

  make_manual(manual_bytes, true);
  const int lists = smoke ? 5 : 50;
  const std::vector<double> with = chapter_lists(display, lists);
  char what[96];
  std::snprintf(what, sizeof what, "F5 to the chapter list of a %.1f MB manual", manual_bytes / 1e6);
  report(what, with.size(), figures(with), true);
  make_manual(manual_bytes, false);
  const std::vector<double> without = chapter_lists(display, smoke ? 2 : 10);
  std::snprintf(what, sizeof what, "  the same without a table of contents");
  report(what, without.size(), figures(without), false);

  // The real program on the same help table, with a note for the main menu's place.
  std::filesystem::remove("ZIRMMENU.DOC");
  {
    ProcFrame place("BENCH");
    if (open_help_table() != HelpTableOpen::Opened) return 1;
    find_or_add_place({"ZIRMMENU", "ACHOICE", ""});
    save_note("Help for the main menu.");
    workareas().area(kHelpArea).close();
  }
  ProgramTimes times;
  if (!program_help(dir, smoke ? 3 : 50, &times)) return 1;
  std::printf("the real program in an 80x25 pseudo-terminal, the same help table:\n");
  report("  F1 on the main menu to the key summary", times.summary_ms.size(), figures(times.summary_ms), true);
  report("  a key on to the note editor drawn", times.editor_ms.size(), figures(times.editor_ms), true);

  attach_display(nullptr);
  set_clock_source(nullptr);
  workareas().close_all();
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return 0;
}
