// LIST FIELDS: the fields the user picks, of the records that meet a condition, listed
// to the screen, the printer or a text file.
#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "common/file_checks.h"
#include "common/panel.h"
#include "common/scheme_colors.h"
#include "common/screen_procs.h"
#include "common/screen_rows.h"
#include "common/table_open.h"
#include "platform/printer.h"
#include "services/console/keyboard.h"
#include "services/console/printer_output.h"
#include "services/console/screen.h"
#include "services/console/screen_output.h"
#include "services/core/format.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/proc_args.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/core/dates.h"
#include "services/data/bulk_support.h"
#include "services/data/table.h"
#include "services/data/indexes.h"
#include "services/data/record_scope.h"
#include "services/data/workareas.h"
#include "services/expr/expr.h"
#include "services/ui/forms.h"
#include "services/ui/lightbar_menu.h"
#include "services/ui/pick_list.h"
#include "support/screen_helpers.h"
#include "support/string_helpers.h"
#include "support/tone.h"
#include "utilities/util_shared.h"
#include "utilities/utilities.h"

namespace zirm {

namespace {

using namespace utilities;

constexpr int kEsc = 27;
constexpr int kEnter = 13;
constexpr int kFilterWidth = 80;
constexpr int kFileNameWidth = 70;
constexpr int kMostShown = 15;      // items the pick list shows at once
constexpr int kBoxGrowsTo = 18;     // picks after which the picked-names box scrolls
constexpr int kScreenPage = 22;     // records per screen before a pause
constexpr size_t kWriteChunk = 1 << 20;

// The first item of the pick list: all fields at once.
const std::string& all_item() {
  static const std::string item = "\xFE\xFE ALL \xFE\xFE";
  return item;
}

const std::string kPressAnyKey = "......PRESS ANY KEY TO CONTINUE......";

Value& array_var(std::string_view name) {
  Value* v = memvars().find(name);
  static Value none;
  return v ? *v : none;
}

Value& element(std::string_view name, int i) {
  Value& arr = array_var(name);
  static Value none;
  if (!arr.is_array() || i < 1 || static_cast<size_t>(i) > arr.arr()->size()) return none;
  return (*arr.arr())[static_cast<size_t>(i - 1)];
}

// Where the listing goes.
enum class Target { Screen, Paper, File };

// The lines of the listing, sent to their target.
class ListingOutput {
 public:
  virtual ~ListingOutput() = default;
  virtual void heading(const std::string& text) = 0;
  virtual void line(const std::string& text) = 0;
  virtual void finish() = 0;
  // The code page of the listed table's text (the screen shows its characters).
  virtual void set_code_page(CodePage) {}
};

class ScreenListing final : public ListingOutput {
 public:
  void heading(const std::string& text) override {
    set_scheme_color("YELLOW");
    console_write("\r\n" + text);
    set_scheme_color("WHITE");
    console_write("\r\n");
  }
  void line(const std::string& text) override {
    console_write("\r\n");
    {
      const TableText table_text(page_);
      console_write(text);
    }
    if (++shown_ % kScreenPage == 0) {
      pause();
      clear_screen();
      screen().set_cursor(0, 0);
    }
  }
  void finish() override { pause(); }
  void set_code_page(CodePage page) override { page_ = page; }

 private:
  static void pause() {
    CENTER1(kPressAnyKey, status_row());
    INKEY(60);
  }
  int shown_ = 0;
  CodePage page_ = CodePage::k437;
};

// The printer and a file take the same bytes: the heading, an empty line, then one line
// per record, each ended by a carriage return and line feed.
class WrittenListing : public ListingOutput {
 public:
  void heading(const std::string& text) override { add(text + "\r\n\r\n"); }
  void line(const std::string& text) override {
    pending_ += text;
    pending_ += "\r\n";
    if (pending_.size() >= kWriteChunk) flush();
  }
  void finish() override {
    flush();
    done();
  }

 protected:
  virtual void send(std::string_view bytes) = 0;
  virtual void done() = 0;

