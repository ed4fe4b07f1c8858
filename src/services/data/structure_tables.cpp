// Structure tables: COPY STRUCTURE, COPY STRUCTURE EXTENDED, CREATE and CREATE FROM.
#include "services/core/errors.h"
#include "services/data/bulk_support.h"
#include "services/data/record_scope.h"
#include "services/data/table.h"

namespace zirm {

namespace {

// The fields of a structure table.
const std::vector<FieldDesc>& structure_fields() {
  // A function-local static, built on the first call; both numeric fields hold three digits, which
  // is why longer character lengths are split across them.
  static const std::vector<FieldDesc> fields = {
      {"FIELD_NAME", 'C', 10, 0, 0},
      {"FIELD_TYPE", 'C', 1, 0, 0},
      {"FIELD_LEN", 'N', 3, 0, 0},
      {"FIELD_DEC", 'N', 3, 0, 0},
  };
  return fields;
}

// A field as one structure-table record describes it. Character lengths above 255 are
// kept as length modulo 256 in FIELD_LEN and length / 256 in FIELD_DEC.
FieldDesc field_from_structure(const std::string& name_text, const std::string& type_text, int len, int dec) {
  FieldDesc f;
  const std::string trimmed = ltrim(name_text);
  // Leading blanks are dropped, and the name is cut at the first blank or after 10 characters;
  // with no blank, find() gives npos and the 10 wins. For example, "  cust id" gives "CUST".
  f.name = upper(trimmed.substr(0, std::min<size_t>(trimmed.find(' '), 10)));
  // An empty type text becomes a blank, which takes the default branch.
  f.type = type_text.empty() ? ' ' : upper(type_text.substr(0, 1))[0];
  switch (f.type) {
    // The two numbers are recombined, for example FIELD_LEN 44 and FIELD_DEC 1 give 44 + 256 =
    // 300.
    case 'C': f.length = len + 256 * dec; break;
    case 'N':
      f.length = len;
      f.decimals = dec;
      break;
    // Fixed-length types ignore FIELD_LEN and FIELD_DEC.
    case 'D': f.length = 8; break;
    case 'L': f.length = 1; break;
    case 'M': f.length = 10; break;
    default: f.length = len; break;  // refused when the table is created
  }
  return f;
}

void make_empty_table(std::string_view file, const std::vector<FieldDesc>& fields, uint8_t language_driver) {
  std::string dos_name;
  const std::string target = command_path(file, ".DBF", dos_name);
  NewTableFile out(target, dos_name, fields, language_driver);
  out.commit();
}

}  // namespace

void copy_structure(std::string_view file) {
  WorkArea& area = current_table_area();
  area.flush();
  make_empty_table(file, area.fields(), area.table()->language_driver());
}

void copy_structure_extended(std::string_view file) {
  WorkArea& area = current_table_area();
  area.flush();
  std::string dos_name;
  const std::string target = command_path(file, ".DBF", dos_name);
  NewTableFile out(target, dos_name, structure_fields(), area.table()->language_driver());
  Table& t = out.table();
  for (const FieldDesc& f : area.fields()) {
    t.append_blank();
    // This is the inverse of field_from_structure(): a length of 300 is written as 44 and 1.
    const bool long_char = f.type == 'C' && f.length > 255;
    t.put(0, Value::character(f.name));
    t.put(1, Value::character(std::string(1, f.type)));
    t.put(2, Value::number(long_char ? f.length % 256 : f.length));
    t.put(3, Value::number(long_char ? f.length / 256 : f.decimals));
  }
  out.commit();
}

void create_structure(std::string_view file) { make_empty_table(file, structure_fields(), 0); }

void create_from(std::string_view file, std::string_view structure_file) {
  AreaGuard restore;
  const SourceTable opened(structure_file);
  WorkArea& source = opened.area();
  // When the structure table could not be opened, nothing is created.
  if (!source.used()) return;
  // A missing column gives a negative index; the lambdas below then read it as empty text or 0.
  const int name = source.field_index("FIELD_NAME");
  const int type = source.field_index("FIELD_TYPE");
  const int len = source.field_index("FIELD_LEN");
  const int dec = source.field_index("FIELD_DEC");
  const uint8_t language_driver = source.table()->language_driver();
  std::vector<FieldDesc> fields;
  // Records are read by number from 1 to lastrec(), so deleted records also become fields, and
  // each record gives one field.
  for (int64_t r = 1; r <= source.lastrec(); ++r) {
    source.go_to(r);
    const auto text = [&](int i) { return i < 0 ? std::string() : source.get_field(i).text(); };
    const auto number = [&](int i) {
      if (i < 0) return 0;
      const Value v = source.get_field(i);
      // A value that is not a number counts as 0; a fraction is truncated toward zero.
      return v.is_number() ? static_cast<int>(v.num()) : 0;
    };
    fields.push_back(field_from_structure(text(name), text(type), number(len), number(dec)));
  }
  source.close();
  std::string dos_name;
  const std::string target = command_path(file, ".DBF", dos_name);
  NewTableFile out(target, dos_name, fields, language_driver);
  out.commit();
}

}  // namespace zirm
