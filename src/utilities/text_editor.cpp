// SIMPLE EDITOR: a text file of up to 50,000 bytes in the memo editor; and FIMPORT, the F2
// hot key of a text window, which types a text file in at the cursor.
#include <string>
#include <vector>

#include "common/panel.h"
#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "platform/dos_paths.h"
#include "services/console/colors.h"
#include "services/console/keyboard.h"
#include "services/console/keycodes.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/data/text_files.h"
#include "services/ui/forms.h"
#include "services/ui/memo_editor.h"
#include "support/file_handles.h"
#include "support/screen_helpers.h"
#include "utilities/util_shared.h"
#include "utilities/utilities.h"

namespace zirm {

namespace {

using namespace utilities;

// EDITOR asks for a text file name, or offers a listing of the current directory when the name is
// left blank, and opens the file in a full-screen memo editor only if FILESZ reports a size within
// the edit limit. It loads the file with MEMOREAD and writes the editor's result back with
// MEMOWRIT. While the editor is open, F2 runs FIMPORT. FIMPORT saves the cursor, colour and a band
// of the screen, then asks for a file name. If the file passes the size and control-character
// checks, FIMPORT stuffs its text into the keyboard buffer in insert mode, so the window that
// called it types the text at its cursor.
constexpr int kF2 = -1;
constexpr int kNameWidth = 50;
constexpr int64_t kEditLimit = 50000;
constexpr int64_t kImportLimit = 32000;
// FILESZ returns this when no plain file matches. At ten million it exceeds both limits, so
// EDITOR's size check also turns a missing file away.
constexpr int64_t kNoSuchFile = 10000000;
// Only the first piece of an import is scanned for refused control characters.
constexpr int kPiece = 512;
constexpr int kLineLength = 254;
constexpr int kTabSize = 3;
constexpr char kEofMark = 26;

// The control characters the text window would take as editing keys.
constexpr std::string_view kRefusedControls = "\x01\x03\x04\x06\x07";

// The import's message on row 14, two tones and a wait of up to 3 seconds.
void import_refusal(std::string_view text, const Tone& first, const Tone& second) {
  clear_region(14, 5, 14, 78);
  set_scheme_color("RBLINK");
  say(14, 5, text);
  TTONE(first.frequency, first.duration);
  TTONE(second.frequency, second.duration);
  INKEY(3);
}

// The keys an imported text types: every line end (CR LF, LF alone or CR alone) one
// Enter, and a byte 26 that ends the file left out.
std::string typed_keys(std::string_view text) {
  // Only a final byte 26 is dropped; a 26 anywhere else is typed like any other byte.
  if (!text.empty() && text.back() == kEofMark) text.remove_suffix(1);
  std::string keys;
  keys.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // In a CR LF pair the CR is skipped and the LF becomes CR, so "a\r\nb" types "a\rb", and a
    // lone CR passes through unchanged.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    keys.push_back(c == '\n' ? '\r' : c);
  }
  return keys;
}

// Reads the rest of an open file in 512-byte pieces until a piece comes back shorter.
std::string read_rest(int handle, std::string text) {
  for (;;) {
    std::string piece(kPiece, '\0');
    const int64_t got = FREAD(handle, piece);
    if (got > 0) text.append(piece.data(), static_cast<size_t>(got));
    // A zero or negative count also ends the loop. For example, a 1024-byte file reads 512, then
    // 512, then 0 and returns.
    if (got < kPiece) return text;
  }
}

// Types the file in when it is a text file within the limits; tells why not otherwise.
void import_file(const std::string& name) {
  const int64_t size = FILESZ(name);
  if (size == kNoSuchFile) {
    import_refusal("File not found...", {3432, 3}, {2323, 2});
    return;
  }
  if (size > kImportLimit) {
    import_refusal("File exceeds limit of 32K...", {2323, 2}, {3432, 3});
    return;
  }
  const int handle = FOPEN(name, kFileRead);
  // If the file cannot be opened, nothing is typed and no message is shown.
  if (handle < 0) return;
  std::string first(kPiece, '\0');
  const int64_t got = FREAD(handle, first);
  // A failed read is clamped to an empty piece, so resize never gets a negative size.
  first.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  if (first.find_first_of(kRefusedControls) != std::string::npos) {
    import_refusal("Not a Text File, or contains control characters...", {3432, 3}, {2323, 2});
  } else {
    READINSERT(true);
    // A first piece shorter than 512 bytes already holds the whole file.
    const std::string text = got < kPiece ? first : read_rest(handle, first);
    KEYBOARD(typed_keys(text));
  }
  FCLOSE(handle);
}

Value EDITOR_proc(std::vector<Value>&) {
  EDITOR();
  return Value::character("");
}
Value FIMPORT_proc(std::vector<Value>&) {
  FIMPORT();
  return Value::character("");
}
Value FILESZ_proc(std::vector<Value>& args) { return Value::number(static_cast<double>(FILESZ(text_arg(args, 0)))); }

}  // namespace

