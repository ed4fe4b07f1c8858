// The expression compiler: tokenizer and precedence parser producing a Program.
//
// Levels, tightest first: alias "->"; unary "-" (and "+"); "^" "**"; "*" "/" "%";
// "+" "-"; the comparisons and "$"; ".NOT." "!"; ".AND."; ".OR.". Every binary level is
// left-associative. Function calls and subscripts bind tighter than any operator.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "services/expr/expr_program.h"

namespace zirm::expr {

namespace {

// Several spellings share one kind: "<>", "!=" and "#" all give Ne, ".T." and ".Y." give True,
// ".F." and ".N." give False, and "!" and ".NOT." both give Not.
enum class Tok : uint8_t {
  End,
  Name,
  Number,
  String,
  True,
  False,
  And,
  Or,
  Not,  // ".NOT." and "!"
  Arrow,
  LParen,
  RParen,
  LBracket,
  RBracket,
  Comma,
  Plus,
  Minus,
  Star,
  Slash,
  Percent,
  Power,  // "^" and "**"
  Eq,
  ExactEq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  Dollar,
};

// A default-constructed Token has kind End, which is what Lexer::next returns once the text is
// used up.
struct Token {
  Tok kind = Tok::End;
  std::string text;  // name (upper case, full length), string contents or number text
};

// The casts to unsigned char keep characters above 127 from reaching isalpha and isalnum as
// negative values.
bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct DotWord {
  const char* word;
  Tok kind;
};
// read_dot_word matches these without regard to case and takes the first entry in this order that
// fits, so ".and." and ".AND." give the same token.
constexpr DotWord kDotWords[] = {
    {".T.", Tok::True},  {".Y.", Tok::True},  {".F.", Tok::False},   {".N.", Tok::False},
    {".AND.", Tok::And}, {".OR.", Tok::Or},   {".NOT.", Tok::Not},
};

struct Symbol {
  const char* text;
  Tok kind;
};
// Longer symbols first, so that "**" is not read as two "*".
constexpr Symbol kSymbols[] = {
    {"->", Tok::Arrow}, {"**", Tok::Power}, {"==", Tok::ExactEq}, {"<>", Tok::Ne},
    {"!=", Tok::Ne},    {"<=", Tok::Le},    {">=", Tok::Ge},      {"=", Tok::Eq},
    {"#", Tok::Ne},     {"<", Tok::Lt},     {">", Tok::Gt},       {"$", Tok::Dollar},
    {"+", Tok::Plus},   {"-", Tok::Minus},  {"*", Tok::Star},     {"/", Tok::Slash},
    {"%", Tok::Percent}, {"^", Tok::Power}, {"!", Tok::Not},      {"(", Tok::LParen},
    {")", Tok::RParen}, {",", Tok::Comma},  {"]", Tok::RBracket},
};

// Turns the text into tokens one call at a time. It remembers whether the last token ended an
// operand, because that decides what a "[" means.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}

  // The checks run in a fixed order: name, number (a digit, or a point followed by a digit), dot
  // word, quoted string, bracket, then the symbol table. When only blanks remain, an End token
  // comes back. For example, "a[1]" gives Name, LBracket, Number, RBracket, while "[abc]" at the
  // start gives the String "abc".
  Token next() {
    skip_blanks();
    Token t;
    if (pos_ >= s_.size()) return t;
    const char c = s_[pos_];
    if (is_name_start(c)) return read_name();
    // ".5" is read as a number. A point followed by anything other than a digit goes to the dot
    // words.
    if (is_digit(c) || (c == '.' && pos_ + 1 < s_.size() && is_digit(s_[pos_ + 1]))) return read_number();
    if (c == '.') return read_dot_word();
    if (c == '"' || c == '\'') return read_string(c, c);
    if (c == '[') {
      // A bracket after an operand opens a subscript; anywhere else it quotes a string.
      if (after_operand_) {
        ++pos_;
        return mark(Tok::LBracket, {});
      }
      return read_string('[', ']');
    }
    for (const Symbol& sym : kSymbols) {
      const std::string_view st(sym.text);
      if (s_.substr(pos_, st.size()) == st) {
        pos_ += st.size();
        return mark(sym.kind, {});
      }
    }
    // Any character outside the table, such as "@" or "{", ends the compile here.
    throw CompileError{"unexpected character"};
  }

