// The evaluator of compiled expressions, the cache of compiled texts, TYPE() and
// references.
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "services/core/memvars.h"
#include "services/core/procedures.h"
#include "base/runtime_state.h"
#include "services/core/settings.h"
#include "services/expr/expr.h"
#include "services/expr/expr_program.h"

namespace zirm {

namespace expr {

namespace {

// How deeply evaluations may nest through procedures and TYPE() calls that evaluate
// strings again (a variable holding "TYPE(X)" evaluated through TYPE(X)).
constexpr int kMaxNesting = 32;
// The most compiled texts kept; the cache starts afresh beyond it.
constexpr size_t kCacheLimit = 1024;
// Built-ins take at most this many arguments.
constexpr int kMaxBuiltinArgs = 4;

// The depth of the evaluations in progress.
int g_nesting = 0;

// One evaluation in progress: bounds the nesting and marks its purpose for the failures
// reported meanwhile.
class NestingGuard {
 public:
  // The member initializer calls enter() before purpose_ is built, so the depth check comes first.
  // If it raises, the constructor never finishes and the destructor does not decrement g_nesting.
  explicit NestingGuard(std::string_view purpose) : purpose_(enter(purpose)) {}
  ~NestingGuard() { --g_nesting; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

 private:
  // At kMaxNesting (32) evaluations in progress, another one raises the expression error instead
  // of entering.
  static std::string_view enter(std::string_view purpose) {
    if (g_nesting >= kMaxNesting) fail(ErrorKind::ExpressionError, "&");
    ++g_nesting;
    return purpose;
  }
  // The purpose stays attached to error reports for as long as this guard lives.
  ErrorPurposeScope purpose_;
};

// Text comparison. Exact: the shorter text counts as padded with blanks. Not exact: the
// comparison runs over the right-hand text's length, so a right-hand text that is a
// prefix of the left-hand one (or empty) compares equal, and a shorter left-hand text is
// below a right-hand text it begins.
int compare_text(std::string_view a, std::string_view b, bool exact) {
  if (!exact && a.size() >= b.size()) a = a.substr(0, b.size());
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  if (!exact) return -1;  // a is a proper prefix of b
  const std::string_view longer = a.size() > b.size() ? a : b;
  for (size_t i = n; i < longer.size(); ++i) {
    const auto c = static_cast<unsigned char>(longer[i]);
    if (c != ' ') {
      const int sign = c < ' ' ? -1 : 1;
      return a.size() > b.size() ? sign : -sign;
    }
  }
  return 0;
}

// These are the patterns shown in error reports, where _1, _2 and _3 stand for the operands.
const char* model_of(Op op) {
  switch (op) {
    case Op::Neg: return "-_1";
    case Op::Pos: return "+_1";
    case Op::Power: return "_1 ^ _2";
    case Op::Mul: return "_1 * _2";
    case Op::Div: return "_1 / _2";
    case Op::Mod: return "_1 % _2";
    case Op::Add: return "_1 + _2";
    case Op::Sub: return "_1 - _2";
    case Op::Eq: return "_1 = _2";
    case Op::ExactEq: return "_1 == _2";
    case Op::Ne: return "_1 <> _2";
    case Op::Lt: return "_1 < _2";
    case Op::Gt: return "_1 > _2";
    case Op::Le: return "_1 <= _2";
    case Op::Ge: return "_1 >= _2";
    case Op::Contains: return "_1 $ _2";
    case Op::Not: return ".NOT._1";
    case Op::And: return "_1 .AND. _2";
    case Op::Or: return "_1 .OR. _2";
    case Op::Iif: return "IIF(_1, _2, _3)";
    case Op::Subscript: return "_1[_2]";
    default: return "_1";
  }
}

// When b is undefined it is left out, so errors from unary operators list a single operand.
[[noreturn]] void mismatch(Op op, const Value& a, const Value& b = Value()) {
  std::vector<Value> operands{a};
  if (!b.is_undefined()) operands.push_back(b);
  fail(ErrorKind::TypeMismatch, model_of(op), std::move(operands));
}

// The last day a date can hold (31 December 9999).
constexpr int32_t kLastJulian = 5373484;

// An empty date (julian 0 or less) stays empty. Days are truncated toward zero, so +1.9 adds 1 and
// -1.9 subtracts 1. A result outside 1..kLastJulian becomes the empty date, and the bounds keep
// the int32_t cast in range.
Value date_plus(const Value& d, double days) {
  if (d.julian() <= 0 || !std::isfinite(days) || std::fabs(days) > kLastJulian) return Value::date(0);
  const double j = d.julian() + std::trunc(days);
  if (j <= 0 || j > kLastJulian) return Value::date(0);
  return Value::date(static_cast<int32_t>(j));
}

// Numbers keep the larger of the two decimal counts: 1.5 + 2.25 gives 3.75 with 2 decimals. Joined
// text may not exceed kMaxString. A date and a number can be added in either order.
Value add(const Value& a, const Value& b) {
  if (a.is_number() && b.is_number()) return num(a.num() + b.num(), std::max(a.decimals(), b.decimals()));
  if (a.is_text() && b.is_text()) {
    if (a.text().size() + b.text().size() > kMaxString) fail(ErrorKind::ExpressionError, "_1 + _2");
    std::string s;
    s.reserve(a.text().size() + b.text().size());
    s += a.text();
    s += b.text();
    return Value::character(std::move(s));
  }
  if (a.is_date() && b.is_number()) return date_plus(a, b.num());
  if (a.is_number() && b.is_date()) return date_plus(b, a.num());
  mismatch(Op::Add, a, b);
}

// "AB  " - "CD" gives "ABCD  ". Subtracting two dates gives the number of days between them. A
// number minus a date is a type mismatch.
Value subtract(const Value& a, const Value& b) {
  if (a.is_number() && b.is_number()) return num(a.num() - b.num(), std::max(a.decimals(), b.decimals()));
  if (a.is_text() && b.is_text()) {
    // The left text's trailing blanks move to the end of the result.
    if (a.text().size() + b.text().size() > kMaxString) fail(ErrorKind::ExpressionError, "_1 - _2");
    std::string s = rtrim(a.text());
    const size_t blanks = a.text().size() - s.size();
    s += b.text();
    s.append(blanks, ' ');
    return Value::character(std::move(s));
  }
  if (a.is_date() && b.is_number()) return date_plus(a, -b.num());
  if (a.is_date() && b.is_date()) return num(static_cast<double>(a.julian()) - b.julian());
  mismatch(Op::Sub, a, b);
}

// Mul adds the decimal counts, capped at 9: 1.5 * 2.25 has 3 decimals. Div has at least 2
// decimals: 7 / 2 gives 3.5 with 2. Mod uses fmod, whose sign follows the dividend: -7 % 3 gives
// -1. For Power, whole operands with a whole, non-negative result give 0 decimals (2^10 is 1024);
// otherwise 2 (2^-1 is 0.5). A zero divisor returns whatever the error handler in zero_divide
// hands back.
Value arithmetic(Op op, const Value& a, const Value& b) {
  if (!a.is_number() || !b.is_number()) mismatch(op, a, b);
  const double x = a.num();
  const double y = b.num();
  switch (op) {
    case Op::Mul: return num(x * y, std::min(a.decimals() + b.decimals(), 9));
    case Op::Div:
      if (y == 0) return zero_divide(model_of(op), a, b);
      return num(x / y, std::max(2, a.decimals()));
    case Op::Mod:
      if (y == 0) return zero_divide(model_of(op), a, b);
      return num(std::fmod(x, y), std::max(a.decimals(), b.decimals()));
    default: {
      const double r = std::pow(x, y);
      const bool whole = a.decimals() == 0 && b.decimals() == 0 && y >= 0 && r == std::trunc(r);
      return num(r, whole ? 0 : 2);
    }
  }
}

// Three-way comparison of two values of one kind; raises the type mismatch otherwise.
int compare(Op op, const Value& a, const Value& b, bool exact) {
  if (a.is_text() && b.is_text()) return compare_text(a.text(), b.text(), exact);
  if (a.is_number() && b.is_number()) return a.num() < b.num() ? -1 : a.num() > b.num() ? 1 : 0;
  if (a.is_date() && b.is_date()) return a.julian() < b.julian() ? -1 : a.julian() > b.julian() ? 1 : 0;
  if (a.is_logical() && b.is_logical()) return static_cast<int>(a.boolean()) - static_cast<int>(b.boolean());
  mismatch(op, a, b);
}

// "$" is true when the left text occurs in the right one, and an empty left text is never
// contained: "" $ "ABC" is .F. Every other relation is exact for "==", or for any comparison when
// the exact setting is on.
bool relation(Op op, const Value& a, const Value& b) {
  if (op == Op::Contains) {
    if (!a.is_text() || !b.is_text()) mismatch(op, a, b);
    return !a.text().empty() && b.text().find(a.text()) != std::string::npos;
  }
  const bool exact = op == Op::ExactEq || settings().exact;
  const int c = compare(op, a, b, exact);
  switch (op) {
    case Op::Eq:
    case Op::ExactEq: return c == 0;
    case Op::Ne: return c != 0;
    case Op::Lt: return c < 0;
    case Op::Gt: return c > 0;
    case Op::Le: return c <= 0;
    default: return c >= 0;
  }
}

// This relies on Op declaring the comparisons in one run, from Eq to Contains.
bool is_relation(Op op) { return op >= Op::Eq && op <= Op::Contains; }

// The procedure a call of a program reaches: none when a user's expression names one it
// may not call, as for a name that no procedure has.
const Procedure* callable_procedure(const Program& p, const std::string& name) {
  if (p.user_text && !user_callable(name)) return nullptr;
  return find_procedure(name);
}

// Evaluates one node by recursing into its children. It holds only a reference to the Program, so
// building one for each evaluation is cheap.
class Evaluator {
 public:
  explicit Evaluator(const Program& p) : p_(p) {}

