// zirm_pictures: the README's pictures, taken from the program's own screens. The shell
// runs in the current folder on the headless display, with a fixed date and time of day,
// reading the keys of the picture's script; the screen it shows when it first waits for a
// key beyond the script is written to standard output as SVG.
//
//   zirm_pictures --list    the names of the pictures, one a line
//   zirm_pictures NAME      the picture NAME (run it in an empty folder)
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error_screens.h"
#include "platform/clock.h"
#include "platform/headless_display.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/core/errors.h"
#include "shell/main_menu.h"
#include "tools/screen_svg.h"

namespace zirm {
namespace {

// One picture: its file name (without .svg), what it shows, the keys that lead the
// program to it from its start (named keys in braces, other characters as typed), and the
// rows of the window it is taken in. Adding a picture is adding a line here.
struct Picture {
  std::string_view name;
  std::string_view title;
  std::string_view keys;
  int window_rows = 25;
};
constexpr Picture kPictures[] = {
    {"main-menu", "ZIRM MENU: the main menu", "{Space}"},
    {"help-note", "ZIRM MENU: F1 on the main menu, a place without a note", "{Space}{F1}{Space}"},
    {"manual-chapters", "ZIRM MENU: the manual's chapter list", "{Space}{F1}{Space}{F1}{F5}"},
    {"config-menu", "ZIRM MENU: the configuration menu", "{Space}{Esc}{Up}{Enter}Ann{Enter}"},
    // The configuration's screen rows set to 50, then the utilities' browse of the menu
    // table, the bar on its second entry.
    {"utility-50-rows", "ZIRM MENU: the browse of the utilities in the 50-row mode",
     "{Space}{Esc}{Up}{Enter}Ann{Enter}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Enter}{Down}{Down}{Enter}"
     "{Esc}{Up}{Up}{Enter}{Enter}ZIRMMENU{Enter}{Down}",
     50},
};

// The day and the time of day every picture shows.
constexpr LocalDate kDay{2026, 2, 14};
constexpr int64_t kTimeOfDayMs = (10 * 60 + 30) * 60 * 1000;

struct KeyName {
  std::string_view name;
  int code;
};
constexpr KeyName kKeyNames[] = {
    {"Space", ' '},          {"Enter", keys::kEnter}, {"Esc", keys::kEsc},   {"Up", keys::kUp},
    {"Down", keys::kDown},   {"Left", keys::kLeft},   {"Right", keys::kRight}, {"PgDn", keys::kPgDn},
    {"Home", keys::kHome},   {"Tab", keys::kTab},     {"F1", keys::kF1},       {"F5", keys::function_key(5)},
};

// The key codes of a script; false when it names a key this table does not know.
bool parse_keys(std::string_view script, std::vector<int>* codes) {
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '{') {
      codes->push_back(static_cast<unsigned char>(script[i]));
      continue;
    }
    const size_t close = script.find('}', i);
    if (close == std::string_view::npos) return false;
    const std::string_view name = script.substr(i + 1, close - i - 1);
    bool known = false;
    for (const KeyName& k : kKeyNames) {
      if (k.name != name) continue;
      codes->push_back(k.code);
      known = true;
    }
    if (!known) return false;
    i = close;
  }
  return true;
}

// Thrown when the picture is taken; no handler of the program catches it.
struct PictureTaken {};

// The headless display that takes the picture at the first wait for a key once the
// script is used up.
class PictureDisplay : public HeadlessDisplay {
 public:
  int read_key(int timeout_ms) override {
    if (keys_left() == 0 && timeout_ms != 0) throw PictureTaken{};
    return HeadlessDisplay::read_key(timeout_ms);
  }
};

// The free disk space differs from machine to machine: the picture shows one figure.
void steady_disk_space(std::vector<Cell>& cells, int cols) {
  constexpr std::string_view kLabel = "Available Diskspace: ";
  constexpr std::string_view kFigure = "52,428,800,000 bytes";
  for (size_t start = 0; start + static_cast<size_t>(cols) <= cells.size(); start += static_cast<size_t>(cols)) {
    std::string row;
    for (size_t i = start; i < start + static_cast<size_t>(cols); ++i) row.push_back(static_cast<char>(cells[i].ch));
    // A panel drawn over the main screen may hide the start of the label: its last
    // characters before a digit are enough to find the figure.
    size_t from = std::string::npos;
    for (size_t keep = kLabel.size(); keep >= 4 && from == std::string::npos; --keep) {
      const std::string_view tail = kLabel.substr(kLabel.size() - keep);
      for (size_t at = row.find(tail); at != std::string::npos; at = row.find(tail, at + 1)) {
        const size_t after = at + tail.size();
        if (after < row.size() && row[after] >= '0' && row[after] <= '9') {
          from = after;
          break;
        }
      }
    }
    if (from == std::string::npos) continue;
    const size_t end = row.find(" bytes", from);
    if (end == std::string::npos) continue;
    const size_t old_end = end + 6;
    for (size_t i = from; i < std::max(old_end, from + kFigure.size()) && i < row.size(); ++i) {
      cells[start + i].ch = i - from < kFigure.size() ? static_cast<uint8_t>(kFigure[i - from]) : ' ';
      cells[start + i].attr = cells[start + from].attr;
    }
  }
}

int take(const Picture& picture) {
  std::vector<int> codes;
  if (!parse_keys(picture.keys, &codes)) {
    std::fprintf(stderr, "zirm_pictures: the keys of %s name an unknown key\n", std::string(picture.name).c_str());
    return 2;
  }
  PictureDisplay display;
  display.set_device_rows(picture.window_rows);
  for (int code : codes) display.push_key(code);
  ManualClock clock(kTimeOfDayMs);
  clock.calendar = kDay;
  set_clock_source(&clock);
  RecordingSoundSink sound;
  attach_display(&display);
  attach_sound_sink(&sound);
  ERRORSYS();
  bool taken = false;
  try {
    ZIRMMENU({});
  } catch (const PictureTaken&) {
    taken = true;
  } catch (const ProgramExit&) {
  }
  attach_sound_sink(nullptr);
  attach_display(nullptr);
  set_clock_source(nullptr);
  if (!taken) {
    std::fprintf(stderr, "zirm_pictures: the program ended before the picture %s\n", std::string(picture.name).c_str());
    return 1;
  }
  std::vector<Cell> cells = display.cells();
  const int cols = kScreenCols;
  steady_disk_space(cells, cols);
  const std::string svg = screen_to_svg(cells, display.rows(), cols, std::string(picture.title));
  std::fwrite(svg.data(), 1, svg.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace
}  // namespace zirm

int main(int argc, char** argv) {
  const std::string_view arg = argc == 2 ? argv[1] : "";
  if (arg == "--list") {
    for (const zirm::Picture& p : zirm::kPictures) std::printf("%s\n", std::string(p.name).c_str());
    return 0;
  }
  for (const zirm::Picture& p : zirm::kPictures) {
    if (p.name == arg) return zirm::take(p);
  }
  std::fprintf(stderr, "usage: zirm_pictures --list | NAME\n");
  return 2;
}