 private:
  void add(const std::string& bytes) {
    pending_ += bytes;
    if (pending_.size() >= kWriteChunk) flush();
  }
  void flush() {
    if (pending_.empty()) return;
    send(pending_);
    pending_.clear();
  }
  std::string pending_;
};

class PaperListing final : public WrittenListing {
 protected:
  void send(std::string_view bytes) override { printer_console(bytes); }
  void done() override { printer().close(); }
};

// A file is written beside its name and takes it only when complete.
class FileListing final : public WrittenListing {
 public:
  explicit FileListing(const std::string& name) {
    std::string dos_name;
    const std::string path = command_path(name, ".TXT", dos_name);
    file_ = std::make_unique<NewTextFile>(path, dos_name);
  }

 protected:
  void send(std::string_view bytes) override { file_->write(bytes); }
  void done() override { file_->commit(); }

 private:
  std::unique_ptr<NewTextFile> file_;
};

// The column expressions: after the ALL item, RECNO() and every field; otherwise the
// picks in their order.
std::vector<std::string> listed_columns(WorkArea& area) {
  std::vector<std::string> columns;
  const int picked = number_var("NUM", 0);
  const Value& first = element("ARRTEMP2", 1);
  if (picked >= 1 && first.is_text() && first.text() == all_item()) {
    columns.push_back("RECNO()");
    for (int i = 1; i <= area.fcount(); ++i) columns.push_back(area.field_name(i));
    return columns;
  }
  for (int i = 1; i <= picked; ++i) {
    const Value& v = element("ARRTEMP2", i);
    if (v.is_text()) columns.push_back(alltrim(v.text()));
  }
  return columns;
}

// A column's width, taken on the first record.
int column_width(const Value& v) {
  switch (v.type()) {
    case ValueType::Character:
    case ValueType::Memo: return static_cast<int>(v.text().size());
    case ValueType::Logical: return 3;
    case ValueType::Date: return 8;
    case ValueType::Numeric: return static_cast<int>(display_text(v).size());
    default: return 0;
  }
}

std::string heading_of(const std::vector<std::string>& columns, const std::vector<Value>& first) {
  std::string heading;
  for (size_t i = 0; i < columns.size(); ++i) heading += PAD(columns[i], column_width(first[i])) + "  ";
  return heading.substr(0, heading.size() >= 2 ? heading.size() - 2 : 0);
}

// Asks where the listing goes; nullptr after Esc (or no file name).
std::unique_ptr<ListingOutput> choose_output() {
  set_scheme_color("WHITE");
  frame_box({9, 8, 12, 75}, "GREEN");
  set_scheme_color("WHITE");
  say(10, 10, "Do you want to print the list to the SCREEN or PAPER or FILE ?");
  settings().cursor = true;
  memvars().declare_private("CHOICE");
  memvars().assign("CHOICE", Value::number(1));
  add_prompt(10, 47, "SCREEN");
  add_prompt(10, 57, "PAPER");
  add_prompt(10, 66, "FILE");
  const int choice = menu_to("CHOICE");
  Settings& s = settings();
  if (choice == 1) {
    s.console = true;
    s.device = OutputDevice::Screen;
    set_scheme_color("WHITE");
    clear_screen();
    return std::make_unique<ScreenListing>();
  }
  if (choice == 2) {
    s.console = false;
    return std::make_unique<PaperListing>();
  }
  if (choice != 3) return nullptr;
  memvars().assign("THEDB", Value::character(blanks(kFileNameWidth)));
  say_and_place(11, 10, "Enter File Name: ", "THEDB", "@S30", "!EMPTY(thedb)");
  read_form();
  discard_fields();
  std::string name = alltrim(text_var("THEDB"));
  if (LASTKEY() == kEsc || name.empty()) return nullptr;
  if (!has_dot(name)) name += ".TXT";
  memvars().assign("THEDB", Value::character(name));
  say(11, 10, "Enter File Name: " + PAD(name, 40));
  s.console = false;
  return std::make_unique<FileListing>(name);
}

// How one column's value is put into a listing line. Plain fields and RECNO() are
// formatted straight from the record image, as their display form would show them;
// any other expression is evaluated.
struct ListedColumn {
  enum class Kind { Recno, Text, Number, Date, Logical, Memo, Expression } kind = Kind::Expression;
  const FieldDesc* field = nullptr;
  ExpressionPtr expression;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether a number's stored text is what its display form shows: blanks, digits, and
// exactly the declared decimals after the point (no sign, a digit before the point).
bool canonical_number(std::string_view stored, int decimals) {
  const size_t width = stored.size();
  const size_t point = decimals > 0 ? width - static_cast<size_t>(decimals) - 1 : width;
  if (decimals > 0 && (point == 0 || point >= width || stored[point] != '.')) return false;
  size_t i = 0;
  while (i < point && stored[i] == ' ') ++i;
  if (i == point) return false;
  for (size_t j = i; j < point; ++j) {
    if (!is_digit(stored[j])) return false;
  }
  for (size_t j = point + 1; j < width; ++j) {
    if (!is_digit(stored[j])) return false;
  }
  return !(point - i > 1 && stored[i] == '0');
}

// Appends a date's display form (mm/dd/yy) from its stored YYYYMMDD; false when the text
// is no valid date (the caller then goes through the value).
bool append_date(std::string_view stored, std::string& line) {
  if (stored.size() != 8) return false;
  for (char c : stored) {
    if (!is_digit(c)) return false;
  }
  const auto num = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = 0; i < n; ++i) v = v * 10 + (stored[at + i] - '0');
    return v;
  };
  if (!is_valid_civil(num(0, 4), num(4, 2), num(6, 2))) return false;
  const char out[8] = {stored[4], stored[5], '/', stored[6], stored[7], '/', stored[2], stored[3]};
  line.append(out, 8);
  return true;
}

void append_column(const ListedColumn& c, WorkArea& area, std::string_view image, int64_t recno, std::string& line) {
  using Kind = ListedColumn::Kind;
  const std::string_view stored =
      c.field ? image.substr(static_cast<size_t>(c.field->offset), static_cast<size_t>(c.field->length)) : image;
  switch (c.kind) {
    case Kind::Recno: {
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, recno).ptr;
      const size_t n = static_cast<size_t>(end - digits);
      if (n < 10) line.append(10 - n, ' ');
      line.append(digits, n);
      return;
    }
    case Kind::Text: line.append(stored); return;
    case Kind::Number:
      if (canonical_number(stored, c.field->decimals)) {
        line.append(stored);
        return;
      }
      break;
    case Kind::Date:
      if (stored.find_first_not_of(' ') == std::string_view::npos) {
        line.append("  /  /  ");
        return;
      }
      if (append_date(stored, line)) return;
      break;
    case Kind::Logical: {
      const char v = stored.empty() ? ' ' : stored[0];
      line += (v == 'T' || v == 't' || v == 'Y' || v == 'y') ? 'T' : 'F';
      return;
    }
    case Kind::Memo: line.append(area.table()->memo_at(stored).text); return;
    case Kind::Expression: line.append(display_text(c.expression->evaluate())); return;
  }
  line.append(display_text(stored_field_value(*c.field, stored)));
}

