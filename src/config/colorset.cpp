#include "config/colorset.h"

#include <functional>

#include "platform/dos_paths.h"
#include "platform/files.h"
#include "services/colors.h"
#include "services/errors.h"
#include "services/memvars.h"
#include "services/procedures.h"
#include "services/workareas.h"

namespace zirm {

namespace {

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

constexpr int kColorTableArea = 10;
constexpr const char* kColorTable = "COLORSET.DAT";

const SchemeRow* row_of(std::string_view variable) {
  const std::string name = normalize_name(variable);
  for (const SchemeRow& r : kSchemes) {
    if (name == r.variable) return &r;
  }
  return nullptr;
}

ColorScheme chosen_scheme(bool argument_given) {
  if (argument_given || !ISCOLOR()) return ColorScheme::Monochrome;
  const Value* inten = memvars().find("D_INTEN");
  const bool bright = !(inten && inten->is_logical()) || inten->boolean();
  return bright ? ColorScheme::Bright : ColorScheme::Normal;
}

// Copies the strings of the colour table's first record over the scheme variables. Any
// failure to read the table is answered here, not by the error screens: the file is
// optional, and the built-in scheme already stands.
void apply_color_table() {
  WorkAreas& areas = workareas();
  areas.select(kColorTableArea);
  ErrorHandler previous = set_error_handler([](const ErrorInfo& info) -> Value { throw RuntimeError(info); });
  try {
    WorkArea& area = areas.current();
    area.use(kColorTable, false);
    if (area.used() && area.lastrec() > 0) {
      area.go_top();
      for (const SchemeRow& r : kSchemes) {
        const int field = area.field_index(std::string("X") + r.variable);
        if (field < 0) continue;
        const Value v = area.get_field(field);
        if (v.is_character() && !rtrim(v.text()).empty()) memvars().assign(r.variable, Value::character(rtrim(v.text())));
      }
    }
    area.close();
  } catch (const RuntimeError&) {
    try {
      areas.current().close();
    } catch (const RuntimeError&) {
      // Nothing was changed in the table, so nothing can be lost by leaving it.
    }
  }
  set_error_handler(std::move(previous));
  areas.select(1);
}

Value COLORSET_proc(std::vector<Value>& args) {
  COLORSET(!args.empty());
  return Value::character("");
}

}  // namespace

const std::vector<std::string>& scheme_variables() {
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
  return r->mono;
}

std::string scheme_color(std::string_view variable) {
  const Value* v = memvars().find(variable);
  if (v && v->is_character() && !v->text().empty()) return v->text();
  return builtin_scheme_color(variable, ColorScheme::Monochrome);
}

void COLORSET(bool argument_given) {
  const ColorScheme scheme = chosen_scheme(argument_given);
  for (const SchemeRow& r : kSchemes) memvars().assign(r.variable, Value::character(builtin_scheme_color(r.variable, scheme)));
  const std::string table = dos_to_linux(kColorTable);
  if (!table.empty() && filesystem().exists(table)) apply_color_table();
}

ZIRM_PROCEDURE(COLORSET, COLORSET_proc);

}  // namespace zirm
