// Expression strings and text substitution: the small interface the rest of the program
// uses to turn text into values (validation clauses, selectable flags, browse columns,
// conditions, index and sort keys, field names held in variables).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/value.h"

namespace zirm {

// Replaces every "&name" whose variable holds character text by that text (the "." right
// after the name is consumed; the inserted text is scanned again).
std::string substitute(std::string_view text);

// Compiles (cached by text) and evaluates one expression. Failures are reported through
// the error procedures; `purpose` ("filter", "VALID", "index key", "LOCATE" ...) is added
// to their description when given.
Value evaluate(std::string_view text, std::string_view purpose = {});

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

 private:
  enum class Kind { Variable, Field, Element };
  Kind kind_ = Kind::Variable;
  std::string name_;
  std::string alias_;       // field in another area, "" for the current one
  std::string element_of_;  // array variable for Element
  std::vector<size_t> subscripts_;
};

}  // namespace zirm
