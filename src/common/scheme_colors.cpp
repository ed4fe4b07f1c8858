/*
 * Turns a colour scheme variable into a colour string and sets it. A memory variable of that name
 * that holds non-empty text wins. Otherwise the built-in table gives its monochrome string, and
 * builtin_scheme_color can give any of the table's three columns for a chosen scheme. The table is
 * searched by the name after normalize_name, and a name it does not hold gives an empty string.
 */
#include "common/scheme_colors.h"

#include "services/console/colors.h"
#include "services/core/memvars.h"

namespace zirm {

namespace {

// One table row: the variable's name and its colour strings for the bright, normal and monochrome
// schemes.
struct SchemeRow {
  const char* variable;
  const char* bright;
  const char* normal;
  const char* mono;
};

// Both colour schemes differ from each other only in their standard pairs; the enhanced
// pair is black on white. In monochrome the panels are black on white, text white on
// black, and the blinking variables blink.
constexpr SchemeRow kSchemes[] = {
    {"INVERSE", "W+/R,n/w,n/w,,n/w", "W/R,n/w,n/w,,n/w", "N/W,N/W,,,"},
    {"BINVERSE", "W+*/R,n/w,n/w,,n/w", "W*/R,n/w,n/w,,n/w", "N*/W,N/W,,,"},
    {"BINVERSE2", "W+*/B,n/w,n/w,,n/w", "W*/B,n/w,n/w,,n/w", "N*/W,N/W,,,"},
    {"INVERSE1", "N/R,n/w,n/w,,n/w", "N/R,n/w,n/w,,n/w", "N/W,N/W,,,"},
    {"INVERSE2", "W+/B,n/w,n/w,,n/w", "W/B,n/w,n/w,,n/w", "N/W,N/W,,,"},
    {"YELLOW", "RG+/n,n/w,n/w,,n/w", "RG/n,n/w,n/w,,n/w", "W/N,N/W,,,"},
    {"CYAN", "BG+/n,n/w,n/w,,n/w", "BG/n,n/w,n/w,,n/w", "W/N,N/W,,,"},
    {"RED", "R+/n,n/W,n/w,,n/w", "R/n,n/W,n/w,,n/w", "W/N,N/W,,,"},
    {"BLUE", "B+/n,n/w,n/w,,n/w", "B/n,n/w,n/w,,n/w", "W/N,N/W,,,"},
    {"WHITE", "W+/n,n/w,n/w,,n/w", "W/n,n/w,n/w,,n/w", "W/N,N/W,,,"},
    {"RBLINK", "R+*/n,n/w,n/w,,n/w", "R*/n,n/w,n/w,,n/w", "W*/N,N/W,,,"},
    {"WBLINK", "W+*/n,n/w,n/w,,n/w", "W*/n,n/w,n/w,,n/w", "W*/N,N/W,,,"},
    {"MBLINK", "BR+*/n,n/w,n/w,,n/w", "BR*/n,n/w,n/w,,n/w", "W*/N,N/W,,,"},
    {"GBLINK", "G+*/n,n/w,n/w,,n/w", "G*/n,n/w,n/w,,n/w", "W*/N,N/W,,,"},
    {"YBLINK", "RG+*/n,n/w,n/w,,n/w", "RG*/n,n/w,n/w,,n/w", "W*/N,N/W,,,"},
    {"CBLINK", "BG+*/n,n/w,n/w,,n/w", "BG*/n,n/w,n/w,,n/w", "W*/N,N/W,,,"},
    {"GREEN", "G+/n,n/w,n/w,,n/w", "G/n,n/w,n/w,,n/w", "W/N,N/W,,,"},
    {"MAGENTA", "BR+/n,n/w,n/w,,n/w", "BR/n,n/w,n/w,,n/w", "W/N,N/W,,,"},
};

// Linear search of the 18 rows; returns nullptr for a name the table does not hold.
const SchemeRow* row_of(std::string_view variable) {
  const std::string name = normalize_name(variable);
  for (const SchemeRow& r : kSchemes) {
    if (name == r.variable) return &r;
  }
  return nullptr;
}

}  // namespace

const std::vector<std::string>& scheme_variables() {
  // Built once on the first call, in table order, and kept for the rest of the program.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const SchemeRow& r : kSchemes) out.emplace_back(r.variable);
    return out;
  }();
  return names;
}

std::string builtin_scheme_color(std::string_view variable, ColorScheme scheme) {
  const SchemeRow* r = row_of(variable);
  if (!r) return "";
  switch (scheme) {
    case ColorScheme::Bright: return r->bright;
    case ColorScheme::Normal: return r->normal;
    case ColorScheme::Monochrome: return r->mono;
  }
  // Reached only by a ColorScheme value outside the three named ones, which falls back to
  // monochrome.
  return r->mono;
}

std::string scheme_color(std::string_view variable) {
  const Value* v = memvars().find(variable);
  if (v && v->is_character() && !v->text().empty()) return v->text();
  // A variable that is unset, not character or empty falls back to the built-in monochrome string,
  // even on a colour screen.
  return builtin_scheme_color(variable, ColorScheme::Monochrome);
}

void set_scheme_color(std::string_view variable) { set_color(scheme_color(variable)); }

}  // namespace zirm