std::vector<ListedColumn> plan_columns(WorkArea& area, const std::vector<std::string>& names) {
  std::vector<ListedColumn> plan;
  for (const std::string& name : names) {
    ListedColumn c;
    const int i = area.field_index(name);
    if (upper(name) == "RECNO()") {
      c.kind = ListedColumn::Kind::Recno;
    } else if (i >= 0 && upper(name) == area.fields()[static_cast<size_t>(i)].name) {
      c.field = &area.fields()[static_cast<size_t>(i)];
      switch (c.field->type) {
        case 'C': c.kind = ListedColumn::Kind::Text; break;
        case 'N': c.kind = ListedColumn::Kind::Number; break;
        case 'D': c.kind = ListedColumn::Kind::Date; break;
        case 'L': c.kind = ListedColumn::Kind::Logical; break;
        case 'M': c.kind = ListedColumn::Kind::Memo; break;
        default: c.field = nullptr; break;
      }
    }
    if (c.kind == ListedColumn::Kind::Expression) {
      // A field name comes with the user's table and may be any text.
      const UserTextScope user;
      c.expression = compile_expression(name);
    }
    plan.push_back(c);
  }
  return plan;
}

// Calls fn with every record of the listing: in the current order and through the
// filter; straight through the file in large blocks when neither applies.
void for_each_listed(WorkArea& area, bool evaluates,
                     const std::function<void(std::string_view image, int64_t recno)>& fn) {
  Table& table = *area.table();
  if (index_order() != 0 || !area.filter_text().empty()) {
    for (area.go_top(); !area.eof(); area.skip()) fn(table.buffer(), area.recno());
    return;
  }
  const size_t len = static_cast<size_t>(table.record_length());
  const int64_t per = static_cast<int64_t>(std::max<size_t>(1, kWriteChunk / len));
  std::vector<char> block(static_cast<size_t>(per) * len);
  std::string image;
  const int64_t count = table.count();
  for (int64_t first = 1; first <= count; first += per) {
    const int64_t got = table.read_images(first, std::min(per, count - first + 1), block.data());
    for (int64_t i = 0; i < got; ++i) {
      const std::string_view in(block.data() + static_cast<size_t>(i) * len, len);
      if (!evaluates) {
        fn(in, first + i);
        continue;
      }
      // Expressions other than plain fields see this record as the current one.
      image.assign(in);
      const RecordImageScope current(area, image, first + i);
      fn(image, first + i);
    }
    if (got < per) break;
  }
}

