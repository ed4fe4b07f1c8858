// Floor services/expr/: text substitution, the expression compiler, the evaluator and the
// built-in functions. It includes services/core/ and platform/; the work areas reach it
// through the field access the data floor installs (expr_program.h).
//
// Expression strings and text substitution: the small interface the rest of the program
// uses to turn text into values (validation clauses, selectable flags, browse columns,
// conditions, index and sort keys, field names held in variables).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/core/value.h"

namespace zirm {

// Replaces every "&name" whose variable holds character text by that text (the "." right
// after the name is consumed; the inserted text is scanned again).
std::string substitute(std::string_view text);

// Compiles (cached by text) and evaluates one expression. Failures are reported through
// the error procedures; `purpose` ("filter", "VALID", "index key", "LOCATE" ...) is added
// to their description when given.
Value evaluate(std::string_view text, std::string_view purpose = {});

namespace expr {
struct Program;
}

// A compiled expression: compile once, evaluate many times (browse cells, index keys,
// filter conditions). Field names are resolved to field positions on first use in an area
// and checked cheaply afterwards, so evaluating per record allocates nothing beyond the
// values themselves.
class CompiledExpression {
 public:
  CompiledExpression(std::string text, std::unique_ptr<expr::Program> program);
  ~CompiledExpression();
  CompiledExpression(const CompiledExpression&) = delete;
  CompiledExpression& operator=(const CompiledExpression&) = delete;

  // Evaluates against the current memory variables and work areas; failures go to the
  // error procedures as for evaluate().
  Value evaluate(std::string_view purpose = {}) const;
  // The text compiled (after substitution).
  const std::string& text() const { return text_; }
  const expr::Program& program() const { return *program_; }

 private:
  std::string text_;
  std::unique_ptr<expr::Program> program_;
};

using ExpressionPtr = std::shared_ptr<const CompiledExpression>;

// Substitutes the text when it holds "&", then compiles it (cached by text). A text that
// is not one valid expression raises the expression error.
ExpressionPtr compile_expression(std::string_view text, std::string_view purpose = {});

// Empties the compiled-expression cache (tests; compiled handles stay valid).
void clear_expression_cache();

// TYPE(): "C" "N" "D" "L" "M" "A" "U" "UE" "UI". Never raises.
std::string type_of(std::string_view text);

// A string that names something assignable: a memory variable, a field (aliased or
// not), or an array element.
class Reference {
 public:
  // Resolves the text; an undefined variable name is not an error here (assignment
  // creates it), a malformed text raises the expression error.
  explicit Reference(std::string_view text);
  Value get() const;
  void set(const Value& v) const;
  // The name as READVAR() reports it (upper case; "A->NAME" keeps its alias).
  const std::string& name() const { return name_; }
  // The work area of a field's reference; 0 for a variable or an array element.
  int field_area() const { return kind_ == Kind::Field ? area_ : 0; }

 private:
  enum class Kind { Variable, Field, Element };
  Kind kind_ = Kind::Variable;
  int area_ = 0;            // work area of a Field
  std::string name_;
  std::string field_;       // field name of a Field
  std::string alias_;       // field in another area, "" for the current one
  std::string element_of_;  // array variable for Element
  std::vector<size_t> subscripts_;
};

}  // namespace zirm
