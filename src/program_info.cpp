/*
 * Decides from the command-line words alone whether zirmmenu answers by itself instead of starting
 * the shell. A line without a leading dash is left unanswered. A lone, exactly spelled help or
 * version word gets text for standard output. Any other dash word becomes a usage error that
 * repeats the usage and points to --help.
 */
#include "program_info.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "base/build_info.h"
#include "common/exit_code.h"

namespace zirm {

namespace {

constexpr std::string_view kUsage =
    "Usage: zirmmenu [WORD1 [WORD2 [WORD3 [WORD4]]]]\n"
    "       zirmmenu --help | -h | --version | -V\n";

constexpr std::string_view kDescription =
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
    "The last two count only as the sole word on the command line; any other first\n"
    "word that begins with \"-\" is wrong usage (exit status 2).\n"
    "\n"
    "Environment: TERM, LANG and LC_*, ZIRM_DRIVE_<letter>, ZIRM_LPT1 to ZIRM_LPT3,\n"
    "ZIRM_PRN, ZIRM_SOUND, ZIRM_MOUSE, ZIRM_TABLE_CODEPAGE, COMSPEC, SHELL, TMP,\n"
    "ZIRM_TODAY.\n"
    "Exit status: the number of the last menu entry launched (254 for the 254th and\n"
    "every later one), 0 when none; 255 when left with Esc from an error that comes back\n"
    "at every start or from a window too small; 2 for wrong usage before the start.\n"
    "The manual page zirmmenu(1) tells the whole.\n";

// The words that ask for each answer, exactly as they must be spelled.
struct InfoWord {
  std::string_view word;
  bool help;
};
// Matched exactly and case-sensitively; the help flag picks the usage and description over the
// one-line version text.
constexpr InfoWord kInfoWords[] = {
    {"--help", true}, {"-h", true}, {"--version", false}, {"-V", false}};

}  // namespace

ProgramInfo program_info(const std::vector<std::string>& words) {
  ProgramInfo info;
  // No words, an empty first word or one without a dash leaves answered false, so the shell takes
  // the words; e.g. {"INDEX"} or {} start the shell.
  if (words.empty() || words[0].empty() || words[0][0] != '-') return info;
  info.answered = true;
  for (const InfoWord& w : kInfoWords) {
    // A known word counts only as the sole word: {"-h", "x"} passes every row and falls through to
    // the error.
    if (words.size() != 1 || words[0] != w.word) continue;
    info.out = w.help ? std::string(kUsage) + std::string(kDescription)
                      : std::string("zirmmenu (ZIRM MENU) ") + build_info::kVersion + "\n";
    return info;
  }
  // Tells a known word given extra words ("-V takes no other words") from an unknown option such
  // as "-x".
  const bool known = std::any_of(std::begin(kInfoWords), std::end(kInfoWords),
                                 [&](const InfoWord& w) { return words[0] == w.word; });
  info.status = kExitUsage;
  info.err = "zirmmenu: " + (known ? words[0] + " takes no other words" : "unknown option " + words[0]) + "\n" +
             std::string(kUsage) + "Try 'zirmmenu --help'.\n";
  return info;
}

}  // namespace zirm