// Producing the listing, once the fields are picked.
void produce_listing() {
  std::unique_ptr<ListingOutput> out = choose_output();
  workareas().select(1);
  WorkArea& area = workareas().current();
  if (!out) {
    area.close();
    return;
  }
  out->set_code_page(area.code_page());
  const std::vector<std::string> columns = listed_columns(area);
  const std::vector<ListedColumn> plan = plan_columns(area, columns);
  area.go_top();
  std::vector<Value> first;
  for (const std::string& c : columns) {
    const UserTextScope user;
    first.push_back(compile_expression(c)->evaluate());
  }
  out->heading(heading_of(columns, first));
  std::vector<size_t> widths;
  for (const Value& v : first) widths.push_back(static_cast<size_t>(column_width(v)));
  std::string line;
  const bool evaluates = std::any_of(plan.begin(), plan.end(),
                                     [](const ListedColumn& c) { return c.kind == ListedColumn::Kind::Expression; });
  for_each_listed(area, evaluates, [&](std::string_view image, int64_t recno) {
    line.clear();
    for (size_t i = 0; i < plan.size(); ++i) {
      // Each value fills its column's width, so that it stands under its heading (a
      // logical value is one character in a column of three). A longer value (a memo or
      // an expression that grew after the first record) is written whole.
      const size_t start = line.size();
      append_column(plan[i], area, image, recno, line);
      if (line.size() - start < widths[i]) line.append(widths[i] - (line.size() - start), ' ');
      line += "  ";
    }
    out->line(line);
  });
  out->finish();
  Settings& s = settings();
  s.console = true;
  s.device = OutputDevice::Screen;
  area.close();
}

Value PROCLIST_proc(std::vector<Value>&) {
  PROCLIST();
  return Value::character("");
}

Value FACHOICE_proc(std::vector<Value>& args) {
  return Value::number(FACHOICE(int_arg(args, 0, 0), int_arg(args, 1, 1), int_arg(args, 2, 0)));
}

// Shows the new pick in the picked-names box, which grows with the picks and then
// scrolls.
void show_pick(int picked, const std::string& name) {
  set_scheme_color("RED");
  if (picked == 1) {
    clear_region(3, 29, 5, 50);
    draw_single_frame(3, 29, 5, 50);
  } else if (picked <= kBoxGrowsTo) {
    draw_single_frame(3, 29, 4 + picked, 50);
  }
  set_scheme_color("WHITE");
  if (picked <= kBoxGrowsTo) {
    say(3 + picked, 30, PAD(name, 20));
    return;
  }
  SCROLL(4, 30, 21, 49, 1);
  say(21, 30, PAD(name, 20));
}

}  // namespace

