#include "common/table_open.h"

#include <cmath>
#include <string>

#include "base/runtime_state.h"
#include "common/file_checks.h"
#include "common/panel.h"
#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "platform/dos_paths.h"
#include "platform/files.h"
#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/errors.h"
#include "services/core/format.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/settings.h"
#include "services/data/index_build.h"
#include "services/data/indexes.h"
#include "services/data/ntx_format.h"
#include "services/data/workareas.h"
#include "services/expr/expr.h"
#include "support/screen_helpers.h"

namespace zirm {

namespace {

// The texts appended to an index key so that every key evaluation draws the progress
// bar. Both are exactly as long as the header patch that removes them again.
constexpr std::string_view kCharProgress = "+FCINDEX()";
constexpr std::string_view kNumProgress = "+FNINDEX()";
constexpr size_t kPatchLength = 10;
static_assert(kCharProgress.size() == kPatchLength && kNumProgress.size() == kPatchLength);

// Type letters of keys that get no character progress function.
constexpr std::string_view kNonCharacterTypes = "NDLAUEUI";

constexpr int kBarRow = 14;
constexpr int kBarCol = 21;
constexpr int kBarWidth = 50;

// Opens with the sharing mode asked for, whatever the exclusive setting says.
void open_in_mode(WorkArea& area, std::string_view table, bool exclusive) {
  Settings& s = settings();
  const bool saved = s.exclusive;
  s.exclusive = exclusive;
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{s.exclusive, saved};
  area.use(table, exclusive);
}

// The count-down box of one refused attempt, shown for up to two seconds.
void show_countdown(std::string_view table, int tries) {
  const std::string saved_color = SETCOLOR();
  const std::string saved = SAVESCREEN(13, 1, 16, 78);
  frame_box({13, 1, 16, 78}, "RED");
  set_scheme_color("RBLINK");
  say(14, 12, "Trying to LOCK File: " + std::string(table));
  say(15, 12, "Count Down: " + std::to_string(tries));
  TTONE(2033, 1);
  TTONE(1033, 1);
  TTONE(4033, 1);
  INKEY(2);
  set_color(saved_color);
  RESTSCREEN(13, 1, 16, 78, saved);
}

// The progress function for a key of this type: none for anything but text and numbers.
std::string_view progress_suffix(const std::string& type) {
  if (type == "N") return kNumProgress;
  if (kNonCharacterTypes.find(type) != std::string_view::npos) return {};
  return kCharProgress;
}

int g_last_bar = -1;

// Draws the bar for the record being keyed and shows it whenever it grows, so that a
// long build is visible on the terminal while it runs.
void draw_progress() {
  WorkArea& area = workareas().current();
  const int64_t count = area.lastrec();
  const int64_t recno = area.recno();  // the record being keyed while an index is built
  std::string bar;
  if (count == 0) {
    bar.assign(kBarWidth, '\xB2');
  } else if (recno <= count) {
    const double share = static_cast<double>(recno) / static_cast<double>(count) * kBarWidth;
    bar.assign(static_cast<size_t>(std::floor(share)), '\xDB');
  }
  if (!bar.empty()) say(kBarRow, kBarCol, bar);
  const int length = static_cast<int>(bar.size());
  if (length != g_last_bar) {
    g_last_bar = length;
    screen().present();
  }
}

Value FCINDEX_proc(std::vector<Value>&) {
  draw_progress();
  return Value::character("");
}

Value FNINDEX_proc(std::vector<Value>&) {
  draw_progress();
  return Value::number(0, 1, 0);
}

// The panel around the progress bar: the table's name with ".DBF", the index file's name
// with its extension.
void draw_index_panel(std::string_view table, std::string_view index, int64_t count) {
  frame_box({9, 17, 17, 76}, "BLUE");
  set_scheme_color("YELLOW");
  say(10, 20, "    Database Name: ");
  say(11, 20, "       Index Name: ");
  say(12, 20, "Number of Records: ");
  set_scheme_color("WHITE");
  say(10, 39, alltrim(table) + ".DBF");
  say(11, 39, alltrim(index));
  say(12, 39, ltrim(transform(Value::number(static_cast<double>(count)), "999,999,999")));
  frame_box({13, 20, 15, 71}, "CYAN");
  std::string scale;
  for (int pct = 0; pct <= 100; pct += 10) {
    if (pct > 0) scale += " \xC4 ";
    scale += std::to_string(pct);
  }
  say(16, 20, scale + " %");
  set_scheme_color("RED");
  // Shown at once: a key without a progress function draws nothing until the end.
  screen().present();
}

// Overwrites the progress function's text in the index header with zeros. True when
// exactly the 10 bytes were written.
bool patch_index_header(const std::string& dos_name, size_t offset) {
  if (offset + kPatchLength > ntx::kExprOffset + ntx::kExprSize) return false;
  const std::string path = shell_file_path(dos_name);
  if (path.empty()) return false;
  OpenResult opened = filesystem().open(path, FileAccess::ReadWrite, FileShare::Shared);
  if (!opened.file) return false;
  const char zeros[kPatchLength] = {};
  const int64_t written = opened.file->write_at(offset, zeros, kPatchLength);
  return written == static_cast<int64_t>(kPatchLength);
}

Value USE_NET_proc(std::vector<Value>& args) {
  return Value::logical(USE_NET(text_arg(args, 0), logical_arg(args, 1, false), int_arg(args, 2, 5)));
}

Value CINDEX_proc(std::vector<Value>& args) {
  return Value::logical(CINDEX(text_arg(args, 0), text_arg(args, 1), text_arg(args, 2)));
}

}  // namespace

bool USE_NET(std::string_view table, bool exclusive, int tries) {
  if (!shell_file_exists(table) && !shell_file_exists(std::string(table) + ".DBF")) return false;
  WorkArea& area = workareas().current();
  const bool without_limit = tries == 0;
  while (without_limit || tries > 0) {
    open_in_mode(area, table, exclusive);
    if (area.used()) return true;
    // Any failure but a sharing conflict has been reported by the open error; trying
    // again would only report it again.
    if (!neterr()) return false;
    show_countdown(table, tries);
    --tries;
  }
  return false;
}

bool CINDEX(std::string_view table, std::string_view index, std::string_view key_text) {
  const std::string saved = SAVESCREEN(9, 17, 17, 76);
  std::string index_name = alltrim(index);
  if (!path_has_extension(index_name)) index_name += ".NTX";
  const std::string key = alltrim(key_text);
  const size_t offset = key.size() + ntx::kExprOffset;

  // The key's type is told in the current area before the table is opened; a key whose
  // type cannot be told yet gets no progress function.
  const std::string type_before = type_of(key);
  std::string_view suffix = progress_suffix(type_before);

  WorkArea& area = workareas().current();
  open_in_mode(area, table, false);
  // Another table in the area may have given the key another type than this table
  // gives it: the function must then suit the key as this table evaluates it.
  if (!suffix.empty() && area.used()) {
    const std::string type_after = type_of(key);
    if (type_after != type_before) suffix = progress_suffix(type_after);
  }

  draw_index_panel(table, index_name, area.lastrec());
  g_last_bar = -1;
  index_on(key + std::string(suffix), index_name);
  close_indexes();
  const bool patched = patch_index_header(index_name, offset);
  RESTSCREEN(9, 17, 17, 76, saved);
  return patched;
}

ZIRM_PROCEDURE(USE_NET, USE_NET_proc);
ZIRM_PROCEDURE(CINDEX, CINDEX_proc);
ZIRM_PROCEDURE(FCINDEX, FCINDEX_proc);
ZIRM_PROCEDURE(FNINDEX, FNINDEX_proc);

ZIRM_RUNTIME_STATE(index_progress, Common, [] { g_last_bar = -1; });

}  // namespace zirm
