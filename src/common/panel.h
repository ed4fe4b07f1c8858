// Floor common/: the procedures every module shares (table opening with USE_NET and CINDEX,
// key search, the panel kit, framed boxes, centring and tones, the colour schemes and the
// screen-mode rows, file checks, the error log, the exit code). It includes support/,
// services/, platform/ and base/; a module uses it freely, and it reaches a module only
// by a procedure's registered name.
//
// The panel kit: the shapes the screens of the shell and its modules draw again and again,
// each drawn in one place. Colours are named by their scheme variable (WHITE, BLUE,
// INVERSE ...; an empty name keeps the colour in force). Every text is given whole, for
// the screens word their messages differently ("Someone in the file: " + name + " !!!",
// "Someone using DATABASE: " + name + " EXCLUSIVELY!!!").
#pragma once

#include <string_view>
#include <vector>

#include "services/ui/lightbar_menu.h"

namespace zirm {

struct PanelRect {
  int top;
  int left;
  int bottom;
  int right;
};

enum class FrameLine { Single, Double };

// A TONE: hertz and timer ticks.
struct Tone {
  double frequency;
  double duration;
};

// A framed box: the rectangle cleared in the colour and framed on its edges. The colour
// stays set.
void frame_box(const PanelRect& box, std::string_view color, FrameLine line = FrameLine::Single);

// A panel with a centred title: F_SBOX in the colour (double frame, shadow when asked),
// then the title centred on the screen's 80 columns (CENTER1) on the panel's top row in
// the title colour, then WHITE.
struct TitledPanel {
  PanelRect box;
  std::string_view title;
  std::string_view color = "BLUE";
  std::string_view title_color = "INVERSE";
  bool shadow = true;
};
void titled_panel(const TitledPanel& panel);

// Sets the scheme colour and writes the text centred on the row (CENTER1); the colour
// stays set.
void centred_title(std::string_view text, int row, std::string_view color);

// The key-help line: the row cleared in the colour (unless clear_row is off), the text
// written from the column, and each mark (a key name within the text, such as "Esc")
// written again where it stands in the marks' colour. A negative row is the key-help
// line of the screen mode (23, 42 or 49). The line's colour stays set.
struct KeyHelp {
  std::string_view text;
  std::string_view color = "INVERSE1";
  int row = -1;
  int col = 0;
  std::vector<std::string_view> marks = {};
  std::string_view marks_color = "RBLINK";
  bool clear_row = true;
};
void key_help(const KeyHelp& help);

// The Y/N question answered on a light bar: the text at (row, col) in the colour, its
// marks (such as the "?" of "QUIT? (Y/N)") again in the marks' colour, the tones, then the
// prompts "Y" and "N" over the letters of the "(Y/N)" the text holds (after the text when
// it holds none), the bar first on "Y" when start_on_yes.
struct YesNoPrompt {
  int row;
  int col;
  std::string_view text;
  bool start_on_yes = false;
  std::string_view color = "WHITE";
  std::vector<Tone> tones = {};
  std::vector<std::string_view> marks = {};
  std::string_view marks_color = "RBLINK";
};
YesNo ask_yes_no_prompt(const YesNoPrompt& question);

// The Y/N question answered in a one-letter field: the text at (row, col) in the colour,
// the tones, and the field of the variable (a private of the calling procedure) after it
// with the picture "Y" (Y or N only), holding "Y" or "N" as start_yes says; the cursor is
// shown while it is read and set back afterwards. True when the field ends holding "Y"
// (after Esc it holds what it started with).
struct YesNoField {
  int row;
  int col;
  std::string_view text;
  std::string_view variable;
  bool start_yes = false;
  std::string_view color = "CYAN";
  std::vector<Tone> tones = {};
};
bool ask_yes_no_field(const YesNoField& question);

// A message on the status row: the row cleared, the text at its column 0 (cut at the
// screen's edge), the tones, a wait of up to wait_seconds for a key (which it takes), and
// the row cleared again when asked. A negative row is the screen's last.
struct StatusMessage {
  std::string_view text;
  std::vector<Tone> tones = {};
  double wait_seconds = 0;
  bool clear_after = false;
  int row = -1;
  std::string_view color = {};
};
void status_message(const StatusMessage& message);

// The message of a table another station holds, with its tone (2323 for 3 ticks) and a
// wait of up to 6 seconds: the text whole, as the screen words it.
void table_in_use_message(std::string_view text, bool clear_after = false);
// A file the operation cannot use, or an operation abandoned, told the same way: the text
// on the status row, the tone, a wait of up to 6 seconds, the row cleared afterwards.
void problem_message(std::string_view text);

// The picker hook of a name field: the field of the variable at (row, col) after the
// label, whose validation runs a picker registered by name ("<picker>()") when the user
// leaves it, such as the utilities' table picker, which may list the tables and put the
// one chosen into the variable. False when the form ended with Esc.
inline constexpr std::string_view kTablePicker = "FDBF1";
struct PickedName {
  int row;
  int col;
  std::string_view label;
  std::string_view variable;
  std::string_view picture = {};
  std::string_view picker = kTablePicker;
};
bool read_picked_name(const PickedName& field);

}  // namespace zirm