 private:
  // Only spaces and tabs are skipped. A newline or any other control character falls through to
  // the symbol loop and raises "unexpected character".
  void skip_blanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }

  // Every token goes through here so that after_operand_ always describes the last token. Because
  // ")" and "]" count as operands, "f(x)[2]" and "a[1][2]" read their brackets as subscripts.
  Token mark(Tok kind, std::string text) {
    after_operand_ = kind == Tok::Name || kind == Tok::Number || kind == Tok::String ||
                     kind == Tok::True || kind == Tok::False || kind == Tok::RParen ||
                     kind == Tok::RBracket;
    return Token{kind, std::move(text)};
  }

  // The name is upper-cased and kept at full length. The parser applies normalize_name afterwards.
  Token read_name() {
    const size_t start = pos_;
    while (pos_ < s_.size() && is_name_char(s_[pos_])) ++pos_;
    return mark(Tok::Name, upper(s_.substr(start, pos_ - start)));
  }

  // "3.14" is read whole. In "1.AND.2" the point is followed by a letter, so only "1" is taken and
  // ".AND." comes next as a dot word. "5." keeps its point, and literal_decimals then counts 0
  // decimals. No exponent part is read.
  Token read_number() {
    const size_t start = pos_;
    while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
    // A point belongs to the number unless a letter follows it (".AND.", ".OR." ...).
    if (pos_ < s_.size() && s_[pos_] == '.' &&
        !(pos_ + 1 < s_.size() && std::isalpha(static_cast<unsigned char>(s_[pos_ + 1])))) {
      ++pos_;
      while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
    }
    return mark(Tok::Number, std::string(s_.substr(start, pos_ - start)));
  }

  // Before a slice is compared it is upper-cased, and the bounds check keeps the slice inside the
  // text. An unknown word such as ".X." raises.
  Token read_dot_word() {
    for (const DotWord& w : kDotWords) {
      const std::string_view word(w.word);
      if (pos_ + word.size() <= s_.size() && upper(s_.substr(pos_, word.size())) == word) {
        pos_ += word.size();
        return mark(w.kind, {});
      }
    }
    throw CompileError{"unexpected '.'"};
  }

  // The string ends at the first closing character, with no escapes, and its contents keep their
  // case. For "[" strings the closing character is "]". The open parameter goes unused, since the
  // quote that started the string is already known from pos_.
  Token read_string(char open, char close) {
    const size_t end = s_.find(close, pos_ + 1);
    if (end == std::string_view::npos) throw CompileError{"unterminated string"};
    (void)open;
    std::string text(s_.substr(pos_ + 1, end - pos_ - 1));
    pos_ = end + 1;
    return mark(Tok::String, std::move(text));
  }

  std::string_view s_;
  size_t pos_ = 0;
  bool after_operand_ = false;
};

