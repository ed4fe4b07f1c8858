#include "config/colorset.h"

#include <functional>

#include "platform/dos_paths.h"
#include "platform/files.h"
#include "services/console/colors.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/procedures.h"
#include "services/data/workareas.h"

namespace zirm {

namespace {

constexpr int kColorTableArea = 10;
constexpr const char* kColorTable = "COLORSET.DAT";

ColorScheme chosen_scheme(bool argument_given) {
  if (argument_given || !ISCOLOR()) return ColorScheme::Monochrome;
  return logical_var("D_INTEN", true) ? ColorScheme::Bright : ColorScheme::Normal;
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
      for (const std::string& name : scheme_variables()) {
        const int field = area.field_index("X" + name);
        if (field < 0) continue;
        const Value v = area.get_field(field);
        if (v.is_character() && !rtrim(v.text()).empty()) memvars().assign(name, Value::character(rtrim(v.text())));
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

void COLORSET(bool argument_given) {
  const ColorScheme scheme = chosen_scheme(argument_given);
  for (const std::string& name : scheme_variables()) {
    memvars().assign(name, Value::character(builtin_scheme_color(name, scheme)));
  }
  const std::string table = dos_to_linux(kColorTable);
  if (!table.empty() && filesystem().exists(table)) apply_color_table();
}

ZIRM_PROCEDURE(COLORSET, COLORSET_proc);

}  // namespace zirm
