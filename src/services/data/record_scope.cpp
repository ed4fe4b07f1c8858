// The filter, LOCATE and DELETE FOR.
#include "services/data/record_scope.h"

#include "services/core/errors.h"
#include "services/data/bulk_support.h"
#include "services/data/workareas.h"

namespace zirm {

void set_filter(std::string_view condition) {
  WorkArea& area = workareas().current();
  if (!area.used()) return;
  const std::string text = alltrim(condition);
  // An empty or all-blank text clears the filter: the area gets an empty text and no test, so
  // later moves skip no records.
  if (text.empty()) {
    area.set_filter("", nullptr);
    return;
  }
  // The condition is compiled once and shared, so the test stored with the area keeps it alive
  // after this call returns.
  auto cond = std::make_shared<Condition>(text, area.number(), "filter");
  area.set_filter(text, [cond] { return cond->test(); });
}

bool locate(std::string_view condition) {
  WorkArea& area = current_table_area();
  const std::string text = alltrim(condition);
  // The text is stored before the condition is built or tried, so locate_condition() returns it
  // even when nothing matches.
  if (AreaConditions* state = area_conditions(area)) state->locate_text = text;
  const Condition cond(text, area.number(), "LOCATE");
  for (area.go_top(); !area.eof(); area.skip(1)) {
    if (cond.test()) {
      area.set_found(true);
      return true;
    }
  }
  area.set_found(false);
  return false;
}

std::string locate_condition() {
  WorkArea& area = workareas().current();
  AreaConditions* state = area.used() ? area_conditions(area) : nullptr;
  return state ? state->locate_text : std::string();
}

int64_t delete_for(std::string_view condition) {
  WorkArea& area = workareas().current();
  if (!area.used()) return 0;
  area.flush();
  const Condition cond(condition, area.number());
  int64_t marked = 0;
  for_each_in_scope(area, [&] {
    // Records already marked deleted are in scope too, so they are marked again and counted.
    if (!cond.test()) return;
    area.delete_record();
    ++marked;
  });
  return marked;
}

}  // namespace zirm