  Value eval(int32_t i) const {
    const Node& n = p_.nodes[static_cast<size_t>(i)];
    switch (n.op) {
      case Op::Const: return p_.constants[static_cast<size_t>(n.aux)];
      case Op::Name: return name(p_.names[static_cast<size_t>(n.aux)]);
      case Op::AliasField: return read_alias_field(p_.names[static_cast<size_t>(n.aux)]);
      case Op::Memvar: return memvar(p_.names[static_cast<size_t>(n.aux)].name);
      case Op::Builtin: return builtin(n);
      case Op::Procedure: return procedure(n);
      case Op::Iif: return iif(n);
      case Op::Subscript: return subscript(n);
      case Op::Neg:
      case Op::Pos: return sign(n);
      case Op::Not:
      case Op::And:
      case Op::Or: return Value::logical(truth(i, n.op));
      default: return binary(n);
    }
  }

 private:
  // An operand without copying it when it is a constant.
  const Value& operand(int32_t i, Value& tmp) const {
    const Node& n = p_.nodes[static_cast<size_t>(i)];
    if (n.op == Op::Const) return p_.constants[static_cast<size_t>(n.aux)];
    tmp = eval(i);
    return tmp;
  }

  // Both operands are evaluated, the left one first, before the operator is applied. The logical
  // operators never come here; they go through truth().
  Value binary(const Node& n) const {
    Value ta;
    Value tb;
    const Value& a = operand(n.a, ta);
    const Value& b = operand(n.b, tb);
    switch (n.op) {
      case Op::Add: return add(a, b);
      case Op::Sub: return subtract(a, b);
      case Op::Power:
      case Op::Mul:
      case Op::Div:
      case Op::Mod: return arithmetic(n.op, a, b);
      default: return Value::logical(relation(n.op, a, b));
    }
  }

