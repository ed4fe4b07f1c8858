/*
 * Tests of the expression evaluator, run through evaluate(), type_of(), substitute(),
 * compile_expression() and Reference. A test sets memory variables or settings, evaluates texts
 * and compares either a rendered "type:text" string or the ErrorKind of the RuntimeError raised.
 * expect_cases turns a raise into a failure naming the text so later cases still run, and error_of
 * does the reverse for texts that must fail. Each test starts and ends with reset_runtime_state().
 * Several tests change the exact setting or the error handler without restoring them, so they
 * depend on that reset.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "base/runtime_state.h"
#include "services/core/dates.h"
#include "services/core/errors.h"
#include "services/core/format.h"
#include "services/core/memvars.h"
#include "services/core/procedures.h"
#include "services/core/settings.h"
#include "services/expr/expr.h"

namespace zirm {
namespace {

// A value as "type letter:text" with numbers trimmed, so that a case names the type,
// the digits and the decimals it expects.
std::string render(const Value& v) {
  // Numbers go through display_text and then alltrim, so a case spells the decimals the display
  // shows: "100 / 10 / 5" renders "N:2.00", while "1.5 * 1.25" renders "N:1.875".
  switch (v.type()) {
    case ValueType::Character: return "C:" + v.text();
    case ValueType::Memo: return "M:" + v.text();
    case ValueType::Numeric: return "N:" + alltrim(display_text(v));
    // date_to_dtos writes an empty date as blanks, which is why the empty-date cases expect "D:"
    // followed by eight spaces.
    case ValueType::Date: return "D:" + date_to_dtos(v.julian());
    case ValueType::Logical: return v.boolean() ? "L:T" : "L:F";
    case ValueType::Array: return "A:" + std::to_string(v.arr()->size());
    // Undefined leaves the switch and falls through to the bare "U" below.
    case ValueType::Undefined: break;
  }
  return "U";
}

// Registers a procedure for one test and puts back whatever was registered before.
class ScopedProcedure {
 public:
  // The old procedure is copied before the new one replaces it, because register_procedure
  // overwrites the entry under the same name.
  ScopedProcedure(std::string name, Procedure proc) : name_(std::move(name)) {
    if (const Procedure* old = find_procedure(name_)) previous_ = *old;
    register_procedure(name_, std::move(proc));
  }
  // Restores the earlier procedure when there was one. Otherwise the name is unregistered, so no
  // test leaves a procedure behind for the next one.
  ~ScopedProcedure() {
    if (previous_) register_procedure(name_, previous_);
    else unregister_procedure(name_);
  }

 private:
  std::string name_;
  // Stays empty when the name had no procedure at construction, and that emptiness selects
  // unregistering in the destructor.
  Procedure previous_;
};

struct Case {
  const char* text;
  const char* want;
};

class ExprTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_runtime_state(); }
  void TearDown() override { reset_runtime_state(); }

  static void set(const char* name, Value v) { memvars().assign(name, std::move(v)); }

  // A RuntimeError is caught per case and reported with its text, so one failing case does not
  // hide the results of the rest.
  static void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      try {
        EXPECT_EQ(render(evaluate(c.text)), c.want) << c.text;
      } catch (const RuntimeError& e) {
        ADD_FAILURE() << c.text << " raised " << e.what();
      }
    }
  }

  // A text that evaluates without raising is itself a failure. RunError is then returned, so the
  // caller's comparison also fails unless it expected RunError.
  static ErrorKind error_of(const std::string& text) {
    try {
      evaluate(text);
    } catch (const RuntimeError& e) {
      return e.kind();
    }
    ADD_FAILURE() << text << " did not raise";
    return ErrorKind::RunError;
  }
};

TEST_F(ExprTest, LiteralsAndPrecedenceLevels) {
  // "-2 ^ 2" gives 4, so unary minus binds tighter than ^. "2 ^ 3 ^ 2" gives 64, that is (2^3)^2.
  // "-7 % 3" gives -1, taking the dividend's sign. "!1 = 2" is true, so ! applies to the
  // comparison's result.
  expect_cases({
      {"12", "N:12"},
      {".5 + 1", "N:1.5"},
      {"\"a'b\"", "C:a'b"},
      {"'a\"b'", "C:a\"b"},
      {"[x] + 'y'", "C:xy"},
      {".T.", "L:T"},
      {".y.", "L:T"},
      {".F.", "L:F"},
      {".N.", "L:F"},
      // Levels 2 to 5, left-associative within a level.
      {"-2 ^ 2", "N:4"},
      {"2 ^ 3 ^ 2", "N:64"},
      {"2 ** 3", "N:8"},
      {"1 + 2 * 3", "N:7"},
      {"(1 + 2) * 3", "N:9"},
      {"10 - 4 - 3", "N:3"},
      {"100 / 10 / 5", "N:2.00"},
      {"7 % 3", "N:1"},
      {"-7 % 3", "N:-1"},
      {"2 * 3 % 4", "N:2"},
      {"1.5 * 1.25", "N:1.875"},
      {"- - 3", "N:3"},
      // Level 6 against 5 and 7.
      {"2 + 3 = 5", "L:T"},
      {"1 < 2", "L:T"},
      {"2 <= 2", "L:T"},
      {"3 >= 4", "L:F"},
      {"3 > 2", "L:T"},
      {"3 # 2", "L:T"},
      {"3 != 3", "L:F"},
      {"3 <> 3", "L:F"},
      {"'B' $ 'ABC'", "L:T"},
      {"'BD' $ 'ABC'", "L:F"},
      {"'A' < 'B'", "L:T"},
      {".F. < .T.", "L:T"},
      {"!1 = 2", "L:T"},
      {".NOT. 1 = 1", "L:F"},
      // Levels 7, 8 and 9.
      {"!.F. .AND. .F.", "L:F"},
      {".T. .OR. .F. .AND. .F.", "L:T"},
      {".F. .AND. .T. .OR. .T.", "L:T"},
      {"1 < 2 .AND. 2 < 3", "L:T"},
      {"1=1.AND.2=2", "L:T"},
      {"1=1 .and. .not. 2=3", "L:T"},
  });
}

TEST_F(ExprTest, StringAndDateArithmetic) {
  // String minus moves the left operand's trailing blanks to the end: 'AB  ' - 'CD' gives "ABCD"
  // plus two blanks. Date minus date counts days (14). An empty date plus 5 stays empty.
  expect_cases({
      {"'AB' + 'CD'", "C:ABCD"},
      {"'AB  ' - 'CD'", "C:ABCD  "},
      {"'AB' - 'CD  '", "C:ABCD  "},
      {"CTOD('03/15/91') + 1", "D:19910316"},
      {"1 + CTOD('12/31/99')", "D:20000101"},
      {"CTOD('03/01/91') - 1", "D:19910228"},
      {"CTOD('03/15/91') - CTOD('03/01/91')", "N:14"},
      {"CTOD('') + 5", "D:        "},
  });
}

TEST_F(ExprTest, StringComparisonFollowsTheExactSetting) {
  // == ignores trailing blanks but needs the whole texts, and these three answer the same under
  // both settings.
  const std::vector<Case> shared = {
      {"'AB' == 'ABC'", "L:F"},
      {"'AB  ' == 'AB'", "L:T"},
      {"'ABC' == 'ABC'", "L:T"},
  };
  // With exact off, = compares only up to the right operand's length. So 'ABC' = 'AB' and 'ABC' =
  // '' are true, 'AB' = 'ABC' is false, and 'ABC' > 'AB' is false while >= is true.
  settings().exact = false;
  expect_cases({
      {"'ABC' = 'AB'", "L:T"},
      {"'AB' = 'ABC'", "L:F"},
      {"'ABC' = ''", "L:T"},
      {"'' = 'A'", "L:F"},
      {"'ABC' <> 'AB'", "L:F"},
      {"'ABC' > 'AB'", "L:F"},
      {"'ABC' >= 'AB'", "L:T"},
      {"'AB' < 'ABC'", "L:T"},
      {"'AB  ' = 'AB'", "L:T"},
  });
  expect_cases(shared);
  // With exact on, trailing blanks are still ignored in either direction ('AB' = 'AB  '), but a
  // longer non-blank text differs, so 'ABC' > 'AB'.
  settings().exact = true;
  expect_cases({
      {"'ABC' = 'AB'", "L:F"},
      {"'AB' = 'ABC'", "L:F"},
      {"'ABC' = ''", "L:F"},
      {"'AB  ' = 'AB'", "L:T"},
      {"'AB' = 'AB  '", "L:T"},
      {"'ABC' > 'AB'", "L:T"},
  });
  expect_cases(shared);
}

// Text compares byte by byte as unsigned codes 0-255: the letters above 127 (130 e acute,
// 129 u umlaut, 164 n tilde, 144 E acute, 255 the last code) sort after every ASCII
// letter, in = < > $ alike, with the exact setting off and on. A byte above 127 left
// over past the shorter text of an exact comparison counts as above the blank.
TEST_F(ExprTest, TextWithBytesAbove127ComparesAsUnsignedCodes) {
  // These cases answer the same whether exact is off or on.
  const std::vector<Case> either = {
      {"'\x82' > 'z'", "L:T"},
      {"'z' < '\x82'", "L:T"},
      {"'\x82' < 'A'", "L:F"},
      {"'\x80' > '~'", "L:T"},
      {"'\xFF' > '\x80'", "L:T"},
      {"'Jos\x82' > 'Josz'", "L:T"},
      {"'Jos\x82' < 'Josz'", "L:F"},
      {"'M\x81ller' > 'Mz'", "L:T"},
      {"'M\x81ller' <= 'Mzz'", "L:F"},
      {"'Jos\x82' <> 'Jose'", "L:T"},
      {"'Jos\x82' = 'Jos\x82'", "L:T"},
      {"'Jos\x82' == 'Jos\x82  '", "L:T"},
      {"'Jos\x82' == 'Jos\x90'", "L:F"},
      {"CHR(130) = '\x82'", "L:T"},
      {"CHR(164) > CHR(65)", "L:T"},
      {"'\x82' $ 'Jos\x82'", "L:T"},
      {"'\x82' $ 'Jose'", "L:F"},
      {"'e' $ 'Jos\x82'", "L:F"},
      {"'\xA4" "ez' $ 'Nu\xA4" "ez'", "L:T"},
      {"'\xFF' $ 'A\x7F'", "L:F"},
  };
  settings().exact = false;
  expect_cases(either);
  // With exact off, the comparison stops where the right text ends. So 'AB\x82' > 'AB' is false,
  // though 'Jos' < 'Jos\x82' holds.
  expect_cases({
      {"'Jos\x82' = 'Jos'", "L:T"},
      {"'Jos' = 'Jos\x82'", "L:F"},
      {"'Jos' < 'Jos\x82'", "L:T"},
      {"'\x90mile' >= '\x90'", "L:T"},
      {"'AB\x82' > 'AB'", "L:F"},
  });
  settings().exact = true;
  expect_cases(either);
  // With exact on, leftover bytes are weighed against the blank: 'AB\xFF' is at least 'AB  ', and
  // 'AB\x01', a byte below the blank, is less than 'AB'.
  expect_cases({
      {"'Jos\x82' = 'Jos'", "L:F"},
      {"'Jos' = 'Jos\x82'", "L:F"},
      {"'AB\x82' > 'AB'", "L:T"},
      {"'AB' < 'AB\x82'", "L:T"},
      {"'AB\xFF' >= 'AB  '", "L:T"},
      {"'AB\x01' < 'AB'", "L:T"},
  });
}

TEST_F(ExprTest, LogicalOperatorsStopAtTheDecidingOperand) {
  // NOSUCH is never looked up: the left operand or the IIF/IF condition already decides, and the
  // other operand is skipped.
  expect_cases({
      {".F. .AND. NOSUCH", "L:F"},
      {".T. .OR. NOSUCH", "L:T"},
      {"IIF(.T., 1, NOSUCH)", "N:1"},
      {"IF(.F., NOSUCH, 'b')", "C:b"},
  });
  // When the left operand does not decide, the right one is evaluated and its undefined name
  // raises.
  EXPECT_EQ(error_of(".T. .AND. NOSUCH"), ErrorKind::UndefinedIdentifier);
}

TEST_F(ExprTest, ZeroDivideAnswersItsSubstituteThroughTheErrorProcedure) {
  std::vector<ErrorInfo> seen;
  // The handler records each ErrorInfo and lets the default handler choose the substitute value.
  set_error_handler([&](const ErrorInfo& info) {
    seen.push_back(info);
    return error_default_handler(info);
  });
  // The defaults give 10 for 10 % 0 (the dividend) and 0 for 10 / 0. Evaluation continues with the
  // substitute, so (10 / 0) + 1 gives 1.
  expect_cases({{"10 % 0", "N:10"}, {"10 / 0", "N:0"}, {"(10 / 0) + 1", "N:1"}});
  // Exactly one handler call per zero divide: three texts, three records.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].kind, ErrorKind::ZeroDivide);
  // The model writes the operator with _1 and _2 for its operands, whose values follow in
  // operands.
  EXPECT_EQ(seen[0].model, "_1 % _2");
  ASSERT_EQ(seen[0].operands.size(), 2u);
  EXPECT_EQ(seen[0].operands[0].num(), 10);
  EXPECT_EQ(seen[1].model, "_1 / _2");
}

TEST_F(ExprTest, FailuresRaiseTheirErrorKinds) {
  set("ARR", Value::array(2));
  set("NUM", Value::number(5));
  // A wrong argument count is an ExpressionError, not a TypeMismatch (SUBSTR('a'), IIF(.T., 1)).
  // On a two-element array both ARR[0] and ARR[3] are out of range, so subscripts run from 1.
  const struct {
    const char* text;
    ErrorKind kind;
  } cases[] = {
      {"1 + 'a'", ErrorKind::TypeMismatch},
      {"'a' * 2", ErrorKind::TypeMismatch},
      {"-'a'", ErrorKind::TypeMismatch},
      {".NOT. 5", ErrorKind::TypeMismatch},
      {"'a' $ 1", ErrorKind::TypeMismatch},
      {"1 .AND. .T.", ErrorKind::TypeMismatch},
      {"IIF(1, 2, 3)", ErrorKind::TypeMismatch},
      {"1 = 'a'", ErrorKind::TypeMismatch},
      {"CTOD('01/01/91') + CTOD('01/01/91')", ErrorKind::TypeMismatch},
      {"SUBSTR(5, 1)", ErrorKind::TypeMismatch},
      {"NOSUCH", ErrorKind::UndefinedIdentifier},
      {"M->NOSUCH", ErrorKind::UndefinedIdentifier},
      {"NOSUCHFN(1)", ErrorKind::MissingExternal},
      {"ARR[3]", ErrorKind::SubscriptRange},
      {"ARR[0]", ErrorKind::SubscriptRange},
      {"NUM[1]", ErrorKind::NotAnArray},
      {"1 +", ErrorKind::ExpressionError},
      {"(1", ErrorKind::ExpressionError},
      {"'abc", ErrorKind::ExpressionError},
      {"1 2", ErrorKind::ExpressionError},
      {"", ErrorKind::ExpressionError},
      {"a.b", ErrorKind::ExpressionError},
      {"SUBSTR('a')", ErrorKind::ExpressionError},
      {"IIF(.T., 1)", ErrorKind::ExpressionError},
      {"REPLICATE('ab', 40000)", ErrorKind::ExpressionError},
      {"STR(1, -1, 40000000000)", ErrorKind::ExpressionError},
      {"STR(1, 70000)", ErrorKind::ExpressionError},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.kind) << c.text;
}

TEST_F(ExprTest, ErrorsCarryThePurposeAndTheUndefinedName) {
  try {
    // The second argument is the purpose, and it appears in parentheses in the description.
    evaluate("COST > 'x'", "filter");
    FAIL();
  } catch (const RuntimeError& e) {
    // COST is not defined, so the name is what fails first.
    EXPECT_EQ(e.info().description(), "undefined identifier (in filter)");
    // The name field carries the identifier that failed: here the undefined one, below the
    // non-array that was subscripted.
    EXPECT_EQ(e.info().name, "COST");
  }
  set("NUM", Value::number(5));
  try {
    evaluate("NUM[1]");
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.info().name, "NUM");
  }
  try {
    evaluate("1 + 'x'", "VALID");
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.info().description(), "type mismatch (in VALID)");
    EXPECT_EQ(e.info().model, "_1 + _2");
    EXPECT_EQ(e.info().operands.size(), 2u);
  }
}

TEST_F(ExprTest, DeepNestingIsRefusedWithAnExpressionError) {
  // Each shape is 100000 levels deep: parentheses, unary minus, negation, a left-associative chain
  // and repeated subscripts.
  const std::string parens = std::string(100000, '(') + "1" + std::string(100000, ')');
  const std::string minus = std::string(100000, '-') + "1";
  const std::string nots = std::string(100000, '!') + ".T.";
  std::string chain = "1";
  for (int i = 0; i < 100000; ++i) chain += "+1";
  std::string subscripts = "ARR";
  for (int i = 0; i < 100000; ++i) subscripts += "[1]";
  for (const std::string& text : {parens, minus, nots, chain, subscripts}) {
    EXPECT_EQ(error_of(text), ErrorKind::ExpressionError) << text.substr(0, 20);
    // TYPE() reports the same refusal as "UE" instead of raising.
    EXPECT_EQ(type_of(text), "UE");
  }
  // Moderate nesting still works.
  expect_cases({{(std::string(100, '(') + "1" + std::string(100, ')')).c_str(), "N:1"}});
}

TEST_F(ExprTest, FunctionsOfTextAndNumbers) {
  // A negative SUBSTR start counts from the end (-2 gives "EF"), start 0 acts as 1, and a negative
  // length gives "". VAL skips leading blanks and stops at the first non-number, keeping "12.50".
  // ROUND rounds halves away from zero (-2.5 gives -3), and negative places round to the left:
  // 1234.5 at -2 gives 1200.
  expect_cases({
      {"SUBSTR('ABCDEF', 2, 3)", "C:BCD"},
      {"SUBSTR('ABCDEF', 4)", "C:DEF"},
      {"SUBSTR('ABC', 5)", "C:"},
      {"SUBSTR('ABCDEF', -2)", "C:EF"},
      {"SUBSTR('ABC', 0, 2)", "C:AB"},
      {"SUBSTR('ABC', 2, -1)", "C:"},
      {"SUBSTR('ABC', 2, 99)", "C:BC"},
      {"AT('CD', 'ABCDE')", "N:3"},
      {"AT('X', 'ABC')", "N:0"},
      {"AT('', 'ABC')", "N:0"},
      {"VAL('  12.50abc')", "N:12.50"},
      {"VAL('-3')", "N:-3"},
      {"VAL('abc')", "N:0"},
      {"VAL('')", "N:0"},
      {"ROUND(2.675, 2)", "N:2.68"},
      {"ROUND(-2.5, 0)", "N:-3"},
      {"ROUND(1234.5, -2)", "N:1200"},
      {"INT(-3.7)", "N:-3"},
      {"WORD(3.7)", "N:3"},
      {"ABS(-2)", "N:2"},
      {"MAX(3, 5)", "N:5"},
      {"MIN(3, 5)", "N:3"},
      {"MAX(CTOD('01/02/91'), CTOD('01/01/91'))", "D:19910102"},
      {"LEN('abc')", "N:3"},
      {"LEN('')", "N:0"},
      {"UPPER('aBc1')", "C:ABC1"},
      {"LOWER('AbC1')", "C:abc1"},
      {"TRIM('ab  ')", "C:ab"},
      {"RTRIM(' ab ')", "C: ab"},
      {"LTRIM('  ab ')", "C:ab "},
      {"REPLICATE('ab', 3)", "C:ababab"},
      {"REPLICATE('ab', 0)", "C:"},
      {"SPACE(3) + '|'", "C:   |"},
      {"ASC('A')", "N:65"},
      {"ASC('')", "N:0"},
      {"CHR(65)", "C:A"},
      {"SQRT(16)", "N:4.00"},
      {"SQRT(-1)", "N:0.00"},
      {"EXP(0)", "N:1.00"},
      {"LOG(1)", "N:0.00"},
      {"EMPTY('  ')", "L:T"},
      {"EMPTY(0)", "L:T"},
      {"EMPTY(CTOD(''))", "L:T"},
      {"EMPTY(.F.)", "L:T"},
      {"EMPTY('a')", "L:F"},
      {"!EMPTY('a')", "L:T"},
      {"TYPE('1 +')", "C:UE"},
      {"UPPER(TRANSFORM(1234, '9,999'))", "C:1,234"},
  });
}

TEST_F(ExprTest, FunctionsOfDates) {
  // CTOD of an impossible day such as 02/30/91 gives the empty date. An empty date answers blanks
  // for DTOC and DTOS, "" for CDOW and 0 for YEAR.
  expect_cases({
      {"DTOC(CTOD('03/15/91'))", "C:03/15/91"},
      {"DTOC(CTOD(''))", "C:  /  /  "},
      {"DTOS(CTOD('12/31/99'))", "C:19991231"},
      {"DTOS(CTOD('02/30/91'))", "C:        "},
      {"CDOW(CTOD('03/15/91'))", "C:Friday"},
      {"CMONTH(CTOD('03/15/91'))", "C:March"},
      {"CDOW(CTOD(''))", "C:"},
      {"DOW(CTOD('03/15/91'))", "N:6"},
      {"DAY(CTOD('03/15/91'))", "N:15"},
      {"MONTH(CTOD('03/15/91'))", "N:3"},
      {"YEAR(CTOD('03/15/91'))", "N:1991"},
      {"YEAR(CTOD(''))", "N:0"},
  });
  // Without an installed clock, DATE() is expected to match the local calendar date from
  // std::time, written as DTOS writes it.
  const std::time_t t = std::time(nullptr);
  char today[16];
  std::strftime(today, sizeof today, "%Y%m%d", std::localtime(&t));
  EXPECT_EQ(render(evaluate("DATE()")), std::string("D:") + today);
  const std::string time = evaluate("TIME()").text();
  // TIME() is expected as hh:mm:ss, eight characters with colons at positions 2 and 5.
  ASSERT_EQ(time.size(), 8u);
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time[5], ':');
  const double seconds = evaluate("SECONDS()").num();
  EXPECT_TRUE(seconds >= 0 && seconds < 86400);
}

TEST_F(ExprTest, StrAndDisplayWidths) {
  // The default width is 10 plus a point and the decimals. STR(5) is 9 blanks and "5", STR(10 / 4)
  // is 13 wide ("2.50"), and STR(1234.5) is 12 wide. A value too wide for its width gives stars,
  // as in STR(123456, 3). In the last case 997 plus LEN("12.500") gives 1003.
  expect_cases({
      {"STR(5) + '|'", "C:         5|"},
      {"STR(-5) + '|'", "C:        -5|"},
      {"STR(10 / 4) + '|'", "C:         2.50|"},
      {"STR(1234.5) + '|'", "C:      1234.5|"},
      {"STR(3.14159, 6, 2)", "C:  3.14"},
      {"STR(-2.675, 6, 2)", "C: -2.68"},
      {"STR(2.5, 3)", "C:  3"},
      {"STR(123456, 3)", "C:***"},
      {"STR(12345678901) + '|'", "C:         12345678901|"},
      {"LTRIM(STR(2 / 8 * 100))", "C:25.00"},
      {"LEN(STR(12.5, 997, 3)) + LEN(LTRIM(STR(12.5, 997, 3)))", "N:1003"},
  });
}

TEST_F(ExprTest, TransformPictures) {
  set("WHEN", Value::date(julian_from_civil(1991, 3, 15)));
  // Overflow fills the picture with stars: 15 for '999,999,999,999'. -123 overflows '999' because
  // the sign needs a place. @R inserts the picture's literals without using input, so '5551234'
  // gives "555-1234". Without @R, 'XX-XX' over 'abcdef' gives "ab-de" and the 'c' is passed over.
  // Text longer than a character picture is cut, and shorter text is padded.
  expect_cases({
      {"TRANSFORM(1234567, '999,999,999')", "C:  1,234,567"},
      {"TRANSFORM(123, '999,999,999')", "C:        123"},
      {"TRANSFORM(0, '999,999,999')", "C:          0"},
      {"TRANSFORM(123456789012, '999,999,999,999')", "C:123,456,789,012"},
      {"TRANSFORM(1234567890123, '999,999,999,999')", "C:***************"},
      {"TRANSFORM(-1234, '999,999')", "C: -1,234"},
      {"TRANSFORM(-123, '999,999')", "C:   -123"},
      {"TRANSFORM(1234567, '999')", "C:***"},
      {"TRANSFORM(-123, '999')", "C:***"},
      {"TRANSFORM(1234.5, '9,999.99')", "C:1,234.50"},
      {"TRANSFORM(0.5, '999.99')", "C:  0.50"},
      {"TRANSFORM(2.675, '99.99')", "C: 2.68"},
      {"TRANSFORM(12345.678, '99999.9')", "C:12345.7"},
      {"TRANSFORM(0, '@Z 999')", "C:   "},
      {"TRANSFORM(5, '@B 999')", "C:5  "},
      {"TRANSFORM(12.5, '')", "C:        12.5"},
      {"TRANSFORM('abc', '@!')", "C:ABC"},
      {"TRANSFORM('abcdef', 'XXX')", "C:abc"},
      {"TRANSFORM('ab', 'XXXX')", "C:ab  "},
      {"TRANSFORM('abc', '!!!!!!!')", "C:ABC    "},
      {"TRANSFORM('5551234', '@R 999-9999')", "C:555-1234"},
      {"TRANSFORM('abcdef', 'XX-XX')", "C:ab-de"},
      {"TRANSFORM('hello world', '@S5')", "C:hello"},
      {"TRANSFORM('hello world', '@!S5 ')", "C:HELLO"},
      {"TRANSFORM(.T., 'Y')", "C:Y"},
      {"TRANSFORM(.F., 'Y')", "C:N"},
      {"TRANSFORM(.F., '')", "C:F"},
      {"TRANSFORM(WHEN, '')", "C:03/15/91"},
      {"TRANSFORM(WHEN, '@E')", "C:15/03/91"},
  });
}

TEST_F(ExprTest, VariablesArraysAndProcedureState) {
  ArrayRef inner = std::make_shared<ArrayData>(ArrayData{Value::character("x"), Value::character("y")});
  ArrayRef outer = std::make_shared<ArrayData>(ArrayData{Value::array(inner), Value::number(7)});
  set("ARR", Value::array(outer));
  set("THEDB", Value::character("  "));
  set("LONGNAME12", Value::character("ten"));
  set("MEMO", Value::memo("text"));
  // ARR[1][2] and ARR[1, 1] address nested arrays alike. Names match without regard to case and on
  // their first ten characters, so longname12xy finds LONGNAME12.
  expect_cases({
      {"ARR[2]", "N:7"},
      {"ARR[1][2]", "C:y"},
      {"ARR[1, 1]", "C:x"},
      {"LEN(ARR)", "N:2"},
      {"ARR", "A:2"},
      {"!EMPTY(thedb)", "L:F"},
      {"EMPTY(thedb)", "L:T"},
      {"longname12xy", "C:ten"},
      {"M->thedb", "C:  "},
      {"MEMO + '!'", "C:text!"},
  });
  // The frame supplies PCOUNT() from its count of 3 and PROCNAME() from its name. at(42) sets the
  // line PROCLINE() reports.
  ProcFrame frame("FDBF1", 3);
  frame.at(42);
  expect_cases({{"PCOUNT()", "N:3"}, {"PROCNAME()", "C:FDBF1"}, {"PROCLINE()", "N:42"}});
}

TEST_F(ExprTest, OtherNamesCallRegisteredProcedures) {
  std::vector<Value> received;
  {
    // The replacement records its arguments, so the test can check that the text reached it
    // untrimmed.
    ScopedProcedure trimmer("ALLTRIM", [&](std::vector<Value>& args) {
      received = args;
      return Value::character(alltrim(args.at(0).text()));
    });
    ScopedProcedure iscolor("ISCOLOR", [](std::vector<Value>&) { return Value::logical(true); });
    // Alltrim in mixed case reaches the ALLTRIM procedure, and ISCOLOUR() answers through the
    // ISCOLOR procedure.
    expect_cases({{"'[' + Alltrim('  a b  ') + ']'", "C:[a b]"}, {"ISCOLOUR()", "L:T"}});
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].text(), "  a b  ");
    EXPECT_EQ(type_of("ALLTRIM('x')"), "C");
  }
  // Out of scope both procedures are back as before, and an unregistered name is MissingExternal,
  // or "UI" to TYPE().
  EXPECT_EQ(error_of("NOSUCHPROC('x')"), ErrorKind::MissingExternal);
  EXPECT_EQ(type_of("NOSUCHPROC('x')"), "UI");
}

TEST_F(ExprTest, TypeReportsWithoutRaising) {
  int screens = 0;
  set_error_handler([&](const ErrorInfo& info) -> Value {
    ++screens;
    return error_default_handler(info);
  });
  set("ARR", Value::array(1));
  set("MEMO", Value::memo("m"));
  set("SELF", Value::character("TYPE(SELF)"));
  // "U" is for an undefined name or empty text, "UE" for an expression, type or range error, and
  // "UI" for a missing function. That holds even in the IIF branch that evaluation would skip.
  // &SELF substitutes "TYPE(SELF)", which yields text, hence "C".
  const Case cases[] = {
      {"1", "N"},         {"'a'", "C"},           {"DATE()", "D"},      {".T.", "L"},
      {"ARR", "A"},       {"MEMO", "M"},          {"NOSUCH", "U"},      {"1 +", "UE"},
      {"NOSUCHFN()", "UI"}, {"IIF(.F., NOSUCHFN(), 1)", "UI"}, {"1 + 'a'", "UE"},
      {"", "U"},          {"ARR[9]", "UE"},       {"&SELF", "C"},       {"TYPE(SELF)", "C"},
  };
  for (const Case& c : cases) EXPECT_EQ(type_of(c.text), c.want) << c.text;
  // None of the failures under TYPE() reached the error handler.
  EXPECT_EQ(screens, 0);
  // Zero divide still answers its substitute inside TYPE.
  EXPECT_EQ(type_of("10 / 0"), "N");
}

TEST_F(ExprTest, SelfEvaluatingStringsStopWithAnExpressionError) {
  set("LOOP", Value::character("TYPE('x') + EVALME()"));
  // EVALME substitutes LOOP, whose text calls EVALME again. The re-entry has no end of its own, so
  // the ExpressionError below is what stops it.
  ScopedProcedure evalme("EVALME", [](std::vector<Value>&) { return evaluate("&LOOP"); });
  EXPECT_EQ(error_of("EVALME()"), ErrorKind::ExpressionError);
}

// A user's expression reaches the built-in functions, the procedures that stand for them,
// ALLTRIM, INDEXEXT and the screen-only helpers, and no other procedure of the shell: a call
// of one is the error of a function that does not exist, also through TYPE() of a text and
// through a variable substituted into it; the program's own expressions still reach it,
// also from the error procedures a user's expression sets off.
TEST_F(ExprTest, AUsersExpressionCallsOnlyTheProceduresAUserMayCall) {
  // Counts every run of the shell procedure, proving below which evaluations actually reached it.
  int calls = 0;
  const ScopedProcedure shell_proc("SHELLPROC", [&](std::vector<Value>&) {
    ++calls;
    return Value::logical(true);
  });
  const ScopedProcedure allowed("ALLTRIM", [](std::vector<Value>& a) { return Value::character(alltrim(a[0].text())); });
  set("HIDDEN", Value::character("SHELLPROC()"));
  struct UserCase {
    const char* text;
    const char* type;  // TYPE() of the text as a user's
  } cases[] = {
      {"SHELLPROC()", "UI"},
      {"SHELLPROC() .OR. .T.", "UI"},
      {"TYPE([SHELLPROC()])", "C"},  // TYPE() answers "UI" without calling it
      {"&HIDDEN", "UI"},
      {"ALLTRIM([ a ]) = [a]", "L"},
      {"LEN(SPACE(3)) = 3", "L"},
  };
  {
    // While this object lives, evaluations count as a user's text and may call only procedures
    // that user_callable accepts.
    const UserTextScope user;
    for (const UserCase& c : cases) {
      EXPECT_EQ(type_of(c.text), c.type) << c.text;
      if (std::string(c.type) == "UI") {
        EXPECT_EQ(error_of(c.text), ErrorKind::MissingExternal) << c.text;
      }
    }
    EXPECT_EQ(render(evaluate("TYPE([SHELLPROC()])")), "C:UI");
    EXPECT_EQ(render(evaluate("ALLTRIM([ a ])")), "C:a");
    // indexext in lower case passes as well, so the check on callable names ignores case.
    EXPECT_TRUE(user_callable("indexext") && user_callable("SAVESCREEN") && user_callable("ROW"));
    EXPECT_FALSE(user_callable("OVERLAY") || user_callable("MEMOWRIT") || user_callable("COLDBOOT") ||
                 user_callable("SETDATE") || user_callable("TONE"));
  }
  // Not even TYPE() or the &HIDDEN substitution ran the shell procedure inside the user scope.
  EXPECT_EQ(calls, 0);
  // The same texts in the program's own expressions call it.
  EXPECT_EQ(type_of("SHELLPROC()"), "L");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(render(evaluate("&HIDDEN")), "L:T");
  EXPECT_EQ(calls, 2);
  // The error procedures a user's expression sets off are the program's own code.
  bool user_in_handler = true;
  // The handler records whether it runs as user text. set_error_handler returns the handler it
  // replaces, and that one is restored afterwards.
  const ErrorHandler previous = set_error_handler([&](const ErrorInfo& info) -> Value {
    user_in_handler = in_user_text();
    return error_default_handler(info);
  });
  {
    const UserTextScope user;
    EXPECT_EQ(error_of("SHELLPROC()"), ErrorKind::MissingExternal);
  }
  set_error_handler(previous);
  // Inside the handler the user scope was not in force, and nothing remains of it once the scope
  // has closed.
  EXPECT_FALSE(user_in_handler);
  EXPECT_FALSE(in_user_text());
}

TEST_F(ExprTest, SubstitutionReplacesCharacterVariables) {
  set("D_DBLOC", Value::character("/data/"));
  set("THEDB", Value::character("SALES"));
  set("NUM", Value::number(5));
  set("ABCDEFGHIJ", Value::character("v"));
  set("A", Value::character("&B."));
  set("B", Value::character("x"));
  // A name ends at a character that cannot be part of one, and a dot ending it is consumed:
  // "&thedb..DBF" gives "SALES.DBF". Undefined or non-character variables stay as written.
  // ABCDEFGHIJKL matches on its first ten characters and is replaced whole. A's value "&B." is
  // substituted again to give "x".
  const Case cases[] = {
      {"&D_DBLOC.ZIRMPAS.CFG", "/data/ZIRMPAS.CFG"},
      {"&thedb..DBF", "SALES.DBF"},
      {"&THEDB", "SALES"},
      {"(&THEDB)", "(SALES)"},
      {"Create An Empty & Normal Database (.DBF)  ", "Create An Empty & Normal Database (.DBF)  "},
      {"&NOSUCH.X", "&NOSUCH.X"},
      {"&NUM.X", "&NUM.X"},
      {"&ABCDEFGHIJKL.", "v"},
      {"&A", "x"},
      {"&Ay", "&Ay"},
      {"a & b && c &", "a & b && c &"},
  };
  for (const Case& c : cases) EXPECT_EQ(substitute(c.text), c.want) << c.text;
  set("D_DBLOC", Value::character(""));
  // An empty variable substitutes to nothing, and its ending dot is still consumed.
  EXPECT_EQ(substitute("&D_DBLOC.ZIRMPAS.CFG"), "ZIRMPAS.CFG");
}

TEST_F(ExprTest, SubstitutionOfSelfReferencesEnds) {
  set("A", Value::character("&A"));
  // A variable that names itself is left as written instead of looping.
  EXPECT_EQ(substitute("<&A>"), "<&A>");
  set("B", Value::character("&B&B"));
  // "&B&B" doubles at each pass. The result stays within 65535 characters and still holds an
  // unsubstituted "&B", so expansion stops short of completing.
  const std::string grown = substitute("&B");
  EXPECT_LE(grown.size(), 65535u);
  EXPECT_NE(grown.find("&B"), std::string::npos);
}

TEST_F(ExprTest, EvaluateSubstitutesFirst) {
  set("FLD", Value::character("UPPER(X)"));
  set("X", Value::character("abc"));
  // Substitution happens before parsing, so '&X' inside quotes is replaced too and yields "abc".
  expect_cases({{"&FLD", "C:ABC"}, {"'&X'", "C:abc"}});
  // A compiled expression follows the variables it reads.
  const ExpressionPtr e = compile_expression("X + '!'");
  set("X", Value::character("def"));
  // The compiled expression reads X when evaluated, not when compiled, so it sees "def".
  EXPECT_EQ(e->evaluate().text(), "def!");
}

TEST_F(ExprTest, CompiledHandlesOutliveTheCache) {
  const ExpressionPtr first = compile_expression("1 + 1");
  // The same text yields the same handle, so compiling again reuses the earlier one.
  EXPECT_EQ(compile_expression("1 + 1"), first);
  // 3000 other texts pass through the cache, yet the first handle still evaluates to 2.
  for (int i = 0; i < 3000; ++i) compile_expression(std::to_string(i));
  EXPECT_EQ(first->evaluate().num(), 2);
}

TEST_F(ExprTest, ReferencesAssignVariablesAndElements) {
  // The name is upper-cased, and set() creates the variable when none exists.
  Reference fresh("newvar");
  EXPECT_EQ(fresh.name(), "NEWVAR");
  fresh.set(Value::character("a"));
  EXPECT_EQ(memvars().find("NEWVAR")->text(), "a");
  EXPECT_EQ(fresh.get().text(), "a");

  set("ARR", Value::array(3));
  set("I", Value::number(2));
  Reference element("ARR[I + 1]");
  element.set(Value::number(9));
  EXPECT_EQ(evaluate("ARR[3]").num(), 9);
  EXPECT_EQ(element.get().num(), 9);

  Reference memvar("M->I");
  EXPECT_EQ(memvar.get().num(), 2);

  // Text that is not a variable or element fails at construction. An out-of-range element fails on
  // set, and an undefined variable fails on get.
  EXPECT_THROW(Reference("1 + 2"), RuntimeError);
  EXPECT_THROW(Reference("ARR[4]").set(Value::number(1)), RuntimeError);
  EXPECT_THROW(Reference("UNDEFINED").get(), RuntimeError);
}

}  // namespace
}  // namespace zirm