// Decimals of a numeric literal: the digits after its point.
int literal_decimals(std::string_view text) {
  const size_t dot = text.find('.');
  return dot == std::string_view::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

// A recursive-descent parser with one method per precedence level and a single token of lookahead
// in cur_. Nodes are appended only after their children, so every child index is below its
// parent's index.
class Parser {
 public:
  // The first token is read here so that every parse method can start by looking at cur_.
  explicit Parser(std::string_view text) : lex_(text) { advance(); }

  // Any token left over after a whole expression, as in "1 2", is an error. Parentheses add no
  // node, so for "(1)" the root is the constant node itself.
  Program parse() {
    const int32_t root = parse_or();
    if (cur_.kind != Tok::End) throw CompileError{"text after the expression"};
    prog_.root = root;
    return std::move(prog_);
  }

 private:
  // Guards the parser's own recursion (parentheses, prefix operators, arguments).
  struct Nest {
    // This counts the parser's own recursive calls, which nest by one for each "(", prefix
    // operator, subscript and argument list. The destructor undoes the count even while a
    // CompileError is propagating.
    explicit Nest(Parser& p) : p_(p) {
      if (++p_.nesting_ > kMaxDepth) throw CompileError{"expression nested too deeply"};
    }
    ~Nest() { --p_.nesting_; }
    Parser& p_;
  };

  void advance() { cur_ = lex_.next(); }

  void expect(Tok kind, const char* what) {
    if (cur_.kind != kind) throw CompileError{what};
    advance();
  }

  // depth_ runs parallel to prog_.nodes and holds the height of each node's subtree. The height is
  // taken from the children a, b and c (a negative index means there is none) and from the call
  // arguments. Left-associative chains are built in loops, not by recursion, yet their height
  // still grows: in "1+2+3" the constants have height 1, the first Add 2 and the second Add 3. A
  // long chain is therefore rejected here, which bounds the depth the recursive evaluator can
  // reach.
  int32_t add(Node n) {
    int depth = 1;
    for (int32_t child : {n.a, n.b, n.c}) {
      if (child >= 0) depth = std::max(depth, depth_[static_cast<size_t>(child)] + 1);
    }
    for (int32_t i = 0; i < n.argc; ++i) {
      const int32_t child = prog_.args[static_cast<size_t>(n.first_arg + i)];
      depth = std::max(depth, depth_[static_cast<size_t>(child)] + 1);
    }
    if (depth > kMaxDepth) throw CompileError{"expression nested too deeply"};
    prog_.nodes.push_back(n);
    depth_.push_back(depth);
    return static_cast<int32_t>(prog_.nodes.size() - 1);
  }

  int32_t binary(Op op, int32_t a, int32_t b) {
    Node n;
    n.op = op;
    n.a = a;
    n.b = b;
    return add(n);
  }

  // The loop makes the operator left-associative: "a .OR. b .OR. c" becomes Or(Or(a, b), c).
  int32_t parse_or() {
    int32_t left = parse_and();
    while (cur_.kind == Tok::Or) {
      advance();
      left = binary(Op::Or, left, parse_and());
    }
    return left;
  }

  int32_t parse_and() {
    int32_t left = parse_not();
    while (cur_.kind == Tok::And) {
      advance();
      left = binary(Op::And, left, parse_not());
    }
    return left;
  }

  // Because this recurses, ".NOT. .NOT. x" nests two Not nodes. The operand is a whole relation,
  // so "!a = b" means Not(a = b).
  int32_t parse_not() {
    if (cur_.kind != Tok::Not) return parse_relation();
    Nest guard(*this);
    advance();
    Node n;
    n.op = Op::Not;
    n.a = parse_not();
    return add(n);
  }

  // op is written only when the function returns true.
  static bool relation_op(Tok t, Op& op) {
    switch (t) {
      case Tok::Eq: op = Op::Eq; return true;
      case Tok::ExactEq: op = Op::ExactEq; return true;
      case Tok::Ne: op = Op::Ne; return true;
      case Tok::Lt: op = Op::Lt; return true;
      case Tok::Gt: op = Op::Gt; return true;
      case Tok::Le: op = Op::Le; return true;
      case Tok::Ge: op = Op::Ge; return true;
      case Tok::Dollar: op = Op::Contains; return true;
      default: return false;
    }
  }

  // Comparisons chain left to right, so "a < b < c" compares the logical result of "a < b" with c
  // when it runs.
  int32_t parse_relation() {
    int32_t left = parse_additive();
    Op op;
    while (relation_op(cur_.kind, op)) {
      advance();
      left = binary(op, left, parse_additive());
    }
    return left;
  }

  int32_t parse_additive() {
    int32_t left = parse_multiplicative();
    while (cur_.kind == Tok::Plus || cur_.kind == Tok::Minus) {
      const Op op = cur_.kind == Tok::Plus ? Op::Add : Op::Sub;
      advance();
      left = binary(op, left, parse_multiplicative());
    }
    return left;
  }

  int32_t parse_multiplicative() {
    int32_t left = parse_power();
    while (cur_.kind == Tok::Star || cur_.kind == Tok::Slash || cur_.kind == Tok::Percent) {
      const Op op = cur_.kind == Tok::Star ? Op::Mul : cur_.kind == Tok::Slash ? Op::Div : Op::Mod;
      advance();
      left = binary(op, left, parse_power());
    }
    return left;
  }

  // "2^3^2" is (2^3)^2, which is 64. The operands come from parse_unary, so "-2^2" is (-2)^2,
  // which is 4, and "2^-1" is accepted.
  int32_t parse_power() {
    int32_t left = parse_unary();
    while (cur_.kind == Tok::Power) {
      advance();
      left = binary(Op::Power, left, parse_unary());
    }
    return left;
  }

  int32_t parse_unary() {
    if (cur_.kind != Tok::Minus && cur_.kind != Tok::Plus) return parse_postfix();
    Nest guard(*this);
    const Op op = cur_.kind == Tok::Minus ? Op::Neg : Op::Pos;
    advance();
    Node n;
    n.op = op;
    n.a = parse_unary();
    return add(n);
  }

  // Only subscripts are postfix here. Calls are recognised earlier, in parse_name, when a "("
  // follows a name.
  int32_t parse_postfix() {
    int32_t node = parse_primary();
    while (cur_.kind == Tok::LBracket) {
      Nest guard(*this);
      advance();
      // "a[1, 2]" is "a[1][2]".
      for (;;) {
        // Each index is a complete expression, so "a[i + 1]" and nested conditions work inside
        // brackets.
        node = binary(Op::Subscript, node, parse_or());
        if (cur_.kind != Tok::Comma) break;
        advance();
      }
      expect(Tok::RBracket, "missing ']'");
    }
    return node;
  }

  // The value goes into the constants pool, and the node reaches it through aux.
  int32_t constant(Value v) {
    prog_.constants.push_back(std::move(v));
    Node n;
    n.op = Op::Const;
    n.aux = static_cast<int32_t>(prog_.constants.size() - 1);
    return add(n);
  }

  // Every occurrence of a name gets a slot of its own in prog_.names, even when the same name
  // appears again.
  int32_t name_node(Op op, std::string alias, const std::string& name) {
    NameSlot slot;
    slot.alias = std::move(alias);
    slot.name = normalize_name(name);
    prog_.names.push_back(std::move(slot));
    Node n;
    n.op = op;
    n.aux = static_cast<int32_t>(prog_.names.size() - 1);
    return add(n);
  }

  // A number is converted with strtod, and its decimals are counted from the literal's text. For
  // example, "2.50" becomes 2.5 with 2 decimals.
  int32_t parse_primary() {
    switch (cur_.kind) {
      case Tok::Number: {
        const double v = std::strtod(cur_.text.c_str(), nullptr);
        const int dec = literal_decimals(cur_.text);
        advance();
        return constant(num(v, dec));
      }
      case Tok::String: {
        // The text is moved out of cur_ before advance() overwrites it.
        Value v = Value::character(std::move(cur_.text));
        advance();
        return constant(std::move(v));
      }
      case Tok::True:
      case Tok::False: {
        const bool b = cur_.kind == Tok::True;
        advance();
        return constant(Value::logical(b));
      }
      // The parentheses are dropped and the inner node's index is returned, so grouping only
      // affects the shape of the tree.
      case Tok::LParen: {
        Nest guard(*this);
        advance();
        const int32_t inner = parse_or();
        expect(Tok::RParen, "missing ')'");
        return inner;
      }
      case Tok::Name: return parse_name();
      default: throw CompileError{"operand expected"};
    }
  }

  // A name followed by "(" is a call. "M->X" and "MEMVAR->X" force a memory variable. "FIELD->X"
  // compiles as a plain name, which at evaluation tries a field first and then a variable. Any
  // other alias gives an aliased field, and the alias is normalized like a name.
  int32_t parse_name() {
    std::string name = std::move(cur_.text);
    advance();
    if (cur_.kind == Tok::LParen) return parse_call(name);
    if (cur_.kind != Tok::Arrow) return name_node(Op::Name, {}, name);
    advance();
    if (cur_.kind != Tok::Name) throw CompileError{"field name expected after '->'"};
    std::string field = std::move(cur_.text);
    advance();
    const std::string alias = normalize_name(name);
    if (alias == "M" || alias == "MEMVAR") return name_node(Op::Memvar, {}, field);
    if (alias == "FIELD") return name_node(Op::Name, {}, field);
    return name_node(Op::AliasField, alias, field);
  }

  // "f()" gives no arguments. In "f(1,)" the parse_or call raises "operand expected", and a
  // missing ")" raises "missing ')'". Each argument is a full expression.
  std::vector<int32_t> parse_arguments() {
    Nest guard(*this);
    advance();  // "("
    std::vector<int32_t> args;
    if (cur_.kind == Tok::RParen) {
      advance();
      return args;
    }
    for (;;) {
      args.push_back(parse_or());
      if (cur_.kind == Tok::RParen) break;
      expect(Tok::Comma, "missing ')'");
    }
    advance();
    return args;
  }

  // The arguments are stored one after another in prog_.args, and the node refers to them through
  // first_arg and argc. Built-ins have their argument count checked here, at compile time. Any
  // other name becomes a procedure call that is resolved by name only at evaluation, so it
  // compiles even if no procedure of that name exists yet.
  int32_t parse_call(const std::string& full_name) {
    std::string name = normalize_name(full_name);
    if (name == "ISCOLOUR") name = "ISCOLOR";
    std::vector<int32_t> args = parse_arguments();
    Node n;
    n.first_arg = static_cast<int32_t>(prog_.args.size());
    n.argc = static_cast<int32_t>(args.size());
    prog_.args.insert(prog_.args.end(), args.begin(), args.end());
    if (name == "IIF" || name == "IF") {
      if (args.size() != 3) throw CompileError{"IIF takes three arguments"};
      n.op = Op::Iif;
      n.a = args[0];
      n.b = args[1];
      n.c = args[2];
      // argc is set to zero so that add() and the evaluator see the three branches only through a,
      // b and c. Their indices stay in prog_.args but are no longer read.
      n.argc = 0;
      return add(n);
    }
    const int builtin = find_builtin(name);
    if (builtin >= 0) {
      const Builtin& b = builtin_at(builtin);
      if (n.argc < b.min_args || n.argc > b.max_args) throw CompileError{"wrong argument count"};
      n.op = Op::Builtin;
      n.aux = builtin;
      return add(n);
    }
    n.op = Op::Procedure;
    prog_.proc_names.push_back(name);
    n.aux = static_cast<int32_t>(prog_.proc_names.size() - 1);
    return add(n);
  }

  Lexer lex_;
  Token cur_;
  Program prog_;
  // This holds the subtree height of each node, kept parallel to prog_.nodes by add().
  std::vector<int> depth_;
  int nesting_ = 0;
};

}  // namespace

// A fresh Parser is used for each text. Any failure leaves as a CompileError, and no partial
// Program is returned.
Program compile_program(std::string_view text) { return Parser(text).parse(); }

}  // namespace zirm::expr