  // Evaluates a node whose value must be logical (operands of .AND., .OR., .NOT. and the
  // condition of IIF) without building values for the relations and logical operators
  // in between. `context` names the operator for a type mismatch.
  bool truth(int32_t i, Op context) const {
    const Node& n = p_.nodes[static_cast<size_t>(i)];
    switch (n.op) {
      case Op::And: return truth(n.a, Op::And) && truth(n.b, Op::And);
      case Op::Or: return truth(n.a, Op::Or) || truth(n.b, Op::Or);
      case Op::Not: return !truth(n.a, Op::Not);
      default: break;
    }
    if (is_relation(n.op)) {
      Value ta;
      Value tb;
      return relation(n.op, operand(n.a, ta), operand(n.b, tb));
    }
    Value tmp;
    const Value& v = operand(i, tmp);
    if (!v.is_logical()) mismatch(context, v);
    return v.boolean();
  }

  // A field of the current work area is tried first, so it hides a memory variable of the same
  // name. "M->" reaches the variable.
  Value name(const NameSlot& slot) const {
    Value out;
    if (read_plain_field(slot, out)) return out;
    return memvar(slot.name);
  }

  static Value memvar(const std::string& name) {
    const Value* v = memvars().find(name);
    if (v == nullptr) fail(ErrorKind::UndefinedIdentifier, "_1", {}, name);
    return *v;
  }

