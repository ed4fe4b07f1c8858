#include "program_info.h"

#include <string_view>

#include "base/build_info.h"

namespace zirm {

namespace {

constexpr std::string_view kHelp =
    "Usage: zirmmenu [WORD1 [WORD2 [WORD3 [WORD4]]]]\n"
    "       zirmmenu --help | -h | --version | -V\n"
    "\n"
    "ZIRM MENU, a text-mode menu shell. It shows the programs of the menu table\n"
    "ZIRMMENU.DBF as a light-bar menu, runs the one chosen and comes back when it ends.\n"
    "It works in the current folder; the first start in an empty folder makes every\n"
    "data file there.\n"
    "\n"
    "Command-line words:\n"
    "  a first word containing INDEX (any case)  rebuild ZIRMMENU.NTX and end\n"
    "  four words or more                        use the monochrome colours\n"
    "  --help, -h                                show this help and end\n"
    "  --version, -V                             show the version and end\n"
    "The last two count only as the sole word on the command line.\n"
    "\n"
    "Environment: TERM, LANG and LC_*, ZIRM_DRIVE_<letter>, ZIRM_LPT1 to ZIRM_LPT3,\n"
    "ZIRM_PRN, ZIRM_SOUND, ZIRM_MOUSE, COMSPEC, SHELL, TMP, ZIRM_TODAY.\n"
    "Exit status: the number of the last menu entry launched, 0 when none.\n"
    "The manual page zirmmenu(1) tells the whole.\n";

// The words that ask for each answer, exactly as they must be spelled.
struct InfoWord {
  std::string_view word;
  bool help;
};
constexpr InfoWord kInfoWords[] = {
    {"--help", true}, {"-h", true}, {"--version", false}, {"-V", false}};

}  // namespace

std::string program_info_text(const std::vector<std::string>& words) {
  if (words.size() != 1) return {};
  for (const InfoWord& w : kInfoWords) {
    if (words[0] != w.word) continue;
    if (w.help) return std::string(kHelp);
    return std::string("zirmmenu (ZIRM MENU) ") + build_info::kVersion + "\n";
  }
  return {};
}

}  // namespace zirm
