#include "common/field_pictures.h"

#include <algorithm>

#include "services/core/proc_args.h"
#include "services/data/workareas.h"

namespace zirm {

namespace {

// Fields whose names occur in this text hold account numbers and get their picture.
constexpr std::string_view kAccountFields = "GL_ENTRY,CREDIT,DEBIT";
constexpr std::string_view kAccountPicture = "XXXXX-XXXXXX";
// Character fields this wide or wider are edited in a 20-column scrolling window.
constexpr int kScrollWidth = 21;
constexpr int kWidestInput = 78;

std::string character_picture(const FieldDesc& field) {
  if (field.length >= kScrollWidth) return "@S20";
  if (kAccountFields.find(field.name) != std::string_view::npos) return std::string(kAccountPicture);
  return "@KS" + std::to_string(std::min(field.length, kWidestInput));
}

// Nines for every digit position of the stored number, with the point where it stands.
std::string numeric_picture(const FieldDesc& field) {
  if (field.decimals <= 0) return std::string(static_cast<size_t>(field.length), '9');
  const int before = std::max(0, field.length - field.decimals - 1);
  return std::string(static_cast<size_t>(before), '9') + "." + std::string(static_cast<size_t>(field.decimals), '9');
}

Value GET_PIC1_proc(std::vector<Value>& args) { return Value::character(GET_PIC1(text_arg(args, 0))); }

}  // namespace

std::string GET_PIC1(std::string_view field_name) {
  WorkArea& area = workareas().current();
  const int i = area.field_index(alltrim(field_name));
  if (i < 0) return "";
  const FieldDesc& field = area.fields()[static_cast<size_t>(i)];
  switch (field.type) {
    case 'C': return character_picture(field);
    case 'N': return numeric_picture(field);
    default: return "";
  }
}

ZIRM_PROCEDURE(GET_PIC1, GET_PIC1_proc);

}  // namespace zirm