  // Argument counts were checked against each built-in's minimum and maximum at compile time. This
  // needs every built-in's max_args to be at most kMaxBuiltinArgs. Slots beyond argc stay as
  // default Values.
  Value builtin(const Node& n) const {
    std::array<Value, kMaxBuiltinArgs> argv;
    for (int32_t k = 0; k < n.argc; ++k) argv[static_cast<size_t>(k)] = eval(p_.args[static_cast<size_t>(n.first_arg + k)]);
    return builtin_at(n.aux).fn(argv.data(), n.argc);
  }

  // The procedure is looked up at every call, so one registered after compiling is still found.
  // Its arguments are evaluated left to right only after the lookup succeeds.
  Value procedure(const Node& n) const {
    const std::string& proc_name = p_.proc_names[static_cast<size_t>(n.aux)];
    const Procedure* proc = callable_procedure(p_, proc_name);
    if (proc == nullptr) fail(ErrorKind::MissingExternal, "_1", {}, proc_name);
    std::vector<Value> args;
    args.reserve(static_cast<size_t>(n.argc));
    for (int32_t k = 0; k < n.argc; ++k) args.push_back(eval(p_.args[static_cast<size_t>(n.first_arg + k)]));
    // The procedure may replace the registry entry it runs from; call a copy.
    const Procedure call = *proc;
    return call(args);
  }

  // Only the branch that is chosen gets evaluated.
  Value iif(const Node& n) const { return eval(truth(n.a, Op::Iif) ? n.b : n.c); }

  // The index is truncated, so a[2.9] reads element 2. An index of 0, one past the size, or NaN
  // fails the range check.
  Value subscript(const Node& n) const {
    const Value base = eval(n.a);
    const Value index = eval(n.b);
    if (!base.is_array()) fail(ErrorKind::NotAnArray, "_1[_2]", {base, index}, subscripted_name(n.a));
    if (!index.is_number()) mismatch(Op::Subscript, base, index);
    const double k = std::trunc(index.num());
    if (!(k >= 1 && k <= static_cast<double>(base.arr()->size()))) {
      fail(ErrorKind::SubscriptRange, "_1[_2]", {base, index});
    }
    return (*base.arr())[static_cast<size_t>(k) - 1];
  }

  // The name of a subscripted variable, for the error screens ("" for an expression).
  std::string subscripted_name(int32_t i) const {
    const Node& n = p_.nodes[static_cast<size_t>(i)];
    if (n.op == Op::Name || n.op == Op::Memvar) return p_.names[static_cast<size_t>(n.aux)].name;
    return "";
  }

  // Unary minus keeps the operand's decimal count.
  Value sign(const Node& n) const {
    const Value v = eval(n.a);
    if (!v.is_number()) mismatch(n.op, v);
    if (n.op == Op::Pos) return v;
    return num(-v.num(), v.decimals());
  }

