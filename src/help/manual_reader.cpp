#include "help/manual_reader.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/file_checks.h"
#include "common/panel.h"
#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "help/chapter_list.h"
#include "help/help_table.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/memvars.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/core/value.h"
#include "services/ui/forms.h"
#include "services/ui/pick_list.h"
#include "support/file_handles.h"
#include "support/screen_helpers.h"
#include "support/string_helpers.h"

namespace zirm {

namespace {

constexpr int64_t kBlockSize = 512;
constexpr int64_t kSearchOverlap = 80;
constexpr int64_t kPageUpBytes = 2048;
constexpr int64_t kContentsBack = 434;
constexpr int64_t kContentsRead = 8000;
constexpr int kIdleSeconds = 300;
constexpr int kKeyHelpSeconds = 30;
constexpr int kFindWidth = 30;
// The cursor rows the screen is filled to when the reader opens, after Home and after PgUp.
constexpr int kOpeningRows = 7;
constexpr int kHomeRows = 8;
constexpr int kPageUpRows = 7;

constexpr std::string_view kProcedure = "SHOWDOC";
constexpr std::string_view kTopLine = " Esc (Exit)   F1 (Help)   F5 (Find)   PgUp/PgDn";
constexpr std::string_view kEndMessage = " End or Beginning of File! ";
constexpr std::string_view kChapterTitle = "[ Select Chapter or Find A String ]";

// The help call's variables: whether the chapter list was built, the list, and the
// reader's search text.
constexpr std::string_view kBuiltVar = "CC_HELP";
constexpr std::string_view kChaptersVar = "CC_CHAPS";
constexpr std::string_view kFindVar = "CC_FIND";

struct HelpLine {
  int row;
  std::string_view text;
};

// The key help of the reader, at column 11, and the words shown again in INVERSE.
constexpr HelpLine kKeyHelpLines[] = {
    {10, "Esc        Exit"},
    {11, "F5         Find a string. This search is not case sensitive"},
    {12, "           Examples:"},
    {15, "Home       Return to the beginning of the document"},
    {16, "End        Go to the bottom of the document"},
    {17, "PgUp       Page up "},
    {19, "Any other key moves acts like PgDn (page down)"},
};
constexpr HelpLine kKeyHelpKeys[] = {{10, "Esc"}, {11, "F5"}, {15, "Home"}, {16, "End"}, {17, "PgUp"}};
constexpr HelpLine kKeyHelpExamples[] = {{12, "PAGE: 50"}, {13, "INTRODUCTION"}, {14, "REPORTS"}};

std::string expand_tabs(std::string_view block) {
  std::string out;
  out.reserve(block.size());
  for (char c : block) {
    if (c == '\t') {
      out.append(8, ' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The reader of one opening of the manual.
class ManualReader {
 public:
  void run();

 private:
  // Reads the next block into the block buffer, blanked first; a read that brings no
  // bytes at all leaves the block read before it, so that the end message follows the
  // manual's last text. Returns the bytes read.
  int64_t read_block();
  int64_t tell() const { return FTELL(handle_); }
  void seek_to(int64_t pos) const { FSEEK(handle_, std::max<int64_t>(0, pos), 0); }
  void blank_block() { block_.assign(kBlockSize, ' '); }

  void print_block();
  void rewrite_top_line();
  // Reads and prints blocks while they are whole and the cursor is above `row`, then
  // prints the last block read.
  void fill_screen(int row);
  void show_end_message();
  bool open_manual();
  void act(int key);
  void show_key_help();
  void chapters_and_search();
  std::vector<std::string> read_chapter_list();
  Value chapter_items();
  bool search_blocks(std::string_view text_upper, int64_t stop);
  void search(std::string_view text, int64_t from, int64_t remembered);
  void close();

  int handle_ = -1;
  std::string block_ = std::string(kBlockSize, ' ');
  int64_t found_at_ = 0;  // where the last search found its text
  // Whether a line of the manual starts at the byte `pos`.
  bool line_starts_at(int64_t pos);
  // Where the page that shows the text found (of `length` bytes) begins.
  int64_t found_page(int64_t length);
  bool closing_ = false;
};

int64_t ManualReader::read_block() {
  std::string buffer(kBlockSize, ' ');
  const int64_t got = FREAD(handle_, buffer, kBlockSize);
  if (got > 0) block_ = std::move(buffer);
  return got;
}

void ManualReader::rewrite_top_line() {
  Screen& s = screen();
  const int row = s.cursor_row();
  const int col = s.cursor_col();
  set_scheme_color("INVERSE1");
  say(0, 0, PAD(kTopLine, kScreenCols));
  set_scheme_color("CYAN");
  s.set_cursor(row, col);
}

void ManualReader::print_block() {
  console_line({Value::character(expand_tabs(block_))});
  rewrite_top_line();
}

void ManualReader::fill_screen(int row) {
  int64_t got = read_block();
  while (got == kBlockSize && ROW() < row) {
    print_block();
    got = read_block();
  }
  print_block();
}

void ManualReader::show_end_message() {
  clear_screen();
  screen().set_cursor(1, 0);
  print_block();
  set_scheme_color("BINVERSE2");
  console_line({Value::character(std::string(kEndMessage))});
  set_scheme_color("CYAN");
  rewrite_top_line();
}

bool ManualReader::open_manual() {
  const std::string name = manual_file_name();
  if (!shell_file_exists(name)) return false;
  handle_ = FOPEN(name);
  // An installed copy the user may not write is still read.
  if (handle_ < 0) handle_ = FOPEN(name, kFileRead);
  if (handle_ < 0) return false;
  seek_to(0);
  return true;
}

void ManualReader::show_key_help() {
  Screen& s = screen();
  const std::string saved = SAVESCREEN(6, 2, 22, 77);
  const int row = s.cursor_row();
  const int col = s.cursor_col();
  const bool cursor = settings().cursor;
  frame_box({6, 2, 22, 77}, "INVERSE1", FrameLine::Double);
  settings().cursor = true;
  say(7, 5, "While viewing the document for " + help_module() + " the keyboard is configured");
  say(8, 5, "as followed:");
  for (const HelpLine& line : kKeyHelpLines) say(line.row, 11, line.text);
  set_scheme_color("INVERSE");
  for (const HelpLine& key : kKeyHelpKeys) say(key.row, 11, key.text);
  for (const HelpLine& example : kKeyHelpExamples) say(example.row, 36, example.text);
  set_scheme_color("BINVERSE");
  CENTER1("Press any key to continue...", 21);
  INKEY(kKeyHelpSeconds);
  set_scheme_color("CYAN");
  RESTSCREEN(6, 2, 22, 77, saved);
  s.set_cursor(row, col);
  settings().cursor = cursor;
}

std::vector<std::string> ManualReader::read_chapter_list() {
  seek_to(0);
  int64_t heading_at = -1;
  for (;;) {
    const int64_t start = tell();
    std::string buffer(kBlockSize, ' ');
    const int64_t got = FREAD(handle_, buffer, kBlockSize);
    if (const size_t at = upper(buffer).find(kContentsHeading); at != std::string::npos) {
      heading_at = start + static_cast<int64_t>(at);
      break;
    }
    if (got < kBlockSize) break;
    FSEEK(handle_, -kSearchOverlap, 1);
  }
  if (heading_at < 0) return chapter_list("");
  // The window starts a little before the block's end; a heading found before that start
  // (in the manual's first bytes) moves the window back to it.
  seek_to(std::min(tell() - kContentsBack, heading_at));
  std::string text(kContentsRead, ' ');
  text.resize(static_cast<size_t>(std::max<int64_t>(0, FREAD(handle_, text, kContentsRead))));
  const size_t from = upper(text).find(kContentsHeading);
  return chapter_list(rtrim(from == std::string::npos ? text : text.substr(from)));
}

// The chapter list of this help call: read from the manual the first time, then kept.
Value ManualReader::chapter_items() {
  const Value* built = memvars().find(kBuiltVar);
  const Value* kept = memvars().find(kChaptersVar);
  if (built && built->is_logical() && built->boolean() && kept && kept->is_array()) return *kept;
  memvars().assign(kBuiltVar, Value::logical(true));
  memvars().assign(kFindVar, Value::character(std::string(kContentsHeading)));
  const std::vector<std::string> list = read_chapter_list();
  Value items = Value::array(list.size());
  for (size_t i = 0; i < list.size(); ++i) (*items.arr())[i] = Value::character(list[i]);
  memvars().assign(kChaptersVar, items);
  return items;
}

bool ManualReader::search_blocks(std::string_view text_upper, int64_t stop) {
  const int64_t overlap = std::max<int64_t>(kSearchOverlap, static_cast<int64_t>(text_upper.size()));
  for (;;) {
    blank_block();
    const int64_t start = tell();
    const int64_t got = read_block();
    if (const size_t at = upper(block_).find(text_upper); at != std::string::npos) {
      found_at_ = start + static_cast<int64_t>(at);
      return true;
    }
    if (got < kBlockSize) return false;
    if (stop >= 0 && tell() >= stop) return false;
    FSEEK(handle_, -overlap, 1);
  }
}

bool ManualReader::line_starts_at(int64_t pos) {
  if (pos <= 0) return true;
  seek_to(pos - 1);
  std::string before(1, ' ');
  return FREAD(handle_, before, 1) == 1 && (before[0] == '\r' || before[0] == '\n');
}

int64_t ManualReader::found_page(int64_t length) {
  const int64_t block = found_at_ / kBlockSize * kBlockSize;
  if (found_at_ + length <= block + kBlockSize && line_starts_at(block)) return block;
  // The start of the line: after the last line end within the block before the text.
  const int64_t from = std::max<int64_t>(0, found_at_ - kBlockSize);
  seek_to(from);
  std::string before(static_cast<size_t>(found_at_ - from), ' ');
  before.resize(static_cast<size_t>(std::max<int64_t>(0, FREAD(handle_, before, static_cast<int64_t>(before.size())))));
  const size_t end = before.find_last_of("\r\n");
  return end == std::string::npos ? from : from + static_cast<int64_t>(end) + 1;
}

void ManualReader::search(std::string_view text, int64_t from, int64_t remembered) {
  Screen& s = screen();
  const int row = s.cursor_row();
  const int col = s.cursor_col();
  const std::string saved = SAVESCREEN(12, 35, 14, 46);
  frame_box({12, 35, 14, 46}, "BINVERSE2", FrameLine::Double);
  say(13, 36, "Searching!");
  s.present();
  const std::string wanted = upper(text);
  seek_to(from);
  bool found = search_blocks(wanted, -1);
  if (!found && from > 0) {
    seek_to(0);
    found = search_blocks(wanted, remembered);
  }
  set_scheme_color("CYAN");
  if (!found) {
    RESTSCREEN(12, 35, 14, 46, saved);
    s.set_cursor(row, col);
    seek_to(remembered);
    return;
  }
  // The text is shown from the start of its line, so that no line is cut at the top; in
  // a manual laid out in whole-line blocks, from the start of the block that holds it, so
  // that the pages after it stay whole lines too.
  seek_to(found_page(static_cast<int64_t>(wanted.size())));
  blank_block();
  read_block();
  clear_screen();
  rewrite_top_line();
  screen().set_cursor(1, 0);
  print_block();
}

void ManualReader::chapters_and_search() {
  Screen& s = screen();
  const std::string saved = SAVESCREEN(3, 0, 21, 79);
  const int row = s.cursor_row();
  const int col = s.cursor_col();
  frame_box({3, 7, 21, 72}, "BLUE", FrameLine::Double);
  set_scheme_color("INVERSE");
  CENTER1(kChapterTitle, 3);
  const int64_t remembered = tell();
  seek_to(0);
  blank_block();
  const Value items = chapter_items();
  seek_to(0);
  settings().cursor = false;
  set_scheme_color("WHITE");
  const int choice = ACHOICE(4, 9, 20, 70, items, Value::logical(true), "", 1, 0);
  if (choice == 0) {
    RESTSCREEN(3, 0, 21, 79, saved);
    closing_ = true;
    return;
  }
  int64_t from = 0;
  if (choice == 1) {
    memvars().assign(kFindVar, Value::character(PAD(text_var(kFindVar), kFindWidth)));
    settings().cursor = true;
    clear_region(4, 5, 4, 76);
    say_and_place(4, 5, "Find String: ", kFindVar, std::string(kFindWidth, '!'));
    read_form();
    seek_to(remembered);
    from = remembered;
  } else {
    const std::string entry = (*items.arr())[static_cast<size_t>(choice - 1)].text();
    memvars().assign(kFindVar, Value::character(chapter_heading(entry)));
  }
  blank_block();
  settings().cursor = false;
  RESTSCREEN(3, 0, 21, 79, saved);
  s.set_cursor(row, col);
  const std::string find = rtrim(text_var(kFindVar));
  memvars().assign(kFindVar, Value::character(find));
  if (LASTKEY() != keys::kEsc && !find.empty()) search(find, from, remembered);
}

void ManualReader::act(int key) {
  switch (key) {
    case 0:
    case keys::kEsc: closing_ = true; return;
    case keys::kHome:
      seek_to(0);
      clear_screen();
      screen().set_cursor(1, 0);
      fill_screen(kHomeRows);
      return;
    case keys::kEnd:
      FSEEK(handle_, 0, 2);
      seek_to(tell() - kBlockSize);
      clear_screen();
      screen().set_cursor(1, 0);
      KEYBOARD("\r");
      return;
    case keys::kPgUp:
      // A file has no bytes before its start: PgUp near the start shows the start.
      seek_to(tell() - kPageUpBytes);
      clear_screen();
      screen().set_cursor(1, 0);
      fill_screen(kPageUpRows);
      return;
    case keys::kF1: show_key_help(); return;
    case keys::function_key(5): chapters_and_search(); return;
    default: return;
  }
}

void ManualReader::close() {
  if (handle_ >= 0) FCLOSE(handle_);
  handle_ = -1;
}

void ManualReader::run() {
  const std::string saved = save_screen_image();
  set_hot_key(keys::kF1, "");
  settings().cursor = false;
  set_scheme_color("CYAN");
  clear_screen();
  screen().set_cursor(1, 0);
  if (open_manual()) {
    fill_screen(kOpeningRows);
    while (!closing_) {
      if (read_block() == kBlockSize) {
        print_block();
      } else {
        show_end_message();
      }
      act(INKEY(kIdleSeconds));
    }
  }
  close();
  restore_screen_image(saved);
  KEYBOARD(std::string{static_cast<char>(keys::kLeft), static_cast<char>(keys::kRight)});
  set_scheme_color("WHITE");
  if (stored_note_empty()) KEYBOARD(std::string(1, static_cast<char>(keys::kEsc)));
  settings().cursor = true;
  set_hot_key(keys::kF1, kProcedure);
}

Value SHOWDOC_proc(std::vector<Value>&) {
  SHOWDOC();
  return Value::character("");
}

}  // namespace

std::string manual_file_name() { return help_module() + ".DOC"; }

void SHOWDOC() {
  ProcFrame frame(kProcedure);
  memvars().declare_private(kFindVar);
  memvars().assign(kFindVar, Value::character(""));
  ManualReader reader;
  reader.run();
}

ZIRM_PROCEDURE(SHOWDOC, SHOWDOC_proc);

}  // namespace zirm