int FACHOICE(int mode, int item, int /*row*/) {
  ProcFrame frame("FACHOICE");
  if (mode <= kAchoiceBottom) return kAchoiceContinue;
  const int key = LASTKEY();
  const int picked = number_var("NUM", 0);
  if (key == kEsc) {
    if (picked > 0) produce_listing();
    return kAchoiceAbort;
  }
  if (key != kEnter) return kAchoiceContinue;
  Value& flag = element("ARRTEMP3", item);
  if (flag.is_logical() && !flag.boolean()) {
    TONE(212, 0.1);
    TONE(722, 0.1);
    TONE(1212, 0.1);
    return kAchoiceGoto;
  }
  const int now = picked + 1;
  memvars().assign("NUM", Value::number(now));
  const Value& text = element("ARRTEMP1", item);
  const std::string name = text.is_text() ? text.text() : std::string();
  element("ARRTEMP2", now) = Value::character(name);
  flag = Value::logical(false);
  element("ARRTEMP3", 1) = Value::logical(false);
  if (item == 1) KEYBOARD(std::string(1, static_cast<char>(kEsc)));
  show_pick(now, name);
  return kAchoiceGoto;
}

void PROCLIST() {
  ProcFrame frame("PROCLIST");
  declare_form_variables();
  frame_box({16, 10, 19, 74}, "BLUE");
  set_scheme_color("WHITE");
  const bool named = read_table_name(17, 12);
  const std::string name = table_in_data_dir(false);
  if (!named || !usable_table(name)) return;
  workareas().select(1);
  if (!USE_NET(name, false, 3)) {
    if (neterr()) table_in_use_message("Someone in the file: " + name + ".DBF !!!", true);
    return;
  }
  WorkArea& area = workareas().current();
  if (file_exists(name + indexext())) set_index(name + indexext());
  const int count = area.fcount();
  show_field_strip(area);
  frame_box({12, 24, 15, 78}, "WHITE");
  settings().cursor = true;
  memvars().assign("FILTER", Value::character(blanks(kFilterWidth)));
  set_scheme_color("GREEN");
  say(14, 25, " EG:  ID = \"SAM0909\" .AND. RETAIL > 10000");
  set_scheme_color("CYAN");
  say_and_place(13, 25, " Enter Filter: ", "FILTER", "@S22", "FILT(dummy)");
  read_form();
  discard_fields();
  if (LASTKEY() == kEsc) {
    area.close();
    return;
  }
  const int items = count + 2;
  Value listed = Value::array(static_cast<size_t>(items));
  Value flags = Value::array(static_cast<size_t>(items));
  (*listed.arr())[0] = Value::character(all_item());
  (*listed.arr())[1] = Value::character("RECNO()");
  for (int i = 1; i <= count; ++i) (*listed.arr())[static_cast<size_t>(i + 1)] = Value::character(area.field_name(i));
  for (Value& f : *flags.arr()) f = Value::logical(true);
  memvars().assign("ARRTEMP1", listed);
  memvars().assign("ARRTEMP3", flags);
  memvars().assign("ARRTEMP2", Value::array(static_cast<size_t>(items)));
  memvars().assign("NUM", Value::number(0));
  const int h = std::min(items, kMostShown);
  frame_box({1, 3, 7 + h, 21}, "BLUE");
  const std::string separator = "\xC3" + std::string(17, '\xC4') + "\xB4";
  say(4, 3, separator);
  say(5 + h, 3, separator);
  set_scheme_color("WHITE");
  say(2, 4, " PICK THE FIELDS ");
  say(3, 4, " YOU WANT LISTED ");
  set_scheme_color("YELLOW");
  say(6 + h, 4, "PRESS Esc TO EXIT");
  set_scheme_color("CYAN");
  bind_help_key();
  ACHOICE(5, 4, 4 + h, 20, listed, flags, "FACHOICE", 0, 0);
  set_scheme_color("WHITE");
  workareas().select(1);
  if (workareas().current().used()) {
    set_filter("");
    workareas().current().close();
  }
}

ZIRM_PROCEDURE(PROCLIST, PROCLIST_proc);
ZIRM_PROCEDURE(FACHOICE, FACHOICE_proc);

}  // namespace zirm