  const Program& p_;
};

using Cache = std::unordered_map<std::string, ExpressionPtr>;
// The map is created on first use and lives as long as the program.
Cache& cache() {
  static Cache c;
  return c;
}

// A user's text and the program's own compile apart: the same text may call a procedure
// in one and not in the other.
Cache& user_cache() {
  static Cache c;
  return c;
}

// The key is the text after substitution. When the map reaches kCacheLimit it is emptied
// completely. Handles already given out stay valid through the shared_ptr. A CompileError
// propagates before anything is inserted.
ExpressionPtr lookup_or_compile(const std::string& text) {
  const bool user = in_user_text();
  Cache& c = user ? user_cache() : cache();
  auto it = c.find(text);
  if (it != c.end()) return it->second;
  auto program = std::make_unique<Program>(compile_program(text));
  program->user_text = user;
  auto compiled = std::make_shared<const CompiledExpression>(text, std::move(program));
  if (c.size() >= kCacheLimit) c.clear();
  c.emplace(text, compiled);
  return compiled;
}


std::string substituted(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  return substitute(text);
}

// Thrown by the error handler TYPE() installs, so that no error reaches the screens.
struct TypeProbeFailure {
  ErrorKind kind;
};

// An undefined name gives "U", a missing procedure gives "UI", and every other kind gives "UE".
const char* type_for_failure(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::UndefinedIdentifier: return "U";
    case ErrorKind::MissingExternal: return "UI";
    default: return "UE";
  }
}

bool is_blank(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

}  // namespace

void fail(ErrorKind kind, std::string model, std::vector<Value> operands, std::string name) {
  ErrorInfo info;
  info.kind = kind;
  info.model = std::move(model);
  info.operands = std::move(operands);
  info.name = std::move(name);
  raise_error(std::move(info));
}

// report_error returns the handler's value, and that value becomes the operation's result, so
// evaluation can continue after a zero divide.
Value zero_divide(const char* model, const Value& left, const Value& right) {
  ErrorInfo info;
  info.kind = ErrorKind::ZeroDivide;
  info.model = model;
  info.operands = {left, right};
  return report_error(std::move(info));
}

// The error pattern is made from the function name, for example "LEFT()" with the offending value
// as its operand.
const Value& need_text(const Value& v, const char* fn) {
  if (!v.is_text()) fail(ErrorKind::TypeMismatch, std::string(fn) + "()", {v});
  return v;
}

double need_number(const Value& v, const char* fn) {
  if (!v.is_number()) fail(ErrorKind::TypeMismatch, std::string(fn) + "()", {v});
  return v.num();
}

int32_t need_date(const Value& v, const char* fn) {
  if (!v.is_date()) fail(ErrorKind::TypeMismatch, std::string(fn) + "()", {v});
  return v.julian();
}

// The value is clamped to ±1e9 before truncating, so huge values and NaN never overflow the int
// cast. NaN gives -1000000000, 3.7 gives 3 and -3.7 gives -3.
int need_int(const Value& v, const char* fn) {
  const double d = need_number(v, fn);
  if (!(d > -1e9)) return -1000000000;
  if (!(d < 1e9)) return 1000000000;
  return static_cast<int>(std::trunc(d));
}

Value text_result(std::string s) {
  if (s.size() > kMaxString) fail(ErrorKind::ExpressionError, "string too long");
  return Value::character(std::move(s));
}

}  // namespace expr

CompiledExpression::CompiledExpression(std::string text, std::unique_ptr<expr::Program> program)
    : text_(std::move(text)), program_(std::move(program)) {}

CompiledExpression::~CompiledExpression() = default;

// The nesting guard is entered before the user scope, so the user scope ends first when evaluation
// finishes or raises.
Value CompiledExpression::evaluate(std::string_view purpose) const {
  expr::NestingGuard guard(purpose);
  // Text a user's expression makes while it runs (TYPE() of a string) is the user's too.
  std::optional<UserTextScope> user;
  if (program_->user_text) user.emplace();
  return expr::Evaluator(*program_).eval(program_->root);
}

// Errors from substitution propagate as they are. A compile failure becomes the expression error
// with the source text as its operand, and the guard attaches the purpose to that report.
ExpressionPtr compile_expression(std::string_view text, std::string_view purpose) {
  const std::string source = expr::substituted(text);
  try {
    return expr::lookup_or_compile(source);
  } catch (const expr::CompileError&) {
    expr::NestingGuard guard(purpose);
    expr::fail(ErrorKind::ExpressionError, "&", {Value::character(source)});
  }
}

void clear_expression_cache() {
  expr::cache().clear();
  expr::user_cache().clear();
}

Value evaluate(std::string_view text, std::string_view purpose) {
  return compile_expression(text, purpose)->evaluate(purpose);
}

// Each stage answers without raising. Past the nesting limit, the result is "UE". A blank text
// gives "U". A text that does not compile gives "UE". Any procedure that cannot be called gives
// "UI" before anything runs. After that, a temporary handler turns every error except a zero
// divide into TypeProbeFailure, so "1/0" still reports the type of the value the default handler
// returns.
std::string type_of(std::string_view text) {
  using namespace expr;
  if (g_nesting >= kMaxNesting) return "UE";
  std::string source;
  ExpressionPtr compiled;
  try {
    source = substituted(text);
    if (is_blank(source)) return "U";
    compiled = lookup_or_compile(source);
  } catch (const CompileError&) {
    return "UE";
  } catch (const RuntimeError& e) {
    return type_for_failure(e.kind());
  }
  for (const std::string& name : compiled->program().proc_names) {
    if (callable_procedure(compiled->program(), name) == nullptr) return "UI";
  }
  ErrorHandler previous = set_error_handler([](const ErrorInfo& info) -> Value {
    if (info.kind == ErrorKind::ZeroDivide) return error_default_handler(info);
    throw TypeProbeFailure{info.kind};
  });
  // The destructor puts the previous handler back on every exit from the function, including
  // exceptions.
  struct Restore {
    ErrorHandler& h;
    ~Restore() { set_error_handler(std::move(h)); }
  } restore{previous};
  try {
    const Value v = compiled->evaluate();
    return std::string(1, v.type_letter());
  } catch (const TypeProbeFailure& f) {
    return type_for_failure(f.kind);
  } catch (const RuntimeError& e) {
    return type_for_failure(e.kind());
  }
}

// References ---------------------------------------------------------------------------

namespace {

// The value at the subscripts of an array variable; raises as an evaluation would.
Value* element_at(const std::string& var, const std::vector<size_t>& subscripts) {
  Value* v = memvars().find(var);
  if (v == nullptr) expr::fail(ErrorKind::UndefinedIdentifier, "_1", {}, var);
  for (size_t k : subscripts) {
    if (!v->is_array()) expr::fail(ErrorKind::NotAnArray, "_1[_2]", {*v, expr::num(static_cast<double>(k))}, var);
    if (k < 1 || k > v->arr()->size()) {
      expr::fail(ErrorKind::SubscriptRange, "_1[_2]", {*v, expr::num(static_cast<double>(k))});
    }
    v = &(*v->arr())[k - 1];
  }
  return v;
}

}  // namespace

// Subscripts are evaluated once, here, and stored. For "A[2,3]" the tree is Subscript(Subscript(A,
// 2), 3), so the walk collects 3 and then 2, and the list is reversed to [2, 3]. An index outside
// 1..1e9 is stored as 0 and raises only in get() or set().
Reference::Reference(std::string_view text) {
  using namespace expr;
  const ExpressionPtr compiled = compile_expression(text);
  NestingGuard guard("");
  const Program& p = compiled->program();
  // Walk down the subscripts to the named variable, evaluating each index once.
  int32_t i = p.root;
  std::vector<size_t> reversed;
  while (p.nodes[static_cast<size_t>(i)].op == Op::Subscript) {
    const Node& n = p.nodes[static_cast<size_t>(i)];
    const Value index = Evaluator(p).eval(n.b);
    if (!index.is_number()) fail(ErrorKind::TypeMismatch, "_1[_2]", {index});
    const double k = std::trunc(index.num());
    reversed.push_back(k >= 1 && k < 1e9 ? static_cast<size_t>(k) : 0);
    i = n.a;
  }
  const Node& base = p.nodes[static_cast<size_t>(i)];
  // After the subscripts, the root must be a name. "A+1", for example, raises the expression
  // error.
  if (base.op != Op::Name && base.op != Op::AliasField && base.op != Op::Memvar) {
    fail(ErrorKind::ExpressionError, "&", {Value::character(compiled->text())});
  }
  const NameSlot& slot = p.names[static_cast<size_t>(base.aux)];
  name_ = slot.name;
  if (!reversed.empty()) {
    if (base.op == Op::AliasField) fail(ErrorKind::NotAnArray, "_1", {}, slot.alias + "->" + slot.name);
    kind_ = Kind::Element;
    element_of_ = slot.name;
    subscripts_.assign(reversed.rbegin(), reversed.rend());
    return;
  }
  // The alias is resolved to a work area now. Area 0 means the alias is unknown.
  if (base.op == Op::AliasField) {
    area_ = area_number_of(slot.alias);
    if (area_ == 0) fail(ErrorKind::UndefinedIdentifier, "_1", {}, slot.alias + "->" + slot.name);
    kind_ = Kind::Field;
    alias_ = slot.alias;
    name_ = slot.alias + "->" + slot.name;
    field_ = slot.name;
    return;
  }
  // A plain name becomes a field only when the current area has that field at construction.
  // Otherwise it stays a variable, including an undefined one, which set() then creates. "M->X"
  // stays a variable named "X".
  if (base.op == Op::Name && current_area_has_field(slot.name)) {
    kind_ = Kind::Field;
    area_ = current_area_number();
    field_ = slot.name;
  }
}

Value Reference::get() const {
  switch (kind_) {
    case Kind::Field: return expr::read_field_in(area_, field_);
    case Kind::Element: return *element_at(element_of_, subscripts_);
    case Kind::Variable: break;
  }
  const Value* v = memvars().find(name_);
  if (v == nullptr) expr::fail(ErrorKind::UndefinedIdentifier, "_1", {}, name_);
  return *v;
}

// A variable is created by assignment if it does not exist, but an element needs its array
// variable to exist already.
void Reference::set(const Value& v) const {
  switch (kind_) {
    case Kind::Field: expr::write_field_in(area_, field_, v); return;
    case Kind::Element: *element_at(element_of_, subscripts_) = v; return;
    case Kind::Variable: memvars().assign(name_, v); return;
  }
}

// The lambda empties both caches and sets the nesting depth back to zero.
ZIRM_RUNTIME_STATE(expressions, Expr, [] {
  clear_expression_cache();
  expr::g_nesting = 0;
});

}  // namespace zirm
