// The number print format and the number grammar.
#include "console/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "console/failures.h"

namespace fourstroke {
namespace {

TEST(NumberTextTest, PrintsSevenSignificantDigitsInFixedOrExponentNotation) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {10.0f, " 10"},
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {-5.0f, "-5"},
      {360.0f, " 360"},
      {0.5f, " .5"},
      {0.05f, " .05"},
      {12.5f, " 12.5"},
      {1000.0f, " 1000"},
      {1234567.0f, " 1234567"},
      {12345678.0f, " 1.234568E+07"},
      {1.2e-7f, " 1.2E-07"},
      {1e-7f, " .0000001"},  // the last digit at 10^-7 still prints fixed
      {0.1f, " .1"},
      {16.701f, " 16.701"},
      {3.14159f, " 3.14159"},
      {-287.5f, "-287.5"},
      {1.0f / 3.0f, " .3333333"},
      {2.0f / 3.0f, " .6666667"},
      // Cut from the exact expansion 1.0018784999…: the eighth digit is 4, nothing rounds up.
      {1.0018785f, " 1.001878"},
      // Exactly halfway at the eighth digit rounds up, not to even.
      {1234566.5f, " 1234567"},
      // 0.00000001 is 9.99999993…E-09 as a float: the carry runs through all seven digits.
      {0.00000001f, " 1E-08"},
      {9999999.5f, " 1E+07"},
      {FLT_MAX, " 3.402823E+38"},
      {-FLT_TRUE_MIN, "-1.401298E-45"},
      {1e38f, " 1E+38"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numberText(c.value), c.text) << "value " << c.value;
  }
}

// The braces make each argument exactly a std::int16_t, with no narrowing allowed. Both ends of
// the range are tried, since -32768 has no positive counterpart in sixteen bits.
TEST(NumberTextTest, PrintsSixteenBitIntegers) {
  EXPECT_EQ(numberText(std::int16_t{-32768}), "-32768");
  EXPECT_EQ(numberText(std::int16_t{32767}), " 32767");
  EXPECT_EQ(numberText(std::int16_t{5}), " 5");
  EXPECT_EQ(numberText(std::int16_t{0}), " 0");
}

// Blanks are skipped even between digits, so "1 2" is 12, and a line without digits is a valid
// zero. On trailing text the value read before it is kept: "1.2.3" gives 1.2.
TEST(NumberGrammarTest, ReadsTypedLines) {
  using enum NumberStatus;
  struct Case {
    std::string text;
    NumberStatus status;
    float value;  // not compared for overflow
  };
  // Hex and octal constants are sixteen-bit two's complement: &HFFFF is 65535 - 65536 = -1.
  // Leading zeros don't count towards the width, but &H10000 overflows.
  const Case cases[] = {
      {"3.5", ok, 3.5f},
      {"", ok, 0.0f},
      {"   ", ok, 0.0f},
      {"+", ok, 0.0f},
      {".", ok, 0.0f},
      {"1 2", ok, 12.0f},
      {"- 3 . 5", ok, -3.5f},
      {"\t1\n", ok, 1.0f},
      {"-.5", ok, -0.5f},
      {"5.", ok, 5.0f},
      {"+007", ok, 7.0f},
      {"1D3", ok, 1000.0f},
      {"1d-2", ok, 0.01f},
      {"2.5E+1", ok, 25.0f},
      {"1e", ok, 1.0f},
      {"2.5#", ok, 2.5f},
      {"1.5!", ok, 1.5f},
      {"7%", ok, 7.0f},
      {"&HFFFF", ok, -1.0f},
      {"&hffff", ok, -1.0f},
      {"&H7FFF", ok, 32767.0f},
      {"&H8000", ok, -32768.0f},
      {"&O17", ok, 15.0f},
      {"&17", ok, 15.0f},
      {"&O177777", ok, -1.0f},
      {"&H0000FFFF", ok, -1.0f},
      // Rounded once from the exact decimal value: just below the midpoint of two floats.
      {"1.000000178813934326171874", ok, 1.00000011920928955078125f},
      {"3.40282356e38", ok, FLT_MAX},
      {"1e-50", ok, 0.0f},
      {"1e-99999999999999", ok, 0.0f},
      {"0e99999999999999", ok, 0.0f},
      {"abc", trailing, 0.0f},
      {"1,2", trailing, 1.0f},
      {"1.2.3", trailing, 1.2f},
      {"12a", trailing, 12.0f},
      {"1e40x", trailing, INFINITY},
      {"&8", trailing, 0.0f},
      {std::string("1\r"), trailing, 1.0f},
      {"1e40", overflow, 0.0f},
      {"-1e39", overflow, 0.0f},
      {"3.4028236e38", overflow, 0.0f},
      {std::string(60, '9'), overflow, 0.0f},
      {"1e99999999999999", overflow, 0.0f},
      {"&H10000", overflow, 0.0f},
      {"&O200000", overflow, 0.0f},
  };
  for (const Case& c : cases) {
    const ParsedNumber parsed = parseNumberLine(c.text);
    EXPECT_EQ(parsed.status, c.status) << '"' << c.text << '"';
    // Trailing text outranks overflow: "1e40x" reports trailing and its value is infinity, which
    // still compares equal here.
    if (c.status != overflow) {
      EXPECT_EQ(parsed.value, c.value) << '"' << c.text << '"';
    }
  }
}

TEST(NumberGrammarTest, TextToNumberReadsTheNumberAtTheStart) {
  struct Case {
    std::string text;
    float value;
  };
  // The NUL case passes its length because a std::string built from a plain literal would stop at
  // the NUL and be empty.
  const Case cases[] = {
      {"1", 1.0f},  {"2", 2.0f},    {"7", 7.0f},
      {"a", 0.0f},  {" ", 0.0f},    {"", 0.0f},
      {"\r", 0.0f}, {"12a", 12.0f}, {std::string("\0;", 2), 0.0f},
      {"&H", 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textToNumber(c.text), c.value) << '"' << c.text << '"';
  }
  // Unlike parseNumberLine, which calls "1e40x" trailing, textToNumber throws on a number too
  // large whatever follows it.
  for (const char* tooLarge : {"1e40", "1e40x", "&H10000"}) {
    try {
      textToNumber(tooLarge);
      // Reached only if the call returned normally, so a missing exception can't pass unnoticed.
      ADD_FAILURE() << tooLarge << " did not fail";
    } catch (const FatalFailure& failure) {
      EXPECT_STREQ(failure.message, kOverflow);
    }
  }
}

}  // namespace
}  // namespace fourstroke
