/*
 * Tracks which of the 18 fonts counts as loaded and registers the script procedures that change
 * it. FFONTS routes font 1 through FLRESET, which sets mode 3 and so clears the screen; FFONTS
 * saves the screen image first and restores it after CLS and VINIT. Fonts 2 to 18 go through
 * load_font, which switches to the 25-row text mode with 14-line characters and then
 * re-initialises. Both paths refuse unless the adapter class lies from EGA to MCGA, and the
 * runtime-state reset puts the loaded number back to 1.
 */
#include "config/fonts.h"

#include <utility>

#include "base/runtime_state.h"
#include "config/screen_modes.h"
#include "services/console/screen.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "support/screen_helpers.h"

namespace zirm {

namespace {

constexpr int kGlyphCount = 91;      // character codes 32 to 122
constexpr int kDecorativeHeight = 14;

struct Font {
  const char* name;
  const char* loader;
};

// Font 1 is the adapter's own; 2 to 18 the decorative fonts with their loaders.
constexpr Font kFonts[kFontCount] = {
    {"Standard (Normal)", "FLRESET"}, {"Old English", "FLOLDENG"},  {"Avante Garde", "FLAVANTGRD"},
    {"Bauhaus", "FLBAUHAUS"},         {"Bodoni", "FLBODONI"},       {"Broadway", "FLBROADWAY"},
    {"Script I", "FLSCRIPT1"},        {"Script II", "FLSCRIPT2"},   {"Calligraphy", "FLCALLIGRA"},
    {"Garamond", "FLGARAMOND"},       {"Legend", "FLLEGEND"},       {"Percy", "FLPERCY"},
    {"Park Avenue", "FLPARKAVE"},     {"Computer", "FLCOMPUTER"},   {"Italic I", "FLITALIC1"},
    {"Italic II", "FLITALIC2"},       {"Digital", "FLDIGITAL"},     {"Romany", "FLROMANY"},
};

// Function-local static, so the number exists on first use whatever the order of static
// initialisation.
int& loaded() {
  static int font = 1;
  return font;
}

// By the enum's order this admits EGA, VGA and MCGA (2 to 4); MDA, CGA, PGA and unknown are
// refused.
bool loadable_class() {
  const int cls = video_state().adapter_class;
  return cls >= kAdapterEga && cls <= kAdapterMcga;
}

// A missing argument becomes 0, which FFONTS ignores because it is neither 1 nor 2 to 18.
Value FFONTS_proc(std::vector<Value>& args) {
  FFONTS(int_arg(args, 0, 0));
  return Value::character("");
}

Value FLRESET_proc(std::vector<Value>&) { return Value::logical(FLRESET()); }

// One registered loader per decorative font, each reading its optional block number.
template <int N>
Value loader_proc(std::vector<Value>& args) {
  // The block argument defaults to 1; load_font refuses blocks outside 1 to 4.
  return Value::logical(load_font(N, int_arg(args, 0, 1)));
}

// The fold runs once per index 0 to 16: index N takes the loader name of table entry N + 1 and
// binds font N + 2, so index 0 registers FLOLDENG as loader_proc<2>.
template <int... N>
bool register_loaders(std::integer_sequence<int, N...>) {
  (register_procedure(kFonts[N + 1].loader, loader_proc<N + 2>), ...);
  return true;
}

// Evaluated during static initialisation; the flag exists only to force the registration call.
[[maybe_unused]] const bool loaders_registered = register_loaders(std::make_integer_sequence<int, kFontCount - 1>{});

}  // namespace

std::string font_name(int number) {
  if (number < 1 || number > kFontCount) return "";
  return kFonts[number - 1].name;
}

int loaded_font() { return loaded(); }

void FFONTS(int number) {
  // FLRESET's result is ignored here: the screen is cleared and the saved image restored even when
  // the adapter refuses the reset.
  if (number == 1) {
    const std::string image = SAVESCREEN();
    FLRESET();
    CLS();
    VINIT();
    RESTSCREEN(image);
    return;
  }
  if (number >= 2 && number <= kFontCount) load_font(number);
}

bool FLRESET() {
  if (!loadable_class()) return false;
  // SETMODE(3) goes through the 25-row switch, which drops any recorded font height, and ends with
  // VINIT.
  loaded() = 1;
  SETMODE(3);  // mode 3 with the adapter's own font, which clears the screen
  return true;
}

bool load_font(int number, int block) {
  if (!loadable_class() || block < 1 || block > 4 || kGlyphCount == 0) return false;
  if (number < 2 || number > kFontCount) return false;
  // Keeps the top 25 rows and records the 14-line height, so the VINIT below reports that
  // character height.
  set_text_mode_for_font(kDecorativeHeight);
  loaded() = number;
  VINIT();
  return true;
}

ZIRM_PROCEDURE(FFONTS, FFONTS_proc);
ZIRM_PROCEDURE(FLRESET, FLRESET_proc);

ZIRM_RUNTIME_STATE(font, Modules, [] { loaded() = 1; });

}  // namespace zirm
