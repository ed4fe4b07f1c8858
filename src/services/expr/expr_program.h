// The compiled form of an expression string, shared by the compiler, the evaluator and
// the built-in functions. Nothing outside the expression service includes this header
// but the field access the data floor installs (FieldAccess below).
//
// A program is a tree of nodes kept in one vector (children are indexes into it), so a
// compiled expression is a handful of allocations however often it is evaluated. The
// compiler bounds the tree's depth, which bounds every recursion over it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/core/errors.h"
#include "services/core/value.h"

namespace zirm::expr {

// The deepest tree the compiler accepts; deeper input is an expression error.
inline constexpr int kMaxDepth = 200;
// The longest text any operation may produce (the runtime's string limit).
inline constexpr size_t kMaxString = 65535;

enum class Op : uint8_t {
  Const,       // constants[aux]
  Name,        // names[aux]: field of the current area, else memory variable
  AliasField,  // names[aux]: field of the area the alias names
  Memvar,      // names[aux]: memory variable only ("M->NAME")
  Builtin,     // built-in function aux, arguments args[first_arg .. first_arg+argc)
  Procedure,   // registered procedure proc_names[aux], arguments as Builtin
  Iif,         // IIF(a, b, c) with only the chosen branch evaluated
  Subscript,   // a[b]
  Neg,
  Pos,
  Power,
  Mul,
  Div,
  Mod,
  Add,
  Sub,
  Eq,
  ExactEq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  Contains,
  Not,
  And,
  Or,
};

struct Node {
  Op op = Op::Const;
  int32_t a = -1;  // first operand
  int32_t b = -1;  // second operand
  int32_t c = -1;  // third operand (IIF)
  int32_t aux = 0;
  int32_t first_arg = 0;
  int32_t argc = 0;
};

// Where a name was last found as a field: the area, the table open there and the field's
// index. The evaluator checks the table and the field name before using the index, so a
// table opened or closed in between only costs one fresh lookup.
struct FieldCache {
  const void* area = nullptr;
  const void* table = nullptr;
  int index = -1;
};

struct NameSlot {
  std::string alias;  // upper case; "" for a plain name
  std::string name;   // upper case, 10 significant characters
  mutable FieldCache cache;
};

struct Program {
  std::vector<Node> nodes;
  std::vector<int32_t> args;
  std::vector<Value> constants;
  std::vector<NameSlot> names;
  std::vector<std::string> proc_names;
  int32_t root = -1;
  // Compiled from a user's text (UserTextScope): its calls reach only the procedures
  // user_callable() names, and it is evaluated as a user's text.
  bool user_text = false;
};

// Compiles a text; throws CompileError for text that is not one valid expression.
struct CompileError {
  std::string reason;
};
Program compile_program(std::string_view text);

// Built-in functions. A built-in receives its evaluated arguments (argc of them, within
// the function's bounds, checked by the compiler).
using BuiltinFn = Value (*)(Value* args, int argc);
struct Builtin {
  const char* name;
  int min_args;
  int max_args;
  BuiltinFn fn;
};
// The index of a built-in by its (upper-case) name, or -1. IIF and IF are compiled to
// Op::Iif and are not in this table.
int find_builtin(std::string_view name);
const Builtin& builtin_at(int index);

// The work areas as the evaluator reaches them. The expression service knows no tables:
// the data floor installs this access when the program starts (its expr_fields.cpp),
// with the built-ins that read the work areas. Until it is installed every name is a
// memory variable, no alias names an area and those built-ins are unknown.
struct FieldAccess {
  // Reads a field of the current area; false when it has no field of that name.
  bool (*read_plain_field)(const NameSlot& slot, Value& out);
  Value (*read_alias_field)(const NameSlot& slot);
  // Whether the current area has a field of that name, and reading and writing through
  // a reference.
  bool (*current_area_has_field)(std::string_view name);
  int (*area_number_of)(std::string_view alias);
  Value (*read_field_in)(int area, std::string_view name);
  void (*write_field_in)(int area, std::string_view name, const Value& v);
  int (*current_area_number)();
  // The built-ins that read the work areas.
  const std::vector<Builtin>& (*builtins)();
};

// Installs the access; returns true so that it can initialise a static at namespace
// scope.
bool install_field_access(const FieldAccess& access);
const FieldAccess& field_access();

inline bool read_plain_field(const NameSlot& slot, Value& out) { return field_access().read_plain_field(slot, out); }
inline Value read_alias_field(const NameSlot& slot) { return field_access().read_alias_field(slot); }
inline bool current_area_has_field(std::string_view name) { return field_access().current_area_has_field(name); }
inline int area_number_of(std::string_view alias) { return field_access().area_number_of(alias); }
inline Value read_field_in(int area, std::string_view name) { return field_access().read_field_in(area, name); }
inline void write_field_in(int area, std::string_view name, const Value& v) {
  field_access().write_field_in(area, name, v);
}
inline int current_area_number() { return field_access().current_area_number(); }

// Failures inside the expression service. fail() reports the error (with the purpose of
// the running evaluation) and does not return; zero_divide() answers the substitute.
[[noreturn]] void fail(ErrorKind kind, std::string model = {}, std::vector<Value> operands = {},
                       std::string name = {});
Value zero_divide(const char* model, const Value& left, const Value& right);

// Type checks for the built-ins: raise "type mismatch" naming the function.
const Value& need_text(const Value& v, const char* fn);
double need_number(const Value& v, const char* fn);
int32_t need_date(const Value& v, const char* fn);
// A number argument converted to an int, clamped to a sane range.
int need_int(const Value& v, const char* fn);
// A text result, refused beyond the string limit.
Value text_result(std::string s);

// Numbers computed by the evaluator: width unknown, the given decimals.
inline Value num(double v, int decimals = 0) { return Value::number(v, Value::kUnknownWidth, decimals); }

}  // namespace zirm::expr