int64_t FILESZ(std::string_view name) {
  const std::string file = alltrim(name);
  // Blank names and wildcard patterns count as not found, so the answer always concerns one named
  // file.
  if (file.empty() || file.find_first_of("*?") != std::string::npos) return kNoSuchFile;
  // The size of the first plain file among the matches is returned; if every match is a directory,
  // the result is kNoSuchFile.
  for (const DirEntry& e : dos_find(file)) {
    if (!e.is_dir) return static_cast<int64_t>(e.size);
  }
  return kNoSuchFile;
}

void FIMPORT() {
  ProcFrame frame("FIMPORT");
  Screen& s = screen();
  const int row = s.cursor_row();
  const int col = s.cursor_col();
  const bool cursor = settings().cursor;
  // F2 is unbound during the prompt, so pressing it again cannot start a second FIMPORT on top of
  // this one.
  set_hot_key(kF2, "");
  const std::string snapshot = SAVESCREEN(12, 0, 15, MAXCOL());
  const std::string color = SETCOLOR();
  frame_box({12, 0, 15, 79}, "INVERSE");
  say(13, 5, "This routine will merge a text file with your current file/memo/mail.");
  memvars().declare_private("TFILE");
  memvars().assign("TFILE", Value::character(blanks(kNameWidth)));
  settings().cursor = true;
  say_and_place(14, 5, "Enter FILE NAME: ", "TFILE");
  read_form();
  discard_fields();
  const std::string name = alltrim(text_var("TFILE"));
  // Esc or a blank name imports nothing, but the screen, colour, hot key and cursor are still
  // restored below.
  if (LASTKEY() != keys::kEsc && !name.empty()) import_file(name);
  SETCOLOR(color);
  RESTSCREEN(12, 0, 15, MAXCOL(), snapshot);
  // F2 is bound to FIMPORT again for the text window that called it.
  set_hot_key(kF2, "FIMPORT");
  s.set_cursor(row, col);
  settings().cursor = cursor;
}

void EDITOR() {
  ProcFrame frame("EDITOR");
  declare_form_variables();
  frame_box({15, 1, 18, 78}, "BLUE");
  set_scheme_color("YELLOW");
  settings().cursor = true;
  say(17, 3, "Press Enter/Return on an empty field to get a current directory listing.");
  memvars().assign("THEDB", Value::character(blanks(kNameWidth)));
  say_and_place(16, 3, "Enter the TEXT File to EDIT: ", "THEDB", "@S45");
  read_form();
  discard_fields();
  std::string name = alltrim(text_var("THEDB"));
  if (LASTKEY() == keys::kEsc) {
    settings().cursor = false;
    return;
  }
  if (name.empty()) {
    settings().cursor = false;
    // Leaving the listing without a choice ends EDITOR.
    name = pick_file_here(FileListTitle::Edit);
    if (name.empty()) return;
  }
  memvars().assign("THEDB", Value::character(name));
  const int64_t size = FILESZ(name);
  // This check turns away oversized files and, through the sentinel, missing ones, returning
  // before the editor screen is drawn.
  if (size > kEditLimit) return;
  set_scheme_color("BLUE");
  clear_screen();
  draw_single_frame(1, 0, 23, 79);
  centred_title("[ SIMPLE EDITOR - " + name + " ]", 1, "INVERSE");
  settings().cursor = true;
  set_scheme_color("GREEN");
  clear_to_eol(MAXROW(), 0);
  say(MAXROW(), 0, "Esc (ABORT)    Ctrl W (SAVE)    F1 (HELP)    F2 (IMPORT)");
  say(0, 0, "Initial Size: " + std::to_string(size));
  set_scheme_color("WBLINK");
  say(MAXROW(), 15, "Ctrl W");
  set_scheme_color("WHITE");
  bind_help_key();
  set_hot_key(kF2, "FIMPORT");
  MemoeditArgs args;
  args.text = MEMOREAD(name);
  args.top = 2;
  args.left = 1;
  args.bottom = 22;
  args.right = 78;
  args.line_length = kLineLength;
  args.tab_size = kTabSize;
  const std::string edited = MEMOEDIT(args);
  // Whatever text MEMOEDIT returns is written to the file.
  MEMOWRIT(name, edited);
  set_hot_key(kF2, "");
  settings().cursor = false;
}

ZIRM_PROCEDURE(EDITOR, EDITOR_proc);
ZIRM_PROCEDURE(FIMPORT, FIMPORT_proc);
ZIRM_PROCEDURE(FILESZ, FILESZ_proc);

}  // namespace zirm
