// A main menu in miniature on the real terminal, for the end-to-end tests and the launch
// benchmark: the menu entries of ZIRMMENU.DBF in the current directory (made from the
// --entry arguments when it does not exist) in a pick list with the mouse translator on;
// a program entry is launched, Esc moves the bar to "Exit", "Exit" ends the program with
// the exit code of the last launch.
//
// Usage: zirm_launch_demo [--entry PROGRAM|PROG_NAME|LOCATION|PASSWORD]...
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/mouse.h"
#include "config/screen_modes.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "services/colors.h"
#include "services/indexes.h"
#include "services/memvars.h"
#include "services/pick_list.h"
#include "services/screen.h"
#include "services/screen_output.h"
#include "services/settings.h"
#include "services/table.h"
#include "services/workareas.h"
#include "shell/exit_code.h"
#include "shell/launch.h"

namespace {

using namespace zirm;

// Starts with one empty part so every separator opens a new one: "a||b" gives "a", "", "b", and an
// empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == sep) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

void set_public(const char* name, const Value& v) {
  memvars().declare_public(name);
  memvars().assign(name, v);
}

// Builds the menu table in the current work area from the --entry texts, one record per entry,
// then indexes it on PROGRAM so build_menu lists entries in name order.
void make_table(const std::vector<std::string>& entries) {
  const std::vector<FieldDesc> fields = {
      {"PROGRAM", 'C', 15, 0, 0},  {"DESC", 'C', 50, 0, 0},    {"PROG_NAME", 'C', 12, 0, 0},
      {"LOCATION", 'C', 40, 0, 0}, {"PASSWORD", 'C', 7, 0, 0}, {"LASTDATE", 'D', 8, 0, 0},
      {"LASTTIME", 'C', 8, 0, 0},  {"NUM_RUNS", 'N', 10, 0, 0}};
  create_table("ZIRMMENU.DBF", fields);
  WorkArea& a = workareas().current();
  a.use("ZIRMMENU");
  for (const std::string& e : entries) {
    std::vector<std::string> parts = split(e, '|');
    // Pads missing parts with empty strings and drops any past the fourth: "Notes|echo x" becomes
    // "Notes", "echo x", "", "".
    parts.resize(4);
    a.append_blank();
    a.put_field(a.field_index("PROGRAM"), Value::character(parts[0]));
    // The description is derived from the command, so "echo x" shows as "runs echo x".
    a.put_field(a.field_index("DESC"), Value::character("runs " + parts[1]));
    a.put_field(a.field_index("PROG_NAME"), Value::character(parts[1]));
    a.put_field(a.field_index("LOCATION"), Value::character(parts[2]));
    a.put_field(a.field_index("PASSWORD"), Value::character(parts[3]));
    a.put_field(a.field_index("NUM_RUNS"), Value::number(0));
  }
  // The index is made while the table is still open, before close, so build_menu can set it on the
  // next use.
  index_on("PROGRAM", "ZIRMMENU");
  a.close();
}

// Resizing also truncates, so every text comes out exactly `width` characters.
std::string padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// Each item is the name in 15 columns, three spaces, the description in 50 columns, 15 spaces and
// the record number; the table stays open in the current area, back at its top.
Value build_menu() {
  WorkArea& a = workareas().current();
  a.use("ZIRMMENU");
  set_index("ZIRMMENU");
  std::vector<std::string> items;
  for (a.go_top(); !a.eof(); a.skip()) {
    items.push_back(padded(a.get_field(a.field_index("PROGRAM")).text(), 15) + "   " +
                    padded(a.get_field(a.field_index("DESC")).text(), 50) + std::string(15, ' ') +
                    std::to_string(a.recno()));
  }
  // Appended last, so its 1-based position equals the array's size, which main uses as exit_entry.
  items.push_back("Exit              Return to DOS");
  Value menu = Value::array(items.size());
  for (size_t i = 0; i < items.size(); ++i) (*menu.arr())[i] = Value::character(items[i]);
  a.go_top();
  return menu;
}

void draw_frame_screen() {
  set_color("W+/B");
  clear_screen();
  draw_double_frame(0, 0, 24, 79);
  say(2, 30, "ZIRM MENU launch demo");
  set_color("W/N");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> entries;
  // Reads arguments in pairs; a pair not starting with --entry and an unpaired last argument are
  // ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--entry") == 0) entries.push_back(argv[i + 1]);
  }
  std::string error;
  std::unique_ptr<Display> display = open_terminal_display(TerminalOptions{}, &error);
  if (!display) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  std::unique_ptr<SoundSink> sound = make_sound_sink(1);
  attach_display(display.get());
  attach_sound_sink(sound.get());

  for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
           {"WHITE", "W/N"}, {"RED", "W+/R"}, {"YELLOW", "GR+/R"}, {"RBLINK", "R+*/N"}}) {
    set_public(name, Value::character(value));
  }
  set_public("D_DBLOC", Value::character(""));
  set_public("D_SMODE", Value::number(1));
  set_public("D_SMODES", Value::number(GETMODE()));
  set_public("CURDR", Value::character(std::filesystem::current_path().string()));
  settings().cursor = false;

  workareas().select(1);
  // An existing table is kept as it is, and the --entry arguments then have no effect.
  if (!std::filesystem::exists("ZIRMMENU.DBF")) make_table(entries);
  const Value menu = build_menu();
  set_public("ARRMENU", menu);
  const int exit_entry = static_cast<int>(menu.arr()->size());
  draw_frame_screen();
  // Saved after the frame is drawn, so the stored image holds the frame and title.
  set_public("HEADSCRN", Value::character(save_screen_image()));

  int opt = 1;
  for (;;) {
    M_SET_ON();
    settings().cursor = false;
    // The last choice is passed back as the starting position, so after a launch the bar stays on
    // that entry.
    opt = ACHOICE(5, 7, 19, 74, menu, Value::logical(true), "", opt, 0);
    // A return of 0 (Esc) only moves the bar to Exit on the next pass; it never ends the loop.
    if (opt == 0) {
      opt = exit_entry;
      continue;
    }
    if (opt == exit_entry) break;
    // Leaves with status 1 right away, turning the mouse off but without closing the work areas or
    // detaching the display.
    if (launch_entry(opt) == LaunchOutcome::MenuTableLost) {
      M_SET_OFF();
      return 1;
    }
  }
  M_SET_OFF();
  workareas().close_all();
  attach_display(nullptr);
  display.reset();
  return ERRORLEVEL();
}
