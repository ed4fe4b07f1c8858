/*
 * Checks core services: fixed-point number formatting, Julian day numbers and their text forms,
 * memory variables scoped by procedure frames, error reports with their default answers, and the
 * procedure registry. Each memory-variable test resets the shared runtime state before and after
 * it runs. Procedures registered by name stay registered across tests until unregistered.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/runtime_state.h"
#include "services/core/dates.h"
#include "services/core/errors.h"
#include "services/core/memvars.h"
#include "services/core/procedures.h"
#include "services/core/value.h"

namespace zirm {
namespace {

TEST(FormatFixed, RoundsHalfAwayFromZeroAndRightAligns) {
  // Each case gives a value, a width and a number of decimals. A result that does not fit the
  // width, such as 99.995 rounding to 100.00 in width 5, gives the empty string. Halves round away
  // from zero even where the double falls just below them, as with 2.675 and 1.005, and -0.001
  // prints without a minus sign.
  struct Case {
    double v;
    int width, dec;
    const char* want;
  } cases[] = {
      {2.675, 6, 2, "  2.68"},  {-2.675, 6, 2, " -2.68"}, {1.005, 5, 2, " 1.01"},
      {0.5, 3, 0, "  1"},       {-0.5, 3, 0, " -1"},      {-0.001, 5, 2, " 0.00"},
      {12345.0, 5, 0, "12345"}, {123456.0, 5, 0, ""},     {99.995, 5, 2, ""},
      {3.0, 8, 3, "   3.000"},  {12345678901234.5, 17, 2, "12345678901234.50"},
      {1234567890123456.5, 18, 0, "  1234567890123457"}, {1e19, 23, 2, "10000000000000000000.00"},
      {0.5, 3, 1, "0.5"},       {0.5, 3, 2, ""},          {1.0, 8, 400000000, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_fixed(c.v, c.width, c.dec), c.want) << c.v << " " << c.width << "," << c.dec;
  }
}

TEST(Dates, JulianAndDisplayForms) {
  EXPECT_EQ(julian_from_civil(2000, 1, 1), 2451545);
  // A date that does not exist gives day number 0, which every conversion below treats as the
  // blank date.
  EXPECT_EQ(julian_from_civil(1991, 2, 29), 0);
  // Day 2451545 is 1 January 2000. Thirty-one more days reach 1 February, and 59 in all reach 29
  // February of that leap year.
  CivilDate c = civil_from_julian(2451545 + 59);
  EXPECT_EQ(c.year, 2000);
  EXPECT_EQ(c.month, 2);
  EXPECT_EQ(c.day, 29);
  EXPECT_EQ(date_to_display(julian_from_civil(1991, 3, 15)), "03/15/91");
  EXPECT_EQ(date_to_display(0), "  /  /  ");
  EXPECT_EQ(date_to_dtos(julian_from_civil(1999, 12, 31)), "19991231");
  EXPECT_EQ(date_to_dtos(0), "        ");
  EXPECT_EQ(date_from_dtos("20000101"), 2451545);
  EXPECT_EQ(date_from_dtos("        "), 0);
  EXPECT_EQ(date_from_dtos("00000000"), 0);
  EXPECT_EQ(date_from_display("03/15/91"), julian_from_civil(1991, 3, 15));
  EXPECT_EQ(date_from_display("02/30/91"), 0);
  EXPECT_EQ(date_from_display("  /  /  "), 0);
  // The week is numbered so that Saturday is 7.
  EXPECT_EQ(day_of_week(2451545), 7);  // a Saturday
}

// The stored form of a date read a word at a time gives what reading it digit by digit
// and checking the date gives: every day of the calendar, and texts that are not dates.
TEST(Dates, StoredFormsReadAsTheirDigitsSay) {
  int32_t previous = 0;
  for (int year = 1; year <= 9999; ++year) {
    // Months 0 and 13 and days 0 and 32 are included, so every impossible date is checked to give
    // 0 here just as julian_from_civil does.
    for (int month = 0; month <= 13; ++month) {
      for (int day = 0; day <= 32; ++day) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
        const int32_t julian = date_from_dtos(text);
        ASSERT_EQ(julian, julian_from_civil(year, month, day)) << text;
        if (julian == 0) continue;
        if (previous != 0) {
          // previous starts at 0, so the first valid date is only round-tripped. Each later one
          // must be exactly one day after the previous valid date.
          ASSERT_EQ(julian, previous + 1) << text;  // every day, one after the other
        }
        ASSERT_EQ(date_to_dtos(julian), text);
        previous = julian;
      }
    }
  }
  // Bytes next to the digits in the character set, and blanks, anywhere.
  const std::string good = "19991231";
  for (size_t at = 0; at < good.size(); ++at) {
    // Each of the eight positions in turn gets each of these bytes, and every such text must read
    // as the blank date 0.
    for (const char c : {' ', '/', ':', '\x00', '\xb0', '\xb9', '\x7f', '\xff', '-', '.'}) {
      std::string bad = good;
      bad[at] = c;
      EXPECT_EQ(date_from_dtos(bad), 0) << at << " " << static_cast<int>(static_cast<unsigned char>(c));
    }
  }
  EXPECT_EQ(date_from_dtos("1999123"), 0);
  // Only the first eight characters are read, so a seven-character text is blank, while text after
  // eight digits is ignored.
  EXPECT_EQ(date_from_dtos("19991231 trailing"), julian_from_civil(1999, 12, 31));
}

class MemVarsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_runtime_state(); }
  void TearDown() override { reset_runtime_state(); }
};

TEST_F(MemVarsTest, PrivatesHidePublicsUntilTheirFrameEnds) {
  memvars().declare_public("D_DBLOC");
  // A new public starts as a logical, and lookup ignores case.
  EXPECT_TRUE(memvars().find("d_dbloc")->is_logical());
  memvars().assign("D_DBLOC", Value::character("/data/"));
  {
    ProcFrame outer("OUTER");
    memvars().declare_private("D_DBLOC");
    memvars().assign("D_DBLOC", Value::character("private"));
    {
      ProcFrame inner("INNER");
      // The caller's private is visible to the procedures it calls.
      EXPECT_EQ(memvars().find("D_DBLOC")->text(), "private");
      // Assigning a name never declared creates a private of the innermost frame, which goes when
      // INNER ends.
      memvars().assign("NEWVAR", Value::number(1));  // private of INNER
      EXPECT_EQ(procname(0), "INNER");
      EXPECT_EQ(procname(1), "OUTER");
    }
    EXPECT_EQ(memvars().find("NEWVAR"), nullptr);
  }
  // Once OUTER's private is gone, the public and its value show through again.
  EXPECT_EQ(memvars().find("D_DBLOC")->text(), "/data/");
  EXPECT_TRUE(memvars().is_public("D_DBLOC"));
}

TEST_F(MemVarsTest, NamesHaveTenSignificantCharacters) {
  memvars().assign("ABCDEFGHIJKL", Value::number(5));
  // Only the first ten characters count, so a twelve-character name matches any name that shares
  // those ten.
  ASSERT_NE(memvars().find("abcdefghijXY"), nullptr);
  EXPECT_EQ(memvars().find("ABCDEFGHIJ")->num(), 5);
}

TEST_F(MemVarsTest, ErrorsCarryTheFailingFrameAndDefaultRules) {
  ProcFrame f("LOADIT");
  // The line number set here goes into the message of any error raised while this frame is active.
  f.at(12);
  ErrorInfo open;
  open.kind = ErrorKind::OpenError;
  open.name = "MISSING.DBF";
  open.dos_error = 2;
  set_neterr(false);
  try {
    raise_error(open);
    FAIL() << "raise_error returned";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.info().message(), "Proc LOADIT line 12, open error MISSING.DBF (2)");
  }
  // A sharing conflict is answered false without raising.
  set_neterr(true);
  // With neterr set, the open error is answered false and not raised.
  EXPECT_FALSE(report_error(open).boolean());
  set_neterr(false);

  ErrorInfo rem;
  rem.kind = ErrorKind::ZeroDivide;
  rem.model = "_1 % _2";
  rem.operands = {Value::number(10), Value::number(0)};
  // The default answer for a zero remainder is the left operand, 10, while a zero division answers
  // 0.
  EXPECT_EQ(report_error(rem).num(), 10);
  rem.model = "_1 / _2";
  EXPECT_EQ(report_error(rem).num(), 0);

  ErrorInfo undef;
  undef.kind = ErrorKind::UndefinedIdentifier;
  undef.name = "A->PASSWORD";
  undef.purposes = {"filter", "VALID"};
  try {
    raise_error(undef);
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.info().message(),
              "Proc LOADIT line 12, undefined identifier (in filter, VALID) A->PASSWORD");
  }
}

TEST(Procedures, RegisteredByTenCharacterUpperCaseName) {
  register_procedure("my_procedure_long", [](std::vector<Value>& args) {
    return Value::number(static_cast<double>(args.size()));
  });
  // The name is stored upper-case and cut to ten characters, so "my_procedure_long" is found as
  // "MY_PROCEDU".
  const Procedure* p = find_procedure("MY_PROCEDU");
  ASSERT_NE(p, nullptr);
  std::vector<Value> args{Value::number(1), Value::number(2)};
  EXPECT_EQ((*p)(args).num(), 2);
  // Unregistering cuts the name the same way, so the longer spelling still removes it.
  unregister_procedure("MY_PROCEDURE");
  EXPECT_EQ(find_procedure("MY_PROCEDU"), nullptr);
}

}  // namespace
}  // namespace zirm
